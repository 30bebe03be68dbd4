// The record card's editing on the real dialog, offscreen: change marks, keys, OK, Cancel and the
// close box, on the sample database.
#include "card/card_dialog.h"
#include "card/card_widgets.h"
#include "card/field_tables.h"
#include "card/quote_chooser.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using card::CardDialog;

// Works the real record card as a user would and checks the outcome in three places: the dialog,
// the recorded message boxes and the database. A test usually calls Open, which passes kind, id
// and copy flag through globals, then Show, because focus and key events need an active window,
// then edits through card methods or simulated keys. Stored reads values back past the card.
// Message boxes are scripted, so an answer has to be queued before the action that asks. The
// globals and hooks outlive a test and are therefore reset around each one.
class FieldEventsTest : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        OpenNew(0);
        ui::Dialogs::SetScripted(true);
        app::CurGroupId = 0;
        app::CurGroupListIndex = -1;
        app::ParentRecordId = 0;
        app::CurDocFamily = 0;
        // Both are left behind by a save. Cleared here, they show whether the card of this test
        // stored anything.
        app::DialogResult = false;
        app::DataChangeCount = 0;
    }
    void TearDown() override
    {
        // A test may install hooks that capture its local variables by reference. They must be
        // gone before another card can call them.
        card::Hooks() = card::CardHooks{};
        ui::Dialogs::ClearScript();
        DatabaseFixture::TearDown();
    }
    // Loads a card without showing it and hands it to the caller, or gives null when Load fails.
    // Id 0 means a new record; copy with an existing id starts a new record from that one. The
    // globals are set before the dialog is built, as it takes no arguments.
    std::unique_ptr<CardDialog> Open(int kind, int id, bool copy = false)
    {
        app::CurSpravKind = kind;
        app::CurRecordId = id;
        app::CopyRecordFlag = copy;
        auto card = std::make_unique<CardDialog>();
        if (!card->Load())
            return nullptr;
        return card;
    }
    // Shows the card as the active window with the focus on a field.
    void Show(CardDialog& card)
    {
        card.show();
        QApplication::setActiveWindow(&card);
        QApplication::processEvents();
    }
    QWidget* Control(CardDialog& card, int page, int row) { return card.GetFieldControl(page, row); }
    void Key(CardDialog& card, int page, int row, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* w = Control(card, page, row);
        w->setFocus();
        QApplication::processEvents();
        // The key goes to whichever widget really got the focus, which can differ from w when a
        // field passes its focus on. The card must be shown first, or there may be no focus widget
        // at all.
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        QApplication::processEvents();
    }
    // Texts of the boxes shown since the script was last cleared, oldest first, so Texts()[1] is
    // the second box of a dialogue.
    std::vector<QString> Texts()
    {
        std::vector<QString> out;
        for (const ui::ShownBox& b : ui::Dialogs::Shown())
            out.push_back(b.text);
        return out;
    }
    QString Stored(const QString& sql, const QString& field, int id)
    {
        const dao::FieldValue v = GetSqlValue(sql, field, {id});
        // A null gets a text of its own, so that it is not mistaken for a stored empty string.
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
    // The table text goes into the statement as it is, so a caller can add a condition after the
    // name, as EventsApplyTheEnableRules does with "SPPRED WHERE NOT isNotPred".
    int FirstId(const QString& table, const QString& key)
    {
        return GetSqlValue(QStringLiteral("SELECT Min(%1) AS m FROM %2").arg(key, table), QStringLiteral("m")).toLong();
    }
};

