// The office layer against a real headless LibreOffice (one office for the whole program).
#include "platform/office/office.h"
#include "platform/office/libreoffice_testing.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

using namespace office;

namespace office {
void PrintTo(const RefusedChange& r, std::ostream* out)
{
    *out << "{" << r.change.toStdString() << ": " << r.message.toStdString() << "}";
}
}  // namespace office


#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BLANKOR_HAS_ASAN 1
#endif
#endif
#ifndef BLANKOR_HAS_ASAN
#define BLANKOR_HAS_ASAN 0
#endif

namespace {

bool ProcessAlive(long pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie is gone for our purposes (its parent has not reaped it yet).
    QList<QByteArray> parts = stat.readAll().split(' ');
    return parts.size() > 2 && parts[2] != "Z";
}

bool WaitGone(long pid, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (!ProcessAlive(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !ProcessAlive(pid);
}

QStringList Lines(const std::vector<QStringList>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.join(QLatin1Char('|'));
    return out;
}

// The block every round trip writes: Cyrillic and Kazakh text, numbers, dates, empty cells.
Block SampleBlock()
{
    return {
        {"Фамилия", "Имя", "Оценка", "Дата выдачи", "Номер"},
        {"Әбілқасымова", "Гүлнұр", 5, QDate(2024, 6, 28), "007"},
        {"Ёлкин", "Іңкәр", 4.5, QDate(1999, 12, 31), "123456789012"},
        {"Өмірбек-Ұлы", CellValue(), -12.25, CellValue(), "ҮҺҒҚҢ"},
    };
}

const QStringList kSampleTexts = {
    "Фамилия|Имя|Оценка|Дата выдачи|Номер",
    "Әбілқасымова|Гүлнұр|5|28.06.2024|007",
    "Ёлкин|Іңкәр|4,5|31.12.1999|123456789012",
    "Өмірбек-Ұлы||-12,25||ҮҺҒҚҢ",
};

QString TextOfPdf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int ImagesInPdf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    p.waitForFinished(30000);
    // A header of two lines, then one line per image.
    return std::max(0, int(QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size()) - 2);
}

}  // namespace

// Runs first: a missing or broken office is a clear error, and nothing keeps running.
TEST(LibreOffice, MissingOfficeGivesErrorAndLeavesNoProcess)
{
    ShutdownLibreOffice();
    QString dir = blankor::test::NewTempDir();
    // A program that ends a while after its start, while the start waits for its pipe.
    const QString late = dir + "/late/soffice";
    {
        ASSERT_TRUE(QDir().mkpath(dir + "/late"));
        QFile script(late);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 0.3\nexit 3\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }
    // One killed while it starts.
    const QString killed = dir + "/killed/soffice";
    {
        ASSERT_TRUE(QDir().mkpath(dir + "/killed"));
        QFile script(killed);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 0.2\nkill -9 $$\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }
    struct Case {
        QString program;
        QString textStart;
    } cases[] = {
        {dir + "/нет/soffice", "Программа LibreOffice не найдена: "},
        // The exit code in a clause of its own: the error's number put after the text stays apart.
        {"/bin/false", "Не удалось запустить LibreOffice: программа завершилась (код завершения 1)"},
        {late, "Не удалось запустить LibreOffice: программа завершилась (код завершения 3)"},
        {killed, "Не удалось запустить LibreOffice: программа прервана (сигнал 9)"},
    };
    for (const Case& c : cases) {
        qputenv("BLANKOR_OFFICE_PROGRAM", QFile::encodeName(c.program));
        try {
            auto doc = LibreOffice().NewSpreadsheet();
            ADD_FAILURE() << "no error for " << c.program.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), kErrOfficeMissing);
            EXPECT_TRUE(e.description().startsWith(c.textStart)) << e.description().toStdString();
        }
        EXPECT_EQ(LibreOfficeProcessId(), 0);
        EXPECT_FALSE(LibreOffice().Running());
    }
    qunsetenv("BLANKOR_OFFICE_PROGRAM");
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

// Our routines load in the real office and answer; a module that does not compile is refused
// (it would answer nothing, whichever routine is asked).
TEST(LibreOfficeRoutines, ModuleCompilesInTheOffice)
{
    EXPECT_NO_THROW(office::testing::CheckRoutines());
    const QString broken = office::testing::RoutinesSource() + "\nFunction Broken() As Variant\n    Broken = = 1\nEnd Function\n";
    office::testing::SetRoutinesSource(broken);
    try {
        office::testing::CheckRoutines();
        ADD_FAILURE() << "a module that does not compile was taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), "Процедуры LibreOffice недоступны: модуль процедур не компилируется");
    }
    office::testing::SetRoutinesSource({});
    EXPECT_NO_THROW(office::testing::CheckRoutines());
}

