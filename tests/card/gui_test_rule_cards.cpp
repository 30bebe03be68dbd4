// The receipt, final-grade and group cards offscreen with the grade and receipt rules installed:
// blank widths on the real boxes, a receipt with its blanks saved from the dialog on the sample
// register, and the section row's sub-heading.
#include "card/blank_receipt.h"
#include "card/card_dialog.h"
#include "card/card_save.h"
#include "card/card_widgets.h"
#include "card/dependent_fields.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using card::CardDialog;

// Opens cards without the main window around them, sets their fields from code and checks the box
// limits, the save result and the rows stored. The card takes its kind and record from the app
// globals, so Open sets those before it builds and loads the card. The saves go straight to
// SaveCard, with the message boxes scripted and read back from Dialogs::Shown. Set-up resets the
// shared globals and hooks before it installs the rules, and tear-down empties the hooks again.
class RuleCardsTest : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        OpenNew(0);  // the sample institution and its register
        ui::Dialogs::SetScripted(true);
        app::CurRecordId = 0;
        app::CopyRecordFlag = false;
        app::CurGroupId = 0;
        app::CurGroupListIndex = -1;
        app::ParentRecordId = 0;
        app::CurDocFamily = 0;
        app::DialogResult = false;
        card::Hooks() = card::CardHooks{};
        card::InstallCardRules();
    }
    void TearDown() override
    {
        card::Hooks() = card::CardHooks{};
        DatabaseFixture::TearDown();
    }
    // An id of 0 opens a new record, another id the stored one. Group and parent globals are the
    // caller's to set beforehand; nullptr means the card did not load.
    std::unique_ptr<CardDialog> Open(int kind, int id)
    {
        app::CurSpravKind = kind;
        app::CurRecordId = id;
        auto card = std::make_unique<CardDialog>();
        if (!card->Load())
            return nullptr;
        return card;
    }
    static int Position(const CardDialog& c, int row, qint64 data)
    {
        for (int i = 0; i < c.ListCount(0, row); ++i)
            if (c.ListItemData(0, row, i) == data)
                return i;
        return -1;
    }
    // Puts the length limits of both number ranges in one text: rows 6 to 8 hold the series, first
    // and last number of one, rows 10 to 12 the same for the other. "2 7 7 2 7 7" means two
    // characters for each series and seven for each number.
    static QString Limits(CardDialog& c)
    {
        QStringList out;
        for (int row : {6, 7, 8, 10, 11, 12})
            out << QString::number(c.Controls(0)->text1[row]->Limit());
        return out.join(' ');
    }
    int Count(const QString& sql, const dao::Params& params = {})
    {
        return GetSqlValue(sql, QStringLiteral("n"), params).toLong();
    }
};

}  // namespace

TEST_F(RuleCardsTest, BlankWidthsOnTheBoxes)
{
    struct Case {
        const char* name;
        std::vector<int> kinds;  // blank kinds chosen one after another, the list left after each
        const char* limits;
    } cases[] = {
        {"Удостоверение", {6}, "2 7 7 2 7 7"},
        {"Удостоверение, then Аттестат", {6, 12}, "2 7 7 2 7 7"},
        {"Аттестат first", {12}, "6 7 7 6 7 7"},
        {"Академическая справка, then Диплом ПК", {2, 5}, "4 7 7 4 7 7"},
    };
    // A new card per case, so every one starts from 6 7 7 6 7 7. The order of choices matters:
    // kind 12 alone leaves the series at 6, but after kind 6 it stays at 2.
    for (const auto& c : cases) {
        auto card = Open(21, 0);
        ASSERT_TRUE(card);
        EXPECT_EQ(Limits(*card).toStdString(), "6 7 7 6 7 7") << c.name;
        for (int kind : c.kinds) {
            card->SetListIndex(0, 4, Position(*card, 4, kind));
            card::BlankKindLeft(*card, 4);
        }
        EXPECT_EQ(Limits(*card).toStdString(), c.limits) << c.name;
    }
    // A stored receipt is never narrowed.
    const int stored = LastId("BLANK_DOC", "IDBD");
    ASSERT_GT(stored, 0);
    auto card = Open(21, stored);
    ASSERT_TRUE(card);
    const QString before = Limits(*card);
    // Kind 6 cuts the series to 2 on a new card, so unchanged limits here show that the stored
    // record is what makes the difference.
    card->SetListIndex(0, 4, Position(*card, 4, 6));
    card::BlankKindLeft(*card, 4);
    EXPECT_EQ(Limits(*card), before);
}

