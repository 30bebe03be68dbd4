#pragma once
// The field events of a loaded record card: each built field's change signal marks the card
// changed against the tag the load left, applies the dependent-field rules and calls the rules of
// its table; the card's key preview (Enter to the next field, Ctrl+Enter, Escape, Ctrl+S, F1) and
// its text boxes' focus events. One per loaded card, attached at the end of the load step; the
// commands it triggers (OK, Cancel, the toolbar) are the dialog's.
#include <QObject>

#include <map>
#include <optional>

class QComboBox;
class QWidget;

namespace card {

class CardDialog;

class FieldEvents : public QObject {
public:
    explicit FieldEvents(CardDialog& card);

    // Connects the events of every built field and watches the card's keys and focus.
    void Attach();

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
    void TextChanged(QWidget* control, const QString& text);
    void CheckClicked(int page, int row, int state);
    void ListClicked(int page, int row, QComboBox* combo);
    void ListTyped(int page);
    void ListLeft(int page, int row);
    void RestartSearch();
    void TextGotFocus(const FieldRef& f, QWidget* control);
    void TextLostFocus(const FieldRef& f, QWidget* control);
    // The text of a list checked against its entries, as leaving it does.
    static void ValidateList(QComboBox* combo);

    CardDialog& card_;
    std::map<const QObject*, FieldRef> fields_;
};

}  // namespace card
