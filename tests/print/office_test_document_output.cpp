// The default template set and the document-output step against a real headless LibreOffice.
#include "print_fixture.h"

#include "data/office_helpers.h"
#include "data/template_set.h"
#include "platform/office/office.h"
#include "platform/settings/program_folder.h"
#include "print/document_output.h"
#include "print/placeholders.h"
#include "shell/app_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace print::test {
namespace {

QString BuiltTemplates()
{
    return QDir(platform::ResourcesFolder()).filePath("Zivarev Iva");
}

QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int PdfPages(const QString& pdf)
{
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(30000);
    return QRegularExpression("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption)
        .match(QString::fromUtf8(p.readAllStandardOutput()))
        .captured(1)
        .toInt();
}

TEST(TemplateSet, EveryDefaultNameExistsOpensAndHoldsOnlyKnownPlaceholders)
{
    QStringList names = GetDefaultTemplateSetRow().mid(1);
    ASSERT_EQ(names.size(), 42);
    for (const QString& n : QStringList(names)) {
        const int dot = int(n.lastIndexOf('.'));
        names << n.left(dot) + " Лазерный" + n.mid(dot);
    }
    for (const QString& name : names) {
        const QString path = QDir(BuiltTemplates()).filePath(name);
        ASSERT_TRUE(QFileInfo(path).isFile()) << name.toStdString();
        auto doc = office::Current().OpenText(path, true);
        const QStringList found = doc->Placeholders();
        EXPECT_FALSE(found.isEmpty()) << name.toStdString();
        for (const QString& p : found)
            EXPECT_TRUE(IsKnownPlaceholder(p)) << name.toStdString() << " " << p.toStdString();
        if (name.startsWith("Приложение")) {
            EXPECT_FALSE(doc->Tables().empty()) << name.toStdString();
        }
        doc->Close();
    }
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
        OfficeDocumentViewer() = [this](const QString& p) { viewed << p; return true; };
    }
    void TearDown() override
    {
        OfficeDocumentViewer() = nullptr;
        CloseDatabase();
    }
    // The request for the supplement of a diploma for the student from the template of that
    // office choice.
    static PrintRequest Request(int student, bool openOffice)
    {
        app::UseOpenOffice = openOffice;
        PrintRequest r;
        r.studentId = student;
        r.kindIndex = 1;
        r.templatePath = QDir(BuiltTemplates()).filePath(openOffice ? "Приложение к диплому о ТПО.ott"
                                                                      : "Приложение к диплому о ТПО.dot");
        r.blankNumber = "ЖБ 0012345";
        return r;
    }
    QString Print(int student, bool openOffice)
    {
        OfficeDocumentOutput step;
        MadeDocument made;
        EXPECT_TRUE(step.Produce(Request(student, openOffice), made, nullptr))
            << (ui::Dialogs::LastShown() ? ui::Dialogs::LastShown()->text.toStdString() : std::string());
        return made.document;
    }
    QStringList viewed;
};

TEST_F(RoundTrip, DiplomaSupplementFromBothTemplates)
{
    const QString surname = GetSqlValue("SELECT FAM FROM SPSTUD WHERE ID = 3", "FAM").toString();
    ASSERT_FALSE(surname.isEmpty());
    for (bool oo : {true, false}) {
        const QString doc = Print(3, oo);
        ASSERT_FALSE(doc.isEmpty());
        EXPECT_TRUE(doc.endsWith(oo ? ".odt" : ".doc")) << doc.toStdString();
        const QString pdf = QFileInfo(doc).path() + "/" + QFileInfo(doc).completeBaseName() + ".pdf";
        ASSERT_TRUE(QFileInfo(pdf).isFile()) << pdf.toStdString();
        if (qEnvironmentVariableIsSet("BLANKOR_SHOTS"))
            QFile::copy(pdf, QDir(qEnvironmentVariable("BLANKOR_SHOTS")).filePath(oo ? "supplement_ott.pdf" : "supplement_dot.pdf"));
        const QString text = PdfText(pdf);
        for (const QString& wanted : {surname, QString("Основы философии"), QString("хорошо"),
                                      QString("Философия негіздері"), QString("17910")})
            EXPECT_TRUE(text.contains(wanted)) << (oo ? "ott " : "dot ") << wanted.toStdString();
        EXPECT_FALSE(text.contains("{")) << "a placeholder left";
    }
    // No question was asked: the list fits the blank's two pages.
    for (const auto& b : ui::Dialogs::Shown())
        EXPECT_FALSE(b.text.startsWith("Список оценок")) << b.text.toStdString();
}

// The previous education document as the supplement prints it, both labels: the value that
// follows the label on its line (up to the gap before the other language's frame).
TEST_F(RoundTrip, AnEmptyPreviousDocumentPrintsNoComma)
{
    AppDatabase->Execute("INSERT INTO SPVDOC (NAIM, NAIMKZ) VALUES ('Аттестат', 'Аттестат')");
    const int kind = GetSqlValue("SELECT Max(IDV) AS m FROM SPVDOC", "m").toLong();
    auto after = [](const QString& text, const QString& label) {
        const QRegularExpression re(QRegularExpression::escape(label) + "[ ]?(.*?)(?:\\s{2,}|$)",
                                    QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(text);
        return m.hasMatch() ? m.captured(1) : QString("<нет строки>");
    };
    const struct {
        dao::FieldValue kind, year;
        bool openOffice;
        QString printed;
    } cases[] = {
        {dao::FieldValue::Null(), dao::FieldValue::Null(), true, ""},
        {dao::FieldValue::Null(), dao::FieldValue::Null(), false, ""},
        {kind, dao::FieldValue::Null(), true, "Аттестат"},
        {dao::FieldValue::Null(), dao::FieldValue(2019), true, "2019"},
        {kind, dao::FieldValue(2019), false, "Аттестат, 2019"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.openOffice ? "ott " : "dot ") + c.printed.toStdString());
        AppDatabase->Execute("UPDATE SPSTUD SET IDV = ?, DocYr = ? WHERE ID = 3", {c.kind, c.year});
        const QString doc = Print(3, c.openOffice);
        ASSERT_FALSE(doc.isEmpty());
        const QString text = PdfText(QFileInfo(doc).path() + "/" + QFileInfo(doc).completeBaseName() + ".pdf");
        EXPECT_EQ(after(text, "Предыдущий документ об образовании:"), c.printed) << text.toStdString();
        EXPECT_EQ(after(text, "Бұрынғы білімі туралы құжат:"), c.printed);
    }
}

// Stored texts that look like placeholders or markup print exactly as stored, from both templates:
// a surname (a field), a previous document whose year is empty (a list) and a subject (a grade row).
TEST_F(RoundTrip, StoredTextsPrintAsStored)
{
    const QString subject = "Предмет <x> & {NAIM} ${1} %1";
    AppDatabase->Execute("UPDATE SPPRED SET NAIM = ? WHERE NAIM = 'Основы философии'", {subject});
    AppDatabase->Execute("UPDATE SPSTUD SET FAM = ? WHERE ID = 3", {QString("Ан {ФИО} $1 &")});
    AppDatabase->Execute("INSERT INTO SPVDOC (NAIM, NAIMKZ) VALUES ('Аттестат {БЛАНК} <b>', 'Аттестат')");
    const int kind = GetSqlValue("SELECT Max(IDV) AS m FROM SPVDOC", "m").toLong();
    AppDatabase->Execute("UPDATE SPSTUD SET IDV = ?, DocYr = NULL WHERE ID = 3", {kind});
    for (bool oo : {true, false}) {
        SCOPED_TRACE(oo ? "ott" : "dot");
        const QString doc = Print(3, oo);
        ASSERT_FALSE(doc.isEmpty());
        const QString text =
            PdfText(QFileInfo(doc).path() + "/" + QFileInfo(doc).completeBaseName() + ".pdf").simplified();
        for (const QString& wanted : {subject, QString("Ан {ФИО} $1 &"), QString("Аттестат {БЛАНК} <b>")})
            EXPECT_TRUE(text.contains(wanted)) << wanted.toStdString() << "\n" << text.toStdString();
    }
}

// A surname as long as its column takes prints, under a file name the file system holds.
TEST_F(RoundTrip, HundredLetterSurnamePrints)
{
    AppDatabase->Execute("UPDATE SPSTUD SET FAM = ? WHERE ID = 3", {QString(100, QChar(0x0416))});
    for (bool oo : {true, false}) {
        SCOPED_TRACE(oo ? "ott" : "dot");
        const QString doc = Print(3, oo);
        ASSERT_FALSE(doc.isEmpty());
        // The name gives way to the document's kind, which stays whole at its end.
        EXPECT_TRUE(QFileInfo(doc).fileName().startsWith(QString(50, QChar(0x0416)))) << doc.toStdString();
        EXPECT_LE(QFileInfo(doc).fileName().toUtf8().size(), 255 - 23);
        const QString pdf = QFileInfo(doc).path() + "/" + QFileInfo(doc).completeBaseName() + ".pdf";
        // The surname's letters, however its lines break.
        const QString text = PdfText(pdf);
        EXPECT_GE(text.count(QChar(0x0416)), 100) << text.toStdString();
    }
}

TEST_F(RoundTrip, FiftyOneRowsFitTwoPages)
{
    const QString doc = Print(1, true);
    ASSERT_FALSE(doc.isEmpty());
    auto opened = office::Current().OpenText(doc, false);
    EXPECT_LE(opened->PageCount(), 2);
    const auto rows = opened->TableTexts(opened->Tables().at(0).name);
    EXPECT_EQ(rows.size(), 1u + 51u);
    opened->Close();
}

// A list longer than the blank's two pages is asked about with the number of pages its PDF gets;
// Нет leaves no files.
TEST_F(RoundTrip, LongListAsksWithThePagesOfItsPdf)
{
    const QString columns = "SORT, ID, IDD, NAIM, NAIMKZ, CH, CHKZ, IDB, IDZ, LINE, kursovaya, VidDokum, OcPO, IzCHOr";
    for (int i = 0; i < 2; ++i)   // 51 grade rows, then 204
        AppDatabase->Execute(QString("INSERT INTO EXAM (%1) SELECT %1 FROM EXAM WHERE ID = 1").arg(columns));
    const PrintRequest request = Request(1, true);
    OfficeDocumentOutput step;
    MadeDocument made;
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    EXPECT_FALSE(step.Produce(request, made, nullptr));
    ASSERT_TRUE(ui::Dialogs::LastShown());
    const QString asked = ui::Dialogs::LastShown()->text;
    const QRegularExpressionMatch pages =
        QRegularExpression("^Список оценок не помещается на бланке \\(страниц: (\\d+), на бланке: 2\\)\\. Продолжить печать\\?$")
            .match(asked);
    ASSERT_TRUE(pages.hasMatch()) << asked.toStdString();
    EXPECT_TRUE(QDir(platform::ProgramPath("Документы")).entryList(QDir::Files).isEmpty());

    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ASSERT_TRUE(step.Produce(request, made, nullptr));
    EXPECT_EQ(PdfPages(made.pdf), pages.captured(1).toInt());
}


// A template of the program's kind with a table of grade rows for each name given: a heading row,
// then the row of placeholders.
QString TemplateWithTables(const QString& dir, const QStringList& tables)
{
    QString body;
    for (const QString& t : tables)
        body += QString("<text:p>%1:</text:p><table:table table:name=\"%1\"><table:table-column "
                        "table:number-columns-repeated=\"3\"/><table:table-row><table:table-cell "
                        "office:value-type=\"string\"><text:p>№</text:p></table:table-cell><table:table-cell "
                        "office:value-type=\"string\"><text:p>Дисциплина</text:p></table:table-cell><table:table-cell "
                        "office:value-type=\"string\"><text:p>Оценка</text:p></table:table-cell></table:table-row>"
                        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>{№}</text:p>"
                        "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>{ДИСЦИПЛИНА}</text:p>"
                        "</table:table-cell><table:table-cell office:value-type=\"string\"><text:p>{ОЦЕНКА}</text:p>"
                        "</table:table-cell></table:table-row></table:table>")
                    .arg(t);
    const QString flat = dir + "/таблицы.fodt";
    QFile f(flat);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
                    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.2\" "
                    "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
                    "<text:p>{ФИО}</text:p>%1</office:text></office:body></office:document>")
                .arg(body)
                .toUtf8());
    f.close();
    const QString templ = dir + "/" + tables.join(" ") + ".ott";
    auto doc = office::Current().OpenText(flat, false);
    doc->SaveAs(templ);
    doc->Close();
    return templ;
}

