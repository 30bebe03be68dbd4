// The card's save with the grade, curriculum and receipt rules installed: a new receipt with its
// blanks in the save's transaction, a stored receipt, a failure, and the sub-heading offer after a
// new section row.
#include "card/card_save.h"
#include "card/field_tables.h"
#include "card_db_fixture.h"
#include "fake_card.h"

#include "platform/dao/database.h"
#include "support/full_disk.h"

using card::test::FakeCard;

namespace {

using namespace card;

// Runs SaveCard on cards without widgets and then reads the tables, the dialog texts and the app
// globals to see what the save did. The fixture installs the card rules over a test database, and
// Receipt gives the header rows that the receipt tests extend with number ranges. Answers to
// questions must be queued before the save, because the questions come up inside it. The last test
// calls the specialityChosen hook directly instead of saving.
class RulesSave : public card::test::CardDatabase {
protected:
    void SetUp() override
    {
        CardDatabase::SetUp();
        InstallCardRules();
        // No widget reports an edit here, so the change flag is set by hand; a test that saves a
        // second time sets it again.
        state.modified = true;
    }
    FakeCard Receipt(int recordId = 0)
    {
        // A record key above 0 also selects the stored form of the table, in which the range rows
        // are locked.
        FakeCard c(21, {{0, FieldTable(21, 0, {false, recordId > 0})}});
        c.recordId = recordId;
        c.SetDate(0, 0, QDate(2026, 5, 4));
        c.SetText(0, 1, QStringLiteral("Н-7"));
        c.SetText(0, 2, QStringLiteral("А-2"));
        c.SetList(0, 3, {{QStringLiteral("Типография"), 3}}, 0);
        // The entry chosen is number 1, but its key is 6. The key is what has to reach vidDoc, as
        // the stored-receipt test checks.
        c.SetList(0, 4, {{QStringLiteral("Диплом"), 0}, {QStringLiteral("Удостоверение"), 6}}, 1);
        return c;
    }
    int AddDiscipline(const QString& ru)
    {
        Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)"), {ru, ru + QStringLiteral(" kz")});
        return LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    }
    int Count(const QString& table) { return Value("SELECT Count(*) AS n FROM " + table, "n").toInt(); }
    CardSaveState state;
};

}  // namespace

TEST_F(RulesSave, NewReceiptWithBothRanges)
{
    FakeCard c = Receipt();
    c.SetText(0, 6, QStringLiteral("ТБ"));
    c.SetText(0, 7, QStringLiteral("0000001"));
    c.SetText(0, 8, QStringLiteral("0000250"));
    c.SetText(0, 10, QStringLiteral("ПБ"));
    c.SetText(0, 11, QStringLiteral("0000251"));
    c.SetText(0, 12, QStringLiteral("0000300"));
    ASSERT_EQ(SaveCard(c, state), SaveOutcome::Saved) << (Texts().empty() ? "" : Texts()[0].toStdString());
    EXPECT_TRUE(app::DialogResult);
    EXPECT_EQ(Count("BLANK_DOC"), 2);
    // One card makes two receipts, the title one first, so the lowest key is the title's and the
    // last one the supplement's. CurRecordId ends on the supplement.
    const int title = Value("SELECT Min(IDBD) AS m FROM BLANK_DOC", "m").toInt();
    const int supplement = LastId("BLANK_DOC", "IDBD");
    EXPECT_EQ(app::CurRecordId, supplement);
    EXPECT_EQ(Value("SELECT tipDoc FROM BLANK_DOC WHERE IDBD=?", "tipDoc", {title}), "1");
    EXPECT_EQ(Value("SELECT tipDoc FROM BLANK_DOC WHERE IDBD=?", "tipDoc", {supplement}), "2");
    // Both ends of a range count: 0000001 to 0000250 makes 250 blanks, and 0000251 to 0000300
    // makes 50.
    EXPECT_EQ(Value("SELECT Count(*) AS n FROM BLANK WHERE IDBD=? AND status=0", "n", {title}), "250");
    EXPECT_EQ(Value("SELECT Count(*) AS n FROM BLANK WHERE IDBD=?", "n", {supplement}), "50");
    // The register keeps series, a blank and the number in one text. Numbers of equal width sort
    // as text in their numeric order, so Min finds the first.
    EXPECT_EQ(Value("SELECT Min(nomser) AS m FROM BLANK WHERE IDBD=?", "m", {supplement}), "ПБ 0000251");

    // The same title range again is refused by the register, nothing written.
    ui::Dialogs::ClearScript();
    FakeCard again = Receipt();
    // The series is in lower case and the range 200 to 400 overlaps the stored 1 to 250 only in
    // part; either way it must count as the same blanks.
    again.SetText(0, 6, QStringLiteral("тб"));
    again.SetText(0, 7, QStringLiteral("0000200"));
    again.SetText(0, 8, QStringLiteral("0000400"));
    state.modified = true;
    EXPECT_EQ(SaveCard(again, state), SaveOutcome::Stay);
    EXPECT_EQ(Texts(), std::vector<QString>{"Указанные номера бланков уже имеются в реестре. Измените введенные значения."});
    EXPECT_EQ(Count("BLANK_DOC"), 2);
    // Still the 250 and 50 of the first save: the free numbers 251 to 400 of the refused range
    // were not written either.
    EXPECT_EQ(Count("BLANK"), 300);
}