TEST(LibreOffice, BlockRoundTripThroughOdsAndXls)
{
    QString dir = blankor::test::NewTempDir();
    for (const QString ext : {".ods", ".xls"}) {
        SCOPED_TRACE(ext.toStdString());
        QString path = dir + "/Книга" + ext;
        {
            auto doc = LibreOffice().NewSpreadsheet();
            ASSERT_EQ(doc->SheetCount(), 1);
            Sheet& sheet = doc->SheetAt(0);
            sheet.SetName("Выпуск 2024");
            sheet.SetValues(1, 1, SampleBlock());
            doc->SaveAs(path);
            doc->Close();
        }
        auto doc = LibreOffice().OpenSpreadsheet(path);
        EXPECT_EQ(doc->SheetNames(), QStringList{"Выпуск 2024"});
        Sheet& sheet = doc->SheetAt(0);
        Range used = sheet.UsedRange();
        EXPECT_EQ(used, (Range{1, 1, 4, 5}));
        EXPECT_EQ(Lines(sheet.Texts(used)), kSampleTexts);
        EXPECT_EQ(sheet.Format(2, 4).numberFormat, "DD.MM.YYYY");
    }
}

// Single cells queued one by one reach the sheet as blocks, with the same result.
// The same changes made one call each, and in a run of changes (which the office takes in one
// call, and in which a change it refuses is skipped).
class QueuedChanges : public ::testing::TestWithParam<bool> {};

TEST_P(QueuedChanges, CellsAndFormattingSurviveXls)
{
    const bool inARun = GetParam();
    QString dir = blankor::test::NewTempDir();
    QString path = dir + "/Справочник Студенты.xls";
    PageSetup page;
    page.landscape = true;
    page.pagesWide = 1;
    page.titleRowFirst = 1;
    page.titleRowLast = 4;
    page.header = "Студенты && группы";
    page.footer = "Страница &P из &N";
    PrintLayout print;   // at the page's size: the page is scaled to its width
    print.titleColumnFirst = 1;
    print.titleColumnLast = 2;
    print.acrossFirst = true;
    print.printArea = Range{1, 1, 7, 4};
    {
        auto doc = LibreOffice().NewSpreadsheet();
        Sheet& sheet = doc->SheetAt(0);
        if (inARun) {
            sheet.BeginChanges();
            EXPECT_NO_THROW(sheet.SetColumnWidth(100000, 500));   // no such column: skipped
        }
        sheet.SetPageSetup(page);
        sheet.SetPrintLayout(print);
        Block block = SampleBlock();
        for (size_t r = 0; r < block.size(); ++r)
            for (size_t c = 0; c < block[r].size(); ++c)
                if (c != 1)  // a column left out, as an unticked column is
                    sheet.SetCell(int(r) + 4, int(c) + 1, block[r][c]);
        sheet.SetCell(1, 1, "Студенты");
        sheet.Merge(Range{1, 1, 1, 4});
        sheet.SetHorizontalAlignment(Range{1, 1, 1, 4}, HAlign::Center);
        sheet.SetBold(Range{4, 1, 4, 5}, true);
        sheet.SetWrap(Range{4, 1, 4, 5}, true);
        sheet.SetRotation(Range{4, 3, 4, 3}, 90);
        sheet.SetFontSize(Range{1, 1, 1, 1}, 14);
        sheet.SetColumnWidthChars(1, 30);
        sheet.SetColumnWidth(3, 2600);
        sheet.SetRowHeightPoints(4, 100);
        sheet.SetRowsHidden(2, 2, true);
        TableBorder b;
        b.top = b.bottom = b.left = b.right = BorderLine{0, 0, 50, 0};
        b.horizontal = b.vertical = BorderLine{0, 0, 2, 0};
        b.topValid = b.bottomValid = b.leftValid = b.rightValid = b.horizontalValid = b.verticalValid = true;
        sheet.SetBorder(Range{4, 1, 7, 5}, b);
        // What was changed so far is there for a reading in the middle of a run.
        EXPECT_EQ(sheet.Text(1, 1), "Студенты");
        sheet.DeleteColumns(2);
        sheet.SetHorizontalAlignments({Range{5, 1, 5, 1}, Range{7, 1, 7, 1}}, HAlign::Right);
        if (inARun)
            sheet.EndChanges();
        doc->SaveAs(path);
    }
    auto doc = LibreOffice().OpenSpreadsheet(path);
    Sheet& sheet = doc->SheetAt(0);
    EXPECT_EQ(sheet.GetPageSetup(), page);
    print.titleColumnLast = 1;   // a column deleted since
    print.printArea.lastColumn = 3;
    EXPECT_EQ(sheet.GetPrintLayout(), print);
    EXPECT_EQ(sheet.Format(5, 1).hAlign, HAlign::Right);
    EXPECT_EQ(sheet.Format(6, 1).hAlign, HAlign::Standard);
    EXPECT_EQ(sheet.Format(7, 1).hAlign, HAlign::Right);
    EXPECT_EQ(Lines(sheet.Texts(Range{4, 1, 7, 4})),
              (QStringList{"Фамилия|Оценка|Дата выдачи|Номер", "Әбілқасымова|5|28.06.2024|007",
                           "Ёлкин|4,5|31.12.1999|123456789012", "Өмірбек-Ұлы|-12,25||ҮҺҒҚҢ"}));
    EXPECT_EQ(sheet.Text(1, 1), "Студенты");
    CellFormat title = sheet.Format(1, 1);
    EXPECT_TRUE(title.merged);
    EXPECT_EQ(title.hAlign, HAlign::Center);
    EXPECT_EQ(title.fontSize, 14);
    CellFormat header = sheet.Format(4, 2);
    EXPECT_TRUE(header.bold);
    EXPECT_TRUE(header.wrap);
    EXPECT_EQ(header.rotation, 90);
    EXPECT_FALSE(sheet.Format(5, 1).bold);
    EXPECT_NEAR(sheet.ColumnWidth(1), 5688, 60);   // 30 characters
    EXPECT_NEAR(sheet.ColumnWidth(2), 2600, 30);   // moved with its column
    EXPECT_NEAR(sheet.RowHeight(4), 3528, 30);     // 100 points
    EXPECT_TRUE(sheet.RowHidden(2));
    EXPECT_FALSE(sheet.RowHidden(3));
    // Outline thick, inner lines thin (.xls keeps its own line widths, close to ours).
    CellFormat corner = sheet.Format(4, 1);
    EXPECT_GT(corner.topBorder, 2 * corner.bottomBorder);
    EXPECT_GT(corner.leftBorder, 2 * corner.rightBorder);
    EXPECT_GT(corner.bottomBorder, 0);
}

