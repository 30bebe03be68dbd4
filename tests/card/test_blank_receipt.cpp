// The receipt of a blank batch: the range checks of a new receipt, the part of its row and the
// blanks it registers, on a card without widgets over a database of the program's schema.
#include "card/blank_receipt.h"

#include "card/card_save.h"
#include "card/fake_card.h"
#include "card/field_tables.h"
#include "platform/dao/database.h"
#include "support/progress_watch.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"
#include "support/kill_point.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using card::test::FakeCard;
using dao::FieldValue;
using ui::Dialogs;

// Rows of the new-receipt card.
enum Row { kDate = 0, kInvoice = 1, kAct = 2, kShop = 3, kKind = 4, kTS = 6, kTF = 7, kTL = 8, kSS = 10, kSF = 11, kSL = 12 };

// Gives each test a fresh database and the steps the card normally goes through: Receipt builds a
// card, Fill types into it, Save stores it and the two Register overloads seed and print the
// register. The overload with arguments inserts rows by plain SQL, so a test can set up states
// that the receipt's own checks would refuse.
class BlankReceiptTest : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        OpenNew(1);
        // CurRecordId is global and outlives a test. It is reset here because later checks read
        // from it which receipt row was stored last.
        app::CurRecordId = 0;
    }
    // A new receipt of print shop `shop` and blank kind `kind` (-1 = none chosen).
    static FakeCard Receipt(int shop = 1, int kind = 0)
    {
        // The card uses the program's own field table for kind 21, page 0, so the Row values above
        // must match the positions in that table. A row inserted there shifts every test here.
        FakeCard c(21, {{0, card::FieldTable(21, 0)}});
        c.SetDate(0, kDate, QDate(2026, 3, 14));
        // The list data are shop ids and the last argument is an index, hence the minus one: shop
        // 2 selects index 1. A negative shop leaves the list without a choice.
        c.SetList(0, kShop, {{"Типография 1", 1}, {"Типография 2", 2}}, shop < 0 ? -1 : shop - 1);
        std::vector<FakeCard::Entry> kinds;
        // The kinds have a gap, so data and index part company: kind 12 sits at index 8. This is
        // why the index is searched for below instead of computed.
        for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13})
            kinds.push_back({QString("Вид %1").arg(k), k});
        // Stays -1, meaning no choice, when the kind is not in the list. Passing kind -1 relies on
        // that.
        int index = -1;
        for (int i = 0; i < int(kinds.size()); ++i)
            if (kinds[i].data == kind)
                index = i;
        c.SetList(0, kKind, kinds, index);
        return c;
    }
    // Takes pairs of row and text for page 0. Rows not named keep what they had, so it can be
    // called on a card that is already partly filled.
    static void Fill(FakeCard& c, std::initializer_list<std::pair<int, const char*>> texts)
    {
        for (const auto& [row, text] : texts)
            c.SetText(0, row, QString::fromUtf8(text));
    }
    // A registered blank: a receipt row of its own and one BLANK row.
    void Register(int shop, int kind, int part, const FieldValue& nomser)
    {
        Exec("INSERT INTO BLANK_DOC (idt, vidDoc, tipDoc) VALUES (?, ?, ?)",
             {FieldValue(shop), FieldValue(kind), FieldValue(part)});
        // The blank hangs on the receipt row inserted just before, whose key LastId fetches, so
        // nothing may be inserted into BLANK_DOC between the two statements. Status 1 makes these
        // rows print with a "!" in Register(), which tells them from blanks written by a save.
        Exec("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, 1)", {FieldValue(LastId("BLANK_DOC", "IDBD")), nomser});
    }
    // The receipt's save as the card runs it: the row with its five columns and its part, then the
    // blanks, in one transaction. False when anything failed (everything rolled back).
    bool Save(FakeCard& c)
    {
        // Follows the card's order: pending row, part, key, Update, then blanks under that key.
        // Date, shop and kind are dereferenced without a test, so the card must have all three
        // chosen. ValidateBlankBatch is not called, and tests use that to reach CreateBatchBlanks
        // with numbers the check would refuse.
        auto& db = *AppDatabase;
        db.BeginTrans();
        try {
            // The set is opened only to append to it; the condition on key 0 avoids loading the
            // stored receipts.
            auto rs = db.OpenRecordset("SELECT * FROM BLANK_DOC WHERE IDBD=0", dao::dbOpenDynaset);
            rs->AddNew();
            rs->Fields("dateDoc").SetValue(FieldValue(*c.Date(0, kDate)));
            rs->Fields("nom_doc").SetValue(FieldValue(c.Text(0, kInvoice)));
            rs->Fields("nom_act").SetValue(FieldValue(c.Text(0, kAct)));
            rs->Fields("idt").SetValue(FieldValue(*c.ListData(0, kShop)));
            rs->Fields("vidDoc").SetValue(FieldValue(*c.ListData(0, kKind)));
            // The part has to be set while the new row is pending, so that it is stored by the
            // same Update as the five columns.
            card::SetBatchPart(c, *rs);
            // The key is read before Update, because a DAO recordset does not move to the row it
            // has just added. CreateBatchBlanks may replace CurRecordId afterwards, when a second
            // receipt row is needed.
            app::CurRecordId = rs->Fields("IDBD").Value().toLong();
            rs->Update();
            card::CreateBatchBlanks(c, db, app::CurRecordId);
            db.CommitTrans();
            return true;
        } catch (const dao::DaoError&) {
            // Undoes the receipt row together with the blanks already written. A cancelled
            // progress window ends up here as well, so the caller sees false for a refusal and for
            // a cancel alike.
            db.Rollback();
            return false;
        }
    }
    // "receipt part: nomser nomser ..." per receipt row, in key order.
    QString Register()
    {
        // Both queries are ordered by key, so the text is stable and can be compared whole. For
        // example "1:AB 0000002! 2:ПР 0000007" is a title receipt with an issued-status blank and
        // a supplement receipt with a new one. An empty register gives an empty string, and a
        // receipt without blanks would show as "1:".
        QStringList out;
        auto docs = AppDatabase->OpenRecordset("SELECT IDBD, tipDoc FROM BLANK_DOC ORDER BY IDBD", dao::dbOpenSnapshot);
        for (; !docs->Eof(); docs->MoveNext()) {
            QStringList blanks;
            auto rs = AppDatabase->OpenRecordset("SELECT nomser, status FROM BLANK WHERE IDBD=? ORDER BY idbl",
                                                 dao::dbOpenSnapshot, {docs->Fields(0).Value()});
            // Any status other than 0 adds the "!"; blanks created by a save are expected without
            // it.
            for (; !rs->Eof(); rs->MoveNext())
                blanks << rs->Fields(0).Value().toString() + (rs->Fields(1).Value().toLong() ? "!" : "");
            out << docs->Fields(1).Value().toString() + ":" + blanks.join(',');
        }
        return out.join(QStringLiteral(" "));
    }
};

