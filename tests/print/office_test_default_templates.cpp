// Every default template printed for a sample student of a new database through the document
// output, in both office choices: the PDF holds the texts its blank needs.
#include "print_fixture.h"

#include "data/office_helpers.h"
#include "platform/settings/program_folder.h"
#include "print/document_output.h"
#include "shell/app_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace print::test {
namespace {

// Returns what pdftotext writes for the file; the "-" argument sends the text to standard output
// instead of a file beside the PDF. If the tool can't be started, the result is simply an empty
// string, which the test's check on the raw text turns into a failure.
QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    // Blocks for up to 30 seconds, so the output is read after the tool has ended and not while it
    // is still writing.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text with every run of blanks and line ends made one blank.
QString Words(QString text)
{
    // Static, so the pattern is built once and shared by the many calls the checks make.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // The parameter is a copy, so the caller's text keeps its line breaks. "27 июня\n2020  года"
    // becomes "27 июня 2020 года"; blanks at either end shrink to one but are not trimmed.
    return text.replace(space, QStringLiteral(" "));
}

// The field must be named as the query's result names it. An empty value is not reported here but
// in the test's loop, before it is looked for.
QString Value(const QString& sql, const QString& field)
{
    return GetSqlValue(sql, field).toString();
}

// One template with the request that prints it and the texts to look for. The rows below fill it
// by position, so a new field in the middle shifts every row.
struct Case {
    const char* name;   // the Writer template's name without extension
    // Null means both formats share the first name; it is read only when the .dot template is
    // printed.
    const char* word;   // the Word template's, when another
    // The student's SPSTUD.ID. Rows that want the name in the dative pass the same number to the
    // lambda, and the two must agree.
    int student;
    int kind;
    bool honours;
    // Serves twice: it goes into the request and is then looked for in the printed text.
    const char* blank;
    // An entry with a line break is compared with the raw text, the others with blanks evened out.
    QStringList wanted;     // texts of the database and of the blank
    QStringList unwanted;
};

// Gives each test a home folder and a database of its own, so nothing printed or changed in one
// test reaches another. Print relies on the database SetUp opens.
class DefaultTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, so that whatever reads the variable in the later steps already finds the
        // new folder.
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        QString path;
        // A failure here makes GoogleTest skip the test body, though TearDown still runs.
        ASSERT_TRUE(CreateNewDatabase(path, 0));
    }
    void TearDown() override { CloseDatabase(); }
    // Prints one case and returns its PDF's text, or an empty string when no PDF was made. It uses
    // EXPECT because ASSERT can't be used in a function that returns a value; the caller asserts
    // on the text instead.
    QString Print(const Case& c, bool openOffice)
    {
        // A global that keeps its value after the call, so it is set on every print, to agree with
        // the template's extension chosen below.
        app::UseOpenOffice = openOffice;
        PrintRequest r;
        r.studentId = c.student;
        r.kindIndex = c.kind;
        r.honours = c.honours;
        // The condition reads as (openOffice || !c.word). "Титул аттестата" thus gives "Титул
        // аттестата.ott", but "Титул аттестата об общем среднем образовании.dot"; a row without a
        // Word name uses its first name for both.
        r.templatePath = QDir(QDir(platform::ResourcesFolder()).filePath("Zivarev Iva"))
                             .filePath(QString::fromUtf8(openOffice || !c.word ? c.name : c.word) +
                                       (openOffice ? ".ott" : ".dot"));
        r.blankNumber = QString::fromUtf8(c.blank);
        OfficeDocumentOutput step;
        MadeDocument made;
        // On failure the message carries the text of the last dialog shown, which may tell why;
        // the pointer is null when there was none.
        EXPECT_TRUE(step.Produce(r, made, nullptr)) << c.name << " "
                                                    << (ui::Dialogs::LastShown() ? ui::Dialogs::LastShown()->text.toStdString()
                                                                                 : std::string());
        // Also reached after a failed Produce, since EXPECT lets the function go on.
        if (made.pdf.isEmpty())
            return {};
        // Kept for a look at the pages when asked.
        if (qEnvironmentVariableIsSet("BLANKOR_SHOTS"))
            for (const QString& file : {made.document, made.pdf})
                QFile::copy(file, QDir(qEnvironmentVariable("BLANKOR_SHOTS"))
                                      .filePath(QStringLiteral("%1 %2 %3.%4")
                                                    .arg(QString::fromUtf8(c.name))
                                                    .arg(c.student)
                                                    .arg(openOffice ? "ott" : "dot", QFileInfo(file).suffix())));
        return PdfText(made.pdf);
    }
};

