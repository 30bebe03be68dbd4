#pragma once
// The quotation-mark chooser "Вставка кавычек" (frmSim): one mark out of « » „ “, the last choice offered
// first for the rest of the run.
#include <QDialog>

class QListWidget;
class QPushButton;

namespace card {

// Set when the chooser closes, so that the card's next activation keeps the focus where it was.
inline bool SkipActivateFocus = false;
// The list position chosen last in this run.
inline int LastSymbolIndex = 0;

class QuoteChooserDialog : public QDialog {
public:
    explicit QuoteChooserDialog(QWidget* parent = nullptr);

    bool Confirmed() const { return confirmed_; }   // a mark was chosen with OK or a double click
    const QString& SymbolChoice() const { return choice_; }

    void OKButton_Click();
    void CancelButton_Click();

    QListWidget* List1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Shows the chooser modally; the chosen mark, or nullopt when none was confirmed.
    static std::optional<QString> Choose(QWidget* parent);

protected:
    void done(int result) override;

private:
    bool confirmed_ = false;
    QString choice_;
};

}  // namespace card