// Joins the texts of all boxes shown since the last ClearScript. Comparing the result with one
// message therefore also proves that no second box appeared, and an empty string means that none
// did.
QString Shown()
{
    QStringList out;
    for (const auto& box : Dialogs::Shown())
        out << box.text;
    return out.join(QStringLiteral(" | "));
}

}  // namespace

TEST_F(BlankReceiptTest, RangeChecks)
{
    // One character over the limit of 50; its first 50 characters serve as the longest text that
    // passes.
    const QString fiftyOne(51, QLatin1Char('7'));
    struct Case {
        const char* name;
        int shop, kind;
        std::vector<std::pair<int, const char*>> texts;
        const char* message;  // "" = passes
        int focus;
        std::vector<std::pair<int, const char*>> after;
    } cases[] = {
        {"all empty", 1, 0, {}, "Заполните поле \"Серия\" для титула бланка документа.", kTS, {}},
        {"title series and last", 1, 0, {{kTS, "АБ"}, {kTL, "0000009"}},
         "Заполните поле \"Номер с\" для бланков титула документа.", kTF, {}},
        {"title last only", 1, 0, {{kTL, "0000009"}}, "Заполните поле \"Серия\" для титула бланка документа.", kTS, {}},
        {"title without last", 1, 0, {{kTS, "АБ"}, {kTF, "0000001"}},
         "Заполните поле \"Номер по\" для титула бланка документа.", kTL, {}},
        {"supplement first only", 1, 0, {{kSF, "0000001"}},
         "Заполните поле \"Серия\" для приложения бланка документа.", kSS, {}},
        {"supplement without first", 1, 0, {{kSS, "ПР"}, {kSL, "0000002"}},
         "Заполните поле \"Номер с\" для приложения бланка документа.", kSF, {}},
        {"supplement without last", 1, 0, {{kSS, "ПР"}, {kSF, "0000002"}},
         "Заполните поле \"Номер по\" для приложения бланка документа.", kSL, {}},
        {"title complete, supplement half", 1, 0, {{kTS, "АБ"}, {kTF, "0000001"}, {kTL, "0000002"}, {kSS, "ПР"}},
         "Заполните поле \"Номер с\" для приложения бланка документа.", kSF, {}},
        {"no print shop", -1, 0, {{kTS, "АБ"}, {kTF, "0000001"}, {kTL, "0000002"}},
         "Заполните поле \"Типография\".", kShop, {}},
        {"no blank kind", 1, -1, {{kTS, "АБ"}, {kTF, "0000001"}, {kTL, "0000002"}},
         "Заполните поле \"Вид бланка\".", kKind, {}},
        {"a blank in the series", 1, 0, {{kTS, "А Б"}, {kTF, "0000001"}, {kTL, "0000002"}},
         "Серия бланка не может содержать пробелы.", kTS, {}},
        {"a blank in the supplement series", 1, 0, {{kSS, "ПР "}, {kSF, "0000001"}, {kSL, "0000002"}},
         "Серия бланка не может содержать пробелы.", kSS, {}},
        {"a letter in a number", 1, 0, {{kTS, "АБ"}, {kTF, "00001а2"}, {kTL, "0000002"}},
         "Номер бланка может содержать только цифры.", kTF, {{kTF, "00001а2"}}},
        {"a sign in the last supplement number", 1, 0, {{kSS, "ПР"}, {kSF, "0000001"}, {kSL, "-000002"}},
         "Номер бланка может содержать только цифры.", kSL, {}},
        {"reversed ends swapped", 1, 0, {{kTS, "АБ"}, {kTF, "0000009"}, {kTL, "0000005"}}, "", -1,
         {{kTF, "0000005"}, {kTL, "0000009"}}},
        {"9 and 5: swapped, then completed", 1, 0, {{kTS, "АБ"}, {kTF, "9"}, {kTL, "5"}},
         "Количество значения символов должно быть равно 7", kTF, {{kTF, "0000005"}, {kTL, "9"}}},
        {"12 completed with zeros", 1, 0, {{kTS, "АБ"}, {kTF, "12"}, {kTL, "0000020"}},
         "Количество значения символов должно быть равно 7", kTF, {{kTF, "0000012"}, {kTL, "0000020"}}},
        {"a long supplement number stays", 1, 0, {{kSS, "ПР"}, {kSF, "0000001"}, {kSL, "12345678"}},
         "Количество значения символов должно быть равно 7", kSL, {{kSL, "12345678"}}},
        {"both ranges pass", 1, 0,
         {{kTS, "АБ"}, {kTF, "0000001"}, {kTL, "0000002"}, {kSS, "ПР"}, {kSF, "0000001"}, {kSL, "0000002"}}, "", -1, {}},
        {"quotes in a series pass", 1, 0, {{kTS, "А\"Б'"}, {kTF, "0000001"}, {kTL, "0000002"}}, "", -1, {}},
    };
    // Each case gets a new card and an empty list of boxes, because Shown() is compared as a whole
    // and an earlier message would spoil it.
    for (const auto& c : cases) {
        Dialogs::ClearScript();
        FakeCard card = Receipt(c.shop, c.kind);
        for (const auto& [row, text] : c.texts)
            card.SetText(0, row, QString::fromUtf8(text));
        // An empty message marks a case that passes, so the expected result is derived from its
        // first character and needs no field of its own.
        const bool expected = !*c.message;
        EXPECT_EQ(card::ValidateBlankBatch(card), expected) << c.name;
        EXPECT_EQ(Shown(), QString::fromUtf8(c.message)) << c.name;
        if (!expected) {
            EXPECT_EQ(Dialogs::Shown()[0].icon, ui::Icon::Warning) << c.name;
            EXPECT_EQ(Dialogs::Shown()[0].buttons, ui::Buttons::OK) << c.name;
        }
        // Focus must land on the field the message is about. The passing cases expect -1, the
        // value of a card on which nothing was focused.
        EXPECT_EQ(card.focused.second, c.focus) << c.name;
        // The check also rewrites the fields. With 9 and 5 the ends are swapped to 5 and 9 first,
        // then the first number is completed to 0000005 and the check stops there, so the last one
        // still reads 9.
        for (const auto& [row, text] : c.after)
            EXPECT_EQ(card.Text(0, row), QString::fromUtf8(text)) << c.name << " row " << row;
    }

    // A completed number passes the next time.
    Dialogs::ClearScript();
    // The same card has to be used for both calls: the first turns 12 into 0000012 and refuses so
    // that the user can look at it, the second finds seven digits and passes.
    FakeCard card = Receipt();
    Fill(card, {{kTS, "АБ"}, {kTF, "12"}, {kTL, "0000020"}});
    EXPECT_FALSE(card::ValidateBlankBatch(card));
    EXPECT_TRUE(card::ValidateBlankBatch(card));

    // Invoice and act numbers fit their 50-character columns.
    for (int row : {kInvoice, kAct}) {
        // The range is complete and free here, so the length of the invoice or act number is the
        // only thing left to refuse.
        Dialogs::ClearScript();
        FakeCard long50 = Receipt();
        Fill(long50, {{kTS, "АБ"}, {kTF, "0000001"}, {kTL, "0000002"}});
        long50.SetText(0, row, fiftyOne);
        EXPECT_FALSE(card::ValidateBlankBatch(long50));
        EXPECT_EQ(Shown(), QString("Поле \"%1\" может содержать не более 50 символов.")
                               .arg(row == kInvoice ? "Номер накладной" : "Номер акта приемки"));
        EXPECT_EQ(long50.focused.second, row);
        // Cutting the text to exactly 50 characters shows that the limit itself is still allowed.
        long50.SetText(0, row, fiftyOne.left(50));
        EXPECT_TRUE(card::ValidateBlankBatch(long50));
    }

    // A stored receipt, edited or copied, is not checked.
    for (bool copy : {false, true}) {
        // The range fields stay empty, which a new receipt is refused for in the first case of the
        // table. Passing without a box therefore shows that a record id alone turns the checks
        // off, with the copy flag set or not.
        Dialogs::ClearScript();
        FakeCard stored = Receipt();
        stored.recordId = 4;
        stored.copy = copy;
        EXPECT_TRUE(card::ValidateBlankBatch(stored));
        EXPECT_TRUE(Dialogs::Shown().empty());
    }
}