TEST_F(FieldEventsTest, SampleStudentBirthplaceSaved)
{
    // Read before the card opens: saving another field must leave this one as it was.
    const QString pol = Stored(QStringLiteral("SELECT pol FROM SPSTUD WHERE ID=?"), QStringLiteral("pol"), 3);
    auto card = Open(3, 3);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->windowTitle().contains(QLatin1Char('*')));
    Show(*card);
    const auto row = card::FindCaption(QStringLiteral("(рус.)"), card->Page(0));  // "Место рождения:" (рус.)
    ASSERT_TRUE(row);
    // Fixes the row number used literally below. If the card's table is rearranged, the test stops
    // here instead of editing another field.
    ASSERT_EQ(*row, 20);
    card->SetText(0, 20, QStringLiteral("г. Караганда"));
    EXPECT_TRUE(card->windowTitle().endsWith(QStringLiteral(" *")));
    card->OkButton()->click();
    EXPECT_TRUE(Texts().empty()) << (Texts().empty() ? "" : Texts()[0].toStdString());
    EXPECT_EQ(card->result(), QDialog::Accepted);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(Stored(QStringLiteral("SELECT M_R FROM SPSTUD WHERE ID=?"), QStringLiteral("M_R"), 3),
              QStringLiteral("г. Караганда"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT pol FROM SPSTUD WHERE ID=?"), QStringLiteral("pol"), 3), pol);
    EXPECT_EQ(pol, QStringLiteral("-1"));
    EXPECT_TRUE(app::DialogResult);
    EXPECT_EQ(app::CurRecordId, 3);  // the list reselects it
    // One save counts as one change, although several fields were written.
    EXPECT_EQ(app::DataChangeCount, 1);
}

TEST_F(FieldEventsTest, WhichActionsMarkTheCard)
{
    const int group = FirstId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    struct Case {
        const char* name;
        std::function<void(CardDialog&)> act;
        bool marked;
    };
    // The cases tell apart a change from a mere assignment: setting the same text leaves the card
    // unmarked, a different letter case marks it. The letter case row needs a capital letter in
    // row 1 of the sample group, or it would set the same text too.
    const std::vector<Case> cases = {
        {"nothing (load only)", [](CardDialog&) {}, false},
        {"typing in a text box", [](CardDialog& c) { QTest::keyClicks(c.GetFieldControl(0, 11), QStringLiteral("x")); }, true},
        {"letter case of a text", [](CardDialog& c) { c.SetText(0, 1, c.Text(0, 1).toLower()); }, true},
        {"same text set again", [](CardDialog& c) { c.SetText(0, 1, c.Text(0, 1)); }, false},
        {"typing in a memo", [](CardDialog& c) { QTest::keyClicks(c.GetFieldControl(0, 27), QStringLiteral("1")); }, true},
        {"another list entry", [](CardDialog& c) { c.SetListIndex(0, 25, c.ListIndex(0, 25) == 0 ? 1 : 0); }, true},
        {"list entry typed and removed",
         [](CardDialog& c) {
             QWidget* w = c.GetFieldControl(0, 13);
             // The text ends as it began, yet the card is marked: the mark records that editing
             // took place and is not a comparison with the loaded values.
             w->setFocus();
             QTest::keyClicks(w, QStringLiteral("z"));
             QTest::keyClick(w, Qt::Key_Backspace);
         },
         true},
        {"retraining box ticked", [](CardDialog& c) { static_cast<QCheckBox*>(c.GetFieldControl(0, 43))->click(); }, true},
        {"another date", [](CardDialog& c) { c.SetDate(0, 14, QDate(2001, 2, 3)); }, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh card for each case, since a mark once set would carry over into the next.
        auto card = Open(4, group);
        ASSERT_TRUE(card);
        Show(*card);
        tc.act(*card);
        QApplication::processEvents();
        // The flag and the star in the caption are separate, so both are compared.
        EXPECT_EQ(card->CardModified(), tc.marked);
        EXPECT_EQ(card->windowTitle().endsWith(QStringLiteral(" *")), tc.marked) << card->windowTitle().toStdString();
    }
}

TEST_F(FieldEventsTest, OneStarUntilTheMarkIsCleared)
{
    const int form = FirstId(QStringLiteral("SPFORM"), QStringLiteral("IDF"));
    auto card = Open(8, form);
    ASSERT_TRUE(card);
    Show(*card);
    const QString title = card->windowTitle();
    card->SetText(0, 4, QStringLiteral("а"));
    card->SetText(0, 4, QStringLiteral("б"));
    EXPECT_EQ(card->windowTitle(), title + QStringLiteral(" *"));
    card->SetText(0, 4, card->Text(0, 4));  // back and forth: the mark stays
    // Clears the flag but not the star already in the caption. The next change therefore adds
    // another, giving " * *", while the two changes above added one between them.
    card->SetCardModified(false);
    card->SetText(0, 5, QStringLiteral("в"));
    EXPECT_EQ(card->windowTitle(), title + QStringLiteral(" * *"));
    // A new card starts marked, its caption gets the star at the first change.
    auto fresh = Open(8, 0);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->CardModified());
    EXPECT_FALSE(fresh->windowTitle().contains(QLatin1Char('*')));
    fresh->SetText(0, 4, QStringLiteral("г"));
    EXPECT_TRUE(fresh->windowTitle().endsWith(QStringLiteral(" *")));
}

TEST_F(FieldEventsTest, CtrlSSaves)
{
    const int form = FirstId(QStringLiteral("SPFORM"), QStringLiteral("IDF"));
    auto card = Open(8, form);
    ASSERT_TRUE(card);
    Show(*card);
    card->SetText(0, 5, QStringLiteral("очной"));
    Key(*card, 0, 5, Qt::Key_S, Qt::ControlModifier);
    // Ctrl+S does the work of OK: it stores the row and also ends the dialog as accepted.
    EXPECT_EQ(card->result(), QDialog::Accepted);
    EXPECT_EQ(Stored(QStringLiteral("SELECT NAIM2KZ FROM SPFORM WHERE IDF=?"), QStringLiteral("NAIM2KZ"), form),
              QStringLiteral("очной"));
}

TEST_F(FieldEventsTest, EventsApplyTheEnableRules)
{
    const int group = FirstId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    auto card = Open(4, group);
    ASSERT_TRUE(card);
    Show(*card);
    auto* box = static_cast<QCheckBox*>(Control(*card, 0, 43));
    // The sample's state is not assumed. The dates must be enabled exactly when the box is ticked,
    // so after one click they have to match the opposite of the old state.
    const bool on = box->isChecked();
    box->click();
    EXPECT_EQ(card->Enabled(0, 44), !on);
    EXPECT_EQ(card->Enabled(0, 45), !on);
    card->SetListIndex(0, 36, 0);
    EXPECT_TRUE(card->Enabled(0, 37));
    // With the speciality removed, the last of its dependent fields is locked again.
    card->SetListIndex(0, 36, -1);
    EXPECT_FALSE(card->Enabled(0, 39));

    // Student, page "Документ": the duplicate number follows its box.
    auto student = Open(3, 3);
    ASSERT_TRUE(student);
    Show(*student);
    const auto dup = card::FindCaption(QStringLiteral("Дубликат"), student->Page(2));
    const auto number = card::FindCaption(QStringLiteral("Дубликат взамен подлинника №"), student->Page(2));
    // Both rows must be found, because they are dereferenced next and the first is cast to a check
    // box without a check.
    ASSERT_TRUE(dup && number);
    auto* dupBox = static_cast<QCheckBox*>(student->GetFieldControl(2, *dup));
    const bool ticked = dupBox->isChecked();
    dupBox->click();
    EXPECT_EQ(student->Enabled(2, *number), !ticked);

    // Final grade: "Тип" follows whether the discipline is a section heading.
    Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ, isNotPred) VALUES ('Раздел А', 'Бөлім А', True)"));
    // The id of the heading inserted just above. A heading of its own keeps the test independent
    // of which headings the sample has.
    const int heading = LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    const int grade = FirstId(QStringLiteral("EXAM"), QStringLiteral("IDE"));
    // Opened after the insert, so that the discipline list already contains the new heading.
    auto g = Open(0, grade);
    ASSERT_TRUE(g);
    Show(*g);
    // Chooses by the stored key instead of the position, and fails if the list has no such entry.
    ASSERT_TRUE(g->SelectListData(0, 1, heading));
    EXPECT_FALSE(g->Enabled(0, 2));
    EXPECT_EQ(g->ListIndex(0, 2), -1);
    const int ordinary = FirstId(QStringLiteral("SPPRED WHERE NOT isNotPred"), QStringLiteral("IDD"));
    ASSERT_TRUE(g->SelectListData(0, 1, ordinary));
    EXPECT_TRUE(g->Enabled(0, 2));
    // The type does not return to what the grade had before. Leaving a heading puts it on the
    // first entry.
    EXPECT_EQ(g->ListIndex(0, 2), 0);
}