TEST_F(RulesSave, AFailingBlankRollsTheReceiptBack)
{
    // Just one number inside the range 1 to 10 is refused; the receipt row and the other nine
    // blanks have to go with it.
    Raw("CREATE TRIGGER refuse BEFORE INSERT ON BLANK WHEN new.nomser = 'ТБ 0000007' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Zeroed so that the check below can tell whether the failed save left the key of a receipt
    // that no longer exists.
    app::CurRecordId = 0;
    FakeCard c = Receipt();
    c.SetText(0, 6, QStringLiteral("ТБ"));
    c.SetText(0, 7, QStringLiteral("0000001"));
    c.SetText(0, 8, QStringLiteral("0000010"));
    EXPECT_EQ(SaveCard(c, state), SaveOutcome::Stay);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].startsWith("Возникла ошибка при сохранении данных. Запись не сохранена: все изменения "
                                      "отменены, данные в справочнике остались прежними. Ошибка: "));
    EXPECT_EQ(Count("BLANK_DOC"), 0);
    EXPECT_EQ(Count("BLANK"), 0);
    EXPECT_EQ(app::CurRecordId, 0);
    EXPECT_FALSE(app::DialogResult);
}

// A disk that fills up while the blanks are written: the database has given up the save's
// transaction itself; the card stays open with the cause, and nothing of the receipt is kept.
TEST_F(RulesSave, AFullDiskKeepsNothingOfTheReceipt)
{
    app::CurRecordId = 0;
    FakeCard c = Receipt();
    c.SetText(0, 6, QStringLiteral("ТБ"));
    c.SetText(0, 7, QStringLiteral("0000001"));
    // Five thousand blanks, so that the writing outgrows the little room FillDiskAfter leaves.
    c.SetText(0, 8, QStringLiteral("0005000"));
    // SQLite keeps its autoincrement counters in this table, and a rollback restores them too. The
    // text is taken before the save and compared afterwards, which would show a counter that had
    // moved on.
    const QString sequences = Value("SELECT Group_Concat(name & seq) AS s FROM sqlite_sequence", "s");
    ASSERT_TRUE(blankor::test::FillDiskAfter(*AppDatabase, 3));
    EXPECT_EQ(SaveCard(c, state), SaveOutcome::Stay);
    EXPECT_EQ(Texts(), std::vector<QString>{"Возникла ошибка при сохранении данных. Запись не сохранена: все изменения "
                                            "отменены, данные в справочнике остались прежними. Ошибка: 3035 "
                                            "Недостаточно места на диске или превышены системные ресурсы."});
    EXPECT_EQ(Count("BLANK_DOC"), 0);
    EXPECT_EQ(Count("BLANK"), 0);
    EXPECT_EQ(Value("SELECT Group_Concat(name & seq) AS s FROM sqlite_sequence", "s"), sequences);
    // A level left above 0 would make the next save run inside a transaction that SQLite has
    // already ended.
    EXPECT_EQ(AppDatabase->TransactionLevel(), 0);
    EXPECT_EQ(app::CurRecordId, 0);
    // The card stays open with its input unsaved, so it must still count as changed.
    EXPECT_TRUE(state.modified);
}

TEST_F(RulesSave, StoredReceiptKeepsItsBlanks)
{
    Exec("INSERT INTO BLANK_DOC (dateDoc, idt, vidDoc, tipDoc, nom_doc) VALUES (#5/4/2026#, 3, 0, 1, 'Н-1')");
    const int id = LastId("BLANK_DOC", "IDBD");
    Exec("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, 'ТБ 0000001', 0)", {id});
    state.batchRowLoaded = true;
    app::CurRecordId = id;
    FakeCard c = Receipt(id);
    c.SetText(0, 6, QStringLiteral("ТБ"));
    // This number is already in the register, and on a new receipt it would be refused. A stored
    // receipt saves only its own header: vidDoc goes from 0 to 6, tipDoc stays 1, and no blank is
    // added.
    c.SetText(0, 7, QStringLiteral("0000001"));
    c.SetText(0, 8, QStringLiteral("0000001"));
    ASSERT_EQ(SaveCard(c, state), SaveOutcome::Saved);
    EXPECT_EQ(Value("SELECT nom_doc FROM BLANK_DOC WHERE IDBD=?", "nom_doc", {id}), "Н-7");
    EXPECT_EQ(Value("SELECT vidDoc FROM BLANK_DOC WHERE IDBD=?", "vidDoc", {id}), "6");
    EXPECT_EQ(Value("SELECT tipDoc FROM BLANK_DOC WHERE IDBD=?", "tipDoc", {id}), "1");
    EXPECT_EQ(Count("BLANK"), 1);
    EXPECT_EQ(Count("BLANK_DOC"), 1);
}

