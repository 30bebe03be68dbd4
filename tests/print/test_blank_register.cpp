#include "print_fixture.h"

#include "platform/settings/settings_store.h"

#include <QProcess>
#include <QFile>
#include <QThread>

#include <random>
#include <set>

namespace print::test {
namespace {

const QString kOfferHead = QStringLiteral("Серия и номер бланка \"");
const QString kNoFree = QStringLiteral(
    "В реестре бланков строгой отчетности нет доступных номеров. Для продолжения печати добавьте новые номера "
    "бланков в реестр либо, если есть доступные номера бланков другой типографии, в справочнике \"Организация\" "
    "выберите соответствующую типографию.");

TEST(IncrementTrailingNumber, Cases)
{
    const std::pair<QString, QString> cases[] = {
        {"АА 0099", "АА 0100"}, {"АА 999", "АА 1000"}, {"АА", "АА"},     {"", ""},
        {"12", "13"},           {"Б-9", "Б-10"},       {"X 0", "X 1"},   {"А1Б", "А1Б"},
        {"99999999999999999999", "100000000000000000000"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(IncrementTrailingNumber(in), out) << in.toStdString();
}

TEST(SplitSeriesNumber, Cases)
{
    struct Case {
        QString text;
        int width;
        QString series, number;
    } cases[] = {
        {"ЖБ 0012345", 4, "ЖБ", "0012345"},
        {"1 ЖБ 0012345 x", 4, "ЖБ", "0012345"},
        {"ЖБ00123456", 4, "ЖБ00", "123456"},
        {"ЖБ00123456", 6, "ЖБ0012", "3456"},
        {"ЖБ", 4, "ЖБ", ""},
        {"", 4, "", ""},
    };
    for (const auto& c : cases) {
        const SeriesNumber s = SplitSeriesNumber(c.text, c.width);
        EXPECT_EQ(s.series, c.series) << c.text.toStdString();
        EXPECT_EQ(s.number, c.number) << c.text.toStdString();
    }
}

TEST_F(PrintFixture, ProposesTheLowestFreeNumberAndMarksNothing)
{
    LoadBlankNumbers(0, {s1, false}, boxes);
    EXPECT_EQ(boxes.text[0], "АА 9");
    EXPECT_EQ(boxes.tag[0], "АА 9");
    EXPECT_TRUE(boxes.enabled[0]);
    EXPECT_FALSE(boxes.enabled[1]);
    EXPECT_EQ(Status("АА 9"), 0);

    // The student's own number is shown as it stands, for every kind of that field.
    Exec("UPDATE SPSTUD SET DIPL = 'ЖБ 77' WHERE ID = ?", {s1});
    for (int k : {0, 1, 5, 11, 14}) {
        LoadBlankNumbers(k, {s1, false}, boxes);
        EXPECT_EQ(boxes.text[0], "ЖБ 77") << k;
    }
    LoadBlankNumbers(3, {s1, false}, boxes);
    EXPECT_TRUE(boxes.text[0].isEmpty());
    EXPECT_FALSE(boxes.enabled[0]);
}

TEST_F(PrintFixture, WithoutTheRegisterProposesTheSavedNumberPlusOne)
{
    Exec("UPDATE INF SET reestr = False");
    platform::WriteSetting("User", "DIPL", "ЖБ 0099");
    LoadBlankNumbers(0, {s1, false}, boxes);
    EXPECT_EQ(boxes.text[0], "ЖБ 0100");
    // Printing takes no register blank and records the number and the setting.
    ASSERT_TRUE(RunPrintTransaction(0, {s1, false}, boxes, output, {}));
    EXPECT_EQ(Field(s1, "DIPL"), "ЖБ 0100");
    EXPECT_EQ(platform::ReadSetting("User", "DIPL"), "ЖБ 0100");
    EXPECT_EQ(Status("АА 9"), 0);
}

TEST_F(PrintFixture, TypedNumberWithoutBlankIsReserved)
{
    ASSERT_TRUE(Print(s1, 0, QStringLiteral("АА9")));
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_EQ(GetSqlValue("SELECT dateVid FROM BLANK WHERE nomser = 'АА 9'", "dateVid").toDate(), QDate::currentDate());
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    ASSERT_EQ(output.requests.size(), 1u);
    EXPECT_EQ(output.requests[0].blankNumber, "АА 9");
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

TEST_F(PrintFixture, WrittenOffNumberGetsTheOfferAndNoKeepsEverything)
{
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    EXPECT_FALSE(Print(s1, 0, QStringLiteral("АА 5")));
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text,
              QStringLiteral("Серия и номер бланка \"АА 5\" в реестре бланков строгой отчетности не найден либо занят.  "
                             "Измените серию и номер бланка. Следующий свободный номер бланка: \"АА 9\". \"Да\" - вписать "
                             "этот номер бланка и продолжить печать, \"Нет\" - исправить вручную."));
    EXPECT_EQ(Status("АА 5"), 2);
    EXPECT_EQ(Status("АА 9"), 0);
    EXPECT_EQ(boxes.text[0], "АА 5");
    EXPECT_TRUE(Field(s1, "DIPL").isEmpty());
    EXPECT_TRUE(output.requests.empty());
}

TEST_F(PrintFixture, NoFreeBlankWarnsAndEmptiesTheBox)
{
    Exec("UPDATE BLANK SET status = 2 WHERE status = 0");
    LoadBlankNumbers(0, {s1, false}, boxes);
    EXPECT_TRUE(boxes.text[0].isEmpty());
    boxes.text[0] = "АА 10";
    EXPECT_FALSE(RunPrintTransaction(0, {s1, false}, boxes, output, {}));
    EXPECT_EQ(ShownTexts(), QStringList{kNoFree});
    EXPECT_TRUE(boxes.text[0].isEmpty());
    EXPECT_TRUE(boxes.tag[0].isEmpty());
}

TEST_F(PrintFixture, ReprintOfOwnBlankTakesANewOneAndWritesTheOldOff)
{
    ASSERT_TRUE(Print(s1, 0));
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ASSERT_TRUE(Print(s1, 0));  // the box shows the student's own "АА 9"
    ASSERT_EQ(ShownTexts().size(), 1);
    EXPECT_TRUE(ShownTexts()[0].startsWith(kOfferHead + "АА 9\""));
    EXPECT_EQ(Field(s1, "DIPL"), "АА 10");
    EXPECT_EQ(Status("АА 10"), 1);
    EXPECT_EQ(Status("АА 9"), 2);
    EXPECT_EQ(Comment("АА 9"), "Заменен бланком АА 10 при повторной печати");
}

// The offer for a reprint names, on a line of its own, the student's issued blank the print will
// write off; an offer that writes nothing off says nothing more.
TEST_F(PrintFixture, TheReprintOfferNamesTheBlankItWritesOff)
{
    const QString offer = "Серия и номер бланка \"АА 9\" в реестре бланков строгой отчетности не найден либо "
                          "занят.  Измените серию и номер бланка. Следующий свободный номер бланка: \"АА 10\". "
                          "\"Да\" - вписать этот номер бланка и продолжить печать, \"Нет\" - исправить вручную.";
    const struct {
        const char* name;
        int shop;        // of the student's blank "АА 9"
        const char* line;  // the added line, empty when none
    } cases[] = {
        {"the same print shop and kind", 1, "\nПри печати на бланке \"АА 10\" выданный студенту бланк \"АА 9\" будет "
                                            "списан."},
        {"another print shop", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Dialogs::ClearScript();
        Exec("DELETE FROM BLANK WHERE nomser = 'АА 9'");
        Exec("UPDATE BLANK SET status = 0 WHERE nomser = 'АА 10'");
        AddBlank(c.shop == 1 ? diplomaReceipt : AddReceipt(c.shop, 1, 0), "АА 9", 1);
        Exec("UPDATE SPSTUD SET DIPL = 'АА 9' WHERE ID = ?", {s1});
        ui::Dialogs::QueueAnswer(ui::Answer::No);
        EXPECT_FALSE(Print(s1, 0));
        EXPECT_EQ(ShownTexts(), QStringList{offer + QString::fromUtf8(c.line)});
        EXPECT_EQ(Status("АА 10"), 0);
    }
}

// After a print that failed once the user took the offered blank, OK again does not take that
// blank unasked: the same offer comes again, and each answer does what it says.
TEST_F(PrintFixture, AnOfferGivenBackByAFailedPrintIsOfferedAgain)
{
    ASSERT_TRUE(Print(s1, 0));   // "АА 9" issued to the student
    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    output.fail = true;
    EXPECT_FALSE(Print(s1, 0));  // the offer of "АА 10" taken, the print failed
    ASSERT_EQ(ShownTexts().size(), 1);
    const QString offer = ShownTexts()[0];
    EXPECT_TRUE(offer.endsWith("\nПри печати на бланке \"АА 10\" выданный студенту бланк \"АА 9\" будет списан."))
        << offer.toStdString();
    EXPECT_EQ(boxes.text[0], "АА 10");
    output.fail = false;
    for (const ui::Answer answer : {ui::Answer::No, ui::Answer::Yes}) {
        const bool yes = answer == ui::Answer::Yes;
        SCOPED_TRACE(yes ? "Да" : "Нет");
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueAnswer(answer);
        EXPECT_EQ(RunPrintTransaction(0, {s1, false}, boxes, output, {}), yes);
        EXPECT_EQ(ShownTexts(), QStringList{offer});
        // "Нет": the box shows the number the offer was made for, as before the offer.
        EXPECT_EQ(boxes.text[0], yes ? "АА 10" : "АА 9");
        EXPECT_EQ(Status("АА 10"), yes ? 1 : 0);
        EXPECT_EQ(Status("АА 9"), yes ? 2 : 1);
        EXPECT_EQ(Field(s1, "DIPL"), yes ? "АА 10" : "АА 9");
    }
}

// The offer a failed print gave back is made again for what the box held before it (an empty box
// included), never taken unasked; "Нет" leaves the box with that number, the register as it was.
TEST_F(PrintFixture, AnOfferGivenBackIsAskedForTheTypedNumberAndNoPutsItBack)
{
    const QString offerTail = "\" в реестре бланков строгой отчетности не найден либо занят.  Измените серию и "
                              "номер бланка. Следующий свободный номер бланка: \"АА 9\". \"Да\" - вписать этот "
                              "номер бланка и продолжить печать, \"Нет\" - исправить вручную.";
    for (const char* typed : {"ZZ 1", "", "АА 5"}) {
        SCOPED_TRACE(typed);
        ui::Dialogs::ClearScript();
        output.fail = true;
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        EXPECT_FALSE(Print(s1, 0, QString::fromUtf8(typed)));
        EXPECT_EQ(boxes.text[0], "АА 9");
        EXPECT_EQ(Status("АА 9"), 0);
        output.fail = false;
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueAnswer(ui::Answer::No);
        EXPECT_FALSE(RunPrintTransaction(0, {s1, false}, boxes, output, {}));
        EXPECT_EQ(ShownTexts(), QStringList{kOfferHead + QString::fromUtf8(typed) + offerTail});
        EXPECT_EQ(boxes.text[0], QString::fromUtf8(typed));
        EXPECT_EQ(Status("АА 9"), 0);
        EXPECT_TRUE(Field(s1, "DIPL").isEmpty());
        // Asked again, "Да" takes the offered blank.
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        EXPECT_TRUE(RunPrintTransaction(0, {s1, false}, boxes, output, {}));
        EXPECT_EQ(ShownTexts(), QStringList{kOfferHead + QString::fromUtf8(typed) + offerTail});
        EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
        EXPECT_EQ(Status("АА 9"), 1);
        Exec("UPDATE BLANK SET status = 0, dateVid = Null WHERE nomser = 'АА 9'");
        Exec("UPDATE SPSTUD SET DIPL = Null WHERE ID = ?", {s1});
    }
}

// "Дубликат" ticked: the duplicate is printed on a new blank and the original's blank stays issued
// to the graduate, untouched; the row names the duplicate's blank and keeps the original's number in
// "Дубликат взамен подлинника №". A spoiled duplicate printed again writes off the duplicate's own
// blank, never the original; a failed duplicate print puts the row back as it was.
TEST_F(PrintFixture, ADuplicateLeavesItsOriginalIssued)
{
    AddBlank(diplomaReceipt, "АА 11", 0);
    AddBlank(diplomaReceipt, "АА 12", 0);
    ASSERT_TRUE(Print(s1, 0, QStringLiteral("АА 9")));   // the original
    Exec("UPDATE BLANK SET comment = 'выдан 20.06.2025' WHERE nomser = 'АА 9'");
    Exec("UPDATE SPSTUD SET DUBL = True WHERE ID = ?", {s1});
    const QString offerOfOriginal = "Серия и номер бланка \"АА 9\" в реестре бланков строгой отчетности не найден "
                                    "либо занят.  Измените серию и номер бланка. Следующий свободный номер бланка: "
                                    "\"АА 10\". \"Да\" - вписать этот номер бланка и продолжить печать, \"Нет\" - "
                                    "исправить вручную.";

    // A failed duplicate print: everything as it was.
    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    output.fail = true;
    EXPECT_FALSE(Print(s1, 0));
    EXPECT_EQ(ShownTexts(), QStringList{offerOfOriginal});
    EXPECT_TRUE(Field(s1, "dublnom").isEmpty());
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    EXPECT_EQ(Status("АА 10"), 0);
    output.fail = false;

    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ASSERT_TRUE(Print(s1, 0));   // the box shows the original "АА 9": the offer, with no write-off
    EXPECT_EQ(ShownTexts(), QStringList{offerOfOriginal});
    EXPECT_EQ(Field(s1, "DIPL"), "АА 10");
    EXPECT_EQ(Field(s1, "dublnom"), "АА 9");
    EXPECT_EQ(Status("АА 10"), 1);
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_EQ(Comment("АА 9"), "выдан 20.06.2025");
    EXPECT_EQ(output.requests.back().blankNumber, "АА 10");

    // The duplicate spoiled: its reprint writes off the duplicate's blank and says so.
    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ASSERT_TRUE(Print(s1, 0));
    ASSERT_EQ(ShownTexts().size(), 1);
    EXPECT_TRUE(ShownTexts()[0].endsWith("\nПри печати на бланке \"АА 11\" выданный студенту бланк \"АА 10\" будет "
                                         "списан."))
        << ShownTexts()[0].toStdString();
    EXPECT_EQ(Field(s1, "DIPL"), "АА 11");
    EXPECT_EQ(Field(s1, "dublnom"), "АА 9");
    EXPECT_EQ(Status("АА 10"), 2);
    EXPECT_EQ(Comment("АА 10"), "Заменен бланком АА 11 при повторной печати");
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_EQ(Comment("АА 9"), "выдан 20.06.2025");

    // A number typed in "Дубликат взамен подлинника №" stays as typed.
    Exec("UPDATE SPSTUD SET dublnom = 'ЖБ 0000001' WHERE ID = ?", {s1});
    ASSERT_TRUE(Print(s1, 0, QStringLiteral("АА 12")));
    EXPECT_EQ(Field(s1, "dublnom"), "ЖБ 0000001");
    EXPECT_EQ(Status("АА 11"), 2);
    EXPECT_EQ(Status("АА 9"), 1);

    // The medical certificate's duplicate ("Дубликат" of its page) the same way.
    const int med = AddReceipt(1, 1, 3);
    AddBlank(med, "МС 1", 1);
    AddBlank(med, "МС 2", 0);
    Exec("UPDATE SPSTUD SET NOMMED = 'МС 1', DUBLMED = True WHERE ID = ?", {s1});
    ASSERT_TRUE(Print(s1, 4, QStringLiteral("МС 2")));
    EXPECT_EQ(Field(s1, "NOMMED"), "МС 2");
    EXPECT_EQ(Status("МС 1"), 1);
    EXPECT_EQ(Status("МС 2"), 1);
}

// A duplicate knows its original by the register's record, never by what was typed in "Дубликат
// взамен подлинника №": its first print leaves the original issued, whatever the box says, and the
// register keeps on the duplicate's blank which blank it stands in for; the spoiled duplicate
// printed again writes off its own blank, and the new one stands in for the same original. So for
// every kind of document that takes a blank of its own.
TEST_F(PrintFixture, ADuplicateKnowsItsOriginalByRecord)
{
    struct Case {
        const char* name;
        int k;
        const char* field;  // the student's blank field
        int part, kind;     // of the blank in the register
        const char* flag;   // "Дубликат"
        const char* series;
        const char* typed;  // "Дубликат взамен подлинника №"
        bool originalInRegister = true;
    } cases[] = {
        {"diploma, the number without its series", 0, "DIPL", 1, 0, "DUBL", "ТКБ 400000", "4000001"},
        {"diploma, with a sign", 0, "DIPL", 1, 0, "DUBL", "АА ", "АА № 1"},
        {"diploma, Latin letters", 0, "DIPL", 1, 0, "DUBL", "АА ", "AA 1"},
        {"diploma, as the register has it", 0, "DIPL", 1, 0, "DUBL", "АА ", "АА 1"},
        {"diploma, nothing typed", 0, "DIPL", 1, 0, "DUBL", "АА ", ""},
        {"diploma, an original issued outside the register", 0, "DIPL", 1, 0, "DUBL", "АА ", "", false},
        {"academic transcript", 2, "spravser", 1, 2, "DUBL", "АС ", "АС 1"},
        {"medical certificate", 4, "NOMMED", 1, 3, "DUBLMED", "МС ", "1"},
        {"further-training diploma", 5, "DIPL", 1, 5, "DUBL", "ПК ", "ПК 1"},
        {"certificate of further training", 7, "DIPL", 1, 6, "DUBL", "УД ", "1"},
        {"certificate title", 8, "seriasvid", 1, 4, "DUBL", "СВ ", "СВ 1"},
        {"certificate supplement", 9, "seriaprilsvid", 2, 4, "DUBL", "ПР ", "ПР 1"},
        {"school-leaving certificate", 11, "DIPL", 1, 12, "DUBL", "АТ ", "АТ1"},
        {"basic-school certificate", 13, "DIPL", 1, 7, "DUBL", "СО ", "1"},
        {"driving-school certificate", 15, "seriasvidauto", 1, 7, "DUBL", "ВШ ", "ВШ 1"},
    };
    auto key = [&](const QString& nomser) {
        return GetSqlValue("SELECT idbl FROM BLANK WHERE nomser = ?", "idbl", {nomser});
    };
    auto standsFor = [&](const QString& nomser) {
        return GetSqlValue("SELECT idblPodl FROM BLANK WHERE nomser = ?", "idblPodl", {nomser});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Exec("DELETE FROM BLANK");
        const QString series = QString::fromUtf8(c.series);
        const QString original = series + "1", duplicate = series + "2", reprint = series + "3";
        const int receipt = AddReceipt(1, c.part, c.kind);
        if (c.originalInRegister)
            AddBlank(receipt, original, 1);
        AddBlank(receipt, duplicate, 0);
        AddBlank(receipt, reprint, 0);
        Exec(QStringLiteral("UPDATE SPSTUD SET %1 = ?, %2 = True, dublnom = ? WHERE ID = ?").arg(c.field, c.flag),
             {original, QString::fromUtf8(c.typed), s1});
        if (c.k == 9) {
            // The certificate's title, issued to the student, which its supplement prints.
            AddBlank(AddReceipt(1, 1, 4), "СВ 9", 1);
            Exec("UPDATE SPSTUD SET seriasvid = 'СВ 9' WHERE ID = ?", {s1});
        }
        const QString offer = [&](const QString& held, const QString& next) {
            return kOfferHead + held + "\" в реестре бланков строгой отчетности не найден либо занят.  Измените "
                                       "серию и номер бланка. Следующий свободный номер бланка: \"" +
                   next + "\". \"Да\" - вписать этот номер бланка и продолжить печать, \"Нет\" - исправить вручную.";
        }(original, duplicate);

        // The duplicate's first print: the box shows the original's number, the offer takes the next
        // free blank and writes nothing off.
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        StudentContext ctx{s1, false};
        LoadBlankNumbers(c.k, ctx, boxes);
        PrintRequest request;
        request.studentId = s1;
        request.kindIndex = c.k;
        ASSERT_TRUE(RunPrintTransaction(c.k, ctx, boxes, output, request)) << ShownTexts().join("\n").toStdString();
        EXPECT_EQ(ShownTexts(), QStringList{offer});
        EXPECT_EQ(Field(s1, c.field), duplicate);
        EXPECT_EQ(Status(duplicate), 1);
        if (c.originalInRegister) {
            EXPECT_EQ(Status(original), 1);
            EXPECT_TRUE(Comment(original).isEmpty());
            EXPECT_EQ(standsFor(duplicate), key(original));
        } else {
            EXPECT_EQ(standsFor(duplicate), dao::FieldValue(0));
        }

        // The duplicate spoiled: printed again, its own blank is written off, never the original.
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        LoadBlankNumbers(c.k, ctx, boxes);
        ASSERT_TRUE(RunPrintTransaction(c.k, ctx, boxes, output, request)) << ShownTexts().join("\n").toStdString();
        ASSERT_EQ(ShownTexts().size(), 1);
        EXPECT_TRUE(ShownTexts()[0].endsWith("\nПри печати на бланке \"" + reprint + "\" выданный студенту бланк \"" +
                                             duplicate + "\" будет списан."))
            << ShownTexts()[0].toStdString();
        EXPECT_EQ(Field(s1, c.field), reprint);
        EXPECT_EQ(Status(reprint), 1);
        EXPECT_EQ(Status(duplicate), 2);
        EXPECT_EQ(Comment(duplicate), "Заменен бланком " + reprint + " при повторной печати");
        EXPECT_EQ(standsFor(reprint), c.originalInRegister ? key(original) : dao::FieldValue(0));
        if (c.originalInRegister) {
            EXPECT_EQ(Status(original), 1);
            EXPECT_TRUE(Comment(original).isEmpty());
        }
        // Issued to the student: the original and the last duplicate, no more.
        EXPECT_EQ(GetSqlValue("SELECT Count(*) AS n FROM BLANK WHERE status = 1 AND IDBD = ?", "n", {receipt}).toLong(),
                  c.originalInRegister ? 2 : 1);
    }
}

// A print that is no duplicate stands in for nothing, and a failed duplicate print leaves no record.
TEST_F(PrintFixture, OnlyADuplicatesBlankStandsInForAnother)
{
    Exec("UPDATE BLANK SET idblPodl = 5 WHERE nomser = 'АА 9'");  // left by hand on a free blank
    ASSERT_TRUE(Print(s1, 0, QStringLiteral("АА 9")));
    EXPECT_TRUE(GetSqlValue("SELECT idblPodl FROM BLANK WHERE nomser = 'АА 9'", "idblPodl").isNull());
    Exec("UPDATE SPSTUD SET DUBL = True WHERE ID = ?", {s1});
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    output.fail = true;
    EXPECT_FALSE(Print(s1, 0));
    EXPECT_EQ(Status("АА 10"), 0);
    EXPECT_TRUE(GetSqlValue("SELECT idblPodl FROM BLANK WHERE nomser = 'АА 10'", "idblPodl").isNull());
}

// What a print leaves for a later run to put back (a print a kill left behind): the rows as they
// were, as one line of text. Put back on a register still as the print left it, the blanks and the
// student's number are as before the print; on a register changed since (the student's diploma
// printed again meanwhile), nothing is touched.
TEST_F(PrintFixture, APrintsRowsArePutBackOnlyOnARegisterAsThePrintLeftIt)
{
    AddBlank(diplomaReceipt, "ББ 1", 1);
    AddBlank(diplomaReceipt, "АА 11", 0);
    for (const bool changedSince : {false, true}) {
        SCOPED_TRACE(changedSince ? "changed since" : "as the print left it");
        Exec("UPDATE BLANK SET status = 0, dateVid = Null, comment = Null WHERE nomser IN ('АА 9', 'АА 10', 'АА 11')");
        Exec("UPDATE BLANK SET status = 1, comment = 'выдан' WHERE nomser = 'ББ 1'");
        Exec("UPDATE SPSTUD SET DIPL = 'ББ 1' WHERE ID = ?", {s1});
        QString undo;
        CurrentPrinterCheck() = [](const QString&, QWidget*) { return true; };
        CurrentPrintJob() = [&](const MadeDocument& made, const QString&, QWidget*) {
            undo = made.undo;
            EXPECT_EQ(made.blank, "АА 9");
            return true;
        };
        StudentContext ctx{s1, false};
        LoadBlankNumbers(0, ctx, boxes);
        boxes.text[0] = "АА 9";
        PrintRequest request;
        request.studentId = s1;
        request.printer = "Kancelyariya";
        ASSERT_TRUE(RunPrintTransaction(0, ctx, boxes, output, request));
        CurrentPrinterCheck() = &CheckPrinter;
        CurrentPrintJob() = &SendToPrinter;
        EXPECT_EQ(Status("ББ 1"), 2);
        const std::optional<Reservation> reservation = ReservationFromText(undo);
        ASSERT_TRUE(reservation);
        if (changedSince) {
            // Printed again since: "АА 9" written off in its turn for "АА 10".
            ui::Dialogs::QueueAnswer(ui::Answer::Yes);
            ASSERT_TRUE(Print(s1, 0));
            ASSERT_EQ(Field(s1, "DIPL"), "АА 10");
        }
        EXPECT_EQ(UndoReservationIn(*AppDatabase, *reservation, true),
                  changedSince ? "реестр бланков изменен после печати" : "");
        EXPECT_EQ(Status("АА 9"), changedSince ? 2 : 0);
        EXPECT_EQ(Status("ББ 1"), changedSince ? 2 : 1);
        EXPECT_EQ(Comment("ББ 1"), changedSince ? "Заменен бланком АА 9 при повторной печати" : "выдан");
        EXPECT_EQ(Field(s1, "DIPL"), changedSince ? "АА 10" : "ББ 1");
        EXPECT_TRUE(GetSqlValue("SELECT dateVid FROM BLANK WHERE nomser = 'АА 9'", "dateVid").isNull() != changedSince);
    }
}

TEST_F(PrintFixture, AReprintWritesOffOnlyTheReplacedBlankOfItsOwnShopAndKind)
{
    // The student holds an issued blank numbered "ББ 1" of some shop and kind; her diploma title
    // (shop 1, kind 0) is printed on "АА 9".
    const struct {
        const char* name;
        int shop, kind;
        int status;  // of the held blank afterwards
        const char* comment;
    } cases[] = {
        {"school-leaving certificate", 1, 12, 1, ""},
        {"diploma of another print shop", 2, 0, 1, ""},
        {"diploma of the same print shop", 1, 0, 2, "Заменен бланком АА 9 при повторной печати"},
    };
    for (const auto& c : cases) {
        Exec("DELETE FROM BLANK WHERE nomser = 'ББ 1'");
        Exec("UPDATE BLANK SET status = 0 WHERE nomser = 'АА 9'");
        AddBlank(AddReceipt(c.shop, 1, c.kind), "ББ 1", 1);
        Exec("UPDATE SPSTUD SET DIPL = 'ББ 1' WHERE ID = ?", {s1});
        ASSERT_TRUE(Print(s1, 0, QStringLiteral("АА 9"))) << c.name;
        EXPECT_EQ(Field(s1, "DIPL"), "АА 9") << c.name;
        EXPECT_EQ(Status("АА 9"), 1) << c.name;
        EXPECT_EQ(Status("ББ 1"), c.status) << c.name;
        EXPECT_EQ(Comment("ББ 1"), c.comment) << c.name;
    }
}

TEST_F(PrintFixture, AnotherStudentsBlankGetsTheOffer)
{
    ASSERT_TRUE(Print(s1, 0, QStringLiteral("АА 9")));
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    EXPECT_FALSE(Print(s2, 0, QStringLiteral("АА 9")));
    EXPECT_TRUE(ShownTexts().value(0).startsWith(kOfferHead + "АА 9\""));
    EXPECT_TRUE(Field(s2, "DIPL").isEmpty());
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    EXPECT_EQ(Status("АА 9"), 1);
}

TEST_F(PrintFixture, UnknownNumberGetsTheOfferAndYesTakesTheFreeOne)
{
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    ASSERT_TRUE(Print(s1, 0, QStringLiteral("ZZ 1")));
    EXPECT_EQ(boxes.text[0], "АА 9");
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    EXPECT_EQ(Status("АА 9"), 1);
}

TEST_F(PrintFixture, FailingOutputRollsEverythingBack)
{
    ASSERT_TRUE(Print(s1, 0));
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    output.fail = true;
    EXPECT_FALSE(Print(s1, 0));
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_EQ(Status("АА 10"), 0);
    EXPECT_TRUE(Comment("АА 9").isEmpty());
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    EXPECT_EQ(boxes.text[0], "АА 10");  // the accepted offer stays in the box
    output.hook = [](const PrintRequest&) { throw std::runtime_error("boom"); };
    output.fail = false;
    EXPECT_FALSE(RunPrintTransaction(0, {s1, false}, boxes, output, {}));
    EXPECT_EQ(Status("АА 10"), 0);
    EXPECT_EQ(AppDatabase->TransactionLevel(), 0);
}

TEST_F(PrintFixture, SupplementsTakeNoBlankAndCertificateSupplementTakesItsOwn)
{
    Exec("UPDATE SPSTUD SET DIPL = 'АА 10' WHERE ID = ?", {s1});
    Exec("UPDATE BLANK SET status = 1 WHERE nomser = 'АА 10'");
    ASSERT_TRUE(Print(s1, 1));
    EXPECT_EQ(Status("АА 10"), 1);
    EXPECT_EQ(output.requests.back().blankNumber, "АА 10");

    const int titles = AddReceipt(1, 1, 4), supplements = AddReceipt(1, 2, 4);
    AddBlank(titles, "СВ 1", 0);
    AddBlank(supplements, "ПР 2", 0);
    AddBlank(supplements, "ПР 1", 0);
    ASSERT_TRUE(Print(s1, 8));
    EXPECT_EQ(Field(s1, "seriasvid"), "СВ 1");
    EXPECT_EQ(boxes.text[1], "ПР 1");  // proposed, not yet taken
    EXPECT_EQ(Status("ПР 1"), 0);
    EXPECT_TRUE(output.requests.back().supplementBlankNumber.isEmpty());  // nor printed by the title
    ASSERT_TRUE(Print(s1, 9));
    EXPECT_EQ(Status("СВ 1"), 1);
    EXPECT_EQ(Status("ПР 1"), 1);
    EXPECT_EQ(Field(s1, "seriaprilsvid"), "ПР 1");
    EXPECT_EQ(output.requests.back().supplementBlankNumber, "ПР 1");
    // The next student is offered the next supplement blank, not the same one.
    LoadBlankNumbers(9, {s2, false}, boxes);
    EXPECT_EQ(boxes.text[1], "ПР 2");
}

// A supplement prints the title's blank issued to the student, and nothing else: with the register
// in use every other number is refused, naming the student's number, and the register and the
// student's row stay as they were; without the register the typed number is printed.
TEST_F(PrintFixture, ASupplementPrintsOnlyTheStudentsIssuedTitleNumber)
{
    AddBlank(diplomaReceipt, "АА 11", 1);
    const QString noTitle = "У студента нет номера бланка титула документа. Приложение печатается с номером бланка, "
                            "выданного студенту при печати титула: сначала напечатайте титул.";
    struct Case {
        const char* name;
        int k;
        bool keepsRegister;
        const char* dipl;       // the student's number before the print
        const char* otherDipl;  // the other student's
        const char* typed;      // nullptr: as the dialog proposes it
        const char* proposed;   // what the box shows after the kind is chosen
        const char* printed;    // nullptr: refused
        QString message;
    } cases[] = {
        {"the student's issued number", 1, true, "АА 11", "", nullptr, "АА 11", "АА 11", ""},
        {"typed without its blank", 1, true, "АА 11", "", "АА11", "АА 11", "АА 11", ""},
        {"a free number typed", 1, true, "АА 11", "", "АА 10", "АА 11", nullptr,
         "Бланк \"АА 10\" не выдан этому студенту. Приложение печатается с номером бланка титула, выданного студенту: "
         "\"АА 11\"."},
        {"the same for the retraining diploma's supplement", 6, true, "АА 11", "", "АА 10", "АА 11", nullptr,
         "Бланк \"АА 10\" не выдан этому студенту. Приложение печатается с номером бланка титула, выданного студенту: "
         "\"АА 11\"."},
        {"an empty box", 1, true, "АА 11", "", "", "АА 11", nullptr,
         "Не указан номер бланка. Приложение печатается с номером бланка титула, выданного студенту: \"АА 11\"."},
        {"no title printed yet", 1, true, "", "", nullptr, "", nullptr, noTitle},
        {"no title, a free number typed", 14, true, "", "", "АА 9", "", nullptr, noTitle},
        {"the student's number free in the register", 1, true, "АА 9", "", nullptr, "АА 9", nullptr,
         "Бланк \"АА 9\" в реестре бланков строгой отчетности не выдан. Приложение печатается с номером бланка, "
         "выданного студенту при печати титула: сначала напечатайте титул."},
        {"the student's number written off", 1, true, "АА 5", "", nullptr, "АА 5", nullptr,
         "Бланк \"АА 5\" в реестре бланков строгой отчетности списан. Напечатайте титул на новом бланке, затем "
         "приложение."},
        {"another student holds it too", 1, true, "АА 11", "АА 11", nullptr, "АА 11", nullptr,
         "Бланк \"АА 11\" записан и другому студенту: Петров. Исправьте номер бланка в карточке студента."},
        {"a number the register does not hold", 1, true, "ЖБ 1", "", nullptr, "ЖБ 1", "ЖБ 1", ""},
        {"without the register", 1, false, "", "", "АА 10", "", "АА 10", ""},
    };
    auto registerRows = [&] {
        QStringList rows;
        auto rs = AppDatabase->OpenRecordset("SELECT nomser, status, dateVid, comment FROM BLANK ORDER BY idbl",
                                             dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            rows << QStringList{rs->Fields(0).Value().toString(), rs->Fields(1).Value().toString(),
                                rs->Fields(2).Value().toString(), rs->Fields(3).Value().toString()}
                        .join("|");
        return rows;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Dialogs::ClearScript();
        output.requests.clear();
        Exec("UPDATE INF SET reestr = ?", {c.keepsRegister});
        Exec("UPDATE SPSTUD SET DIPL = ? WHERE ID = ?", {*c.dipl ? dao::FieldValue(c.dipl) : dao::FieldValue::Null(), s1});
        Exec("UPDATE SPSTUD SET DIPL = ? WHERE ID = ?",
             {*c.otherDipl ? dao::FieldValue(c.otherDipl) : dao::FieldValue::Null(), s2});
        LoadBlankNumbers(c.k, {s1, false}, boxes);
        EXPECT_EQ(boxes.text[0], c.proposed);
        if (c.typed)
            boxes.text[0] = c.typed;
        const QStringList before = registerRows();
        PrintRequest request;
        request.studentId = s1;
        request.kindIndex = c.k;
        const bool printed = RunPrintTransaction(c.k, {s1, false}, boxes, output, request);
        EXPECT_EQ(printed, c.printed != nullptr);
        EXPECT_EQ(registerRows(), before);
        EXPECT_EQ(Field(s2, "DIPL"), c.otherDipl);
        if (c.printed) {
            EXPECT_TRUE(ShownTexts().isEmpty()) << ShownTexts().join("\n").toStdString();
            ASSERT_EQ(output.requests.size(), 1u);
            EXPECT_EQ(output.requests[0].blankNumber, c.printed);
            EXPECT_EQ(Field(s1, "DIPL"), c.dipl);
        } else {
            EXPECT_EQ(ShownTexts(), QStringList{c.message});
            EXPECT_TRUE(output.requests.empty());
            EXPECT_EQ(Field(s1, "DIPL"), c.dipl);
            EXPECT_EQ(boxes.text[0], c.typed ? c.typed : c.proposed);   // the box keeps what the user sees
        }
    }
}

// An empty box with the register in use: the register answers (no free blank left, or the
// offer of the first free one), not the required-box rule.
TEST_F(PrintFixture, EmptyBoxWithTheRegisterGetsTheRegistersAnswer)
{
    struct Case {
        const char* name;
        bool freeBlanks;
        ui::Answer answer;
        bool printed;
        QString message;
    } cases[] = {
        {"no free blank", false, ui::Answer::No, false, kNoFree},
        {"offer declined", true, ui::Answer::No, false, kOfferHead + "\" в реестре"},
        {"offer taken", true, ui::Answer::Yes, true, kOfferHead + "\" в реестре"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Dialogs::ClearScript();
        output.requests.clear();
        Exec("UPDATE BLANK SET status = 0 WHERE nomser <> 'АА 5'");
        if (!c.freeBlanks)
            Exec("UPDATE BLANK SET status = 2 WHERE status = 0");
        ui::Dialogs::QueueAnswer(c.answer);
        EXPECT_EQ(Print(s1, 0, QString()), c.printed);
        ASSERT_EQ(ShownTexts().size(), 1);
        EXPECT_TRUE(ShownTexts()[0].startsWith(c.message)) << ShownTexts()[0].toStdString();
        EXPECT_EQ(output.requests.size(), c.printed ? 1u : 0u);
        EXPECT_EQ(Field(s1, "DIPL"), c.printed ? "АА 9" : "");
    }
}

TEST_F(PrintFixture, RequiredEmptyBoxIsRefusedBeforeAnything)
{
    Exec("UPDATE INF SET reestr = False");
    LoadBlankNumbers(0, {s1, false}, boxes);
    boxes.text[0] = "  ";
    EXPECT_FALSE(RunPrintTransaction(0, {s1, false}, boxes, output, {}));
    EXPECT_EQ(ShownTexts(), QStringList{"Необходимо обязательно ввести значение в поле \"! Серия и номер:\"!"});
    EXPECT_TRUE(output.requests.empty());
    // Kinds 10 and 12 print without a number; kind 3 without any box.
    for (int k : {3, 10, 12}) {
        boxes = {};
        EXPECT_TRUE(RunPrintTransaction(k, {s1, false}, boxes, output, {})) << k;
    }
}

TEST_F(PrintFixture, SaveBlankNumbersPerKindAndFrdo)
{
    Exec("UPDATE INF SET reestr = False");
    Exec("UPDATE SPGRUP SET frdo = True WHERE IDG = ?", {group});
    struct Case {
        int k;
        bool retraining;
        QString regnomsvid;
        QString text;
        std::vector<std::pair<QString, QString>> fields;  // expected non-empty fields after the save
    } cases[] = {
        {0, false, "", "ЖБ 0012345", {{"DIPL", "ЖБ 0012345"}, {"kodDoc", "ЖБ 0012345"}}},
        {0, true, "", "ЖБ 0012345", {{"DIPL", "ЖБ 0012345"}, {"seriaDocDop", "ЖБ"}, {"nomDocDop", "0012345"}}},
        {2, false, "", "СП1234567", {{"spravser", "СП1234567"}, {"kodDoc", "СП1234567"}}},
        {4, false, "", "М 1", {{"NOMMED", "М 1"}}},
        {8, false, "", "СВ12345678", {{"seriasvid", "СВ12345678"}}},
        {8, false, "17", "СВ12345678", {{"seriasvid", "СВ12345678"}, {"seriaDocFRDOPO", "СВ1234"}, {"nomDocFRDOPO", "5678"}}},
        {1, false, "", "ЖБ 1", {}},
        {15, false, "", "А 1", {{"seriasvidauto", "А 1"}}},
    };
    const QStringList all = {"DIPL", "spravser", "NOMMED", "seriasvid", "seriasvidauto", "kodDoc", "seriaDocDop",
                             "nomDocDop", "seriaDocFRDOPO", "nomDocFRDOPO"};
    for (const Case& c : cases) {
        for (const QString& f : all)
            Exec(QStringLiteral("UPDATE SPSTUD SET %1 = Null WHERE ID = ?").arg(f), {s1});
        Exec("UPDATE SPSTUD SET regnomsvid = ? WHERE ID = ?",
             {c.regnomsvid.isEmpty() ? dao::FieldValue::Null() : dao::FieldValue(c.regnomsvid), s1});
        Exec("UPDATE SPGRUP SET date_S = ? WHERE IDG = ?",
             {c.retraining ? dao::FieldValue(QDate(2024, 1, 10)) : dao::FieldValue::Null(), group});
        boxes = {};
        boxes.text[0] = c.text;
        SettingWrites settings;
        ASSERT_TRUE(SaveBlankNumbers(c.k, {s1, false}, boxes, settings)) << c.k;
        for (const QString& f : all) {
            QString expected;
            for (const auto& [name, value] : c.fields)
                if (name == f)
                    expected = value;
            EXPECT_EQ(Field(s1, f), expected) << "k=" << c.k << " " << f.toStdString();
        }
        EXPECT_EQ(settings.empty(), c.fields.empty()) << c.k;
    }
    // Kind 9 writes the supplement box, Null when it is empty.
    boxes = {};
    boxes.text[0] = "СВ 1";
    SettingWrites settings;
    ASSERT_TRUE(SaveBlankNumbers(9, {s1, false}, boxes, settings));
    EXPECT_TRUE(GetSqlValue("SELECT seriaprilsvid FROM SPSTUD WHERE ID = ?", "seriaprilsvid", {s1}).isNull());
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0], std::make_pair(QStringLiteral("seriaprilsvid"), QString()));
}

TEST_F(PrintFixture, UnopenableStudentRowFailsWithAMessage)
{
    Exec("UPDATE INF SET reestr = False");
    boxes.text[0] = "ЖБ 1";
    SettingWrites settings;
    EXPECT_FALSE(SaveBlankNumbers(0, {987654, false}, boxes, settings));
    ASSERT_EQ(ShownTexts().size(), 1);
    EXPECT_TRUE(ShownTexts()[0].startsWith("Номер бланка не записан: 3021 "));
    EXPECT_TRUE(settings.empty());
    // Inside a print: nothing is kept.
    EXPECT_FALSE(RunPrintTransaction(0, {987654, false}, boxes, output, {}));
    EXPECT_TRUE(platform::ReadSetting("User", "DIPL").isEmpty());
}

TEST_F(PrintFixture, FailingRegisterQueryRefusesWithAMessage)
{
    Exec("DROP TABLE BLANK");
    boxes.text[0] = "АА 9";
    EXPECT_FALSE(RunPrintTransaction(0, {s1, false}, boxes, output, {}));
    ASSERT_EQ(ShownTexts().size(), 1);
    EXPECT_TRUE(ShownTexts()[0].startsWith("Номер бланка не записан: "));
    EXPECT_TRUE(output.requests.empty());
    EXPECT_TRUE(Field(s1, "DIPL").isEmpty());
}

// A seeded random run of prints, cancels, failing outputs and reprints over three students: after
// every step no number is held by two students, every issued blank by exactly one student, and a
// written-off blank stays written off.
TEST_F(PrintFixture, NeverTwiceNeverLost)
{
    Exec("INSERT INTO SPSTUD (FAM, IDG) VALUES ('Сидоров', ?)", {group});
    const std::vector<int> students = {s1, s2, LastId("SPSTUD", "ID")};
    for (int i = 11; i <= 160; ++i)
        AddBlank(diplomaReceipt, QStringLiteral("АА %1").arg(i), i % 7 == 0 ? 2 : 0);
    const int med = AddReceipt(1, 1, 3);
    for (int i = 1; i <= 100; ++i)
        AddBlank(med, QStringLiteral("МС %1").arg(i), 0);

    std::mt19937 rng(20261212);
    std::set<QString> writtenOff;
    auto snapshotWrittenOff = [&] {
        auto rs = AppDatabase->OpenRecordset("SELECT nomser FROM BLANK WHERE status = 2", dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            writtenOff.insert(rs->Fields(0).Value().toString());
    };
    snapshotWrittenOff();
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // Every document made carries a blank issued to its student.
    int made = 0;
    output.hook = [&](const PrintRequest& r) {
        ++made;
        const QString field = r.kindIndex == 4 ? "NOMMED" : "DIPL";
        EXPECT_EQ(Status(r.blankNumber), 1) << r.blankNumber.toStdString();
        EXPECT_EQ(Field(r.studentId, field), r.blankNumber);
    };
    for (int step = 0; step < 500; ++step) {
        ui::Dialogs::ClearScript();
        const int student = students[std::size_t(pick(3))];
        const int k = pick(4) == 0 ? 4 : pick(4) == 0 ? 1 : 0;   // supplements print the title's number
        StudentContext ctx{student, false};
        LoadBlankNumbers(k, ctx, boxes);
        switch (pick(5)) {
        case 0: boxes.text[0] = QStringLiteral("АА %1").arg(pick(170)); break;     // any number, maybe taken
        case 1: boxes.text[0] = QStringLiteral("МС%1").arg(pick(110)); break;      // without the blank
        default: break;                                                            // the proposal or own
        }
        ui::Dialogs::QueueAnswer(pick(3) == 0 ? ui::Answer::No : ui::Answer::Yes);
        output.fail = pick(6) == 0;
        PrintRequest request;
        request.studentId = student;
        request.kindIndex = k;
        RunPrintTransaction(k, ctx, boxes, output, request);
        ASSERT_EQ(AppDatabase->TransactionLevel(), 0);

        // Holders of every register number.
        std::map<QString, std::vector<int>> holders;
        for (int s : students)
            for (const char* f : {"DIPL", "NOMMED"}) {
                const QString v = Field(s, f).remove(' ');
                if (!v.isEmpty())
                    holders[v].push_back(s);
            }
        auto rs = AppDatabase->OpenRecordset("SELECT nomser, status FROM BLANK", dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            const QString nomser = rs->Fields(0).Value().toString();
            const int status = rs->Fields(1).Value().toLong();
            const auto held = holders[QString(nomser).remove(' ')];
            ASSERT_LE(held.size(), 1u) << "step " << step << " " << nomser.toStdString();
            if (status == 1) {
                ASSERT_EQ(held.size(), 1u) << "step " << step << " " << nomser.toStdString();
            }
            if (status == 0) {
                ASSERT_EQ(held.size(), 0u) << "step " << step << " " << nomser.toStdString();
            }
            if (writtenOff.count(nomser)) {
                ASSERT_EQ(status, 2) << "step " << step << " " << nomser.toStdString();
            }
        }
        snapshotWrittenOff();
    }
    EXPECT_GT(output.requests.size(), 150u);
    EXPECT_EQ(made, int(output.requests.size()));
}

}  // namespace
}  // namespace print::test