TEST_F(FieldEventsTest, EnterMovesOnOverOneHeadingAndToOk)
{
    // The study-form card: 0 heading, 1 and 2 names, 3 heading, 4 and 5 texts.
    const int form = FirstId(QStringLiteral("SPFORM"), QStringLiteral("IDF"));
    auto card = Open(8, form);
    ASSERT_TRUE(card);
    Show(*card);
    Key(*card, 0, 1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Control(*card, 0, 2));
    Key(*card, 0, 2, Qt::Key_Return);
    // Row 3 is a heading and cannot hold the focus, so Enter goes from row 2 straight to row 4.
    EXPECT_EQ(QApplication::focusWidget(), Control(*card, 0, 4));
    Key(*card, 0, 5, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), card->OkButton());
    EXPECT_TRUE(card->isVisible());  // Enter moved only

    // Into a disabled field the focus stays: a group without a medical speciality.
    const int group = FirstId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    auto g = Open(4, group);
    ASSERT_TRUE(g);
    Show(*g);
    g->SetListIndex(0, 36, -1);
    Key(*g, 0, 36, Qt::Key_Return);
    // The next row, 37, is locked without a speciality. Enter does not search further for an
    // enabled field, it stays on the list.
    EXPECT_EQ(QApplication::focusWidget(), Control(*g, 0, 36));
    // A memo keeps its Enter.
    Key(*g, 0, 27, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Control(*g, 0, 27));
}

