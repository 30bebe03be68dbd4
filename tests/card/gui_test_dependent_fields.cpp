// Dependent fields of the real card, offscreen, driven through its own widgets and events on the
// sample database: medical speciality, retraining period, duplicate number, grade row type, blank
// widths of a new receipt.
#include "card/card_dialog.h"
#include "card/card_widgets.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <functional>
#include <gtest/gtest.h>

namespace {

using card::CardDialog;

// Checks how one field of a real card switches, clears or limits others. Each case of the table
// names a card kind, a record and a run function that works the widgets and returns the resulting
// state as one string, so a whole sequence is compared at once. Card kind and record reach the
// dialog through the globals of app, which must be set before Load. The helpers after the class
// imitate the user's focus changes and clicks, and process events so that the rules have run
// before the state is read.
class DependentFieldsCard : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        OpenNew(0);
        ui::Dialogs::SetScripted(true);
        // With scripting on, message boxes are answered from a queue and recorded instead of
        // waiting for a user.
        app::CopyRecordFlag = false;
        app::CurGroupId = 0;
        app::CurGroupListIndex = -1;
        app::ParentRecordId = 0;
        app::CurDocFamily = 0;
        // Hooks are global, so they are emptied before the rules go in and nothing set by an
        // earlier test remains.
        card::Hooks() = card::CardHooks{};
        card::InstallCardRules();
    }
    void TearDown() override
    {
        card::Hooks() = card::CardHooks{};
        ui::Dialogs::ClearScript();
        DatabaseFixture::TearDown();
    }
};

int Position(const CardDialog& c, int row, qint64 data)
{
    // Gives the first entry with this item data, or -1. Passed on to Choose, -1 would clear the
    // list instead of failing, hence the checks on the looked-up ids.
    for (int i = 0; i < c.ListCount(0, row); ++i)
        if (c.ListItemData(0, row, i) == data)
            return i;
    return -1;
}

// Chooses the entry of a list as the user does: focus in, choice, focus to another field.
void Choose(CardDialog& c, int row, int index, int next)
{
    auto* combo = static_cast<QComboBox*>(c.GetFieldControl(0, row));
    combo->setFocus();
    QApplication::processEvents();
    combo->setCurrentIndex(index);
    // Moving the focus away runs what the card does when a field is left. The next field must be
    // enabled by now, as a disabled widget does not take the focus.
    c.GetFieldControl(0, next)->setFocus();
    QApplication::processEvents();
}

void Click(CardDialog& c, int page, int row, bool on)
{
    // setChecked emits toggled, not clicked, and emits nothing if the box already has that state.
    static_cast<QCheckBox*>(c.GetFieldControl(page, row))->setChecked(on);
    QApplication::processEvents();
}

QString Limits(CardDialog& c)
{
    QStringList out;
    // Two groups of three text boxes, rows 6 to 8 and 10 to 12, give a string such as "2 7 7 2 7
    // 7".
    for (int row : {6, 7, 8, 10, 11, 12})
        out << QString::number(c.Controls(0)->text1[row]->Limit());
    return out.join(' ');
}

QString Enabled(CardDialog& c, int page, std::initializer_list<int> rows)
{
    QStringList out;
    for (int row : rows)
        out << (c.Enabled(page, row) ? "on" : "off");
    return out.join(' ');
}

}  // namespace

