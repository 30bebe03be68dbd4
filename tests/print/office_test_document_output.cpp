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

}  // namespace
}  // namespace print::test