// Margins given with the page are the page's on every side, the print's width follows them, and
// the saved .xls keeps them.
TEST_P(QueuedChanges, PageMarginsSurviveXls)
{
    const bool inARun = GetParam();
    const QString path = blankor::test::NewTempDir() + "/Книга.xls";
    PageSetup page;
    page.landscape = true;
    page.margins = 1500;
    int wider = 0;
    {
        auto doc = LibreOffice().NewSpreadsheet();
        Sheet& sheet = doc->SheetAt(0);
        if (inARun)
            sheet.BeginChanges();
        sheet.SetPageSetup(page);
        const int narrower = sheet.PrintableWidth(true);
        page.margins = 1000;
        sheet.SetPageSetup(page);
        wider = sheet.PrintableWidth(true);
        EXPECT_NEAR(wider - narrower, 1000, 10);   // the office keeps margins in twips
        EXPECT_EQ(sheet.GetPageSetup().landscape, true);
        sheet.SetCell(1, 1, "Студенты");
        if (inARun)
            sheet.EndChanges();
        doc->SaveAs(path);
    }
    auto doc = LibreOffice().OpenSpreadsheet(path);
    EXPECT_NEAR(doc->SheetAt(0).PrintableWidth(true), wider, 5);
}

INSTANTIATE_TEST_SUITE_P(LibreOffice, QueuedChanges, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InARun" : "OneByOne"; });

TEST(LibreOffice, TemplateFormattingIsKept)
{
    QString dir = blankor::test::NewTempDir();
    for (Suite suite : {Suite::OpenOffice, Suite::MicrosoftOffice}) {
        QString tpl = dir + "/Справочники (шаблон)" + SpreadsheetTemplateExtension(suite);
        {
            auto doc = LibreOffice().NewSpreadsheet();
            Sheet& sheet = doc->SheetAt(0);
            sheet.SetValues(1, 1, {{"Шапка шаблона"}});
            sheet.SetBold(Range{4, 1, 4, 3}, true);
            sheet.SetColumnWidth(2, 4000);
            sheet.SetNumberFormat(Range{5, 3, 100, 3}, "0.00");
            doc->SaveAs(tpl);
        }
        QString out = dir + "/Книга" + SpreadsheetExtension(suite);
        {
            auto doc = LibreOffice().NewSpreadsheet(tpl);
            Sheet& sheet = doc->SheetAt(0);
            sheet.SetValues(4, 1, {{"№ п.п", "ФИО", "Балл"}, {1, "Қанат Серік", 4.5}});
            doc->SaveAs(out);
        }
        auto doc = LibreOffice().OpenSpreadsheet(out);
        Sheet& sheet = doc->SheetAt(0);
        EXPECT_EQ(sheet.Text(1, 1), "Шапка шаблона");
        EXPECT_EQ(Lines(sheet.Texts(Range{4, 1, 5, 3})), (QStringList{"№ п.п|ФИО|Балл", "1|Қанат Серік|4,5"}));
        EXPECT_TRUE(sheet.Format(4, 2).bold);
        EXPECT_NEAR(sheet.ColumnWidth(2), 4000, 60);
        EXPECT_EQ(sheet.Format(5, 3).numberFormat, "0.00");
    }
}

// Files made elsewhere, read as the import reads them.
TEST(LibreOffice, ReadsXlsxAndOds)
{
    QString dir = blankor::test::NewTempDir();
    for (const QString ext : {".xlsx", ".ods"}) {
        SCOPED_TRACE(ext.toStdString());
        QString path = dir + "/Ведомость" + ext;
        {
            auto doc = LibreOffice().NewSpreadsheet();
            Sheet& sheet = doc->SheetAt(0);
            sheet.SetName("Оценки");
            sheet.SetValues(1, 1, {{"Итоговая ведомость группы ТО-21"}});
            sheet.Merge(Range{1, 1, 1, 4});
            sheet.SetValues(3, 1, {{"ФИО", "Математика", "Дата", "Часы"},
                                   {"Иванов Иван Иванович", 5, QDate(2023, 1, 9), 72},
                                   {"Жұмабаев Ерлан", CellValue(), QDate(2023, 2, 1), 36.5}});
            doc->SaveAs(path);
        }
        auto doc = LibreOffice().OpenSpreadsheet(path);
        EXPECT_EQ(doc->SheetNames(), QStringList{"Оценки"});
        Sheet* sheet = doc->SheetByName("Оценки");
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(doc->SheetByName("Нет такого"), nullptr);
        Range used = sheet->UsedRange();
        EXPECT_EQ(used.lastRow, 5);
        EXPECT_EQ(used.lastColumn, 4);
        EXPECT_EQ(Lines(sheet->Texts(Range{1, 1, 5, 4})),
                  (QStringList{"Итоговая ведомость группы ТО-21|||", "|||", "ФИО|Математика|Дата|Часы",
                               "Иванов Иван Иванович|5|09.01.2023|72", "Жұмабаев Ерлан||01.02.2023|36,5"}));
        EXPECT_TRUE(sheet->Format(1, 2).merged);
        EXPECT_FALSE(sheet->Format(3, 2).merged);
    }
}

TEST(LibreOffice, SavingNeverLeavesAHalfWrittenFile)
{
    QString dir = blankor::test::NewTempDir();
    auto doc = LibreOffice().NewSpreadsheet();
    doc->SheetAt(0).SetValues(1, 1, {{"первый"}});
    QString path = dir + "/Справочник #1 100%.ods";
    doc->SaveAs(path);
    ASSERT_TRUE(QFileInfo::exists(path));
    doc->SheetAt(0).SetValues(1, 1, {{"второй"}});
    // No overwrite asked: the file stays as it was.
    try {
        doc->SaveAs(path, false);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kErrFileAccess);
    }
    // A folder that does not exist.
    try {
        doc->SaveAs(dir + "/нет папки/x.ods");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kErrFileAccess);
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"Справочник #1 100%.ods"});
    auto again = LibreOffice().OpenSpreadsheet(path);
    EXPECT_EQ(again->SheetAt(0).Text(1, 1), "первый");
    try {
        LibreOffice().OpenSpreadsheet(dir + "/нет.xls");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kErrFileNotFound);
    }
}

