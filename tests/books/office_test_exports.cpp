// The print form of a book written by the real LibreOffice for both office choices and read back.
#include "books/book_export.h"
#include "books/column_chooser.h"
#include "books/sheet_export.h"
#include "data/office_helpers.h"
#include "fake_book.h"
#include "platform/ui/dialogs.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace books;
using office::Range;

namespace {

class ExportsReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = blankor::test::NewTempDir("exports-real");
        qputenv("BLANKOR_HOME", home.toUtf8());
        QDir(home).mkpath(QStringLiteral("Документы"));
        ui::Dialogs::ClearScript();
        ui::Dialogs::SetScripted(true);
        OfficeDocumentViewer() = [this](const QString& p) {
            viewed << p;
            return true;
        };
        ColumnChooserScript() = [this](FrmUrDial& d) {
            for (int i = 0; d.Ch1(i); ++i)
                d.Ch1(i)->setChecked(ticks.isEmpty() || (i < ticks.size() && ticks[i] == '1'));
            d.OKButton_Click();
        };
    }
    void TearDown() override
    {
        ColumnChooserScript() = nullptr;
        OfficeDocumentViewer() = nullptr;
        ui::Dialogs::SetScripted(false);
    }
    QString home;
    QStringList viewed;
    QString ticks;
};

}  // namespace

// Runs first, before this program has an office.
TEST_F(ExportsReal, MissingOfficeShowsTheMessageAndWritesNothing)
{
    office::ShutdownLibreOffice();
    qputenv("BLANKOR_OFFICE_PROGRAM", "/nonexistent/soffice");
    test::FakeBook book = test::GradedBook();
    ExportBook(book, true);
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(OfficeLoadErrorText("Calc") + " Ошибка: 429 "));
    ExportBook(book, false);
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.endsWith(" 429"));
    EXPECT_TRUE(QDir(home + "/Документы").entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(viewed.isEmpty());
    qunsetenv("BLANKOR_OFFICE_PROGRAM");
}

TEST_F(ExportsReal, BookReadBackInBothFormats)
{
    for (bool ooo : {true, false}) {
        SCOPED_TRACE(ooo ? "ods" : "xls");
        viewed.clear();
        test::FakeBook book = test::GradedBook();
        book.title = QStringLiteral("Книга регистрации: Қазақ");
        ticks.clear();
        ExportBook(book, ooo);
        ASSERT_EQ(viewed.size(), 1) << (ui::Dialogs::LastShown() ? ui::Dialogs::LastShown()->text.toStdString() : "");
        EXPECT_EQ(QFileInfo(viewed[0]).fileName(), QStringLiteral("Книга регистрации Қазақ") + (ooo ? ".ods" : ".xls"));
        auto doc = office::LibreOffice().OpenSpreadsheet(viewed[0]);
        office::Sheet& s = doc->SheetAt(0);
        const std::vector<QStringList> texts = s.Texts(Range{1, 1, 7, 6});
        EXPECT_EQ(texts[0][0], book.title);
        EXPECT_EQ(texts[3], (QStringList{"№ п.п", "Рег. номер", "Фамилия", "Математика (120)", "Қазақ тілі (80)", "Подпись"}));
        EXPECT_EQ(texts[4], (QStringList{"1", "007", "Әбілқасымова Гүлнұр", "5", "4", ""}));
        EXPECT_EQ(texts[5][1], "1234567");
        EXPECT_EQ(texts[5][2], "Иванов Иван");
        EXPECT_TRUE(s.Format(1, 1).merged);
        EXPECT_GT(s.Format(5, 2).topBorder, 0);
        EXPECT_GT(s.Format(4, 6).rightBorder, 0);
        if (!ooo) {
            EXPECT_EQ(s.Format(4, 4).rotation, 90);
            EXPECT_TRUE(s.Format(1, 1).bold);
            EXPECT_EQ(s.Values(Range{5, 4, 5, 4}).at(0).at(0).kind, office::CellValue::Number);
        }
        doc->Close();
    }
}

TEST_F(ExportsReal, TooManyColumnsForXls)
{
    test::FakeBook book;
    book.set.captions = {""};
    for (int i = 0; i < 256; ++i)
        book.set.captions << QString::number(i);
    book.rows = {{}};
    ExportBook(book, false);
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith("Печатная форма не создана: файл Microsoft Excel (.xls)"));
    EXPECT_TRUE(viewed.isEmpty());
}