TEST_F(RuleCardsTest, NewReceiptSavesItsBlanks)
{
    const int docs = Count("SELECT Count(*) AS n FROM BLANK_DOC");
    const int blanks = Count("SELECT Count(*) AS n FROM BLANK");
    auto card = Open(21, 0);
    ASSERT_TRUE(card);
    ASSERT_GT(card->ListCount(0, 3), 0);
    card->SetListIndex(0, 3, 0);
    card->SetListIndex(0, 4, Position(*card, 4, 6));  // Удостоверение
    card::BlankKindLeft(*card, 4);
    card->SetText(0, 1, "Н-100");
    card->SetText(0, 6, "УД");
    card->SetText(0, 7, "15");
    card->SetText(0, 8, "0000114");
    card->SetText(0, 10, "ПУ");
    card->SetText(0, 11, "0000001");
    card->SetText(0, 12, "0000010");
    card::CardSaveState state;
    state.modified = true;

    // The short first number is completed and shown; the second OK saves.
    EXPECT_EQ(card::SaveCard(*card, state), card::SaveOutcome::Stay);
    EXPECT_EQ(card->Text(0, 7), "0000015");
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text, "Количество значения символов должно быть равно 7");
    ui::Dialogs::ClearScript();
    ASSERT_EQ(card::SaveCard(*card, state), card::SaveOutcome::Saved)
        << (ui::Dialogs::Shown().empty() ? "" : ui::Dialogs::Shown()[0].text.toStdString());

    // The two ranges become two receipts. The first has 114 - 15 + 1 = 100 blanks and the second
    // 10, which makes 110.
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK_DOC"), docs + 2);
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK"), blanks + 110);
    const int supplement = app::CurRecordId;
    EXPECT_EQ(supplement, LastId("BLANK_DOC", "IDBD"));
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK WHERE IDBD=? AND nomser LIKE 'ПУ 00000*'", {supplement}), 10);
    // The text comparison of BETWEEN follows the numeric order because each number is padded to
    // seven digits.
    EXPECT_EQ(Count("SELECT Count(*) AS n FROM BLANK INNER JOIN BLANK_DOC ON BLANK.IDBD=BLANK_DOC.IDBD WHERE "
                    "tipDoc=1 AND vidDoc=6 AND nom_doc='Н-100' AND nomser BETWEEN 'УД 0000015' AND 'УД 0000114'"),
              100);

    if (const char* dir = getenv("BLANKOR_CARD_SHOTS")) {
        card->show();
        QApplication::processEvents();
        card->grab().save(QDir(QString::fromUtf8(dir)).filePath(QStringLiteral("new_receipt_saved.png")));
    }
}

TEST_F(RuleCardsTest, NewSectionGradeOffersItsSubheading)
{
    const int student = GetSqlValue("SELECT Max(ID) AS m FROM EXAM WHERE VidDokum=0", "m").toLong();
    ASSERT_GT(student, 0);
    // Group and parent go into the globals before the card is opened, and the card then starts
    // with this student selected.
    app::CurGroupId = GetSqlValue("SELECT IDG FROM SPSTUD WHERE ID=?", "IDG", {student}).toLong();
    app::ParentRecordId = student;
    app::CurDocFamily = 0;
    const int section = GetSqlValue("SELECT IDD FROM SPPRED WHERE NAIM='Курсовые проекты (работы)'", "IDD").toLong();
    auto card = Open(0, 0);
    ASSERT_TRUE(card);
    ASSERT_EQ(card->ListData(0, 0).value_or(0), student);
    ASSERT_TRUE(card->SelectListData(0, 1, section));
    ASSERT_GE(card->ListCount(0, 10), 1);
    card->SetListIndex(0, 10, 0);
    card->SetText(0, 8, "х");
    card->SetText(0, 9, "х");
    // Queued ahead because the save asks its questions while SaveCard is running; the offer
    // checked below is the last box shown.
    for (int i = 0; i < 3; ++i)
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    card::CardSaveState state;
    state.modified = true;
    ASSERT_EQ(card::SaveCard(*card, state), card::SaveOutcome::Saved);
    ASSERT_FALSE(ui::Dialogs::Shown().empty());
    const QString offer = ui::Dialogs::Shown().back().text;
    // The start and the end are checked separately, so any text between the name and the closing
    // bracket is left open.
    EXPECT_TRUE(offer.startsWith("Добавить после строки \"Курсовые проекты (работы)")) << offer.toStdString();
    EXPECT_TRUE(offer.endsWith(")\" строку \"в том числе:\"?")) << offer.toStdString();
    const int saved = app::CurRecordId;
    // The sub-heading is found by its place: its SORT is the id of the section row plus one, for
    // example 501 after row 500.
    EXPECT_EQ(GetSqlValue("SELECT SPPRED.NAIM FROM EXAM INNER JOIN SPPRED ON SPPRED.IDD=EXAM.IDD WHERE EXAM.ID=? AND "
                          "EXAM.SORT=?",
                          "NAIM", {student, saved + 1})
                  .toString(),
              "в том числе:");
}
