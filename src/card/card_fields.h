#pragma once
// The record card as the rules of single tables see it: its field tables (plain data) and the values
// of its fields, addressed by page code and row. The card dialog implements CardFields; the rules of
// students, grades, receipts and the find card are written against it, so they can be tested on a
// small fake card without building the dialog.
#include "platform/dao/field_value.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <span>

class QWidget;

namespace dao {
class Database;
class Recordset;
}

namespace card {

// The control kind of one card row.
enum FieldKind : int {
    kText = 0,       // single-line text box
    kList = 1,       // drop-down list filled by refbook::FillCombo with the row's param
    kCheck = 2,      // check box
    kDate = 3,       // date picker
    kMemo = 4,       // multi-line text box; size = rows it spans
    kLabelOnly = 5,  // label only, no input control
    kDate6 = 6,      // date picker (used by no table)
    kUnitList = 7,   // combo box whose typed or chosen text is stored
    kYear = 8,       // year box with up-down arrows
    kFile = 9,       // text box with its own "Обзор..." button
    kHeading = 10,   // bold heading, no control
};

// One row of a page's field table.
struct FieldDef {
    const char* caption;  // label text as shown ("! " marks a required field)
    int kind;             // FieldKind
    const char* field;    // column of the edited row; "" for headings and rows saved by other means
    int param;            // kinds 0, 4, 8, 9: maximum length (0 none); kinds 1, 7: list kind
    int size;             // width in units of 2200 twips; kind 4: rows spanned
    int check;            // 0 none, 1 required, 2 required and unique in its column
    int readOnly;         // 1 locked and disabled
};

using PageTable = std::span<const FieldDef>;

// Page codes of the card: 0 on every card; 2..6 on the student card only.
inline constexpr int kPageCodes[] = {0, 2, 3, 4, 5, 6};

// Row of the first caption equal to `caption` ignoring letter case (no other normalisation), or 0
// when there is none; the twin tells the two apart.
int IndexInNameArray(const QString& caption, PageTable page);
std::optional<int> FindCaption(const QString& caption, PageTable page);

// The open card, as the table rules read and change it. Rows are addressed by page code and row
// number; a row the page does not have reads as empty and ignores writes.
class CardFields {
public:
    virtual ~CardFields() = default;

    virtual int Kind() const = 0;            // SpravKind of the card
    virtual int RecordId() const = 0;        // app::CurRecordId at load (0 for a new row)
    virtual bool IsCopy() const = 0;         // opened as a copy
    bool SaveAsNew() const { return IsCopy() || RecordId() == 0; }
    virtual bool Loading() const = 0;        // CardLoading
    virtual PageTable Page(int pageCode) const = 0;  // empty for a page the card does not have

    // Text of a text, memo, year, file or unit-list row, or the shown text of a list row; a date
    // row gives dd.MM.yyyy or "".
    virtual QString Text(int page, int row) const = 0;
    virtual void SetText(int page, int row, const QString& text) = 0;
    // The value the load read from the row for a text, memo, year, file or unit-list row, while
    // the row still shows what the load put there; nullopt once it was changed, and for a row the
    // load did not fill from the record.
    virtual std::optional<dao::FieldValue> UntouchedValue(int page, int row) const
    {
        (void)page;
        (void)row;
        return std::nullopt;
    }

    // List rows (kinds 1 and 7).
    virtual int ListIndex(int page, int row) const = 0;               // -1 when nothing is chosen
    virtual void SetListIndex(int page, int row, int index) = 0;
    virtual std::optional<qint64> ListData(int page, int row) const = 0;  // item data of the choice
    virtual bool SelectListData(int page, int row, qint64 data) = 0;  // false when no entry has it
    virtual int ListCount(int page, int row) const = 0;
    // Appends an entry to a list row and leaves its choice and text as they were (the find card's
    // history of searched texts).
    virtual void AddListItem(int page, int row, const QString& text, qint64 data) = 0;
    virtual QString ListItemText(int page, int row, int index) const = 0;
    virtual qint64 ListItemData(int page, int row, int index) const = 0;

    // Check boxes: 0 clear, 1 set, 2 grey.
    virtual int Checked(int page, int row) const = 0;
    virtual void SetChecked(int page, int row, int value) = 0;

