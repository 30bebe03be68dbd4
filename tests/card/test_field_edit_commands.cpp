// Undo of the active control, one of the card's edit commands.
#include "card/field_edit_commands.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace card;

TEST(FieldEditCommands, UndoTakesBackTheLastEditOfTheActiveControl)
{
    QWidget window;
    auto* line = new QLineEdit(&window);
    auto* memo = new QPlainTextEdit(&window);
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    auto* list = new QComboBox(&window);   // not editable: nothing to undo
    list->addItems({"a", "b"});
    window.show();

    line->setText("Иванов");
    line->selectAll();
    line->insert("Петров");
    EditUndo(line);
    EXPECT_EQ(line->text(), "Иванов");

    memo->setPlainText("первая");
    memo->insertPlainText(" вторая");
    EditUndo(memo);
    EXPECT_EQ(memo->toPlainText(), "первая");

    combo->lineEdit()->insert("Текст");
    EXPECT_EQ(combo->currentText(), "Текст");
    EditUndo(combo);
    EXPECT_EQ(combo->currentText(), "");
    EXPECT_EQ(GetComboEditWindow(combo), combo->lineEdit());
    EXPECT_EQ(GetComboEditWindow(list), nullptr);
    EXPECT_EQ(GetComboEditWindow(line), nullptr);

    // Given the window: its active control.
    line->setFocus();
    line->insert("!");
    EditUndo(&window);
    EXPECT_EQ(line->text(), "Иванов");
    // A window without an active control, a plain list and nothing at all change nothing.
    QWidget empty;
    EditUndo(&empty);
    list->setCurrentIndex(1);
    EditUndo(list);
    EXPECT_EQ(list->currentIndex(), 1);
    EditUndo(nullptr);
}