namespace {

const char* kTextTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="fr1" style:family="graphic">
   <style:graphic-properties style:vertical-pos="from-top" style:vertical-rel="page"
     style:horizontal-pos="from-left" style:horizontal-rel="page"/>
  </style:style>
 </office:automatic-styles>
 <office:body>
  <office:text>
   <text:p>Диплом выдан: {ФИО}<draw:frame draw:style-name="fr1" draw:name="Фамилия" text:anchor-type="paragraph"
      svg:x="30mm" svg:y="40mm" svg:width="80mm" svg:height="10mm"><draw:text-box><text:p>{Фамилия}</text:p></draw:text-box></draw:frame><draw:frame draw:style-name="fr1" draw:name="Номер" text:anchor-type="paragraph"
      svg:x="120mm" svg:y="60mm" svg:width="50mm" svg:height="10mm"><draw:text-box><text:p>№ {Номер}</text:p></draw:text-box></draw:frame></text:p>
   <table:table table:name="Оценки">
    <table:table-column table:number-columns-repeated="2"/>
    <table:table-row>
     <table:table-cell office:value-type="string"><text:p>Дисциплина</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>Оценка</text:p></table:table-cell>
    </table:table-row>
    <table:table-row>
     <table:table-cell office:value-type="string"><text:p>Математика</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>{Оценка}</text:p></table:table-cell>
    </table:table-row>
   </table:table>
  </office:text>
 </office:body>
</office:document>
)";

QString MakeTextTemplates(const QString& dir, const QString& ext)
{
    QString fodt = dir + "/исходный.fodt";
    QFile f(fodt);
    f.open(QIODevice::WriteOnly);
    f.write(kTextTemplate);
    f.close();
    QString tpl = dir + "/Диплом (шаблон)" + ext;
    auto doc = LibreOffice().OpenText(fodt, false);
    doc->SaveAs(tpl);
    return tpl;
}

}  // namespace

