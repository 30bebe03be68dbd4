#pragma once
// The record card frmSD1: one dialog that adds, edits and copies a row of every reference table,
// and serves as the organisation card, the template set, the find card and the card of one blank.
// The dialog holds the row's state (card_row.h) and the card's commands: OK, Cancel, closing, the
// toolbar and help. Its load step has the page builder (card_page_builder.h) build the pages from
// the field tables of its kind, with the controls the field-control factory makes and the values
// the row loader gives them; the field events (field_events.h) then track the changes.
#include "card/card_fields.h"
#include "card/card_page_builder.h"
#include "card/card_row.h"

#include <QDialog>

#include <map>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTabBar;
class QToolBar;

namespace dao {
class Recordset;
}

namespace card {

class CardLists;
class FieldEvents;

class CardDialog : public QDialog, public CardFields {
    Q_OBJECT
public:
    explicit CardDialog(QWidget* parent = nullptr);
    ~CardDialog() override;

    // The load step (Form_Load): reads the window parameters (app_state.h), opens the row, builds
    // the pages, sizes the card and applies the defaults of a new row. False when the edited or
    // copied row no longer exists (the user has been told), or the user stopped the read of a long
    // list with "Отмена"; the card must then not be shown.
    bool Load();

    // ---- CardFields
    int Kind() const override { return row_.Kind(); }
    int RecordId() const override { return row_.RecordId(); }
    bool IsCopy() const override { return row_.IsCopy(); }
    bool Loading() const override { return cardLoading_; }
    PageTable Page(int pageCode) const override;
    QString Text(int page, int row) const override;
    void SetText(int page, int row, const QString& text) override;
    std::optional<dao::FieldValue> UntouchedValue(int page, int row) const override;
    int ListIndex(int page, int row) const override;
    void SetListIndex(int page, int row, int index) override;
    std::optional<qint64> ListData(int page, int row) const override;
    bool SelectListData(int page, int row, qint64 data) override;
    int ListCount(int page, int row) const override;
    void AddListItem(int page, int row, const QString& text, qint64 data) override;
    QString ListItemText(int page, int row, int index) const override;
    qint64 ListItemData(int page, int row, int index) const override;
    int Checked(int page, int row) const override;
    void SetChecked(int page, int row, int value) override;
    std::optional<QDate> Date(int page, int row) const override;
    void SetDate(int page, int row, std::optional<QDate> date) override;
    bool Enabled(int page, int row) const override;
    void SetEnabled(int page, int row, bool enabled) override;
    void SetLocked(int page, int row, bool locked) override;
    void SetMaxLength(int page, int row, int maxLength) override;
    void Focus(int page, int row) override;
    int ShownPage() const override;
    int OpenerGroupId() const override { return row_.OpenerGroupId(); }
    void SetModified() override;
    QWidget* DialogParent() override { return this; }

    // ---- Pages and controls
    // The controls of a page (page codes 0, 2..6); nullptr for a page the card did not build.
    PageControls* Controls(int pageCode) { return pages_.Find(pageCode); }
    const PageControls* Controls(int pageCode) const { return pages_.Find(pageCode); }
    // The input control of a field by its kind (a heading gives its label); nullptr when there is
    // none. A page code other than 0, 2, 3, 4, 5 looks in page 6.
    QWidget* GetFieldControl(int pageCode, int index) const;

    // Change-tracking tag of an input control: the value the load gave it.
    static QString Tag(const QWidget* control) { return ControlTag(control); }
    static void SetTag(QWidget* control, const QString& tag) { SetControlTag(control, tag); }

    // ---- Buttons, tab strip, toolbar
    QPushButton* OkButton() const { return buttons_.ok; }
    QPushButton* CancelButton() const { return buttons_.cancel; }
    QPushButton* Command1() const { return buttons_.command1; }  // "Заполнить"
    QPushButton* HelpButton() const { return buttons_.help; }    // "Помощь" (Комманда2)
    QPushButton* MedButton() const { return buttons_.med; }      // "Сертификат"
    QPushButton* SvidButton() const { return buttons_.svid; }    // "Свидетельство"
    QPushButton* DokPkButton() const { return buttons_.dokPk; }  // "Документ ПК"
    QTabBar* TabStrip() const { return buttons_.tabs; }
    QToolBar* Toolbar() const { return buttons_.toolbar; }

    // Shows the page of the selected tab (student card only) and its numbering button; a field of
    // that page waiting for the focus gets it.
    void TbS_Click();

    // ---- Card state
    dao::Recordset* CardRecordset() const { return row_.Recordset(); }
    bool CardModified() const { return cardModified_; }
    void SetCardModified(bool on) { cardModified_ = on; }
    bool CardReadOnly() const { return row_.ReadOnly(); }
    bool EditingStoredReceipt() const { return row_.EditingStoredReceipt(); }
    const QString& RecordTitle() const { return recordTitle_; }

    // ---- Commands
    // OK, the toolbar's "Save", Ctrl+Enter and Ctrl+S: a date still being typed is taken, then the
    // card is checked and saved; it closes by the outcome.
    void Ok_Click();
    // Cancel and Escape: closes, after asking whether to save a changed card.
    void Cancel_Click();
    // The close box (or any close request): false keeps the card open.
    bool Form_QueryUnload();
    // The card became active: the starting field on its first showing.
    void Form_Activate();
    // The toolbar: "Save", "Copy", "Paste", "Undo", "keySim" (quotation marks), "Help".
    void Toolbar1_ButtonClick(const QString& key);
    // "Помощь": the user manual, through the main window's command.
    void Комманда2_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ConnectButtons();
    // Connects the field events of the built pages and the commands of the toolbar; enables OK.
    void ConnectFieldEvents();
    void FinishCaption();
    QWidget* ActiveControl() const;
    // "keySim": the chosen quotation marks go to the caret of the field that had the focus.
    void InsertQuotationMarks();
    // The card closes without its edits: at the end of the session the log names the card.
    void DropEdits();

    CardRow row_;
    bool cardLoading_ = false;
    bool cardModified_ = false;
    bool activated_ = false;
    QString recordTitle_;
    std::unique_ptr<CardLists> lists_;
    CardPages pages_;
    CardButtons buttons_;
    std::map<int, int> pendingFocus_;  // page code -> row to focus when the page is shown
    FieldEvents* events_ = nullptr;
};

}  // namespace card
