#pragma once
// frmFilter: the bounds of a registration book's filter, registration numbers (par 0) or issue
// dates (par 1), for the book kind Med. OK and "Без фильтра" set app::DialogResult; "Отмена"
// leaves bounds and result as they were.
#include <QDialog>

#include <functional>

class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace books {

class FilterDialog : public QDialog {
public:
    FilterDialog(int med, int par, QWidget* parent = nullptr);

    int Med = 0;
    int par = 0;

    void cmdOK_Click();
    void cmdCancel_Click();
    void Without_Click();
    void cmdApply_Click();

    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text4 = nullptr;
    // The up-down spinners of the two number boxes: [0] up, [1] down.
    QToolButton* UpDown1[2] = {nullptr, nullptr};
    QToolButton* UpDown2[2] = {nullptr, nullptr};
    QDateEdit* DT1 = nullptr;
    QDateEdit* DT2 = nullptr;
    QPushButton* Without = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void Form_Load();
    bool TakeNumber(QLineEdit* box, QString& out);
    QWidget* Spinner(QLineEdit* box, QToolButton* (&buttons)[2]);
};

// Shows the dialog modally (or, with scripted dialogs, runs `script` on it instead of the user).
void ShowFilterDialog(int med, int par, QWidget* parent = nullptr);
// Tests: what a shown filter dialog does instead of waiting for the user.
void SetFilterDialogScript(std::function<void(FilterDialog&)> script);

}  // namespace books
