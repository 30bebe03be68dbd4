// The card's clipboard commands and toolbar on plain widgets, with a card without widgets giving
// the rows' kinds and dates.
#include "card/field_edit_commands.h"
#include "fake_card.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using namespace card;
using card::test::FakeCard;

// Exercises the clipboard functions, the toolbar and the key rules without opening a dialog.
// PasteIntoField and CopyFieldSelection take a row number and a widget separately: the row's kind
// in this table decides what is done, and the widget supplies the text and selection, or is null
// for a date, whose value lives in the card. The tests name rows by their index here (0 text, 1
// heading, 2 date, 3 memo, 4 year, 5 check box, 6 list), so reordering the table changes what they
// test.
const FieldDef kPage[] = {
    {"Текст", kText, "A", 0, 2, 0, 0},      {"Заголовок", kHeading, "", 0, 2, 0, 0},
    {"Дата", kDate, "D", 0, 2, 0, 0},        {"Примечание", kMemo, "M", 0, 2, 0, 0},
    {"Год", kYear, "Y", 0, 2, 0, 0},         {"Флажок", kCheck, "C", 0, 2, 0, 0},
    {"Список", kList, "L", 0, 2, 0, 0},
};

TEST(FieldEditCommands, PasteReplacesTheSelectionByKind)
{
    FakeCard card(2, {{0, PageTable(kPage)}});
    QLineEdit line(QStringLiteral("Колледж №1 города"));
    // Selects "№1", two characters from position 8. The CR LF in the pasted text turns into one
    // space, making it 10 characters long, so the caret ends at 8 + 10 = 18.
    line.setSelection(8, 2);
    PasteIntoField(card, 0, 0, &line, QStringLiteral("«Мед»\r\nплюс"));
    EXPECT_EQ(line.text(), QStringLiteral("Колледж «Мед» плюс города"));
    EXPECT_EQ(line.cursorPosition(), 18);
    EXPECT_FALSE(line.hasSelectedText());

    QPlainTextEdit memo(QStringLiteral("ab"));
    QTextCursor c = memo.textCursor();
    // A caret without a selection: the paste goes in between "a" and "b" and replaces nothing.
    c.setPosition(1);
    memo.setTextCursor(c);
    PasteIntoField(card, 0, 3, &memo, QStringLiteral("1\n2"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("a1\n2b"));  // a memo keeps its line breaks

    QComboBox combo;
    combo.setEditable(true);
    combo.addItem(QStringLiteral("Москва"));
    // The first three letters are selected, so "Мос" gives way to "Ал" and "ква" remains.
    combo.lineEdit()->setSelection(0, 3);
    PasteIntoField(card, 0, 6, &combo, QStringLiteral("Ал"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Алква"));

    PasteIntoField(card, 0, 2, nullptr, QStringLiteral("30.06.2024"));
    EXPECT_EQ(card.Date(0, 2), QDate(2024, 6, 30));
    // Text that is no date leaves the earlier date in place instead of clearing it.
    PasteIntoField(card, 0, 2, nullptr, QStringLiteral("не дата"));
    EXPECT_EQ(card.Date(0, 2), QDate(2024, 6, 30));

    QLineEdit year(QStringLiteral("2020"));
    year.selectAll();
    // A year row takes no paste, even with its whole text selected.
    PasteIntoField(card, 0, 4, &year, QStringLiteral("1999"));
    EXPECT_EQ(year.text(), QStringLiteral("2020"));
    line.setText(QStringLiteral("x"));
    PasteIntoField(card, 0, 0, &line, QString());
    EXPECT_EQ(line.text(), QStringLiteral("x"));
}

TEST(FieldEditCommands, CopyAndQuotationMarks)
{
    FakeCard card(2, {{0, PageTable(kPage)}});
    QLineEdit line(QStringLiteral("Колледж"));
    EXPECT_EQ(CopyFieldSelection(card, 0, 0, &line), QString());
    line.setSelection(0, 3);
    EXPECT_EQ(CopyFieldSelection(card, 0, 0, &line), QStringLiteral("Кол"));
    card.SetDate(0, 2, QDate(2024, 1, 5));
    // A date is copied whole, as day, month and year with leading zeros, without a selection.
    EXPECT_EQ(CopyFieldSelection(card, 0, 2, nullptr), QStringLiteral("05.01.2024"));
    EXPECT_EQ(CopyFieldSelection(card, 0, 5, nullptr), QString());

    line.setText(QStringLiteral("ООО Ромашка"));
    line.setCursorPosition(4);
    InsertTextAtCaret(&line, QStringLiteral("«"));
    EXPECT_EQ(line.text(), QStringLiteral("ООО «Ромашка"));
    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(QStringLiteral("Колледж"));
    combo.lineEdit()->setCursorPosition(0);
    // The position passed in wins over the widget's own caret, which stands at 0: after the 7
    // letters of the word the mark lands at its end.
    InsertTextAtCaret(&combo, QStringLiteral("»"), 7, 0);  // the caret saved before the chooser
    EXPECT_EQ(combo.currentText(), QStringLiteral("Колледж»"));
}

TEST(FieldEditCommands, ToolbarKeysTooltipsAndKeys)
{
    QWidget parent;
    std::vector<QString> clicked;
    auto* bar = new QToolBar(&parent);
    FillCardToolbar(bar, [&](const QString& key) { clicked.push_back(key); });
    const std::vector<std::pair<QString, QString>> expected = {
        {"Save", "Сохранить (Ctrl+S)"},    {"Copy", "Копировать (Ctrl+C)"},
        {"Paste", "Вставить (Ctrl+V)"},    {"Undo", "Отменить (Ctrl+Z)"},
        {"keySim", "Вставить кавычки"},    {"Help", "Руководство пользователя (F1)"},
    };
    // Stops here on a different count, since the loop indexes both lists together. A separator
    // would count as an action too.
    ASSERT_EQ(bar->actions().size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QAction* a = bar->actions()[qsizetype(i)];
        EXPECT_EQ(a->objectName(), expected[i].first);
        EXPECT_EQ(a->toolTip(), expected[i].second);
        a->trigger();
    }
    EXPECT_EQ(clicked.size(), expected.size());

    EXPECT_EQ(ClassifyKey(Qt::Key_Return, Qt::NoModifier), CardKey::Enter);
    // The keypad's Enter arrives with KeypadModifier, which must not make it a different key.
    EXPECT_EQ(ClassifyKey(Qt::Key_Enter, Qt::KeypadModifier), CardKey::Enter);
    EXPECT_EQ(ClassifyKey(Qt::Key_Return, Qt::ControlModifier), CardKey::CtrlEnter);
    // Modifiers have to match exactly: Shift added to Ctrl+Enter makes it an ordinary key again.
    EXPECT_EQ(ClassifyKey(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier), CardKey::None);
    EXPECT_EQ(ClassifyKey(Qt::Key_Escape, Qt::NoModifier), CardKey::Escape);
    EXPECT_EQ(ClassifyKey(Qt::Key_Escape, Qt::ShiftModifier), CardKey::None);

    const PageTable page(kPage);
    EXPECT_EQ(NextFieldRow(page, 0), 2);   // over the heading
    EXPECT_EQ(NextFieldRow(page, 2), 3);
    EXPECT_EQ(NextFieldRow(page, 6), -1);  // after the last: OK
}

}  // namespace
