#pragma once
// The editing part of the record card: field events and change tracking, keys, OK, Cancel and
// closing, the toolbar and the quotation-mark chooser. One editor per loaded card, attached at
// the end of the load step.
#include <QObject>
#include <QPointer>

#include <map>
#include <optional>

class QCloseEvent;
class QComboBox;
class QWidget;

namespace card {

class CardDialog;

class CardEditor : public QObject {
public:
    explicit CardEditor(CardDialog& card);

    // Connects the events of every built field, fills the toolbar, enables OK.
    void Attach();

    void Ok_Click();
    void Cancel_Click();
    // The close box (or any close request): false keeps the card open.
    bool Form_QueryUnload();
    void Form_Activate();
    void Toolbar1_ButtonClick(const QString& key);
    // Enter: to the next field of the page, over one heading; after the last field to OK.
    void FocusNextField(int page, int row);

    // The field of a control (or of a control inside it); nullopt for anything else.
    struct FieldRef {
        int page = 0;
        int row = 0;
        int kind = 0;
    };
    std::optional<FieldRef> FieldOf(const QObject* control) const;

    // Key preview of the whole card; focus events of its text boxes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectField(int page, int row, int kind, QWidget* control);
    void TextChanged(int page, int row, QWidget* control, const QString& text);
    void CheckClicked(int page, int row, int state);
    void ListClicked(int page, int row, QComboBox* combo);
    void ListTyped(int page, int row);
    void ListLeft(int page, int row);
    void RowTypeRule(int page, int disciplineRow);
    void RestartSearch();
    void TextGotFocus(const FieldRef& f, QWidget* control);
    void TextLostFocus(const FieldRef& f, QWidget* control);
    void ValidateList(QComboBox* combo);
    QWidget* ActiveControl() const;
    void InsertSymbolDialog();

    CardDialog& card_;
    std::map<const QObject*, FieldRef> fields_;
    bool activated_ = false;
};

}  // namespace card