TEST_F(FieldEventsTest, EscapeCancelAndTheCloseBox)
{
    const int form = FirstId(QStringLiteral("SPFORM"), QStringLiteral("IDF"));
    // The value before the edits, to prove that answering No stores nothing.
    const QString before = Stored(QStringLiteral("SELECT NAIM2 FROM SPFORM WHERE IDF=?"), QStringLiteral("NAIM2"), form);
    {   // Unchanged: Esc closes without a question.
        auto card = Open(8, form);
        Show(*card);
        Key(*card, 0, 1, Qt::Key_Escape);
        EXPECT_FALSE(card->isVisible());
        EXPECT_TRUE(Texts().empty());
    }
    {   // Changed, Esc, Cancel: stays open with the text; Esc again, No: closes unstored.
        auto card = Open(8, form);
        Show(*card);
        card->SetText(0, 4, QStringLiteral("Изменено"));
        // The answer has to wait in the queue before the key is pressed, since the question is
        // raised and answered while the key is being handled.
        ui::Dialogs::QueueAnswer(ui::Answer::Cancel);
        Key(*card, 0, 4, Qt::Key_Escape);
        EXPECT_TRUE(card->isVisible());
        // Stops on a wrong count, as the next lines read the first box by index.
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0], QStringLiteral("Сохранить изменения?"));
        EXPECT_EQ(ui::Dialogs::Shown()[0].buttons, ui::Buttons::YesNoCancel);
        EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
        ui::Dialogs::QueueAnswer(ui::Answer::No);
        // The second attempt goes through the Cancel button, which leads to the same question as
        // Esc.
        card->CancelButton()->click();
        EXPECT_FALSE(card->isVisible());
        EXPECT_FALSE(app::DialogResult);
        EXPECT_EQ(Stored(QStringLiteral("SELECT NAIM2 FROM SPFORM WHERE IDF=?"), QStringLiteral("NAIM2"), form), before);
    }
    {   // Close box, Yes, a required field empty: the message, and the card stays open with the input.
        // Forgets the boxes of the previous block, so the two expected below are the question and
        // the refusal.
        ui::Dialogs::ClearScript();
        auto card = Open(8, form);
        Show(*card);
        card->SetText(0, 1, QString());
        card->SetText(0, 4, QStringLiteral("Изменено"));
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        // close() returns false when the dialog refuses the close event. Here Yes starts a save,
        // the empty required field stops it, and the card remains open.
        EXPECT_FALSE(card->close());
        EXPECT_TRUE(card->isVisible());
        ASSERT_EQ(Texts().size(), 2u);
        // After the replacement the expected message names the field "! (рус.)": the row's own
        // caption, without the words "Наименование:".
        EXPECT_EQ(Texts()[1], QStringLiteral("Необходимо обязательно заполнить поле \"! Наименование: (рус.)\".")
                                  .replace(QStringLiteral("! Наименование: (рус.)"), QStringLiteral("! (рус.)")));
        EXPECT_EQ(card->Text(0, 4), QStringLiteral("Изменено"));
        EXPECT_TRUE(card->CardModified());
        // Yes with the field filled: saved and closed.
        card->SetText(0, 1, QStringLiteral("Очная форма"));
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        // The same path with the field filled: the save succeeds, so the close event is accepted
        // this time.
        EXPECT_TRUE(card->close());
        EXPECT_TRUE(app::DialogResult);
        EXPECT_EQ(Stored(QStringLiteral("SELECT NAIM2 FROM SPFORM WHERE IDF=?"), QStringLiteral("NAIM2"), form),
                  QStringLiteral("Изменено"));
    }
}