// The positions of the texts in the PDF's text, each at its first place after the one before; -1
// for a text not found in that order.
std::vector<qsizetype> InOrder(const QString& text, const QStringList& wanted)
{
    std::vector<qsizetype> at;
    qsizetype from = 0;
    for (const QString& w : wanted) {
        const qsizetype i = from < 0 ? -1 : text.indexOf(w, from);
        at.push_back(i);
        from = i < 0 ? -1 : i + w.size();
    }
    return at;
}

// A curriculum of 16 disciplines, then 2 course works and 2 practices: the supplement lists the
// student's grade rows in that order (EXAM.SORT), whatever table they go to; where the template
// has a table of their own for course works or practices, each table keeps its rows in that order.
TEST_F(RoundTrip, GradeRowsPrintInTheStudentsOrder)
{
    AppDatabase->Execute("INSERT INTO SPGRUP (NAIM) VALUES ('Пр 41')");
    const int group = GetSqlValue("SELECT Max(IDG) AS m FROM SPGRUP", "m").toLong();
    AppDatabase->Execute("INSERT INTO SPSTUD (FAM, IM, IDG) VALUES ('Кузнецова', 'Анна', ?)", {group});
    const int student = GetSqlValue("SELECT Max(ID) AS m FROM SPSTUD", "m").toLong();
    QStringList disciplines, courseWorks, practices;
    for (int i = 1; i <= 16; ++i)
        disciplines << QString("Дисциплина %1").arg(i, 2, 10, QChar('0'));
    courseWorks << "Курсовая работа А" << "Курсовая работа Б";
    practices << "Практика А" << "Практика Б";
    const QStringList curriculum = disciplines + courseWorks + practices;
    // Written last row first: only SORT gives the order.
    for (int sort = int(curriculum.size()); sort >= 1; --sort) {
        const int ocpo = sort <= 16 ? 0 : sort <= 18 ? 2 : 3;
        AppDatabase->Execute("INSERT INTO EXAM (ID, SORT, NAIM, NAIMKZ, CH, VidDokum, OcPO) VALUES (?, ?, ?, ?, '72', 0, ?)",
                             {student, sort, curriculum[sort - 1], curriculum[sort - 1] + " (каз.)", ocpo});
    }
    const QString dir = blankor::test::NewTempDir("tables");
    app::UseOpenOffice = true;
    const struct {
        const char* name;
        QString templ;
        QStringList printed;   // in the order the PDF shows them
    } cases[] = {
        {"the default supplement, one table", QDir(BuiltTemplates()).filePath("Приложение к диплому о ТПО.ott"),
         curriculum},
        {"a table for each kind", TemplateWithTables(dir, {"Оценки", "Курсовые", "Практика"}), curriculum},
        {"course works in the grades' table", TemplateWithTables(dir, {"Оценки", "Практика"}), curriculum},
        {"practices first", TemplateWithTables(dir, {"Практика", "Оценки"}), practices + disciplines + courseWorks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintRequest r = Request(student, true);
        r.templatePath = c.templ;
        OfficeDocumentOutput step;
        MadeDocument made;
        ASSERT_TRUE(step.Produce(r, made, nullptr))
            << (ui::Dialogs::LastShown() ? ui::Dialogs::LastShown()->text.toStdString() : std::string());
        const QString text = PdfText(made.pdf);
        const std::vector<qsizetype> at = InOrder(text, c.printed);
        for (std::size_t i = 0; i < at.size(); ++i)
            EXPECT_GE(at[i], 0) << c.printed[int(i)].toStdString() << " not in its place:\n" << text.toStdString();
    }
}

}  // namespace
}  // namespace print::test
