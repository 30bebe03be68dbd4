#pragma once
// Type-ahead of the combo boxes in which a reference row or a fixed value is picked: typing
// completes to the first entry that begins with the text, Backspace removes the completion with
// the last typed character, leaving the box keeps only a text that is exactly an entry.
// The rules work on a plain state, so they can be tested without a screen; ComboTypeAhead
// applies them to a QComboBox.
#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;

namespace refbook {

// The shared switch (app::ComboAutoComplete); start-up turns it on.
bool ComboAutoCompleteEnabled();
void SetComboAutoCompleteEnabled(bool on);

struct ComboState {
    QStringList entries;
    QString text;
    int listIndex = -1;
    int selStart = 0;
    int selLength = 0;

    QString SelectedText() const { return text.mid(selStart, selLength); }
    void Select(int index);  // as choosing an entry: the text becomes the entry's
};

// After every edit of the text.
void ComboAutoCompleteChange(ComboState& combo);
// Before Backspace (no Shift, Ctrl or Alt) takes its normal effect.
void ComboAutoCompleteKeyDown(ComboState& combo);
// When the box loses the focus.
void ComboAutoCompleteValidate(ComboState& combo);

// Backspace as the edit field applies it after ComboAutoCompleteKeyDown: removes the selection,
// or the character before the caret when nothing is selected. For tests of whole key sequences.
void ApplyBackspace(ComboState& combo);
// Typing one character: replaces the selection by it (or inserts at the caret).
void ApplyTyping(ComboState& combo, const QString& typed);

// Connects the three rules to an editable QComboBox (edit, Backspace, focus out).
class ComboTypeAhead : public QObject {
    Q_OBJECT
public:
    explicit ComboTypeAhead(QComboBox* combo);
    bool eventFilter(QObject* watched, QEvent* event) override;

    ComboState Read() const;
    void Write(const ComboState& s);

signals:
    // After the box lost the focus and its text was checked against the entries.
    void validated();

private:
    void onTextEdited(const QString& text);
    QComboBox* combo_;
    bool busy_ = false;
};

}  // namespace refbook
