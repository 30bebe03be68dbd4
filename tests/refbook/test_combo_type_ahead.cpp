/*
 * Drives the completion of typed text on a plain state of entries, text, selection and list index,
 * with no widget. Each typed character is first applied to the text and then completed, and the
 * completed tail is left selected so that the next character replaces it. The feature hangs on one
 * global switch, which the tests set for themselves.
 */
#include "refbook/combo_type_ahead.h"

#include <gtest/gtest.h>

using namespace refbook;

namespace {

ComboState Groups()
{
    ComboState s;
    s.entries = {"Группа 1", "Группа 10", "Бухгалтеры"};
    return s;
}

void Type(ComboState& s, const QString& chars)
{
    for (QChar c : chars) {
        ApplyTyping(s, QString(c));
        ComboAutoCompleteChange(s);
    }
}

// The key-down step must run before the deletion, since it prepares the selection the deletion
// then removes.
void Backspace(ComboState& s)
{
    ComboAutoCompleteKeyDown(s);
    ApplyBackspace(s);
    ComboAutoCompleteChange(s);
}

// Turns the global switch off again even when a test leaves early, so it cannot leak into the next
// one.
struct SwitchOn {
    SwitchOn() { SetComboAutoCompleteEnabled(true); }
    ~SwitchOn() { SetComboAutoCompleteEnabled(false); }
};

}  // namespace

TEST(ComboTypeAhead, CompletesToTheFirstEntry)
{
    SwitchOn on;
    ComboState s = Groups();
    Type(s, "гр");
    EXPECT_EQ(s.text, "Группа 1");
    EXPECT_EQ(s.listIndex, 0);
    EXPECT_EQ(s.SelectedText(), "уппа 1");

    s = Groups();
    // Up to "Группа 1" the first entry fits; the final 0 rules it out and moves the index to 1.
    Type(s, "Группа 10");
    EXPECT_EQ(s.text, "Группа 10");
    EXPECT_EQ(s.listIndex, 1);
    EXPECT_EQ(s.SelectedText(), "");
}

TEST(ComboTypeAhead, BackspaceTakesTheLastTypedCharacter)
{
    SwitchOn on;
    ComboState s = Groups();
    Type(s, "Бу");
    EXPECT_EQ(s.text, "Бухгалтеры");
    // After "Бу" the completed tail is selected from position 2. Deleting that alone would bring
    // the same completion back, so the typed "у" goes as well and the selection starts at 1.
    Backspace(s);
    EXPECT_EQ(s.text, "Бухгалтеры");
    EXPECT_EQ(s.selStart, 1);
    EXPECT_EQ(s.SelectedText(), "ухгалтеры");

    // With the whole text selected the key removes everything.
    s.selStart = 0;
    s.selLength = int(s.text.size());
    Backspace(s);
    EXPECT_EQ(s.text, "");
}

TEST(ComboTypeAhead, LeavingKeepsOnlyAnExactEntry)
{
    SwitchOn on;
    ComboState s = Groups();
    Type(s, "Ж");
    EXPECT_EQ(s.text, "Ж");
    EXPECT_EQ(s.selLength, 0);
    ComboAutoCompleteValidate(s);
    EXPECT_EQ(s.text, "");
    EXPECT_EQ(s.listIndex, -1);

    s = Groups();
    s.text = "группа 10";  // differs in case only: the final check is exact
    ComboAutoCompleteValidate(s);
    EXPECT_EQ(s.text, "");
    s.text = "Группа 10";
    ComboAutoCompleteValidate(s);
    EXPECT_EQ(s.listIndex, 1);
}

TEST(ComboTypeAhead, SwitchedOffDoesNothing)
{
    SetComboAutoCompleteEnabled(false);
    ComboState s = Groups();
    Type(s, "гр");
    EXPECT_EQ(s.text, "гр");
    ComboAutoCompleteValidate(s);
    EXPECT_EQ(s.text, "гр");
}