TEST_F(BlankReceiptTest, OverlapWithTheRegister)
{
    // Each seed row is a receipt of its own with one blank. The cases below change one property at
    // a time against AB 0000005: the ends, the series, the shop, the kind or the part.
    Register(1, 0, 1, "AB 0000005");
    Register(1, 0, 1, "CD 12");         // written without leading zeros
    Register(1, 0, 1, "EF 0000300");
    Register(1, 0, 1, "безпробела");    // rows the register cannot split do not disturb the test
    Register(1, 0, 1, FieldValue::Null());
    Register(1, 0, 2, "ПР 0000050");
    struct Case {
        const char* name;
        int shop, kind;
        int part;  // range filled: 1 title, 2 supplement
        const char *series, *first, *last;
        bool overlap;
    } cases[] = {
        {"same shop, kind, part, series", 1, 0, 1, "AB", "0000003", "0000007", true},
        {"first end", 1, 0, 1, "AB", "0000005", "0000009", true},
        {"last end", 1, 0, 1, "AB", "0000001", "0000005", true},
        {"just below", 1, 0, 1, "AB", "0000001", "0000004", false},
        {"just above", 1, 0, 1, "AB", "0000006", "0000010", false},
        {"another series", 1, 0, 1, "AC", "0000003", "0000007", false},
        {"the series in small letters", 1, 0, 1, "ab", "0000003", "0000007", true},
        {"another print shop", 2, 0, 1, "AB", "0000003", "0000007", false},
        {"another blank kind", 1, 1, 1, "AB", "0000003", "0000007", false},
        {"the supplement part", 1, 0, 2, "AB", "0000003", "0000007", false},
        {"leading zeros compared by value", 1, 0, 1, "CD", "0000010", "0000015", true},
        {"600 numbers around one blank", 1, 0, 1, "EF", "0000001", "0000600", true},
        {"600 numbers after it", 1, 0, 1, "EF", "0000301", "0000900", false},
        {"supplement range", 1, 0, 2, "ПР", "0000001", "0000100", true},
    };
    // Two ranges overlap when they share at least one number, ends included. Against AB 0000005
    // the range 5 to 9 is refused, while 1 to 4 and 6 to 10 pass. CD 12 lies within 10 to 15 only
    // if numbers are compared by value, not as text.
    for (const auto& c : cases) {
        Dialogs::ClearScript();
        FakeCard card = Receipt(c.shop, c.kind);
        // The series, first and last number of a part sit on consecutive rows, 6 to 8 for the
        // title and 10 to 12 for the supplement, so one start row is enough to fill either.
        const int s = c.part == 1 ? kTS : kSS;
        card.SetText(0, s, QString::fromUtf8(c.series));
        card.SetText(0, s + 1, c.first);
        card.SetText(0, s + 2, c.last);
        EXPECT_EQ(card::ValidateBlankBatch(card), !c.overlap) << c.name;
        if (c.overlap) {
            // An ASSERT, because the lines below index the first box and must not run when there
            // is none.
            ASSERT_EQ(Dialogs::Shown().size(), 1u) << c.name;
            EXPECT_EQ(Dialogs::Shown()[0].text,
                      "Указанные номера бланков уже имеются в реестре. Измените введенные значения.");
            EXPECT_EQ(Dialogs::Shown()[0].icon, ui::Icon::Question);
            EXPECT_EQ(Dialogs::Shown()[0].buttons, ui::Buttons::OK);
            // For an overlap the focus goes to the first number of the part that was filled, not
            // to its series.
            EXPECT_EQ(card.focused.second, s + 1) << c.name;
        } else {
            EXPECT_TRUE(Dialogs::Shown().empty()) << c.name << ": " << Shown().toStdString();
        }
    }

    // A register that cannot be read stops the save.
    Dialogs::ClearScript();
    // Renaming the table makes the next read of the register fail. Nothing renames it back, so
    // this step has to stay at the end of the test.
    ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(), "ALTER TABLE BLANK RENAME TO BLANK_GONE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    FakeCard card = Receipt();
    Fill(card, {{kTS, "ZZ"}, {kTF, "0000001"}, {kTL, "0000002"}});
    EXPECT_FALSE(card::ValidateBlankBatch(card));
    // Only the beginning is compared, since the message ends with the error text of the database.
    EXPECT_TRUE(Shown().startsWith("Не удалось проверить, нет ли этих номеров в реестре бланков. Ошибка: "));
    EXPECT_EQ(card.focused.second, kTF);
}