TEST_F(FieldEventsTest, CtrlEnterSavesAndToolbarWorksOnTheFocusedField)
{
    const int form = FirstId(QStringLiteral("SPFORM"), QStringLiteral("IDF"));
    auto card = Open(8, form);
    ASSERT_TRUE(card);
    Show(*card);
    ASSERT_TRUE(card->Toolbar()->isEnabled());
    // Finds a toolbar action by its object name, which is its key, and gives null when there is
    // none.
    auto action = [&](const char* key) {
        for (QAction* a : card->Toolbar()->actions())
            if (a->objectName() == QLatin1String(key))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    auto* line = static_cast<QLineEdit*>(Control(*card, 0, 4));
    line->setFocus();
    // setText also empties the line's undo history, so the Undo below can take back the paste and
    // nothing earlier.
    line->setText(QStringLiteral("очной формы"));
    line->setSelection(0, 5);
    action("Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("очной"));
    QApplication::clipboard()->setText(QStringLiteral("заочной\r\n"));
    // Selects "очной" again, so that the paste replaces this word and does not depend on what Copy
    // left selected.
    line->setSelection(0, 5);
    action("Paste")->trigger();
    // Two spaces: one made from the clipboard's CR LF, and one that already stood before "формы".
    EXPECT_EQ(line->text(), QStringLiteral("заочной  формы"));
    action("Undo")->trigger();
    // One Undo takes back the whole paste, both the removed word and the inserted text.
    EXPECT_EQ(line->text(), QStringLiteral("очной формы"));
    Key(*card, 0, 4, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->result(), QDialog::Accepted);
    EXPECT_EQ(Stored(QStringLiteral("SELECT NAIM2 FROM SPFORM WHERE IDF=?"), QStringLiteral("NAIM2"), form),
              QStringLiteral("очной формы"));
}

// A saved card stores what the user typed with its line breaks, and gives back untouched what it
// did not change: the organisation's renaming text keeps its CR LF and its last line break when
// only the director's name is edited; a discipline name keeps the empty line the user wants.
TEST_F(FieldEventsTest, TextsAreStoredAsTypedOrAsRead)
{
    // The fixture itself starts without the rules. TearDown empties the hooks again, so they do
    // not reach other tests.
    card::InstallCardRules();
    const int inf = FirstId(QStringLiteral("INF"), QStringLiteral("IDLU"));
    const QString renaming = Stored(QStringLiteral("SELECT Change FROM INF WHERE IDLU=?"), QStringLiteral("Change"), inf);
    // Checks the sample itself: without the line break at the end, the comparison after saving
    // could not show that it is preserved.
    ASSERT_TRUE(renaming.endsWith(QStringLiteral("\"\r\n")));  // a line break inside and one at the end
    auto org = Open(card::kOrganisationKind, inf);
    ASSERT_TRUE(org);
    Show(*org);
    org->SetText(0, 7, QStringLiteral("Беков А.А."));
    org->OkButton()->click();
    EXPECT_TRUE(Texts().empty()) << (Texts().empty() ? "" : Texts()[0].toStdString());
    EXPECT_EQ(Stored(QStringLiteral("SELECT FIORUK FROM INF WHERE IDLU=?"), QStringLiteral("FIORUK"), inf),
              QStringLiteral("Беков А.А."));
    // The card rewrites the row, but a field the user left alone must come back character for
    // character, CR LF included.
    EXPECT_EQ(Stored(QStringLiteral("SELECT Change FROM INF WHERE IDLU=?"), QStringLiteral("Change"), inf), renaming);

    const int discipline = FirstId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    auto card = Open(2, discipline);
    ASSERT_TRUE(card);
    Show(*card);
    QWidget* name = Control(*card, 0, 1);
    name->setFocus();
    QApplication::processEvents();
    auto* memo = static_cast<QPlainTextEdit*>(name);
    // With everything selected, the first typed letter replaces the old name.
    memo->selectAll();
    QTest::keyClicks(memo, QStringLiteral("History"));
    // Return belongs to the memo here. Two of them leave an empty line at the end, and each is
    // stored as CR LF, hence "History\r\n\r\n".
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_Return);
    // Yes keeps the empty lines. It is queued before OK because the question comes up during the
    // save.
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);  // the empty lines are needed
    card->OkButton()->click();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("Наименование дисциплины содержит в конце пустую строку")));
    EXPECT_EQ(Stored(QStringLiteral("SELECT NAIM FROM SPPRED WHERE IDD=?"), QStringLiteral("NAIM"), discipline),
              QStringLiteral("History\r\n\r\n"));
}