    // Date rows: no date is std::nullopt.
    virtual std::optional<QDate> Date(int page, int row) const = 0;
    virtual void SetDate(int page, int row, std::optional<QDate> date) = 0;

    // Enabled state of a row's control and its label; locked text boxes.
    virtual bool Enabled(int page, int row) const = 0;
    virtual void SetEnabled(int page, int row, bool enabled) = 0;
    virtual void SetLocked(int page, int row, bool locked) = 0;
    virtual void SetMaxLength(int page, int row, int maxLength) = 0;  // 0 = no limit

    // Focus on a row's control. The page shown is not switched: a row of a hidden page keeps its
    // focus for when its tab is chosen.
    virtual void Focus(int page, int row) = 0;
    virtual int ShownPage() const = 0;

    // The group the opener handed over (its filter's group id), 0 when none.
    virtual int OpenerGroupId() const = 0;

    virtual void SetModified() = 0;          // " *" in the caption, CardModified
    virtual QWidget* DialogParent() = 0;     // owner of the card's message boxes
    // Hides the card without closing it: it keeps its values (the find card after its OK). By
    // default the window of DialogParent() is hidden.
    virtual void HideCard();
};

// Steps of the save and of the field events that belong to single tables. Each slot is filled by
// the module that owns the rule; an empty slot does nothing (a check passes, a number is "").
// All run on the user-interface thread inside the card.
struct CardHooks {
    // ---- Save: checks before anything is written; false ends the OK (the rule has shown its
    // message and put the focus on the field).
    std::function<bool(CardFields&)> validateBlankBatch;      // kind 21, new receipt only, first check
    std::function<bool(CardFields&)> checkFinalGradeRow;      // kind 0
    std::function<bool(CardFields&)> checkCurriculumRow;      // kind 5
    std::function<bool(CardFields&)> checkDisciplineRow;      // kind 2
    std::function<bool(CardFields&)> checkStudentRegNumbers;  // kind 3

    // ---- Save, inside its transaction. `row` is the row being written (AddNew or Edit state).
    // A false return or an exception rolls the whole save back.
    // Copied student: his grade rows copied to the new key; false = the user cancelled (the OK ends).
    std::function<bool(CardFields&, dao::Database&, int sourceStudentId, int newStudentId)> copyStudentGrades;
    std::function<void(CardFields&, dao::Recordset& row)> setBatchPart;            // kind 21, new
    std::function<void(CardFields&, dao::Database&, int batchId)> createBatchBlanks;  // kind 21, new, after Update
    // Final grades and curriculum rows: sets app::CurRecordId to the key the list reselects.
    std::function<void(CardFields&, dao::Recordset& row)> noteGradeRowKeys;

    // ---- Save, after the commit (own transaction, failures reported by the rule itself).
    std::function<void(CardFields&)> offerSubheaderRow;       // kinds 0, 5

    // ---- Load and field events.
    std::function<QString(int groupId, int numberingKind)> nextDiplomaNumber;  // 0 blank, 1 registration
    std::function<QString(const QString& word, int mode)> declineEnding;       // dative endings
    std::function<void(CardFields&)> fillButton;       // "Заполнить" (students and groups)
    std::function<void(CardFields&)> certificateButton;  // "Сертификат" (Med)
    std::function<void(CardFields&)> svidButton;         // "Свидетельство" (svid)
    std::function<void(CardFields&)> dokPkButton;        // "Документ ПК" (dokPK)
    std::function<void(CardFields&, int row)> sexListEntered;       // new student, "Пол" entered
    std::function<void(CardFields&, int row)> specialityChosen;     // group card, speciality list click
    std::function<void(CardFields&, int row)> blankKindLeft;        // new receipt, "Вид бланка" lost focus

    // ---- Find card and template fields.
    std::function<void(CardFields&)> findNext;                       // OK of the find card (kind 18)
    std::function<void(CardFields&, int page, int row)> browseTemplate;  // "Обзор..." of a kind-9 row
};

CardHooks& Hooks();

// Fills Hooks() with every table rule (card_rules.cpp); the card openers call it once.
void InstallCardRules();

}  // namespace card