TEST_F(BlankReceiptTest, BlanksOfTheReceipt)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> texts;
        const char* stored;  // Register() afterwards
        bool secondKey;      // CurRecordId holds the second receipt row
    } cases[] = {
        {"title range", {{kTS, "AB"}, {kTF, "0000001"}, {kTL, "0000003"}}, "1:AB 0000001,AB 0000002,AB 0000003", false},
        {"supplement only", {{kSS, "ПР"}, {kSF, "0000010"}, {kSL, "0000011"}}, "2:ПР 0000010,ПР 0000011", false},
        {"both ranges", {{kTS, "AB"}, {kTF, "0000001"}, {kTL, "0000002"}, {kSS, "ПР"}, {kSF, "0000007"}, {kSL, "0000007"}},
         "1:AB 0000001,AB 0000002 2:ПР 0000007", true},
        {"one number", {{kTS, "AB"}, {kTF, "0000042"}, {kTL, "0000042"}}, "1:AB 0000042", false},
        {"a series with quotes as typed", {{kTS, "A\"B"}, {kTF, "0000001"}, {kTL, "0000001"}}, "1:A\"B 0000001", false},
    };
    for (const auto& c : cases) {
        // The cases share one database, so both tables are emptied first. The keys may still go on
        // counting, which is why the first and last key are read below and not written as numbers.
        Exec("DELETE * FROM BLANK");
        Exec("DELETE * FROM BLANK_DOC");
        // Shop 2 and kind 6 differ from Receipt's defaults, so that the values found in the second
        // receipt row can only come from this card.
        FakeCard card = Receipt(2, 6);
        card.SetText(0, kInvoice, "Н-15");
        card.SetText(0, kAct, "А-3");
        for (const auto& [row, text] : c.texts)
            card.SetText(0, row, QString::fromUtf8(text));
        // Validated first, as on the real path. The ends are inclusive: 7 to 7 gives one blank and
        // 1 to 3 gives three.
        ASSERT_TRUE(card::ValidateBlankBatch(card)) << c.name;
        ASSERT_TRUE(Save(card)) << c.name;
        EXPECT_EQ(Register(), QString::fromUtf8(c.stored)) << c.name;
        // With one filled range there is one receipt row, and the smallest and the last key are
        // the same. With both ranges the title row comes first, the supplement row second, and
        // CurRecordId must point to the second.
        const int first = GetSqlValue("SELECT Min(IDBD) AS m FROM BLANK_DOC", "m").toLong();
        const int last = LastId("BLANK_DOC", "IDBD");
        EXPECT_EQ(app::CurRecordId, c.secondKey ? last : first) << c.name;
        if (c.secondKey) {
            auto rs = AppDatabase->OpenRecordset("SELECT * FROM BLANK_DOC ORDER BY IDBD", dao::dbOpenSnapshot);
            // The supplement's receipt row must repeat these five columns of the title's row. The
            // part is left out, being the one value that differs by design.
            const auto columns = {"dateDoc", "nom_doc", "nom_act", "idt", "vidDoc"};
            QStringList firstRow, secondRow;
            for (const char* col : columns)
                firstRow << rs->Fields(col).Value().toString();
            rs->MoveNext();
            for (const char* col : columns)
                secondRow << rs->Fields(col).Value().toString();
            EXPECT_EQ(secondRow, firstRow);
            EXPECT_EQ(secondRow.join('|'), "14.03.2026|Н-15|А-3|2|6");
        }
    }
}