TEST_F(DependentFieldsCard, EdgeCases)
{
    // Disciplines are looked up by name, so the case does not depend on their key numbers in the
    // sample. A missing one stops the test below.
    const int section = GetSqlValue("SELECT IDD FROM SPPRED WHERE NAIM='Курсовые проекты (работы)'", "IDD").toLong();
    const int ordinary = GetSqlValue("SELECT IDD FROM SPPRED WHERE NAIM='Учебная практика'", "IDD").toLong();
    const int student = GetSqlValue("SELECT Max(ID) AS m FROM SPSTUD", "m").toLong();
    ASSERT_GT(section, 0);
    ASSERT_GT(ordinary, 0);
    struct Case {
        const char* name;
        int kind;
        std::function<int()> record;  // the row the card opens on (0 new)
        std::function<std::string(CardDialog&)> run;  // actions, then what the fields show
        const char* expected;
    } cases[] = {
        {"group: medical fields follow the medical speciality", 4, [] { return 0; },
         [](CardDialog& c) {
             std::string out = Enabled(c, 0, {37, 38, 39}).toStdString();
             c.SetText(0, 39, "12-М");
             Choose(c, 36, 0, 39);
             out += " | " + Enabled(c, 0, {37, 38, 39}).toStdString();
             // Index -1 removes the choice. The three fields lock again, yet "12-М" stays in row
             // 39: locking does not erase.
             c.SetListIndex(0, 36, -1);
             out += " | " + Enabled(c, 0, {37, 38, 39}).toStdString() + " " + c.Text(0, 39).toStdString();
             return out;
         },
         "off off off | on on on | off off off 12-М"},
        {"group: retraining period switches its dates", 4, [] { return 0; },
         [](CardDialog& c) {
             Click(c, 0, 43, true);
             c.SetDate(0, 44, QDate(2026, 1, 12));
             std::string out = Enabled(c, 0, {44, 45}).toStdString();
             // Unticking locks both dates but keeps 12.01.2026, as the expected string shows.
             Click(c, 0, 43, false);
             out += " | " + Enabled(c, 0, {44, 45}).toStdString() + " " + c.Text(0, 44).toStdString();
             Click(c, 0, 43, true);
             return out + " | " + Enabled(c, 0, {44, 45}).toStdString();
         },
         "on on | off off 12.01.2026 | on on"},
        {"student: the duplicate's number follows \"Дубликат\"", 3, [student] { return student; },
         [](CardDialog& c) {
             Click(c, 2, 6, true);
             c.SetText(2, 7, "ЖБ-1");
             std::string out = Enabled(c, 2, {7}).toStdString();
             Click(c, 2, 6, false);
             return out + " | " + Enabled(c, 2, {7}).toStdString() + " " + c.Text(2, 7).toStdString();
         },
         "on | off ЖБ-1"},
        {"final grade: a section heading empties and locks the type", 0, [] { return 0; },
         [section, ordinary](CardDialog& c) {
             // Starts from an ordinary discipline with type 3. The section heading then empties
             // and locks the type, and going back to the ordinary one gives "Дисциплина", not the
             // earlier "Экзамен".
             Choose(c, 1, Position(c, 1, ordinary), 3);
             Choose(c, 2, 3, 3);  // "Экзамен"
             std::string out = c.Text(0, 2).toStdString();
             Choose(c, 1, Position(c, 1, section), 3);
             out += " | [" + c.Text(0, 2).toStdString() + "] " + Enabled(c, 0, {2}).toStdString();
             Choose(c, 1, Position(c, 1, ordinary), 3);
             return out + " | " + c.Text(0, 2).toStdString() + " " + Enabled(c, 0, {2}).toStdString();
         },
         "Экзамен | [] off | Дисциплина on"},
        {"new receipt: Удостоверение, then Аттестат", 21, [] { return 0; },
         [](CardDialog& c) {
             Choose(c, 4, Position(c, 4, 6), 6);
             std::string out = Limits(c).toStdString();
             // Entry 12 chosen after entry 6 keeps the limits at 2 7 7, whereas the last case
             // chooses 12 at once and gets 6 7 7. The limits thus depend on the order of choices.
             Choose(c, 4, Position(c, 4, 12), 6);
             return out + " | " + Limits(c).toStdString();
         },
         "2 7 7 2 7 7 | 2 7 7 2 7 7"},
        {"group: a chosen speciality asks before it fills", 4, [] { return 0; },
         [](CardDialog& c) {
             // Boxes recorded by earlier cases or while loading are dropped, so that the count
             // below starts at 0.
             ui::Dialogs::ClearScript();
             ui::Dialogs::QueueAnswer(ui::Answer::No);
             c.SetText(0, 5, "своя формулировка");
             // Picks an entry other than the current one, because choosing the same index again
             // raises no change: 1 becomes 0, anything else becomes 1.
             Choose(c, 3, c.ListIndex(0, 3) == 1 ? 0 : 1, 5);
             std::string out = std::to_string(ui::Dialogs::Shown().size());
             if (!ui::Dialogs::Shown().empty())
                 out += " " + ui::Dialogs::Shown()[0].text.left(41).toStdString();
             return out + " | " + c.Text(0, 5).toStdString();
         },
         "1 Вписать полное наименование специальности | своя формулировка"},
        {"new receipt: Аттестат first", 21, [] { return 0; },
         [](CardDialog& c) {
             Choose(c, 4, Position(c, 4, 12), 6);
             return Limits(c).toStdString();
         },
         "6 7 7 6 7 7"},
    };
    for (const auto& c : cases) {
        // Both globals must be in place before the card loads. The record function runs here, not
        // when the table is built.
        app::CurSpravKind = c.kind;
        app::CurRecordId = c.record();
        CardDialog card;
        ASSERT_TRUE(card.Load()) << c.name;
        card.show();
        // Focus events reach a window's fields only while it is active, and Choose relies on them.
        QApplication::setActiveWindow(&card);
        QApplication::processEvents();
        EXPECT_EQ(c.run(card), c.expected) << c.name;
        card.SetCardModified(false);
        // hide(), unlike close(), sends no close event, so the card is dropped without the
        // question about saving.
        card.hide();
    }
}