TEST(LibreOffice, TextTemplateMovedFilledAndSavedAsOdtAndPdf)
{
    QString dir = blankor::test::NewTempDir();
    for (Suite suite : {Suite::OpenOffice, Suite::MicrosoftOffice}) {
        SCOPED_TRACE(TextTemplateExtension(suite).toStdString());
        QString tpl = MakeTextTemplates(dir, TextTemplateExtension(suite));
        auto doc = LibreOffice().OpenText(tpl, true);
        std::vector<FrameInfo> frames = doc->Frames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].text, "{Фамилия}");
        EXPECT_EQ(frames[1].text, "№ {Номер}");
        EXPECT_EQ(frames[0].ordinal, 1);
        std::vector<TableInfo> tables = doc->Tables();
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].firstCellText, "Дисциплина");

        doc->MoveFrame(2, -25, 25);
        std::vector<FrameInfo> moved = doc->Frames();
        // Positions are kept in twips: a hundredth of a millimetre may round away.
        EXPECT_NEAR(moved[1].left, frames[1].left - 25, 1);
        EXPECT_NEAR(moved[1].top, frames[1].top + 25, 1);
        EXPECT_EQ(moved[0].left, frames[0].left);
        doc->MoveTable(1, 25);
        EXPECT_EQ(doc->Tables()[0].top, tables[0].top + 25);

        EXPECT_EQ(doc->Replace("{ФИО}", "Сәрсенбаев Ерлан Қайратұлы"), 1);
        EXPECT_EQ(doc->Replace("{Фамилия}", "Сәрсенбаев"), 1);
        EXPECT_EQ(doc->Replace("{Номер}", "ЖБ-II 0012345"), 1);
        EXPECT_EQ(doc->Replace("{Оценка}", "отлично"), 1);
        EXPECT_EQ(doc->Replace("{нет такого}", "x"), 0);

        QImage image(200, 280, QImage::Format_RGB32);
        image.fill(QColor(230, 240, 255));
        QString png = dir + "/бланк.png";
        ASSERT_TRUE(image.save(png));
        doc->SetPageBackground(png);

        QString odt = dir + "/Диплом" + TextTemplateExtension(suite).mid(1) + ".odt";
        QString pdf = dir + "/Диплом" + TextTemplateExtension(suite).mid(1) + ".pdf";
        QString word = dir + "/Диплом.doc";
        doc->SaveAs(odt);
        doc->SaveAs(pdf);
        doc->SaveAs(word);
        doc->Close();

        QString text = TextOfPdf(pdf);
        for (const char* filled : {"Сәрсенбаев Ерлан Қайратұлы", "ЖБ-II 0012345", "отлично", "Математика"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(filled))) << filled << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains("{"));
        EXPECT_GE(ImagesInPdf(pdf), 1);   // the page background

        auto back = LibreOffice().OpenText(odt, false);
        QString all = back->Text();
        EXPECT_TRUE(all.contains("Сәрсенбаев Ерлан Қайратұлы"));
        bool found = false;
        for (const FrameInfo& f : back->Frames()) {
            if (f.text.contains("ЖБ-II 0012345")) {
                found = true;
                EXPECT_NEAR(f.top, frames[1].top + 25, 1);
                EXPECT_NEAR(f.left, frames[1].left - 25, 1);
            }
        }
        EXPECT_TRUE(found);
        auto fromWord = LibreOffice().OpenText(word, false);
        EXPECT_TRUE(fromWord->Text().contains("ЖБ-II 0012345"));
    }
}

// A routine of ours that stops at an error, answers nothing or is missing fails the call that
// asked for it, with the office's message: nothing it began counts as done.
TEST(LibreOfficeRoutines, AFailedRoutineReachesTheCaller)
{
    if (!office::testing::RoutinesUsed())
        GTEST_SKIP() << "about the routines themselves";
    const QString ours = office::testing::RoutinesSource();
    const QString fillRows = "        table.getCellRangeByPosition(0, row - 1, UBound(block(0)), row + n - 2).setDataArray(block)";
    ASSERT_TRUE(ours.contains(fillRows));
    ASSERT_TRUE(ours.contains("    FillRows = Done(had)\n"));
    ASSERT_TRUE(ours.contains("Function PageCount("));
    ASSERT_TRUE(ours.contains("        message = RunStep(doc, sheet, steps(k))"));
    struct Case {
        const char* name;
        QString from, to;    // the change to our module
        QString message;     // what the caller is told
    } cases[] = {
        // The rows are in, then the office refuses the block: the table is not left half filled
        // without a word.
        {"FillRows stops midway", fillRows,
         "        table.getCellRangeByPosition(0, row - 1, 99, -1).setDataArray(block)",
         "Строки таблицы не заполнены: com.sun.star.lang.IndexOutOfBoundsException (процедура FillRows, строка "},
        {"FillRows gives no answer", "    FillRows = Done(had)\n", "\n",
         "Строки таблицы не заполнены: процедура FillRows не завершилась"},
        {"PageCount missing", "Function PageCount(", "Function PageCountGone(",
         "Число страниц недоступно: процедура PageCount не запущена: "},
        {"RunSteps stops midway", "        message = RunStep(doc, sheet, steps(k))",
         "        message = RunStep(doc, sheet, steps(k))\n        If k = 1 Then sheet.getCellByPosition(-1, -1)",
         "Лист не изменен: com.sun.star.lang.IndexOutOfBoundsException (процедура RunSteps, строка "},
    };
    const QString dir = blankor::test::NewTempDir();
    const QString tpl = MakeTextTemplates(dir, ".ott");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        office::testing::SetRoutinesSource(QString(ours).replace(c.from, c.to));
        office::testing::ResetWays();
        try {
            if (QString(c.name).startsWith("RunSteps")) {
                auto doc = LibreOffice().NewSpreadsheet();
                Sheet& sheet = doc->SheetAt(0);
                sheet.BeginChanges();
                sheet.SetValues(1, 1, {{"Фамилия"}});
                sheet.SetBold(Range{1, 1, 1, 1}, true);
                sheet.EndChanges();
            } else {
                auto doc = LibreOffice().OpenText(tpl, true);
                if (QString(c.name).startsWith("PageCount"))
                    doc->PageCount();
                else
                    doc->FillTableRows(doc->Tables().at(0).name, 2, {{"Физика", "5"}, {"Химия", "4"}});
            }
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), kErrOperation);
            EXPECT_TRUE(e.description().startsWith(c.message)) << e.description().toStdString();
        }
        EXPECT_EQ(office::testing::WaysTaken().calls, 0);   // the changed module was taken
    }
    office::testing::SetRoutinesSource({});
    office::testing::ResetWays();
}