TEST_F(RulesSave, NewSectionRowOffersItsSubheading)
{
    // The section comes with the database and is looked up by name; the assertion stops the test
    // if it is absent, as key 0 would make the card one without a discipline.
    const int section = Value("SELECT IDD FROM SPPRED WHERE NAIM='Курсовые проекты (работы)'", "IDD").toInt();
    const int math = AddDiscipline(QStringLiteral("Математика"));
    ASSERT_GT(section, 0);
    // Student 9 already has a grade; the new section row goes after it (its own key as order).
    Exec("INSERT INTO EXAM (ID, IDD, SORT, VidDokum) VALUES (9, ?, 1, 0)", {math});
    app::CurDocFamily = 0;
    app::CurGroupId = 0;
    FakeCard c(0, {{0, FieldTable(0, 0)}});
    c.SetList(0, 0, {{QStringLiteral("Петров"), 9}}, 0);
    c.SetList(0, 1, {{QStringLiteral("Курсовые проекты (работы)(Курстық жобаларды (жұмыстарды))"), section}}, 0);
    // A grade is chosen so that no question about a missing one comes up; the single queued answer
    // is meant for the sub-heading offer.
    c.SetList(0, 10, {{QStringLiteral("5"), 1}}, 0);
    c.SetText(0, 8, QStringLiteral("х"));
    c.SetText(0, 9, QStringLiteral("х"));
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ASSERT_EQ(SaveCard(c, state), SaveOutcome::Saved) << (Texts().empty() ? "" : Texts()[0].toStdString());
    const int saved = app::CurRecordId;
    EXPECT_EQ(Value("SELECT ID FROM EXAM WHERE IDE=?", "ID", {saved}), "9");
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "Добавить после строки \"Курсовые проекты (работы)(Курстық жобаларды (жұмыстарды))\" "
                          "строку \"в том числе:\"?");
    // The saved row's order is its own key, so the sub-heading stands one higher: a row with key 2
    // would have its sub-heading at order 3.
    EXPECT_EQ(Value("SELECT SPPRED.NAIM FROM EXAM INNER JOIN SPPRED ON SPPRED.IDD=EXAM.IDD WHERE EXAM.ID=9 AND "
                    "EXAM.SORT=?",
                    "NAIM", {saved + 1}),
              "в том числе:");
    EXPECT_EQ(AppDatabase->TransactionLevel(), 0);
}

TEST_F(RulesSave, ChosenSpecialityAsksBeforeTheGroupFill)
{
    Exec("INSERT INTO SPOTD (NAIM, NAIMKZ, MEMO, MEMOKZ, KVAL, KVALKZ, NormTime, NormTimeKZ) "
         "VALUES ('Учет', 'Есеп', 'Учет и аудит', 'Есеп және аудит', 'Бухгалтер', 'Бухгалтер', '2 года', '2 жыл')");
    const int ido = LastId("SPOTD", "IDO");
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    FakeCard c(4, {{0, FieldTable(4, 0)}});
    c.SetText(0, 5, QStringLiteral("прежний текст"));
    c.SetList(0, 3, {{QStringLiteral("Учет"), ido}}, 0);
    Hooks().specialityChosen(c, 3);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].startsWith("Вписать полное наименование специальности"));
    EXPECT_EQ(c.Text(0, 5), "прежний текст");
    // After No the hook must leave both the text and the change flag alone, or closing the card
    // would count as losing an edit.
    EXPECT_FALSE(c.modified);

    // Yes: the speciality's texts replace the group's.
    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    Hooks().specialityChosen(c, 3);
    // Row 5 takes the speciality's MEMO in place of the old text, and row 12 its NormTimeKZ.
    EXPECT_EQ(c.Text(0, 5), "Учет и аудит");
    EXPECT_EQ(c.Text(0, 9), "Бухгалтер");
    EXPECT_EQ(c.Text(0, 12), "2 жыл");
    EXPECT_TRUE(c.modified);
}