TEST_F(BlankReceiptTest, ExactDuplicatesAreSkippedAndFailuresStoreNothing)
{
    // The same shop, kind and part already hold AB 0000002 (the range check was passed over).
    Register(1, 0, 1, "AB 0000002");
    Register(1, 0, 1, "AB 0000004");
    Register(1, 1, 1, "AB 0000003");  // another kind: no duplicate
    FakeCard card = Receipt(1, 0);
    Fill(card, {{kTS, "AB"}, {kTF, "0000001"}, {kTL, "0000004"}});
    // Save runs without ValidateBlankBatch, which would have refused this range as an overlap.
    ASSERT_TRUE(Save(card));
    EXPECT_EQ(Register(), "1:AB 0000002! 1:AB 0000004! 1:AB 0000003! 1:AB 0000001,AB 0000003");

    // A refused row rolls back the receipt and every blank.
    const QString before = Register();
    // The refused number is the third of the supplement range, so the failure comes after receipt
    // rows and blanks have been written. Only then does the test show that they are taken back.
    ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(),
                           "CREATE TRIGGER refuse BEFORE INSERT ON BLANK WHEN new.nomser = 'ПР 0000003' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    FakeCard failing = Receipt(1, 0);
    Fill(failing, {{kTS, "XY"}, {kTF, "0000001"}, {kTL, "0000005"}, {kSS, "ПР"}, {kSF, "0000001"}, {kSL, "0000005"}});
    ASSERT_TRUE(card::ValidateBlankBatch(failing));
    EXPECT_FALSE(Save(failing));
    EXPECT_EQ(Register(), before);
    // Level 0 means that the failed save left no transaction open that later statements would
    // silently join.
    EXPECT_EQ(AppDatabase->TransactionLevel(), 0);
}

