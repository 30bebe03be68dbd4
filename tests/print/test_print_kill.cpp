// A print killed at any point never leaves a document whose blank the register calls free: at
// worst the blank stays issued without a document. The print runs in a child process (this
// program, filtered to the helper case) that is killed at each point of the run.
#include "print_fixture.h"

#include "data/office_helpers.h"
#include "platform/office/memory_office.h"
#include "platform/settings/program_folder.h"
#include "print/document_output.h"
#include "shell/app_state.h"
#include "support/kill_point.h"

#include <QDir>

#include <memory>

namespace print::test {
namespace {

using blankor::test::HoldForKill;
using blankor::test::KillStage;

// The office in memory, holding at the point of the document's production the stage names:
// "reserved" as the office is started, "document" once the filled document is saved.
class HoldingText : public office::TextDocument {
public:
    explicit HoldingText(std::unique_ptr<office::TextDocument> inner) : inner_(std::move(inner)) {}
    std::vector<office::FrameInfo> Frames() override { return inner_->Frames(); }
    std::vector<office::TableInfo> Tables() override { return inner_->Tables(); }
    office::PageMargins Margins() override { return inner_->Margins(); }
    void MoveFrame(int ordinal, int dx, int dy) override { inner_->MoveFrame(ordinal, dx, dy); }
    void MoveTable(int number, int dy) override { inner_->MoveTable(number, dy); }
    int Replace(const QString& p, const QString& text) override { return inner_->Replace(p, text); }
    int ReplaceAll(const std::vector<std::pair<QString, QString>>& r) override { return inner_->ReplaceAll(r); }
    QString Text() override { return inner_->Text(); }
    void SetPageBackground(const QString& image) override { inner_->SetPageBackground(image); }
    void Save() override { inner_->Save(); }
    void SaveAs(const QString& path, bool overwrite) override
    {
        inner_->SaveAs(path, overwrite);
        if (KillStage() == "document" && path.endsWith(".doc"))
            HoldForKill();
    }
    void Print(const QString& printer) override { inner_->Print(printer); }
    void Close() override { inner_->Close(); }
    QStringList Placeholders() override { return inner_->Placeholders(); }
    std::vector<QStringList> TableTexts(const QString& table) override { return inner_->TableTexts(table); }
    void FillTableRows(const QString& table, int row, const std::vector<QStringList>& rows) override
    {
        inner_->FillTableRows(table, row, rows);
    }
    int PageCount() override { return inner_->PageCount(); }

private:
    std::unique_ptr<office::TextDocument> inner_;
};

class HoldingOffice : public office::Office {
public:
    void Start() override
    {
        if (KillStage() == "reserved")
            HoldForKill();
        memory.Start();
    }
    bool Running() const override { return memory.Running(); }
    std::unique_ptr<office::SpreadsheetDocument> NewSpreadsheet(const QString& t) override { return memory.NewSpreadsheet(t); }
    std::unique_ptr<office::SpreadsheetDocument> OpenSpreadsheet(const QString& p) override
    {
        return memory.OpenSpreadsheet(p);
    }
    std::unique_ptr<office::TextDocument> OpenText(const QString& path, bool asTemplate) override
    {
        return std::make_unique<HoldingText>(memory.OpenText(path, asTemplate));
    }
    office::MemoryOffice memory;
};

// The child: prints the first student's diploma title on "АА 9" to a printer and holds at the
// stage's point. "reserving": the reservation about to commit; "reserved": the document's
// production begun; "document": the document saved, no PDF yet; "printing": the document and its
// PDF handed to the print job; "restoring": the job failed, the files removed, the register's
// restoration about to commit; "restored" and "done": the run over, failed or printed.
TEST(PrintKillHelper, Run)
{
    if (!blankor::test::BeginKillChild())
        GTEST_SKIP() << "runs only as the child of PrintKill";
    const QString stage = KillStage();
    const int student = qEnvironmentVariableIntValue("BLANKOR_PRINT_KILL_STUDENT");
    const QString templ = qEnvironmentVariable("BLANKOR_PRINT_KILL_TEMPLATE");
    ui::Dialogs::SetScripted(true);
    app::BuildAllCatalogues();
    app::UseOpenOffice = false;
    AppDatabase = dao::Database::Open(qEnvironmentVariable("BLANKOR_PRINT_KILL_DB"), true);
    if (stage == "reserving")
        blankor::test::HoldAtCommit(AppDatabase->Handle(), 1);
    if (stage == "restoring")
        blankor::test::HoldAtCommit(AppDatabase->Handle(), 2);
    HoldingOffice holding;
    office::MemoryText t;
    t.body = {"{ФИО}: {БЛАНК}"};
    holding.memory.PutText(templ, t);
    office::SetCurrent(&holding);
    const bool jobFails = stage == "restoring" || stage == "restored";
    CurrentPrinterCheck() = [](const QString&, QWidget*) { return true; };
    CurrentPrintJob() = [&](const MadeDocument&, const QString&, QWidget*) {
        if (stage == "printing")
            HoldForKill();
        return !jobFails;
    };
    OfficeDocumentOutput output;
    BlankBoxes boxes;
    boxes.text[0] = "АА 9";
    PrintRequest request;
    request.studentId = student;
    request.templatePath = templ;
    request.printer = "Канцелярия";
    EXPECT_EQ(RunPrintTransaction(0, {student, false}, boxes, output, request), !jobFails);
    HoldForKill();
}

class PrintKill : public PrintFixture {
protected:
    QStringList DocFiles() { return QDir(platform::ProgramPath("Документы")).entryList(QDir::Files, QDir::Name); }
};

TEST_F(PrintKill, NoDocumentEverCarriesAFreeBlank)
{
    const QString templ = QDir(blankor::test::NewTempDir("templ")).filePath("Титул диплома.dot");
    QFile(templ).open(QIODevice::WriteOnly);
    const QString mark = blankor::test::NewTempDir("mark") + "/holding";
    const QString doc = "Иванов Титул диплома.doc", pdf = "Иванов Титул диплома.pdf";
    struct Case {
        const char* stage;
        int status;          // of "АА 9" after the kill
        const char* dipl;    // the student's number after the kill
        QStringList files;   // in "Документы"
    } cases[] = {
        {"reserving", 0, "", {}},
        {"reserved", 1, "АА 9", {}},
        {"document", 1, "АА 9", {doc}},
        {"printing", 1, "АА 9", {doc, pdf}},
        {"restoring", 1, "АА 9", {}},
        {"restored", 0, "", {}},
        {"done", 1, "АА 9", {doc, pdf}},
    };
    for (const Case& c : cases) {
        CloseDatabase();
        ASSERT_TRUE(blankor::test::RunChildAndKill("PrintKillHelper.Run", c.stage, mark,
                                                   {{"BLANKOR_PRINT_KILL_DB", dbPath},
                                                    {"BLANKOR_PRINT_KILL_STUDENT", QString::number(s1)},
                                                    {"BLANKOR_PRINT_KILL_TEMPLATE", templ}}));
        AppDatabase = dao::Database::Open(dbPath, true);
        ASSERT_TRUE(AppDatabase) << c.stage;
        EXPECT_EQ(blankor::test::IntegrityCheck(AppDatabase->Handle()), "ok") << c.stage;
        const QStringList files = DocFiles();
        EXPECT_EQ(files.join(", ").toStdString(), c.files.join(", ").toStdString()) << c.stage;
        EXPECT_EQ(Status("АА 9"), c.status) << c.stage;
        EXPECT_EQ(Field(s1, "DIPL"), c.dipl) << c.stage;
        // The rule itself: a document in the folder means its blank is issued to the student.
        if (!files.isEmpty()) {
            EXPECT_EQ(Status("АА 9"), 1) << c.stage;
            EXPECT_EQ(Field(s1, "DIPL"), "АА 9") << c.stage;
        }
        // The next case starts from the same state.
        Exec("UPDATE BLANK SET status = 0, dateVid = Null WHERE nomser = 'АА 9'");
        Exec("UPDATE SPSTUD SET DIPL = Null WHERE ID = ?", {s1});
        for (const QString& f : files)
            QFile::remove(QDir(platform::ProgramPath("Документы")).filePath(f));
    }
}

}  // namespace
}  // namespace print::test