// In a run of changes the office's refusals are told: a format it refuses is skipped and listed
// by EndChanges, with the office's message, the same with our routines and without them; a value
// it refuses fails the run.
TEST(LibreOffice, ARunTellsWhatTheOfficeRefused)
{
    auto doc = LibreOffice().NewSpreadsheet();
    Sheet& sheet = doc->SheetAt(0);
    sheet.BeginChanges();
    sheet.SetValues(1, 1, {{"Фамилия", "Оценка"}});
    sheet.SetBold(Range{2000000, 1, 2000000, 1}, true);   // below the last row
    sheet.SetBold(Range{1, 1, 1, 2}, true);
    EXPECT_EQ(sheet.EndChanges(), (std::vector<RefusedChange>{
                                      {"Формат ячеек не задан (CharWeight)", "com.sun.star.lang.IndexOutOfBoundsException"}}));
    EXPECT_EQ(sheet.Text(1, 2), "Оценка");
    EXPECT_TRUE(sheet.Format(1, 2).bold);

    sheet.BeginChanges();
    sheet.SetValues(1, 1, {{"Имя"}});
    sheet.SetValues(2000000, 1, {{"Иванов"}});   // below the last row
    sheet.SetBold(Range{1, 1, 1, 1}, false);
    try {
        sheet.EndChanges();
        ADD_FAILURE() << "a refused value went unnoticed";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kErrOperation);
        EXPECT_EQ(e.description().toStdString(), "Ячейки не заполнены: com.sun.star.lang.IndexOutOfBoundsException");
    }
}

// The fields found are reused by the next replacement only while the document is unchanged: a
// replacement after a change finds what the change took away and brought in.
TEST(LibreOffice, FieldsAreSearchedAgainAfterAChange)
{
    QString dir = blankor::test::NewTempDir();
    for (const QString ext : {".ott", ".dot"}) {
        SCOPED_TRACE(ext.toStdString());
        QString tpl = MakeTextTemplates(dir, ext);
        auto doc = LibreOffice().OpenText(tpl, true);
        QStringList fields = doc->Placeholders();
        fields.sort();
        EXPECT_EQ(fields, (QStringList{"{Номер}", "{Оценка}", "{ФИО}", "{Фамилия}"}));

        EXPECT_EQ(doc->Replace("{Фамилия}", "Сәрсенбаев"), 1);
        EXPECT_FALSE(doc->Placeholders().contains("{Фамилия}"));
        const QString table = doc->Tables().at(0).name;
        doc->FillTableRows(table, 2, {{"Физика", "{Оценка}"}, {"Химия", "{Оценка}"}, {"История", "зачтено"}});
        EXPECT_EQ(doc->ReplaceAll({{"{Оценка}", "хорошо"}, {"{Номер}", "ЖБ-II 0012345"}, {"{Фамилия}", "x"}}), 3);
        EXPECT_EQ(doc->Placeholders(), QStringList{"{ФИО}"});
        EXPECT_EQ(doc->PageCount(), 1);
        EXPECT_EQ(doc->ReplaceAll({{"{ФИО}", "Сәрсенбаев Ерлан Қайратұлы"}}), 1);

        const QString pdf = dir + "/Поля" + ext.mid(1) + ".pdf";
        doc->SaveAs(pdf);
        doc->Close();
        const QString text = TextOfPdf(pdf);
        for (const char* filled : {"Сәрсенбаев Ерлан Қайратұлы", "ЖБ-II 0012345", "Химия", "хорошо", "зачтено"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(filled))) << filled << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains("{"));
        EXPECT_FALSE(text.contains("Математика"));
    }
}

