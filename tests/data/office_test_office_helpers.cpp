// The automation helpers against the real LibreOffice: the Calc export's sequence of calls, and
// an office that is missing.
#include "data/office_helpers.h"
#include "platform/ui/dialogs.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Calls the helpers against an installed LibreOffice, first with a program path that does not
// exist, then through a whole export that is stored, closed and read back. The fixture replaces
// the document viewer, so a document meant for the user is only noted in shownToUser.
class OfficeHelpersReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Dialogs::ClearScript();
        OfficeDocumentViewer() = [this](const QString& path) {
            shownToUser << path;
            return true;
        };
    }
    QStringList shownToUser;
};

}  // namespace

// Runs first, before this program has an office.
TEST_F(OfficeHelpersReal, MissingOfficeShowsTheLoadErrorAndWritesNothing)
{
    // An office that is still running could serve the call in spite of the wrong path.
    office::ShutdownLibreOffice();
    QString dir = blankor::test::NewTempDir();
    QString doc = dir + "/Диплом.odt";
    // The document must exist, so that the error can come from the missing office alone.
    QFile(doc).open(QIODevice::WriteOnly);
    qputenv("BLANKOR_OFFICE_PROGRAM", "/nonexistent/soffice");

    QString given = doc;
    OpenOfficeDocument(given);
    auto box = ui::Dialogs::LastShown();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, OfficeLoadErrorText("") + " Ошибка: 429 Программа LibreOffice не найдена: /nonexistent/soffice");
    EXPECT_EQ(box->icon, ui::Icon::Information);
    EXPECT_EQ(given, doc);

    // What the Calc export does: the error comes before anything is written.
    try {
        OooServiceManager = CreateOooServiceManager();
        ADD_FAILURE();
    } catch (const office::Error& e) {
        EXPECT_EQ(e.number(), 429);
    }
    EXPECT_EQ(office::LibreOfficeProcessId(), 0);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"Диплом.odt"});
    EXPECT_TRUE(shownToUser.isEmpty());
    // The next test needs the real program again, and the environment outlives this test.
    qunsetenv("BLANKOR_OFFICE_PROGRAM");
}

TEST_F(OfficeHelpersReal, CalcExportSequenceWritesTheFile)
{
    // Blanks, # and % have a meaning of their own in a URL, so the file lands here only if
    // ConvertToUrl escapes them.
    QString dir = blankor::test::NewTempDir() + "/Документы #1 100%";
    QDir().mkpath(dir);
    OooServiceManager = CreateOooServiceManager();
    auto desktop = OooServiceManager->createInstance("com.sun.star.frame.Desktop");
    auto doc = desktop->loadComponentFromURL("", "_blank", 0, EmptyArgumentArray());
    office::Sheet& sheet = doc->sheet(0);
    sheet.SetName("Студенты");
    SetCellContent(1, 1, &sheet, "Студенты", 0);
    SetCellContent(4, 1, &sheet, "№ п.п", 0);
    SetCellContent(4, 2, &sheet, "Фамилия", 0);
    // Data rows start below the header in row 4: r = 1 to 3 fills rows 5 to 7.
    for (int r = 1; r <= 3; ++r) {
        SetCellContent(4 + r, 1, &sheet, QString::number(r), 1);
        SetCellContent(4 + r, 2, &sheet, QStringList{"Әлиев", "Ёжиков", "Іргебаев"}[r - 1], 0);
    }
    SetRangeBorders(5, 1, 7, 2, &sheet, 1, true);
    SetRangeBorders(4, 1, 4, 2, &sheet, 1, true);
    QString path = dir + "/Справочник Студенты.ods";
    doc->storeAsURL(ConvertToUrl(path), MakePropertyValue("Overwrite", true));
    doc->close();

    // Opened anew after the close, so the values come from the file and not from the document in
    // memory.
    auto back = office::LibreOffice().OpenSpreadsheet(path);
    office::Sheet& read = back->SheetAt(0);
    EXPECT_EQ(read.Name(), "Студенты");
    EXPECT_EQ(read.Texts(office::Range{4, 1, 7, 2}),
              (std::vector<QStringList>{{"№ п.п", "Фамилия"}, {"1", "Әлиев"}, {"2", "Ёжиков"}, {"3", "Іргебаев"}}));
    // Cell (5, 1) is the top left corner of the data range. Its top and left edges are outer
    // borders, its bottom and right edges face other cells of the range and are thin.
    office::CellFormat corner = read.Format(5, 1);
    // The office keeps widths in twips: 0.5 mm comes back as 0.49 mm.
    EXPECT_NEAR(corner.topBorder, 50, 1);
    EXPECT_NEAR(corner.leftBorder, 50, 1);
    EXPECT_EQ(corner.bottomBorder, 2);
    EXPECT_EQ(corner.rightBorder, 2);
}
