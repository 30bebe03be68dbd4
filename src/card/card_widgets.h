#pragma once
// The input controls of the card that Qt has no ready form of: text boxes that limit typing but
// keep a longer stored text, a date edit that can hold "no date", a year box with its up-down
// arrows, and a list model that several lists of one kind share.
#include "platform/ui/text_edits.h"
#include "refbook/combo_lists.h"

#include <QAbstractListModel>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QToolButton;

namespace card {

// Single-line box whose limit applies to typing only: text set by code is kept whole.
class CardLineEdit : public QLineEdit {
public:
    explicit CardLineEdit(QWidget* parent = nullptr);
    void SetLimit(int limit) { limit_ = limit; }  // 0 = none
    int Limit() const { return limit_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // After a user edit: a text grown past the limit is cut to it, or, when the text before the
    // edit was already longer (a stored text), the edit is undone.
    void Enforce(const QString& before);
    int limit_ = 0;
};

// Multi-line box with the same typing limit.
class CardTextEdit : public ui::PlainTextEdit {
public:
    explicit CardTextEdit(QWidget* parent = nullptr);
    void SetLimit(int limit) { limit_ = limit; }
    int Limit() const { return limit_; }
    // The text with its line breaks as CR LF, as the program stores them.
    QString Text() const;
    void SetText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void Enforce(const QString& before);
    int limit_ = 0;
};

// Date edit dd.MM.yyyy from 01.01.1601 to 31.12.9999 that can also show no date (empty). Typing a
// digit or an arrow key into an empty one starts from today.
//
// Typed digits fill the day, the month and the year one after the other ("." or another separator
// ends a section early) and are shown as typed; the date is taken when the year is complete or the
// field is left. A date that does not exist (31.02.2020) is refused with a message and the field
// keeps the date it had before the typing.
class NullableDateEdit : public QDateEdit {
public:
    explicit NullableDateEdit(QWidget* parent = nullptr);
    std::optional<QDate> Value() const;
    void SetValue(std::optional<QDate> date);
    // Takes a date being typed; false (after the message) when it was refused.
    bool FinishTyping();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

private:
    static QDate NullDate();
    void StartTyping();
    void TypeDigit(QChar digit);
    void EndSection();
    void ShowTyped();

    bool typing_ = false;
    int typedSection_ = 0;      // 0 day, 1 month, 2 year
    QString sections_[3];       // the texts shown while typing
    QString digits_;            // typed into the current section so far
    std::optional<QDate> beforeTyping_;
};

// The up-down arrows of a year box: they step the year in its buddy box between 1950 and 2100; an
// empty box starts from the current year.
class YearUpDown : public QWidget {
public:
    explicit YearUpDown(QWidget* parent = nullptr);
    void SetBuddy(QLineEdit* buddy) { buddy_ = buddy; }
    QLineEdit* Buddy() const { return buddy_; }
    void Step(int delta);

private:
    QLineEdit* buddy_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

// Entries of one list kind, read once a load, shown by every list of that kind on the card.
class ListEntriesModel : public QAbstractListModel {
public:
    ListEntriesModel(std::vector<refbook::ListEntry> entries, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const std::vector<refbook::ListEntry>& Entries() const { return entries_; }

private:
    std::vector<refbook::ListEntry> entries_;
};

// The lists of one card: each list kind (with its group) read once, its model shared by every list
// of that kind. The models belong to the owner. A long list (the students of a big group) is read
// as long work; once the user has stopped one with "Отмена" the card is not to be shown, and the
// lists asked for after it are left empty.
class CardLists {
public:
    explicit CardLists(QObject* owner) : owner_(owner) {}
    ListEntriesModel* Model(int listKind, int groupId);
    bool Cancelled() const { return cancelled_; }

private:
    QObject* owner_;
    std::map<std::pair<int, int>, ListEntriesModel*> models_;
    bool cancelled_ = false;
};

}  // namespace card