// What a replacement puts in is never read again: values that hold other fields, "$1", "%1", "\1",
// "&" and markup print as given, from both kinds of template; fields alone (the search for fields)
// and longer texts with fields in them (a search of their own, the longer text first).
TEST(LibreOffice, ReplaceAllPutsEachValueInOnce)
{
    QString dir = blankor::test::NewTempDir();
    const struct {
        const char* name;
        std::vector<std::pair<QString, QString>> replacements;
        int count;
        QStringList printed;
    } cases[] = {
        {"fields",
         {{"{ФИО}", "{Фамилия} ${1} %1"}, {"{Фамилия}", "<{ФИО}> &"}, {"{Номер}", "{Оценка}"}, {"{Оценка}", "\\1 {Номер}"}},
         4,
         {"Диплом выдан: {Фамилия} ${1} %1", "<{ФИО}> &", "№ {Оценка}", "\\1 {Номер}"}},
        {"texts",
         {{"{ФИО}", "x"}, {"Диплом выдан: {ФИО}", "Выдан: {ФИО} &"}, {"{Фамилия}", "<{ФИО}> $1"},
          {"№ {Номер}", "№ {Номер} %1"}, {"{Оценка}", "{Фамилия}"}, {"Математика", "{Оценка} [a]"}},
         5,
         {"Выдан: {ФИО} &", "<{ФИО}> $1", "№ {Номер} %1", "{Фамилия}", "{Оценка} [a]"}},
    };
    for (const QString ext : {".ott", ".dot"}) {
        const QString tpl = MakeTextTemplates(dir, ext);
        for (const auto& c : cases) {
            SCOPED_TRACE(ext.toStdString() + " " + c.name);
            auto doc = LibreOffice().OpenText(tpl, true);
            ASSERT_EQ(doc->Placeholders().size(), 4);
            EXPECT_EQ(doc->ReplaceAll(c.replacements), c.count);
            const QString text = doc->Text();
            const QString pdf = dir + "/Один раз " + c.name + ext.mid(1) + ".pdf";
            doc->SaveAs(pdf);
            doc->Close();
            const QString printed = TextOfPdf(pdf).simplified();
            for (const QString& wanted : c.printed) {
                EXPECT_TRUE(text.contains(wanted)) << wanted.toStdString() << "\n" << text.toStdString();
                EXPECT_TRUE(printed.contains(wanted)) << wanted.toStdString() << "\n" << printed.toStdString();
            }
        }
    }
}

// The frame-shift window edits the template itself and saves it in place, in its own format.
TEST(LibreOffice, TemplateFramesMovedAndSavedInPlace)
{
    QString dir = blankor::test::NewTempDir();
    for (const QString ext : {".ott", ".dot"}) {
        SCOPED_TRACE(ext.toStdString());
        QString tpl = MakeTextTemplates(dir, ext);
        int left, top;
        {
            auto doc = LibreOffice().OpenText(tpl, false);
            auto frames = doc->Frames();
            ASSERT_EQ(frames.size(), 2u);
            left = frames[0].left;
            top = frames[0].top;
            PageMargins m = doc->Margins();
            EXPECT_GT(m.left, 0);
            for (int i = 0; i < 4; ++i)
                doc->MoveFrame(1, 25, 0);
            doc->MoveFrame(1, 0, -25);
            doc->Save();
        }
        auto doc = LibreOffice().OpenText(tpl, false);
        EXPECT_NEAR(doc->Frames()[0].left, left + 100, 2);
        EXPECT_NEAR(doc->Frames()[0].top, top - 25, 2);
        EXPECT_EQ(doc->Frames()[0].text, "{Фамилия}");
    }
}

// Saved files are made as any other file of the user: the umask decides a new file's mode, and a
// file that is replaced keeps its own.
TEST(LibreOffice, SavedFilesTakeTheUsersModes)
{
    const QString dir = blankor::test::NewTempDir();
    auto text = LibreOffice().OpenText(MakeTextTemplates(dir, ".ott"), true);
    auto book = LibreOffice().NewSpreadsheet();
    book->SheetAt(0).SetCell(1, 1, "Книга регистрации");
    struct Case {
        const char* file;
        mode_t umask;
        int before;   // the mode of the file replaced; -1: a new file
        int after;
    } cases[] = {
        {"Диплом.doc", 022, -1, 0644},
        {"Диплом.pdf", 027, -1, 0640},
        {"Книга.xls", 002, -1, 0664},
        {"Книга.ods", 077, -1, 0600},
        {"Диплом.dot", 077, 0644, 0644},
        {"Книга.xls", 022, 0660, 0660},
    };
    const mode_t saved = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir + "/" + QString::fromUtf8(c.file);
        QFile::remove(path);
        if (c.before >= 0) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("прежний файл");
            f.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.before), 0);
        }
        ::umask(c.umask);
        if (path.endsWith(".xls") || path.endsWith(".ods"))
            book->SaveAs(path);
        else
            text->SaveAs(path);
        ::umask(022);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_GT(st.st_size, 100);
        EXPECT_EQ(st.st_mode & 07777, mode_t(c.after)) << std::oct << (st.st_mode & 07777);
    }
    ::umask(saved);
    book->Close();
    text->Close();
}

