// The registration-book window's own export: its Print button is enabled once the export is
// installed and writes the book shown, grade columns included, into the office kept in memory.
#include "book_fixture.h"
#include "books/book_export.h"
#include "books/column_chooser.h"
#include "books/list_export.h"
#include "books/registration_book_window.h"
#include "data/office_helpers.h"
#include "platform/office/memory_office.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"

#include <QAction>
#include <QComboBox>
#include <QDir>

using namespace books;
using office::Range;

namespace {

class BookWindowExportTest : public test::BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        QDir(qEnvironmentVariable("BLANKOR_HOME")).mkpath(QStringLiteral("Документы"));
        app::StartupComplete = true;
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        platform::WriteSetting(QStringLiteral("User"), QStringLiteral("ListIndexPFM"), QString());
        // Clears the ticks kept for this book, so that a choice stored earlier cannot leave
        // columns out of the sheet.
        platform::WriteSetting(QStringLiteral("User"), QStringLiteral("PFM0"), QString());
        RegisterExports();
        // The office holds a plain pointer to this member, and the hooks below capture `this`.
        // TearDown has to withdraw them all before the fixture is destroyed.
        office::SetCurrent(&memory);
        OfficeDocumentViewer() = [this](const QString& p) {
            viewed << p;
            return true;
        };
        ColumnChooserScript() = [this](ColumnChooserDialog& d) {
            offered = d.Names();
            d.OKButton_Click();
        };
        const int g = Group(QStringLiteral("Группа 1"));
        const int m5 = Mark(QStringLiteral("5"));
        const int alg = Subject(QStringLiteral("Алгебра"));
        // Two students, numbered 001 and 002, each get the same mark with "100" in Алгебра. That
        // pair is what yields the single grade column "Алгебра (100)".
        for (int n = 1; n <= 2; ++n) {
            const int s = Student(g, QStringLiteral("Студент%1").arg(n), QStringLiteral("И"), QString(), QStringLiteral("00%1").arg(n));
            Grade(s, alg, QStringLiteral("100"), m5);
        }
    }
    void TearDown() override
    {
        // Exporters and hooks are process-wide, so they are reset here; otherwise a later test
        // would call into a fixture that is gone.
        RegistrationBookWindow::SetExporter(nullptr);
        refbook::ReferenceWindow::SetExporter(nullptr);
        ColumnChooserScript() = nullptr;
        OfficeDocumentViewer() = nullptr;
        office::SetCurrent(nullptr);
        ui::Dialogs::SetScripted(false);
        BookFixture::TearDown();
    }
    office::MemoryOffice memory;
    QStringList viewed;
    QStringList offered;
};

}  // namespace

