// The OpenOffice.org automation helpers, over the in-memory office.
#include "data/office_helpers.h"
#include "platform/office/memory_office.h"
#include "platform/ui/dialogs.h"
#include "support/test_support.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Every test gets its own in-memory office, made the current one for as long as the test runs. The
// service manager is not set up here: a test that needs UNO structures assigns OooServiceManager
// from CreateOooServiceManager() itself, and several tests first check what the helpers do without
// it.
class OfficeHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        office::SetCurrent(&memory);
        // A global that outlives the fixture object. A manager left by an earlier test would break
        // the checks that expect empty results or an error before one is created.
        OooServiceManager.reset();
        ui::Dialogs::ClearScript();
        // Stands in for showing the document: it records the path and reports success, so
        // shownToUser tells both whether a document was shown and under which path.
        OfficeDocumentViewer() = [this](const QString& path) {
            shownToUser << path;
            return true;
        };
    }
    void TearDown() override
    {
        // The office is a member of the fixture and is destroyed after TearDown, so the pointer to
        // it is withdrawn first.
        office::SetCurrent(nullptr);
        OooServiceManager.reset();
    }
    office::MemoryOffice memory;
    QStringList shownToUser;
};

const QString kCalcStart = "Приложение OpenOffice.org Calc не может загрузиться. Проверьте, установлен ли";

}  // namespace

// Letters outside ASCII are encoded byte by byte from UTF-8, so "С" becomes %D0%A1. "#" and "%"
// must be encoded too: a bare "#" would begin the URL's fragment and cut the file name short.
TEST_F(OfficeHelpers, ConvertToUrlEncodesWhatLinuxPathsHold)
{
    struct Case {
        QString path;
        QString url;
    } cases[] = {
        {"/tmp/Справочник Студенты.ods", "file:///tmp/%D0%A1%D0%BF%D1%80%D0%B0%D0%B2%D0%BE%D1%87%D0%BD%D0%B8%D0%BA%20%D0%A1%D1%82%D1%83%D0%B4%D0%B5%D0%BD%D1%82%D1%8B.ods"},
        {"/tmp/a#1 100%.xls", "file:///tmp/a%231%20100%25.xls"},
        {"/tmp\\Документы\\x.ods", "file:///tmp/%D0%94%D0%BE%D0%BA%D1%83%D0%BC%D0%B5%D0%BD%D1%82%D1%8B/x.ods"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertToUrl(c.path), c.url) << c.path.toStdString();
        // A path with backslashes does not come back as it was given, since its URL holds forward
        // slashes.
        if (!c.path.isEmpty() && !c.path.contains('\\')) {
            EXPECT_EQ(QUrl(ConvertToUrl(c.path)).toLocalFile(), c.path);
        }
    }
}

TEST_F(OfficeHelpers, MakePropertyValueTakesPairs)
{
    EXPECT_TRUE(MakePropertyValue("Hidden", true).isEmpty());   // no service manager yet
    OooServiceManager = CreateOooServiceManager();
    // Arguments are read as name and value in turn, and each pair gives one PropertyValue
    // structure in the list.
    QVariantList one = MakePropertyValue("Hidden", true);
    ASSERT_EQ(one.size(), 1);
    UnoStruct p = one[0].value<UnoStruct>();
    EXPECT_EQ(p.typeName, "com.sun.star.beans.PropertyValue");
    EXPECT_EQ(p.members.value("Name").toString(), "Hidden");
    EXPECT_EQ(p.members.value("Value").toBool(), true);
    EXPECT_EQ(MakePropertyValue("FilterName", "MS Excel 97", "Overwrite", true).size(), 2);
    // One bad argument empties the whole list, even when a good pair stands before it: here an odd
    // count, below a name that is not a string, in the first pair or in the second.
    EXPECT_TRUE(MakePropertyValue("Hidden", true, "Overwrite").isEmpty());
    EXPECT_TRUE(MakePropertyValue(1, true).isEmpty());
    EXPECT_TRUE(MakePropertyValue("Hidden", true, 7, false).isEmpty());
    EXPECT_TRUE(MakePropertyValue("Hidden").isEmpty());
    EXPECT_TRUE(EmptyArgumentArray().isEmpty());
}

TEST_F(OfficeHelpers, GetStructSingleOrArrayOrEmpty)
{
    EXPECT_FALSE(GetStruct("com.sun.star.table.BorderLine", -1).isValid());
    OooServiceManager = CreateOooServiceManager();
    // The second argument picks the form of the result: -1 gives a single structure, not wrapped
    // in a list.
    QVariant one = GetStruct("com.sun.star.table.BorderLine", -1);
    ASSERT_TRUE(one.canConvert<UnoStruct>());
    EXPECT_EQ(one.value<UnoStruct>().members.value("OuterLineWidth").toInt(), 0);
    // From 0 up the argument is the highest index, not the count: 2 gives elements 0 to 2, three
    // in all, and 0 gives a list of one.
    QVariantList three = GetStruct("com.sun.star.beans.PropertyValue", 2).toList();
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(GetStruct("com.sun.star.beans.PropertyValue", 0).toList().size(), 1);
    EXPECT_FALSE(GetStruct("com.sun.star.no.Such", -1).isValid());
}