// A date typed into the card is taken as typed, or refused with a message when it does not exist:
// the field then keeps its date and the row is not saved with another.
TEST_F(FieldEventsTest, TypedDatesAreTakenAsTypedOrRefused)
{
    const int group = FirstId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    auto card = Open(4, group);
    ASSERT_TRUE(card);
    Show(*card);
    const auto row = card::FindCaption(QStringLiteral("Дата выдачи документов"), card->Page(0));
    ASSERT_TRUE(row);
    auto* date = static_cast<card::NullableDateEdit*>(Control(*card, 0, *row));
    // A known date for the typed digits to work on. Typing "3" alone changes the day and keeps
    // month and year, so 10.05.2019 becomes 03.05.2019.
    const QDate start(2019, 5, 10);
    const QString refused = QStringLiteral("Даты 31.02.2020 не существует. Введите правильную дату.");
    struct Case {
        const char* typed;
        const char* shown;
        QString message;
    } cases[] = {
        {"31022020", "10.05.2019", refused},
        {"31.02.2020", "10.05.2019", refused},
        {"29022020", "29.02.2020", {}},
        {"30.4.2021", "30.04.2021", {}},
        {"3", "03.05.2019", {}},
    };
    // The last case leaves 03.05.2019 in the field, and the saving steps after the loop count on
    // that date. A new case belongs before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::Dialogs::ClearScript();
        date->SetValue(start);
        date->setFocus(Qt::TabFocusReason);
        // Typing starts at the day, so "29022020" fills day, month and year in turn without the
        // dots.
        date->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(date, QString::fromLatin1(c.typed));
        // Leaving the field is what settles the typed text: it is taken over, or refused with the
        // message while the field returns to its previous date.
        QTest::keyClick(date, Qt::Key_Tab);
        EXPECT_EQ(date->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(Texts(), c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message});
    }

    // Saved while an impossible date is being typed: refused, nothing stored; saved again: the
    // date the field kept.
    ui::Dialogs::ClearScript();
    // Kept for comparison: the refused save must leave the column at this value.
    const QString stored = Stored(QStringLiteral("SELECT Dat FROM SPGRUP WHERE IDG=?"), QStringLiteral("Dat"), group);
    date->setFocus(Qt::TabFocusReason);
    date->setSelectedSection(QDateTimeEdit::DaySection);
    // Only day and month are typed, the year stays 2019 from the field. That makes 31.04.2019,
    // which does not exist.
    QTest::keyClicks(date, QStringLiteral("3104"));
    QTest::keyClick(date, Qt::Key_S, Qt::ControlModifier);
    // Ctrl+S checks the unfinished date without the focus leaving the field. One message appears
    // and the save is given up.
    EXPECT_EQ(Texts(), std::vector<QString>{QStringLiteral("Даты 31.04.2019 не существует. Введите правильную дату.")});
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(Stored(QStringLiteral("SELECT Dat FROM SPGRUP WHERE IDG=?"), QStringLiteral("Dat"), group), stored);
    // The refusal has put the field back to 03.05.2019, so the same key now saves that date and
    // closes the card.
    QTest::keyClick(date, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(Stored(QStringLiteral("SELECT Dat FROM SPGRUP WHERE IDG=?"), QStringLiteral("Dat"), group),
              QStringLiteral("03.05.2019"));
}

// "Помощь" along the card's bottom row opens the user manual (here: tells where it should be)
// and leaves the card open.
TEST_F(FieldEventsTest, HelpButtonOpensTheManual)
{
    // Two cards on existing records and two with id 0, to see the button on cards of different
    // kinds.
    struct Case {
        int kind;
        int id;
    } cases[] = {{3, FirstId(QStringLiteral("SPSTUD"), QStringLiteral("ID"))},
                 {4, FirstId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"))},
                 {9, 0},
                 {card::kFindCardKind, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ui::Dialogs::ClearScript();
        auto card = Open(c.kind, c.id);
        ASSERT_TRUE(card);
        Show(*card);
        QPushButton* help = card->HelpButton();
        ASSERT_TRUE(help);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->text(), QStringLiteral("Помощь"));
        EXPECT_EQ(help->y(), card->OkButton()->y());
        EXPECT_TRUE(card->rect().contains(help->geometry()));
        // Hidden buttons may share the place, so visible ones alone are checked for overlap.
        for (QPushButton* other : card->findChildren<QPushButton*>())
            if (other != help && other->isVisible()) {
                EXPECT_FALSE(other->geometry().intersects(help->geometry())) << other->text().toStdString();
            }
        help->click();
        // Exactly one box, the notice about the missing manual. The script was cleared for this
        // card, so nothing older is counted.
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("Руководство пользователя не найдено.")));
        EXPECT_TRUE(card->isVisible());
        card->CancelButton()->click();
    }
}

}  // namespace

