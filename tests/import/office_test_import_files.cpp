// Reading real .xls, .xlsx and .ods files through LibreOffice into the import, under both office
// choices' rules, and refusing a damaged file.
#include "import/import_window.h"

#include "platform/office/office.h"
#include "refbook/list_view.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// SetUp runs anew for each TEST_F, so neither test sees rows the other stored. Dialogs are
// scripted, which lets a test queue the file name a dialog will return and read back the last
// message shown.
class ImportFiles : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        OpenNew(1);
        ui::Dialogs::SetScripted(true);
        office::SetCurrent(nullptr);
        // The student sheet names this group as "Б 31(Б 31 кз)", the Russian name with the Kazakh
        // one in brackets. Without the row the student would have no group to go into.
        Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31 кз')"));
        app::CurSpravKind = 3;
    }
};

TEST_F(ImportFiles, StudentsFromEveryFormatUnderBothRules)
{
    const QString dir = blankor::test::NewTempDir();
    for (const char* ext : {"ods", "xls", "xlsx"}) {
        auto doc = office::Current().NewSpreadsheet();
        office::Sheet& sheet = doc->SheetAt(0);
        sheet.SetValues(1, 1, {{office::CellValue("Учебная группа"), office::CellValue("Фамилия (рус.)"),
                                office::CellValue("Дата рождения"), office::CellValue("Год окончания")},
                               {office::CellValue("Б 31(Б 31 кз)"), office::CellValue("Әлиев"),
                                office::CellValue(QDate(2003, 2, 1)), office::CellValue(2020)}});
        const QString path = dir + QStringLiteral("/студенты.") + QLatin1String(ext);
        doc->SaveAs(path);
        doc->Close();

        // The same saved file goes in twice, once under each setting, and nothing is deleted
        // between the runs.
        for (bool calc : {true, false}) {
            SCOPED_TRACE(std::string(ext) + (calc ? " calc" : " excel"));
            app::UseOpenOffice = calc;
            ui::Dialogs::QueueFile(path);
            import::ImportWindow window(nullptr);
            ASSERT_TRUE(window.Load());
            ASSERT_EQ(window.Rows().size(), 1);
            // Cells follow the import's own column order, not the sheet's: the surname is the
            // sheet's second column but lands at index 2, and the year, its fourth, at index 18.
            // The date, written as a QDate, comes back as day.month.year text.
            const QStringList& cells = window.Rows()[0].cells;
            EXPECT_EQ(cells[0], QStringLiteral("Б 31(Б 31 кз)"));
            EXPECT_EQ(cells[2], QStringLiteral("Әлиев"));
            EXPECT_EQ(cells[14], QStringLiteral("01.02.2003"));
            EXPECT_EQ(cells[18], QStringLiteral("2020"));
            window.OKButton_Click();
            EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Импортировано строк: 1."));
        }
    }
    auto rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT * FROM SPSTUD WHERE FAM='Әлиев'"), dao::dbOpenSnapshot);
    int n = 0;
    for (; !rs->Eof(); rs->MoveNext(), ++n) {
        EXPECT_EQ((*rs)[QStringLiteral("D_R")].toDate(), QDate(2003, 2, 1));
        EXPECT_EQ((*rs)[QStringLiteral("DocYr")].toLong(), 2020);
        EXPECT_GT((*rs)[QStringLiteral("IDG")].toLong(), 0);
    }
    // Three formats times two settings give six rows, which also shows that an equal student
    // imported again is not refused as a duplicate.
    EXPECT_EQ(n, 6);
}

TEST_F(ImportFiles, ADamagedFileIsReportedAndNothingWaits)
{
    const QString path = blankor::test::NewTempDir() + QStringLiteral("/битый.xlsx");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first four bytes are the signature of a ZIP entry, so the file starts like an .xlsx
    // package, but plain text follows.
    f.write("PK\x03\x04 this is not a workbook at all");
    // Closing flushes the bytes to disk before Load reads the file.
    f.close();
    for (bool calc : {true, false}) {
        app::UseOpenOffice = calc;
        ui::Dialogs::QueueFile(path);
        import::ImportWindow window(nullptr);
        EXPECT_FALSE(window.Load());
        ASSERT_TRUE(ui::Dialogs::LastShown());
        EXPECT_EQ(ui::Dialogs::LastShown()->text,
                  QStringLiteral("Произошла непредвиденная ошибка: 1004 Файл электронной таблицы поврежден или записан "
                                 "не полностью: ") +
                      path);
        EXPECT_EQ(ui::Dialogs::LastShown()->icon, ui::Icon::Warning);
    }
}

}  // namespace