TEST_F(OfficeHelpers, SetCellContentByMode)
{
    auto doc = memory.NewSpreadsheet();
    office::Sheet& sheet = doc->SheetAt(0);
    // The last argument is the mode: 0 writes text, 1 a number, 2 a formula, and 3 writes nothing.
    // The returned cell carries the row and column it was asked for.
    OooCell a4 = SetCellContent(4, 1, &sheet, "№ п.п", 0);
    EXPECT_FALSE(a4.isEmpty());
    EXPECT_EQ(a4.row, 4);
    EXPECT_EQ(a4.column, 1);
    SetCellContent(5, 1, &sheet, "12", 1);
    SetCellContent(6, 1, &sheet, "0,5", 1);
    SetCellContent(7, 1, &sheet, "007", 0);
    SetCellContent(8, 1, &sheet, "=1+1", 2);
    OooCell unchanged = SetCellContent(9, 1, &sheet, "не записан", 3);
    // Text that does not read as a number leaves the cell blank in mode 1; it is not stored as
    // text instead.
    SetCellContent(10, 1, &sheet, "не число", 1);
    EXPECT_FALSE(unchanged.isEmpty());
    EXPECT_EQ(sheet.Texts(office::Range{4, 1, 10, 1}),
              (std::vector<QStringList>{{"№ п.п"}, {"12"}, {"0,5"}, {"007"}, {"=1+1"}, {""}, {""}}));
    // The text "12" would look the same for a number and for a string, so the kind of the stored
    // value is checked as well.
    EXPECT_EQ(sheet.Values(office::Range{5, 1, 5, 1})[0][0].kind, office::CellValue::Number);
    EXPECT_EQ(sheet.Formula(8, 1), "=1+1");
    EXPECT_TRUE(SetCellContent(1, 1, nullptr, "x", 0).isEmpty());
}

TEST_F(OfficeHelpers, SetRangeBordersOutlineAndInnerLines)
{
    auto doc = memory.NewSpreadsheet();
    office::Sheet& sheet = doc->SheetAt(0);
    // Without a service manager the structures are empty and the failure reaches the caller.
    EXPECT_THROW(SetRangeBorders(5, 1, 7, 3, &sheet, 1, true), office::Error);
    OooServiceManager = CreateOooServiceManager();
    SetRangeBorders(5, 1, 7, 3, &sheet, 1, true);
    // Cell (5, 1) is the top left corner of rows 5 to 7, columns 1 to 3. Its top and left lie on
    // the outline, 50 wide when the sixth argument is 1; its bottom and right are inner lines, 2
    // wide.
    office::CellFormat corner = sheet.Format(5, 1);
    EXPECT_EQ(corner.topBorder, 50);
    EXPECT_EQ(corner.leftBorder, 50);
    EXPECT_EQ(corner.bottomBorder, 2);
    EXPECT_EQ(corner.rightBorder, 2);
    // With 0 the outline is 2 wide, and false leaves the inner lines out. The bottom of (1, 5)
    // faces row 2 of the same range and stays 0, while the bottom of (2, 6) is on the outline.
    SetRangeBorders(1, 5, 2, 6, &sheet, 0, false);
    office::CellFormat thin = sheet.Format(1, 5);
    EXPECT_EQ(thin.topBorder, 2);
    EXPECT_EQ(thin.bottomBorder, 0);   // only the outline
    EXPECT_EQ(sheet.Format(2, 6).bottomBorder, 2);
}

TEST_F(OfficeHelpers, OfficeLoadErrorTextByApplication)
{
    EXPECT_TRUE(OfficeLoadErrorText("Writer").startsWith("Приложение OpenOffice.org Writer не может загрузиться. Проверьте"));
    EXPECT_TRUE(OfficeLoadErrorText("Calc").startsWith(kCalcStart));
    EXPECT_TRUE(OfficeLoadErrorText("").startsWith("Приложение OpenOffice.org не может загрузиться. Проверьте"));
    // Names are matched with their case. An unknown one, such as "calc", loses the whole first
    // sentence, whereas an empty one only leaves the application's name out of it.
    EXPECT_TRUE(OfficeLoadErrorText("calc").startsWith("Проверьте, установлен ли"));
    EXPECT_TRUE(OfficeLoadErrorText("Calc").endsWith("Справочники - Учреждение - Офисная программа. "));
}

TEST_F(OfficeHelpers, OpenOfficeDocumentMissingFileKeepsThePath)
{
    QString path = blankor::test::NewTempDir() + "/нет.odt";
    QString given = path;
    // The argument is passed by reference and is rewritten only when the document loads, so a
    // failure must leave the caller's path usable.
    OpenOfficeDocument(given);
    EXPECT_EQ(given, path);
    auto box = ui::Dialogs::LastShown();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "Файл документа не найден: " + path);
    EXPECT_EQ(box->icon, ui::Icon::Warning);
    EXPECT_TRUE(shownToUser.isEmpty());
}

