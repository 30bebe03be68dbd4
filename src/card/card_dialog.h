#pragma once
// The record card frmSD1: one dialog that adds, edits and copies a row of every reference table,
// and serves as the organisation card, the template set, the find card and the card of one blank.
// Its pages are built at load from the field tables of its kind; each page is a frame holding one
// control vector per family, indexed by field (nullptr where the field has no control of that
// family).
#include "card/card_fields.h"
#include "card/card_layout.h"

#include <QDialog>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QToolBar;

namespace dao {
class Recordset;
}

namespace card {

class CardEditor;
class CardLineEdit;
class CardTextEdit;
class NullableDateEdit;
class YearUpDown;
class ListEntriesModel;
class CardLists;

// The controls of one page. Vectors have one element per field of the page.
struct PageControls {
    int pageCode = 0;
    PageTable table;
    QFrame* frame = nullptr;
    std::vector<CardLineEdit*> text1;      // kinds 0 and 9
    std::vector<QComboBox*> cm1;           // kind 1
    std::vector<QCheckBox*> ch1;           // kind 2
    std::vector<NullableDateEdit*> dt1;    // kinds 3 and 6
    std::vector<CardTextEdit*> text2;      // kind 4
    std::vector<QComboBox*> cm2;           // kind 7
    std::vector<CardLineEdit*> text3;      // kind 8
    std::vector<YearUpDown*> upDn1;        // kind 8
    std::vector<QPushButton*> cmd;         // kind 9, "Обзор..."
    std::vector<QLabel*> label1;           // every field
};

class CardDialog : public QDialog, public CardFields {
    Q_OBJECT
public:
    explicit CardDialog(QWidget* parent = nullptr);
    ~CardDialog() override;

    // The load step: reads the window parameters (app_state.h), opens the row, builds the pages,
    // sizes the card and applies the defaults of a new row. False when the edited or copied row no
    // longer exists (the user has been told); the card must then not be shown.
    bool Load();

    // ---- CardFields
    int Kind() const override { return cardKind_; }
    int RecordId() const override { return recordId_; }
    bool IsCopy() const override { return copy_; }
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
    int OpenerGroupId() const override { return openerGroupId_; }
    void SetModified() override;
    QWidget* DialogParent() override { return this; }

    // ---- Pages and controls
    // The controls of a page (page codes 0, 2..6); nullptr for a page the card did not build.
    PageControls* Controls(int pageCode);
    const PageControls* Controls(int pageCode) const;
    // The input control of a field by its kind in `page` (a heading gives its label); nullptr
    // when there is none. A page code other than 0, 2, 3, 4, 5 looks in page 6.
    QWidget* GetFieldControl(int index, PageTable page, int pageCode) const;
    QWidget* GetFieldControl(int pageCode, int index) const;
    QLabel* FieldLabel(int pageCode, int index) const;

    // Change-tracking tag of an input control: the value the load gave it.
    static QString Tag(const QWidget* control);
    static void SetTag(QWidget* control, const QString& tag);

    // ---- Buttons, tab strip, toolbar
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* Command1() const { return command1_; }  // "Заполнить"
    QPushButton* HelpButton() const { return help_; }    // "Помощь" (Комманда2)
    QPushButton* MedButton() const { return med_; }      // "Сертификат"
    QPushButton* SvidButton() const { return svid_; }    // "Свидетельство"
    QPushButton* DokPkButton() const { return dokPk_; }  // "Документ ПК"
    QTabBar* TabStrip() const { return tbs_; }
    QToolBar* Toolbar() const { return toolbar_; }

    // Shows the page of the selected tab (student card only) and its numbering button.
    void TbS_Click();