TEST_F(BookWindowExportTest, PrintWritesTheBookShown)
{
    RegistrationBookWindow w(5);
    w.Cm1->setCurrentIndex(0);
    // Ref fills the list for the entry just chosen in Cm1, so the choice must come first.
    w.Ref();
    ASSERT_GT(w.Лист->Count(), 0);
    ASSERT_NE(w.ToolbarButton(QStringLiteral("Print")), nullptr);
    EXPECT_TRUE(w.ToolbarButton(QStringLiteral("Print"))->isEnabled());
    ASSERT_TRUE(w.bPrintOOo());
    ASSERT_EQ(viewed.size(), 1);
    // Column 0 of the list is not counted in n. In the chooser and on the sheet its place is taken
    // by the numbering column, which is why both have n + 1 columns.
    const int n = w.Лист->Model()->ColumnCount() - 1;
    EXPECT_EQ(offered.size(), n + 1);
    EXPECT_TRUE(offered.contains(QStringLiteral("Алгебра (100)")));
    const office::MemorySpreadsheet* doc = memory.Spreadsheet(viewed[0]);
    ASSERT_NE(doc, nullptr);
    const office::MemorySheet& s = doc->sheets.at(0);
    EXPECT_EQ(s.Texts(Range{1, 1, 1, 1}).at(0).at(0), w.windowTitle());
    EXPECT_EQ(s.UsedRange().lastColumn, n + 1);
    // Rows 1 to 4 are the heading and data starts in row 5: a book of two rows ends in row 6.
    EXPECT_EQ(s.UsedRange().lastRow, 4 + w.Лист->Count());
    // The numbering occupies sheet column 1, so list column j lands in sheet column j + 1, and
    // list row 0 in sheet row 5.
    for (int j = 1; j <= n; ++j)
        EXPECT_EQ(s.Texts(Range{5, j + 1, 5, j + 1}).at(0).at(0), w.Лист->SubItem(0, j)) << j;
    // Pressing OK stores one digit per offered column, the numbering included; all were ticked, so
    // it is n + 1 ones.
    EXPECT_EQ(platform::ReadSetting(QStringLiteral("User"), QStringLiteral("PFM0")), QString(n + 1, '1'));
    // On paper the book runs across pages, each with the columns from "№ п.п" to the student's
    // names at its left.
    EXPECT_EQ(s.printLayout.titleColumnFirst, 1);
    // Reading the header only as far as titleColumnLast checks the repeated block as well: it must
    // end exactly at the seventh column, "Отчество".
    EXPECT_EQ(s.Texts(Range{4, 1, 4, s.printLayout.titleColumnLast}).at(0),
              (QStringList{"№ п.п", "Вид документа", "Учебная группа", "Регистрационный номер", "Фамилия", "Имя", "Отчество"}));
    EXPECT_GE(s.printLayout.scale, 60);
    EXPECT_TRUE(s.printLayout.acrossFirst);
}

// The same book as .xls prints as the .ods: the same columns, each as wide as there, the same
// ones repeated at the left of every page (up to the student's names), at the same size.
TEST_F(BookWindowExportTest, PrintXlsLaysOutAsTheOds)
{
    RegistrationBookWindow w(5);
    w.Cm1->setCurrentIndex(0);
    w.Ref();
    // The order of the two calls decides the order in `viewed`: the .xls comes first, the .ods
    // second.
    ASSERT_TRUE(w.bPrint_click());
    ASSERT_TRUE(w.bPrintOOo());
    ASSERT_EQ(viewed.size(), 2);
    ASSERT_TRUE(viewed[0].endsWith(QStringLiteral(".xls")));
    ASSERT_TRUE(viewed[1].endsWith(QStringLiteral(".ods")));
    const office::MemorySheet& xls = memory.Spreadsheet(viewed[0])->sheets.at(0);
    const office::MemorySheet& ods = memory.Spreadsheet(viewed[1])->sheets.at(0);
    EXPECT_EQ(xls.printLayout.titleColumnFirst, 1);
    EXPECT_EQ(xls.Texts(Range{4, 1, 4, xls.printLayout.titleColumnLast}).at(0),
              (QStringList{"№ п.п", "Вид документа", "Учебная группа", "Регистрационный номер", "Фамилия", "Имя", "Отчество"}));
    EXPECT_GE(xls.printLayout.scale, 60);
    // The whole layout is compared, so the checks made above on the .xls alone, scale and repeated
    // columns, hold for the .ods too.
    EXPECT_EQ(xls.printLayout, ods.printLayout);
    EXPECT_EQ(xls.columnWidths, ods.columnWidths);
    EXPECT_EQ(xls.pageSetup, ods.pageSetup);
    // Columns 8 and 9 are the first two after the seven repeated ones, the second of them being
    // the grade column.
    EXPECT_EQ(xls.Texts(Range{4, 8, 4, 9}).at(0), (QStringList{"Доверенное лицо (получатель диплома)", "Алгебра (100)"}));
    EXPECT_EQ(xls.columnWidths.at(8), 3000);
    EXPECT_EQ(xls.columnWidths.at(9), 2600);
}