TEST_F(OfficeHelpers, OpenOfficeDocumentShowsTheLoadedDocument)
{
    QString path = blankor::test::NewTempDir() + "/Диплом.odt";
    // Opening for writing creates an empty file, and the temporary QFile closes it at once. The
    // content the office loads is put into its memory under the same path on the next line.
    QFile(path).open(QIODevice::WriteOnly);
    memory.PutText(path, office::MemoryText{});
    QString given = path;
    OpenOfficeDocument(given);
    // The caller's string now holds the URL, but the viewer was given the plain path.
    EXPECT_EQ(given, ConvertToUrl(path));
    EXPECT_EQ(shownToUser, QStringList{path});
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    // The document loaded by the helper is closed again before it returns.
    EXPECT_EQ(memory.OpenDocuments(), 0);
}

TEST_F(OfficeHelpers, OpenOfficeDocumentWithoutOfficeShowsTheLoadError)
{
    memory.FailStart(office::Error(office::kErrOfficeMissing, "Программа LibreOffice не найдена: soffice"));
    // This file is never created, yet the message is about the office and not about a missing
    // file: starting the office comes before the check of the path.
    QString path = blankor::test::NewTempDir() + "/Диплом.odt";
    QString given = path;
    OpenOfficeDocument(given);
    auto box = ui::Dialogs::LastShown();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, OfficeLoadErrorText("") + " Ошибка: 429 Программа LibreOffice не найдена: soffice");
    EXPECT_EQ(box->icon, ui::Icon::Information);
    EXPECT_EQ(given, path);
    EXPECT_TRUE(shownToUser.isEmpty());
}

// The Calc export's own sequence: a service manager, the desktop, a new document, cells through
// SetCellContent, borders, and the save with "Overwrite".
TEST_F(OfficeHelpers, CalcExportSequence)
{
    QString dir = blankor::test::NewTempDir();
    OooServiceManager = CreateOooServiceManager();
    auto desktop = OooServiceManager->createInstance("com.sun.star.frame.Desktop");
    auto doc = desktop->loadComponentFromURL("", "_blank", 0, EmptyArgumentArray());
    office::Sheet& sheet = doc->sheet(0);
    SetCellContent(4, 1, &sheet, "№ п.п", 0);
    SetCellContent(5, 1, &sheet, "1", 1);
    SetRangeBorders(4, 1, 5, 1, &sheet, 1, true);
    QVariantList props = GetStruct("com.sun.star.beans.PropertyValue", 0).toList();
    // value() returns a copy, so the filled structure has to be put back into the list below;
    // otherwise the save would receive the property still blank.
    UnoStruct overwrite = props[0].value<UnoStruct>();
    overwrite.members["Name"] = "Overwrite";
    overwrite.members["Value"] = true;
    props[0] = QVariant::fromValue(overwrite);
    doc->storeAsURL(ConvertToUrl(dir + "/Справочник Студенты.ods"), props);
    // Saved under a URL but looked up by the plain path, which shows that the encoded Cyrillic
    // name and the blank decode to the same file.
    const office::MemorySpreadsheet* saved = memory.Spreadsheet(dir + "/Справочник Студенты.ods");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->sheets[0].Texts(office::Range{4, 1, 5, 1}), (std::vector<QStringList>{{"№ п.п"}, {"1"}}));
    EXPECT_THROW(OooServiceManager->createInstance("com.sun.star.frame.Nothing"), office::Error);
}

// A tab, and every other character that prints as nothing, prints as a blank: the words it stood
// between stay apart on paper. Line ends are the caller's.
TEST(PrintableText, ControlCharactersBecomeBlanks)
{
    // Characters are replaced one for one, with no trimming or joining: a leading tab gives one
    // blank and two trailing tabs give two. The literal with \x0b is split because a hex escape
    // would swallow the letters b, c and d after it as further digits.
    const struct {
        QString stored;
        QString printed;
    } cases[] = {
        {QStringLiteral("Анна\tМария"), QStringLiteral("Анна Мария")},
        {QStringLiteral("\tИванов\t\t"), QStringLiteral(" Иванов  ")},
        {QString::fromUtf8("a\x0b" "b\x0c" "c\x7f" "d"), QStringLiteral("a b c d")},
        {QString(QChar(0x85)) + QStringLiteral("x") + QChar(0x9f) + QChar(0x01), QStringLiteral(" x  ")},
        {QStringLiteral("строка\r\nвторая\nтретья\r"), QStringLiteral("строка\r\nвторая\nтретья\r")},
        {QStringLiteral("Қазақ тілі №5 «A»"), QStringLiteral("Қазақ тілі №5 «A»")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintableText(c.stored), c.printed) << c.stored.toStdString();
}
