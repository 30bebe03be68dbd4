/*
 * Gives each print test a fresh home, settings folder and database, and runs its prints without
 * making real documents. Print loads the proposed blank numbers into the shared boxes, then passes
 * them with the recording output to the print transaction. A test then reads the outcome back from
 * the tables with Status, Comment and Field, and the messages with ShownTexts. The boxes and the
 * output live as long as the test, so the requests of several prints add up.
 */
#pragma once
// A small database of the program's schema for the print tests: two students of one FRDO-free
// group, the organisation keeping a register of print shop 1, and one receipt of diploma blanks
// ("АА 10" and "АА 9" free, "АА 5" written off). An output double records what it was asked.
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "print/blank_register.h"
#include "print/output.h"
#include "print/print_run.h"
#include "shell/catalogue.h"
#include "support/test_support.h"

#include <QDate>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace print::test {

// Makes no document and leaves the MadeDocument argument untouched; the test decides the result
// through fail.
class RecordingOutput : public DocumentOutput {
public:
    bool Produce(const PrintRequest& request, MadeDocument&, QWidget*) override
    {
        // Recorded before the hook runs, so the hook already finds its own request in the list;
        // fail is read after it, so the hook can still turn this print into a failure.
        requests.push_back(request);
        if (hook)
            hook(request);
        return !fail;
    }
    std::vector<PrintRequest> requests;
    bool fail = false;
    std::function<void(const PrintRequest&)> hook;
};

class PrintFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the catalogues and the database are built, so that they and any child process
        // inheriting the environment use this test's folders.
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", blankor::test::NewTempDir("config").toUtf8());
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        ASSERT_TRUE(CreateNewDatabase(dbPath, 1));
        // Stops the setup here, because Exec dereferences AppDatabase without a check.
        ASSERT_TRUE(AppDatabase);
        Exec("UPDATE INF SET reestr = True, idt = 1, TopPronter = 0");
        Exec("INSERT INTO SPGRUP (NAIM) VALUES ('Г-1')");
        group = LastId("SPGRUP", "IDG");
        Exec("INSERT INTO SPSTUD (FAM, IDG) VALUES ('Иванов', ?)", {group});
        s1 = LastId("SPSTUD", "ID");
        Exec("INSERT INTO SPSTUD (FAM, IDG) VALUES ('Петров', ?)", {group});
        s2 = LastId("SPSTUD", "ID");
        // Shop 1 matches the idt written to INF above; the blanks below belong to this receipt.
        diplomaReceipt = AddReceipt(1, 1, 0);
        // Entered before "АА 9" on purpose of order: both insertion and text comparison put "АА
        // 10" first, while the expected proposal is "АА 9", the lower number.
        AddBlank(diplomaReceipt, "АА 10", 0);
        AddBlank(diplomaReceipt, "АА 9", 0);
        AddBlank(diplomaReceipt, "АА 5", 2);
    }
    void TearDown() override { CloseDatabase(); }

    void Exec(const QString& sql, const dao::Params& params = {}) { AppDatabase->Execute(sql, params); }
    // Finds the row just inserted by its highest key, so call it straight after the insert. The
    // names are pasted into the SQL because parameters can stand only for values.
    int LastId(const QString& table, const QString& key)
    {
        return GetSqlValue(QStringLiteral("SELECT Max(%1) AS m FROM %2").arg(key, table), QStringLiteral("m")).toLong();
    }
    int AddReceipt(int shop, int part, int kind)
    {
        Exec("INSERT INTO BLANK_DOC (idt, tipDoc, vidDoc) VALUES (?, ?, ?)", {shop, part, kind});
        return LastId("BLANK_DOC", "IDBD");
    }
    void AddBlank(int receipt, const QString& nomser, int status)
    {
        Exec("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, ?)", {receipt, nomser, status});
    }
    int Status(const QString& nomser)
    {
        return GetSqlValue("SELECT status FROM BLANK WHERE nomser = ?", "status", {nomser}).toLong();
    }
    QString Comment(const QString& nomser)
    {
        return GetSqlValue("SELECT comment FROM BLANK WHERE nomser = ?", "comment", {nomser}).toString();
    }
    QString Field(int student, const QString& field)
    {
        return GetSqlValue(QStringLiteral("SELECT %1 FROM SPSTUD WHERE ID = ?").arg(field), field, {student}).toString();
    }
    QStringList ShownTexts()
    {
        QStringList out;
        for (const auto& b : ui::Dialogs::Shown())
            out << b.text;
        return out;
    }
    // One print of kind k for the student with the first box as typed (proposal when nullopt).
    bool Print(int student, int k, std::optional<QString> typed = std::nullopt, bool honours = false)
    {
        StudentContext ctx{student, honours};
        // Overwrites the boxes with fresh proposals, so a typed number has to be put in
        // afterwards. Only the first box is replaced; the others keep their proposals.
        LoadBlankNumbers(k, ctx, boxes);
        // Tests whether a value was given, not whether it has text: an empty string still replaces
        // the proposal.
        if (typed)
            boxes.text[0] = *typed;
        PrintRequest request;
        request.studentId = student;
        request.kindIndex = k;
        return RunPrintTransaction(k, ctx, boxes, output, request);
    }

    // Filled by CreateNewDatabase; tests that close the database reopen it by this path.
    QString dbPath;
    int group = 0, s1 = 0, s2 = 0, diplomaReceipt = 0;
    BlankBoxes boxes;
    RecordingOutput output;
};

}  // namespace print::test