namespace {

// Every card of the sample database adds, edits and copies a row: required fields filled, names
// that must be unique made new, OK pressed.
TEST_F(FieldEventsTest, AddEditAndCopySaveOnEveryCard)
{
    // The fixture leaves no group and no parent record chosen. Rows are added from here on, so
    // both get a value before the first card opens.
    app::CurGroupListIndex = 0;
    app::ParentRecordId = FirstId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
    int n = 0;
    // Makes a card fit for saving with as few changes as possible. Fields that must be unique get
    // a new text in each mode, other required ones when they are blank, or regardless if
    // everything is true. The counter n is shared by the cards of the whole run, so "Новое 1" is
    // not used twice.
    auto fill = [&n](CardDialog& card, bool everything) {
        for (int page : card::kPageCodes) {
            const card::PageTable table = card.Page(page);
            for (int row = 0; row < int(table.size()); ++row) {
                const card::FieldDef& f = table[std::size_t(row)];
                // Locked fields are passed over, as a user could not fill them either.
                if (!card.Enabled(page, row))
                    continue;
                // A check of 2 asks for a unique value and, by the next line, counts as required
                // too.
                const bool unique = f.check == 2;
                const bool required = f.check >= 1;
                if ((f.kind == card::kText || f.kind == card::kMemo) &&
                    (unique || (required && (everything || card.Text(page, row).trimmed().isEmpty()))))
                {
                    // For a short field the counter picks one of eight letters from "Ж" to "Н": 1
                    // gives "З", 8 gives "Ж", and 9 gives "З" again. Longer fields get the number
                    // itself.
                    ++n;
                    // Within the field's limit: a one-letter mark gets a letter of its own.
                    const QString text = f.param > 0 && f.param < 10 ? QString(QChar(0x0416 + n % 8))
                                                                     : QStringLiteral("Новое %1").arg(n);
                    card.SetText(page, row, text);
                }
                // A required list without a choice gets its first entry. One with no entries is
                // left as it is.
                if (f.kind == card::kList && required && card.ListIndex(page, row) < 0 && card.ListCount(page, row) > 0)
                    card.SetListIndex(page, row, 0);
            }
        }
    };
    for (int kind = 0; kind <= 22; ++kind) {
        if (!card::HasCard(kind) || kind == card::kFindCardKind)
            continue;
        SCOPED_TRACE(kind);
        // The blank card has its table and key given here instead of through the catalogue
        // functions. Kind 0 takes its table from the catalogue but its key from here.
        const QString table = kind == card::kBlankKind ? QStringLiteral("BLANK") : app::CatalogueTableName(kind);
        const QString key = kind == card::kBlankKind ? QStringLiteral("idbl")
                            : kind == 0              ? QStringLiteral("IDE")
                                                     : app::CatalogueKeyField(kind);
        const int id = LastId(table, key);
        struct Mode {
            const char* name;
            int id;
            bool copy;
        };
        std::vector<Mode> modes;
        // An empty table has nothing to edit or copy, so for most kinds adding alone remains.
        if (id > 0)
            modes.push_back({"edit", id, false});
        // These kinds are only edited here. With no row in their table they get no mode at all and
        // are skipped.
        const bool single = kind == card::kOrganisationKind || kind == card::kTemplateSetKind ||
                            kind == card::kBlankKind || kind == card::kReceiptKind;
        if (id > 0 && !single)
            modes.push_back({"copy", id, true});
        if (!single)
            modes.push_back({"add", 0, false});
        for (const Mode& m : modes) {
            SCOPED_TRACE(m.name);
            ui::Dialogs::ClearScript();
            // Counted before the card opens, to be compared with the count after saving.
            const int rows = GetRecordCount(QStringLiteral("SELECT * FROM ") + table);
            app::DialogResult = false;
            auto card = Open(kind, m.id, m.copy);
            ASSERT_TRUE(card);
            Show(*card);
            fill(*card, false);
            // Marks the card as changed even if fill found nothing to alter, as may happen when
            // editing a complete row. OK then has something to save.
            card->SetModified();
            card->OkButton()->click();
            std::string shown;
            // A box with just an OK button is a refusal or an error and fails the test, with its
            // text in the output. Questions with other buttons are allowed.
            for (const ui::ShownBox& b : ui::Dialogs::Shown())
                if (b.buttons == ui::Buttons::OK)
                    shown += b.text.toStdString() + "\n";
            EXPECT_TRUE(shown.empty()) << shown;
            EXPECT_TRUE(app::DialogResult);
            EXPECT_FALSE(card->isVisible());
            // Adding and copying each make one row more, editing none. With 12 rows before, a copy
            // must leave 13 and an edit 12.
            EXPECT_EQ(GetRecordCount(QStringLiteral("SELECT * FROM ") + table), rows + (m.id == 0 || m.copy ? 1 : 0));
            if (m.id == 0 || m.copy) {
                // After a new row the global record id points to it, which lets a list select the
                // row that was saved.
                EXPECT_EQ(app::CurRecordId, LastId(table, key));
            }
        }
    }
}

}  // namespace