    // ---- Card state
    dao::Recordset* CardRecordset() const { return recordset_.get(); }
    bool CardModified() const { return cardModified_; }
    void SetCardModified(bool on) { cardModified_ = on; }
    void SetLoading(bool on) { cardLoading_ = on; }
    bool CardReadOnly() const { return cardReadOnly_; }
    bool EditingStoredReceipt() const { return editingStoredReceipt_; }
    const QString& RecordTitle() const { return recordTitle_; }
    const QString& RecordSql() const { return recordSql_; }
    int CardRow() const { return cardRow_; }
    int CardColumn() const { return cardColumn_; }

    // ---- Rules that the load applies and the field events apply again
    // Student card: "Дубликат взамен подлинника №" enabled exactly when "Дубликат" (page 2) is ticked.
    void ApplyDuplicateRule();
    // Group card: the three rows after "Медицинская специальность" enabled exactly when it has a choice.
    void ApplyMedicalRule();
    // Group card: "с" and "по" enabled exactly when "Период переподготовки:" is ticked.
    void ApplyRetrainingRule();
    // Final grade and curriculum cards: "Тип" enabled unless the chosen discipline is a section heading.
    bool DisciplineIsHeading(int pageCode, int disciplineRow) const;

    // ---- Commands that the editing part fills
    void OkClicked();          // OK (and the toolbar's save): nothing yet
    void CancelClicked();      // Cancel: closes
    void Комманда2_Click();    // "Помощь": the user manual, through the main window's command
    void ConnectFieldEvents(); // change tracking and dependent fields of the built pages
    CardEditor* Editor() const { return editor_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildButtons();
    void BuildPage(int pageCode, PageTable table, int rowsPerColumn);
    void ArrangeCardPage(int pageCode, bool shown);
    void BuildText(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place);
    void BuildList(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place);
    void BuildCheck(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place);
    void BuildDate(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place);
    void BuildMemo(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place);
    void BuildUnitList(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place);
    void BuildYear(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place);
    void BuildLabel(PageControls& pc, int i, const FieldDef& f, const FieldPlace& place);
    void SizeCard();
    void ApplyFindCard();
    void ApplyNewRowDefaults();
    void PlaceNumberingButtons();
    void ShowStartOfTexts();
    void FinishCaption();
    void ConnectButtons();

    bool HasRow() const;
    // Remembers what the load read for a text control and what the control showed of it.
    void NoteLoadedText(const QWidget* control, const dao::FieldValue& stored, const QString& shown);
    struct RowValue;
    RowValue ReadRow(const QString& field) const;
    ListEntriesModel* ListModel(int listKind, int groupId);
    bool ZeroIsValid(const PageControls& pc, int i, const FieldDef& f) const;
    void SetGeometryTwips(QWidget* w, const TwipRect& r) const;
    QWidget* InputOf(const PageControls& pc, int i) const;
    int PageIndex(int pageCode) const;

    // Card state.
    int cardKind_ = 0;
    int recordId_ = 0;
    bool copy_ = false;
    bool saveAsNew_ = false;
    bool cardLoading_ = false;
    bool cardReadOnly_ = false;
    bool cardModified_ = false;
    bool editingStoredReceipt_ = false;
    int openerGroupId_ = 0;
    int rowsPerColumn_ = 21;
    int cardRow_ = 0;
    int cardColumn_ = 0;
    int maxRow_ = 0;
    int maxColumn_ = 0;
    QString recordSql_;
    QString recordTitle_;
    std::unique_ptr<dao::Recordset> recordset_;
    std::unique_ptr<CardLists> lists_;
    std::array<std::unique_ptr<PageControls>, 6> pages_;
    std::map<int, int> pendingFocus_;
    struct LoadedText {
        dao::FieldValue stored;
        QString shown;
    };
    std::map<const QWidget*, LoadedText> loadedTexts_;

    CardEditor* editor_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QTabBar* tbs_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* help_ = nullptr;
    QPushButton* med_ = nullptr;
    QPushButton* svid_ = nullptr;
    QPushButton* dokPk_ = nullptr;
};

}  // namespace card
