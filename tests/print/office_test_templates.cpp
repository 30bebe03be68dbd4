// The default template set with the real LibreOffice: every file of the set is there under its
// name, opens and asks only for known placeholders; a supplement filled from the Writer and the
// Word template carries the student's grades into the PDF.
#include "data/app_database.h"
#include "data/create_database.h"
#include "data/office_helpers.h"
#include "data/template_set.h"
#include "platform/office/office.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "print/document_output.h"
#include "print/placeholders.h"
#include "shell/app_state.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

QString TemplatesFolder()
{
    return QDir(platform::ResourcesFolder()).filePath(QStringLiteral("Zivarev Iva"));
}

// Builds the full list of file names to look for. The first element of the template set row is
// skipped, and each remaining name gets a twin with " Лазерный" before its extension, so
// "Приложение к диплому о ТПО.ott" also yields "Приложение к диплому о ТПО Лазерный.ott".
QStringList TemplateNames()
{
    QStringList names = GetDefaultTemplateSetRow().mid(1);
    // The count is taken before the loop because the loop appends to the list it reads; with
    // names.size() as the bound it would never end.
    const int n = static_cast<int>(names.size());
    for (int i = 0; i < n; ++i) {
        const QFileInfo f(names[i]);
        names << f.completeBaseName() + QStringLiteral(" Лазерный.") + f.suffix();
    }
    return names;
}

// Reads the PDF through pdftotext, where "-" sends the text to standard output and -layout keeps
// table columns side by side. If the tool cannot run, the text is empty and the checks for
// expected words fail.
QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the page count from pdfinfo: in "Pages:  2" the six characters of the label are cut, the
// rest is trimmed and gives 2. Without such a line the result is -1, which no expected count
// matches.
int PdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

class TemplateSetTest : public ::testing::Test {
protected:
    // One database serves the whole suite, since the tests only read students from it for their
    // documents. It has to be open before the first test, which dereferences AppDatabase.
    static void SetUpTestSuite()
    {
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
    }
    void SetUp() override
    {
        // The skip returns from SetUp at once and the test body does not run, so nothing below may
        // be needed by a skipped test.
        if (!QFileInfo(TemplatesFolder()).isDir())
            GTEST_SKIP() << "the template set was not built (no LibreOffice at build time)";
        office::SetCurrent(nullptr);
        ui::Dialogs::SetScripted(true);
        // Also empties the record of shown boxes; the tests take an empty LastShown() as proof
        // that a print raised no message.
        ui::Dialogs::ClearScript();
        print::SetWorkstationPrinter(QString());
        // The viewer is replaced by a stub that reports success, so a produced document opens no
        // window during the tests.
        OfficeDocumentViewer() = [](const QString&) { return true; };
    }
};

TEST_F(TemplateSetTest, EveryTemplateExistsOpensAndAsksOnlyForKnownPlaceholders)
{
    const QStringList names = TemplateNames();
    // 42 names from the row, each with its second name, make 84. A template added to the set
    // raises this by 2.
    ASSERT_EQ(names.size(), 84);
    print::PrintRequest r;
    r.studentId = 3;
    // The data read for one student defines which placeholders are known; a template asking for
    // anything outside it is reported by name.
    const print::PrintData data = print::Placeholders::Read(*AppDatabase, r);
    for (const QString& name : names) {
        const QString path = QDir(TemplatesFolder()).filePath(name);
        ASSERT_TRUE(QFileInfo(path).isFile()) << name.toStdString();
        if (name.contains(QStringLiteral("Лазерный")))
            continue;  // the same document under a second name
        auto doc = office::Current().OpenText(path, true);
        const QStringList placeholders = doc->Placeholders();
        EXPECT_FALSE(placeholders.isEmpty()) << name.toStdString();
        EXPECT_EQ(print::Placeholders::Unknown(data, placeholders), QStringList()) << name.toStdString();
        const bool supplement = name.startsWith(QStringLiteral("Приложение"));
        // Compared for equality, so it works both ways: a supplement must have the discipline
        // placeholder, and every other template must not.
        EXPECT_EQ(placeholders.contains(QStringLiteral("{ДИСЦИПЛИНА_КЗ}")), supplement) << name.toStdString();
        if (supplement) {
            EXPECT_TRUE(placeholders.contains(QStringLiteral("{БЛАНК}"))) << name.toStdString();
            EXPECT_TRUE(placeholders.contains(QStringLiteral("{РЕГ_НОМЕР}"))) << name.toStdString();
        }
        // The checks after the opening are EXPECTs, so a failed one still gets here and the
        // document is closed before the next is opened.
        doc->Close();
    }
}

TEST_F(TemplateSetTest, DiplomaSupplementFromBothFormatsCarriesTheGradesIntoThePdf)
{
    for (bool writer : {true, false}) {
        // Set before the output is used, and in step with the template's extension: the .ott run
        // must save an .odt, the .dot run a .doc.
        app::UseOpenOffice = writer;
        print::PrintRequest r;
        r.studentId = 3;
        r.kindIndex = 1;
        r.blankNumber = QStringLiteral("ТКБ 4000001");
        r.templatePath = QDir(TemplatesFolder())
                             .filePath(writer ? QStringLiteral("Приложение к диплому о ТПО.ott")
                                              : QStringLiteral("Приложение к диплому о ТПО.dot"));
        print::TemplateDocumentOutput out;
        // The last message shown explains the failure, but a failure may come without one, hence
        // the guard. The next check needs none: its text is evaluated only when a box exists.
        ASSERT_TRUE(out.Produce(r, nullptr)) << (ui::Dialogs::LastShown() ? ui::Dialogs::LastShown()->text.toStdString() : "");
        EXPECT_FALSE(ui::Dialogs::LastShown()) << ui::Dialogs::LastShown()->text.toStdString();
        // The order matters below: the editable document comes first, the PDF second.
        ASSERT_EQ(out.SavedFiles().size(), 2);
        EXPECT_TRUE(out.SavedFiles()[0].endsWith(writer ? QStringLiteral(".odt") : QStringLiteral(".doc")));
        const QString text = PdfText(out.SavedFiles()[1]);
        for (const char* expected : {"Жумабеков", "Основы философии", "хорошо", "Философия негіздері", "17910"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << (writer ? "ott: " : "dot: ") << expected;
        // A brace left in the text means a placeholder that was not replaced.
        EXPECT_FALSE(text.contains(QLatin1Char('{'))) << text.toStdString();
        EXPECT_EQ(PdfPages(out.SavedFiles()[1]), 2);
    }
}

// The page count is the whole check here: a grade table that outgrew the blank would spill onto a
// third page. Student 1 is used for the length of the table, not for its contents.
TEST_F(TemplateSetTest, FiftyOneGradeRowsFitTheTwoPagesOfTheBlank)
{
    app::UseOpenOffice = true;
    print::PrintRequest r;
    r.studentId = 1;
    r.kindIndex = 1;
    r.templatePath = QDir(TemplatesFolder()).filePath(QStringLiteral("Приложение к диплому о ТПО.ott"));
    print::TemplateDocumentOutput out;
    ASSERT_TRUE(out.Produce(r, nullptr));
    EXPECT_FALSE(ui::Dialogs::LastShown());
    EXPECT_EQ(PdfPages(out.SavedFiles()[1]), 2);
}

}  // namespace