TEST_F(BlankReceiptTest, StoredReceiptIsLeftAlone)
{
    Register(1, 0, 1, "AB 0000001");
    // The key of the receipt seeded above; both passes open and check this same row.
    const int id = LastId("BLANK_DOC", "IDBD");
    const QString before = Register();
    for (bool copy : {false, true}) {
        FakeCard card = Receipt(1, 0);
        card.recordId = id;
        card.copy = copy;
        // The filled range of nine numbers would create blanks on a new receipt. On a stored one
        // or its copy the same call must leave the register as it was.
        Fill(card, {{kTS, "AB"}, {kTF, "0000001"}, {kTL, "0000009"}});
        auto rs = AppDatabase->OpenRecordset("SELECT * FROM BLANK_DOC WHERE IDBD=?", dao::dbOpenDynaset, {FieldValue(id)});
        // A field can be set only between Edit and Update or CancelUpdate. The pending edit is
        // dropped below, so the row itself stays unchanged for the second pass and for the
        // comparison.
        rs->Edit();
        rs->Fields("tipDoc").SetValue(FieldValue(1));
        card::SetBatchPart(card, *rs);
        EXPECT_EQ(rs->Fields("tipDoc").Value().toLong(), 1);
        rs->CancelUpdate();
        app::CurRecordId = id;
        card::CreateBatchBlanks(card, *AppDatabase, id);
        EXPECT_EQ(Register(), before);
        EXPECT_EQ(app::CurRecordId, id);
    }
}