// A child of this test program starts the office and ends: normally, by a signal, or killed
// outright. The office it started must not outlive it.
TEST(LibreOfficeDeathTest, OfficeEndsWithTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test body anew: the folder for its report comes through the environment.
    if (!qEnvironmentVariableIsSet("BLANKOR_TEST_REPORT_DIR"))
        qputenv("BLANKOR_TEST_REPORT_DIR", QFile::encodeName(blankor::test::NewTempDir()));
    const QString dir = qEnvironmentVariable("BLANKOR_TEST_REPORT_DIR");
    struct Case {
        const char* name;
        int how;   // 0 exit(), 1 SIGTERM, 2 SIGKILL
    } cases[] = {{"exit", 0}, {"sigterm", 1}, {"sigkill", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString pidFile = dir + "/" + c.name;
        auto child = [&] {
            LibreOffice().Start();
            QFile f(pidFile);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray::number(static_cast<qlonglong>(LibreOfficeProcessId())));
            f.close();
            if (c.how == 0)
                std::exit(0);
            raise(c.how == 1 ? SIGTERM : SIGKILL);
        };
        if (c.how == 0)
            EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
        else
            EXPECT_EXIT(child(), ::testing::KilledBySignal(c.how == 1 ? SIGTERM : SIGKILL), "");
        QFile f(pidFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        long pid = f.readAll().toLong();
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(WaitGone(pid)) << "office " << pid << " still running";
    }
}

// The bridge writes to the office's pipe from threads of its own, and a write to an office that has
// gone raises SIGPIPE on the thread that made it. That must fail the call, not end the program: a
// child of this test program raises it on those threads and goes on with its work.
TEST(LibreOfficeDeathTest, ABrokenPipeToTheOfficeDoesNotEndTheProgram)
{
#if defined(__SANITIZE_ADDRESS__) || BLANKOR_HAS_ASAN
    // Under AddressSanitizer the signal raised on the bridge's thread goes through the sanitizer's
    // own report, which can hold the loader's lock while LeakSanitizer's check at the child's exit
    // waits for that thread: the child then never ends. The GCC build runs this case.
    GTEST_SKIP() << "not under AddressSanitizer";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [] {
        auto doc = LibreOffice().NewSpreadsheet();
        int threads = 0;
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("binaryurp")) {
                ++threads;
                syscall(SYS_tgkill, getpid(), task.toInt(), SIGPIPE);
            }
        }
        doc->SheetAt(0).SetValues(1, 1, {{"Труба цела"}});
        std::exit(threads > 0 && doc->SheetAt(0).Text(1, 1) == "Труба цела" ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// An office that died while the program runs is started again on the next use.
TEST(LibreOffice, DeadOfficeIsStartedAgain)
{
    auto doc = LibreOffice().NewSpreadsheet();
    long pid = LibreOfficeProcessId();
    ASSERT_GT(pid, 0);
    kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(WaitGone(pid));
    EXPECT_THROW(doc->SheetAt(0).SetValues(1, 1, {{"x"}}), Error);
    doc.reset();
    auto again = LibreOffice().NewSpreadsheet();
    again->SheetAt(0).SetValues(1, 1, {{"снова"}});
    EXPECT_EQ(again->SheetAt(0).Text(1, 1), "снова");
    EXPECT_NE(LibreOfficeProcessId(), pid);
}

// A connection to the office that breaks while the office keeps running: that office is ended,
// and the next use starts a new one, whether a call on a document of the old office comes first
// (it fails, and ends the old office) or a new document does.
TEST(LibreOffice, AnOfficeWhoseConnectionBrokeIsStartedAgain)
{
    for (const bool oldDocumentFirst : {true, false}) {
        SCOPED_TRACE(oldDocumentFirst ? "a call on the old document first" : "a new document first");
        auto doc = LibreOffice().NewSpreadsheet();
        const long pid = LibreOfficeProcessId();
        ASSERT_GT(pid, 0);
        office::testing::BreakConnection();
        ASSERT_TRUE(ProcessAlive(pid));
        if (oldDocumentFirst) {
            EXPECT_THROW(doc->SheetAt(0).SetValues(1, 1, {{"x"}}), Error);
            EXPECT_FALSE(ProcessAlive(pid));
        }
        doc.reset();
        auto again = LibreOffice().NewSpreadsheet();
        again->SheetAt(0).SetValues(1, 1, {{"Связь восстановлена"}});
        EXPECT_EQ(again->SheetAt(0).Text(1, 1), "Связь восстановлена");
        EXPECT_NE(LibreOfficeProcessId(), pid);
        EXPECT_FALSE(ProcessAlive(pid));
    }
}

// The office would print on another printer without a word: a printer it does not know is an error.
TEST(LibreOffice, PrintingOnAMissingPrinterIsAnError)
{
    QString dir = blankor::test::NewTempDir();
    QString tpl = MakeTextTemplates(dir, ".ott");
    auto doc = LibreOffice().OpenText(tpl, true);
    try {
        doc->Print("Нет такого принтера");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kErrOperation);
        EXPECT_EQ(e.description(), "Принтер не найден: Нет такого принтера");
    }
}

// Runs last: the office of this program ends when asked (and at exit otherwise).
TEST(LibreOffice, ShutdownEndsTheOffice)
{
    LibreOffice().Start();
    long pid = LibreOfficeProcessId();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(ProcessAlive(pid));
    ShutdownLibreOffice();
    EXPECT_TRUE(WaitGone(pid, 2000));
    EXPECT_EQ(LibreOfficeProcessId(), 0);
}