namespace {

TEST_F(FieldEventsTest, FieldEventsCallTheRulesOfTheirTables)
{
    std::vector<QString> calls;
    card::Hooks().declineEnding = [&](const QString& word, int mode) {
        calls.push_back(QStringLiteral("decline %1").arg(mode));
        // A simple ending is enough to recognise the result: "Иванов" must arrive in row 10 as
        // "Иванову".
        return word + QStringLiteral("у");
    };
    card::Hooks().sexListEntered = [&](card::CardFields&, int row) { calls.push_back(QStringLiteral("sex %1").arg(row)); };
    card::Hooks().blankKindLeft = [&](card::CardFields& c, int row) {
        calls.push_back(QStringLiteral("kind %1").arg(row));
        // Allows seven characters in row 7, matching the seven digits "0000123" expected at the
        // end.
        c.SetMaxLength(0, 7, 7);
    };
    app::CurGroupListIndex = 0;
    auto student = Open(3, 0);
    ASSERT_TRUE(student);
    Show(*student);
    student->SetText(0, 2, QStringLiteral("Иванов"));
    // Entering row 10 while it is empty fills it from the surname in row 2 through the decline
    // hook.
    Control(*student, 0, 10)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(student->Text(0, 10), QStringLiteral("Иванову"));
    student->SetText(0, 10, QStringLiteral("Иванову"));
    Control(*student, 0, 2)->setFocus();
    Control(*student, 0, 10)->setFocus();  // entered again: not empty, not filled again
    Control(*student, 0, 17)->setFocus();
    QApplication::processEvents();
    // One decline call for two visits to row 10: the second found text there. A repeated filling
    // would show up as a third entry.
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("decline 0"), QStringLiteral("sex 17")}));

    calls.clear();
    // Takes the first card off the screen, so that the receipt can become the active window and
    // receive the focus.
    student->hide();
    auto receipt = Open(21, 0);
    ASSERT_TRUE(receipt);
    Show(*receipt);
    Control(*receipt, 0, 4)->setFocus();
    QApplication::processEvents();
    // The rule runs when the field is left, so the focus must really be there first. The message
    // adds the window and field state to explain a failure.
    ASSERT_EQ(QApplication::focusWidget(), Control(*receipt, 0, 4)) << receipt->isActiveWindow() << receipt->Enabled(0, 4);
    Control(*receipt, 0, 7)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("kind 4")}));
    // A number of the new receipt gets its zeros when the field is left.
    receipt->SetText(0, 7, QStringLiteral("123"));
    // Leaving row 7 completes its number: "123" has three digits and gets four zeros in front.
    Control(*receipt, 0, 8)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(receipt->Text(0, 7), QStringLiteral("0000123"));
}

}  // namespace

namespace {

TEST_F(FieldEventsTest, QuotationMarksGoToTheFocusedField)
{
    const int form = FirstId(QStringLiteral("SPFORM"), QStringLiteral("IDF"));
    auto card = Open(8, form);
    ASSERT_TRUE(card);
    Show(*card);
    auto* line = static_cast<QLineEdit*>(Control(*card, 0, 4));
    line->setFocus();
    line->setText(QStringLiteral("Колледж"));
    // The caret before the first letter decides where the first mark goes.
    line->setCursorPosition(0);
    QAction* sim = nullptr;
    for (QAction* a : card->Toolbar()->actions())
        if (a->objectName() == QLatin1String("keySim"))
            sim = a;
    ASSERT_TRUE(sim);
    // Arms a reply to the chooser before it opens, because trigger() does not return while the
    // modal chooser is up. A negative row accepts the entry the chooser offers by itself, and ok
    // picks between its two buttons.
    auto answer = [](bool ok, int row) {
        QTimer::singleShot(0, [ok, row] {
            auto* chooser = dynamic_cast<card::QuoteChooserDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(chooser);
            if (row >= 0)
                chooser->List1->setCurrentRow(row);
            (ok ? chooser->OKButton : chooser->CancelButton)->click();
        });
    };
    // The last chosen mark is remembered in a global, so an earlier choice could change what is
    // offered first.
    card::LastSymbolIndex = 0;
    answer(true, -1);  // "«" offered first
    sim->trigger();
    EXPECT_EQ(line->text(), QStringLiteral("«Колледж"));
    EXPECT_TRUE(card::SkipActivateFocus || QApplication::focusWidget() == line);
    // Closing the chooser need not make the card active again in an offscreen run, so window and
    // focus are restored by hand before the next mark.
    QApplication::setActiveWindow(card.get());
    line->setFocus();
    // The false moves the caret to the end without selecting, so the mark is appended and does not
    // replace the text.
    line->end(false);
    answer(true, 1);
    sim->trigger();
    EXPECT_EQ(line->text(), QStringLiteral("«Колледж»"));
    QApplication::setActiveWindow(card.get());
    line->setFocus();
    // Selects a third entry and then cancels. The text must stay the same, and the remembered
    // index stays 1 from the accepted choice before.
    answer(false, 2);
    sim->trigger();
    EXPECT_EQ(line->text(), QStringLiteral("«Колледж»"));
    EXPECT_TRUE(card->CardModified());
    EXPECT_EQ(card::LastSymbolIndex, 1);
}

}  // namespace