TEST_F(BlankReceiptTest, CancellingALongRangeStoresNothing)
{
    // Any range shows the progress of its numbers and can be cancelled; the receipt and its blanks
    // go back. Left alone, the same range is stored whole.
    ui::LongWork::SetImmediate(true);
    // The switch is static and would carry over into other tests. The destructor turns it off even
    // when a failing ASSERT leaves the function early.
    struct Immediate {
        ~Immediate() { ui::LongWork::SetImmediate(false); }
    } immediate;
    for (const char* last : {"0005000", "0020000"}) {
        SCOPED_TRACE(last);
        Exec("DELETE FROM BLANK");
        Exec("DELETE FROM BLANK_DOC");
        QString shown;
        // A zero timer fires as soon as events are processed, which happens while Save shows its
        // progress. It reads the label and cancels. If no progress dialog were visible at that
        // moment, the text would stay empty and the comparison below would fail.
        QTimer::singleShot(0, [&shown] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) {
                    shown = progress->labelText();
                    blankor::test::PressCancel(progress);
                }
        });
        FakeCard card = Receipt();
        Fill(card, {{kTS, "AB"}, {kTF, "0000001"}, {kTL, last}});
        ASSERT_TRUE(card::ValidateBlankBatch(card));
        EXPECT_FALSE(Save(card));
        EXPECT_EQ(shown, "Запись номеров бланков в реестр...");
        EXPECT_EQ(Register(), "");

        // The timer fires once only, so nobody cancels the second run. The same card is saved
        // again, which also shows that a cancel leaves nothing behind that blocks a repeat.
        ASSERT_TRUE(Save(card));
        // The range starts at 1, so its last number is also the count: 5000 or 20000 blanks.
        EXPECT_EQ(GetSqlValue("SELECT Count(*) AS n FROM BLANK", "n").toLong(), QString(last).toLong());
    }
}