// Runs 21 cases in two formats, 42 prints in all. Wanted values are mostly read from the database,
// so they follow the sample data; dates, numbers and headings typed into the rows must be changed
// along with it.
TEST_F(DefaultTemplates, EachDocumentHoldsWhatItsBlankNeeds)
{
    // The column is both spliced into the query and used as the result's field name, so it must be
    // a plain column name.
    auto inf = [](const QString& column) { return Value("SELECT " + column + " FROM INF", column); };
    auto group = [](int id, const QString& column) {
        return Value(QStringLiteral("SELECT %1 FROM SPGRUP WHERE IDG = %2").arg(column).arg(id), column);
    };
    auto student = [](int id, const QString& column) {
        return Value(QStringLiteral("SELECT %1 FROM SPSTUD WHERE ID = %2").arg(column).arg(id), column);
    };
    // The three parts are looked for as one text, so they must print next to each other in this
    // order; a line break between them does no harm.
    auto dative = [&](int id) {
        return QStringList{student(id, "FamD"), student(id, "ImD"), student(id, "OtchD")}.join(' ');
    };
    // A subject stored over two lines prints them as two lines, with no empty line between.
    const QString twoLines = Value("SELECT NAIMKZ FROM SPPRED WHERE IDD = 20", "NAIMKZ");
    // Guards the premise of the supplement's case: without a stored line break, the text would be
    // matched with blanks evened out and the two lines would go unchecked.
    ASSERT_TRUE(twoLines.contains("\r\n"));
    // The same span in two written forms; each case that uses one wants both.
    const QString period[] = {"с 01.02.2020 по 28.02.2020", "01.02.2020 – 28.02.2020"};

    // Every document but the medical certificate also names the college in both languages; every
    // one its blank and the town. A wanted text with a line break is looked for line by line.
    const std::vector<Case> cases = {
        {"Титул диплома о ТПО", nullptr, 1, 0, false, "ТКБ 4000002",
         {"о техническом и профессиональном образовании", "техникалық және кәсіптік білім туралы", dative(1),
          group(1, "Spec"), group(1, "SpecKZ"), "27 июня 2020 года (протокол №125)", "2020 жылғы 27 маусым",
          "17972", "28 июня 2020 года", "2020 жылғы 28 маусым", group(1, "FIOGAK"), inf("FIORUK")},
         {}},
        {"Титул диплома о ТПО с отличием", nullptr, 2, 0, true, "ТКБ 6000001",
         {"ДИПЛОМ С ОТЛИЧИЕМ", "ҮЗДІК ДИПЛОМ", dative(2), group(2, "KVAL"), group(2, "KVALKZ"), "17819"},
         {}},
        {"Приложение к диплому о ТПО", nullptr, 3, 1, false, "ТКБ 4000001",
         {"ПРИЛОЖЕНИЕ к диплому о техническом и профессиональном образовании",
          "Техникалық және кәсіптік білім туралы дипломға ҚОСЫМША", QString(twoLines).replace("\r\n", "\n"),
          "Основы философии", "Философия негіздері", group(3, "NormTime"), group(3, "NormTimeKZ"), "21.07.1998",
          "17910"},
         {}},
        {"Титул академической справки", nullptr, 1, 2, false, "СП 0000101",
         {"АКАДЕМИЧЕСКАЯ СПРАВКА", "АКАДЕМИЯЛЫҚ АНЫҚТАМА", dative(1), "01.09.2018", "28.06.2020",
          student(1, "PROTCH"), "11 марта 2020 года", "2020 жылғы 11 наурыз"},
         {"17972", "аттестационной", "аттестаттау"}},
        {"Медицинский сертификат", nullptr, 1, 4, false, "МС 0000017",
         {"СЕРТИФИКАТ СПЕЦИАЛИСТА", "МАМАН СЕРТИФИКАТЫ", inf("NAIMMED"), inf("NAIMMEDKZ"),
          "27 июня 2020 года (протокол № 198)", "2020 жылғы 27 маусым, № 198 хаттама",
          Value("SELECT SPMED.NAIM FROM SPMED WHERE IDM = 9", "NAIM"),
          Value("SELECT SPMED.NAIMKZ FROM SPMED WHERE IDM = 9", "NAIMKZ"), group(1, "NormTimeMED"),
          group(1, "NormTimeMEDKZ"), "28 июня 2020 года"},
         {inf("NAIM")}},
        {"Свидетельство о профессиональном обучении", nullptr, 5, 8, false, "СВ 0000302",
         {"о профессиональном обучении", "кәсіптік оқыту туралы", dative(5), period[0], period[1], "302",
          group(4, "KVALKZ")},
         {}},
        {"Свидетельство о прохождении специализации и ПК", nullptr, 4, 5, false, "111 0000001",
         {"о переподготовке", "қайта даярлау туралы", period[0], period[1], inf("NAIMMED"), inf("NAIMMEDKZ"),
          "500 часов", "500 сағат", "501"},
         {}},
        {"Приложение диплома о переподготовке", nullptr, 4, 6, false, "111 0000001",
         {"ПРИЛОЖЕНИЕ к диплому о переподготовке", "Қайта даярлау туралы дипломға ҚОСЫМША", period[0],
          period[1], student(4, "DOPOL"), student(4, "DOPOLKZ"), "501"},
         {}},
        {"Удостоверение", nullptr, 4, 7, false, "УД 0000004",
         {"о повышении квалификации", "біліктілікті арттыру туралы", period[0], period[1], inf("NAIMMED"),
          inf("NAIMMEDKZ")},
         {}},
        {"Приложение свидетельства", nullptr, 5, 9, false, "СВ 0000302",
         {"ПРИЛОЖЕНИЕ к свидетельству о профессиональном обучении", "Кәсіптік оқыту туралы куәлікке ҚОСЫМША",
          period[0], period[1], "302"},
         {}},
        {"Приложение академической справки", nullptr, 1, 10, false, "СП 0000101",
         {"ПРИЛОЖЕНИЕ к академической справке", "Академиялық анықтамаға ҚОСЫМША", "с 01.09.2018 по 28.06.2020"},
         {"17972"}},
        {"Титул аттестата", "Титул аттестата об общем среднем образовании", 7, 11, false, "НОБ 0000001",
         {"АТТЕСТАТ", "об общем среднем образовании", "жалпы орта білім туралы", dative(7), "11 класс",
          "11 сынып", "17974"},
         {}},
        {"Приложение аттестата", "Приложение к аттестату об общем среднем образовании", 7, 12, false,
         "НОБ 0000001",
         {"ПРИЛОЖЕНИЕ к аттестату об общем среднем образовании", "Жалпы орта білім туралы аттестатқа ҚОСЫМША",
          "Казахский язык", "Қазақ тілі"},
         {}},
        {"Титул диплома НПО", nullptr, 3, 0, false, "ТКБ 4000001",
         {"о начальном профессиональном образовании", "бастапқы кәсіптік білім туралы", dative(3), "17910"},
         {}},
        {"Титул диплома с отличием НПО", nullptr, 2, 0, true, "ТКБ 6000001",
         {"ДИПЛОМ С ОТЛИЧИЕМ", "ҮЗДІК ДИПЛОМ", "о начальном профессиональном образовании"},
         {}},
        {"Приложение диплома НПО", nullptr, 3, 1, false, "ТКБ 4000001",
         {"ПРИЛОЖЕНИЕ к диплому о начальном профессиональном образовании",
          "Бастапқы кәсіптік білім туралы дипломға ҚОСЫМША", "Философия негіздері"},
         {}},
        {"Титул диплома ОСО", nullptr, 3, 0, false, "ТКБ 4000001",
         {"об общем среднем образовании", "жалпы орта білім туралы", dative(3)},
         {}},
        {"Титул диплома с отличием ОСО", nullptr, 2, 0, true, "ТКБ 6000001",
         {"ДИПЛОМ С ОТЛИЧИЕМ", "ҮЗДІК ДИПЛОМ", "об общем среднем образовании"},
         {}},
        {"Приложение диплома ОСО", nullptr, 3, 1, false, "ТКБ 4000001",
         {"ПРИЛОЖЕНИЕ к диплому об общем среднем образовании", "Жалпы орта білім туралы дипломға ҚОСЫМША",
          "Философия негіздері"},
         {}},
        {"Свидетельство об обучении", "Титул свидетельства об основном среднем образовании РК", 6, 13, false,
         "НОБ 5000001",
         {"СВИДЕТЕЛЬСТВО", "об основном среднем образовании", "негізгі орта білім туралы", dative(6), "9 класс",
          "9 сынып", "17973"},
         {}},
        {"Приложение к свидетельству об основном среднем образовании РК", nullptr, 6, 14, false, "НОБ 5000001",
         {"ПРИЛОЖЕНИЕ к свидетельству об основном среднем образовании",
          "Негізгі орта білім туралы куәлікке ҚОСЫМША"},
         {}},
    };
    const QStringList everyDocument = {inf("GORODMED"), inf("GORODMEDKZ")};
    const QStringList college = {inf("NAIM"), inf("NAIMKZ")};
    for (const Case& c : cases)
        for (bool oo : {true, false}) {
            const QString raw = Print(c, oo);
            // Ends the whole test, so the cases after a failed print are not run.
            ASSERT_FALSE(raw.isEmpty()) << c.name;
            const QString text = Words(raw);
            const char* format = oo ? " (ott): " : " (dot): ";
            QStringList wanted = c.wanted + everyDocument + QStringList{QString::fromUtf8(c.blank)};
            // Matched by the case's name, so renaming that row means changing this too. Otherwise
            // the certificate would both want and forbid the college's name and could not pass.
            if (QString::fromUtf8(c.name) != "Медицинский сертификат")
                wanted += college;
            for (const QString& w : wanted) {
                // Every text contains the empty string, so an empty database value would otherwise
                // pass unnoticed.
                ASSERT_FALSE(w.isEmpty()) << c.name;
                // A two-line text must stand in the raw output with exactly one "\n" between its
                // lines, which an empty line would break. For the rest, both sides go through
                // Words, so wrapping in the PDF doesn't matter.
                EXPECT_TRUE(w.contains('\n') ? raw.contains(w) : text.contains(Words(w)))
                    << c.name << format << w.toStdString();
            }
            for (const QString& u : c.unwanted)
                EXPECT_FALSE(text.contains(Words(u))) << c.name << format << u.toStdString();
            // Any opening brace counts, so sample data printed here must not contain one.
            EXPECT_FALSE(text.contains("{")) << c.name << format << "a placeholder left";
        }
}

}  // namespace
}  // namespace print::test