// A receipt killed in the middle of its save leaves all of it or nothing, in a file that opens.
class BlankReceiptKill : public BlankReceiptTest {
protected:
    // The parent takes the usual fresh database. The child must not create one: it opens the file
    // whose path the parent passed in the environment, and builds the catalogues itself because
    // the usual SetUp is skipped.
    void SetUp() override
    {
        if (!blankor::test::BeginKillChild())
            return BlankReceiptTest::SetUp();
        app::BuildAllCatalogues();
        AppDatabase = dao::Database::Open(qEnvironmentVariable("BLANKOR_RECEIPT_KILL_DB"), true);
    }
    int Count(const char* table) { return GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM ") + table, "n").toLong(); }
};

// The child: saves a receipt of 3000 title and 3000 supplement blanks through the card's save and
// holds at the stage's point: "inserting" halfway through the supplement blanks, "committing" as
// the save commits, "done" after it.
TEST_F(BlankReceiptKill, Helper)
{
    // In a normal run of all tests this one is only skipped; it does work only in the process that
    // AllOrNothing starts.
    if (!blankor::test::IsKillChild())
        GTEST_SKIP() << "runs only as the child of BlankReceiptKill.AllOrNothing";
    const QString stage = blankor::test::KillStage();
    // 4500 row changes lie past the 3000 title blanks and about 1500 into the supplement blanks,
    // so the process dies with most of the receipt written but not committed.
    if (stage == "inserting")
        blankor::test::HoldAtRowChange(*AppDatabase, 4500);
    if (stage == "committing")
        blankor::test::HoldAtCommit(AppDatabase->Handle(), 1);
    // SaveCard reaches the receipt's own rules through the hooks, so they have to be installed
    // before the save.
    card::InstallBlankReceiptRules(card::Hooks());
    FakeCard card = Receipt(1, 0);
    Fill(card, {{kTS, "АБ"}, {kTF, "0000001"}, {kTL, "0003000"}, {kSS, "ПР"}, {kSF, "0000001"}, {kSL, "0003000"}});
    card::CardSaveState state;
    // Without this flag SaveCard would close the card unwritten.
    state.modified = true;
    EXPECT_EQ(card::SaveCard(card, state), card::SaveOutcome::Saved) << Shown().toStdString();
    // Reached in the "done" stage: the save has returned and the process waits to be killed with
    // everything committed.
    blankor::test::HoldForKill();
}

TEST_F(BlankReceiptKill, AllOrNothing)
{
    const QString path = AppDatabase->Name();
    // Taken before the first child runs, so the expectations are differences. The two stages that
    // add nothing leave these counts valid for "done", which therefore has to come last.
    const int docs = Count("BLANK_DOC"), blanks = Count("BLANK");
    const QString mark = blankor::test::NewTempDir("mark") + "/holding";
    const struct {
        const char* stage;
        int docs, blanks;  // added
    } cases[] = {{"inserting", 0, 0}, {"committing", 0, 0}, {"done", 2, 6000}};
    for (const auto& c : cases) {
        // The parent gives up its connection so that the child is the only one with the file open.
        // It is opened again after the kill, when SQLite recovers from an unfinished transaction.
        CloseDatabase();
        ASSERT_TRUE(blankor::test::RunChildAndKill("BlankReceiptKill.Helper", c.stage, mark,
                                                   {{"BLANKOR_RECEIPT_KILL_DB", path}}));
        AppDatabase = dao::Database::Open(path, true);
        ASSERT_TRUE(AppDatabase) << c.stage;
        EXPECT_EQ(blankor::test::IntegrityCheck(AppDatabase->Handle()), "ok") << c.stage;
        // The finished receipt adds two rows, title and supplement, and 3000 blanks for each. The
        // other stages must add neither a receipt row nor a blank.
        EXPECT_EQ(Count("BLANK_DOC"), docs + c.docs) << c.stage;
        EXPECT_EQ(Count("BLANK"), blanks + c.blanks) << c.stage;
    }
}

// The width is a minimum. Shorter numbers are filled with zeros on the left and longer ones are
// never cut: 12345678 at width 7 keeps its eight digits.
TEST(BlankNumbers, NumberText)
{
    EXPECT_EQ(card::BlankNumberText(1, 7), "0000001");
    EXPECT_EQ(card::BlankNumberText(1234567, 7), "1234567");
    EXPECT_EQ(card::BlankNumberText(12345678, 7), "12345678");
    EXPECT_EQ(card::BlankNumberText(0, 3), "000");
}
