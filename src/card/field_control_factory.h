#pragma once
// The field-control factory of the record card: the one place that turns a field's kind into its
// controls. A new control kind gets its control made here, is found here by its kind, and is read
// and written here; the row loader (field_loader.h) gives it the value the load starts it with.
// The controls of a page sit in one vector per family (as the card's control arrays did), indexed
// by the field's row, nullptr where a row has no control of that family.
#include "card/card_fields.h"
#include "card/card_layout.h"

#include <QString>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace card {

class CardLineEdit;
class CardTextEdit;
class CardLists;
class NullableDateEdit;
class YearUpDown;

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

    // Every family sized to the page's table, empty.
    void Reset(int code, PageTable fields, QFrame* pageFrame);
};

// The control of a family at a row; nullptr for a row out of the page.
template <typename T>
T* ControlAt(const std::vector<T*>& family, int row)
{
    return row >= 0 && row < int(family.size()) ? family[std::size_t(row)] : nullptr;
}

// A control of a family (control array) is named "<family>_<index>" ("Text1_5", "Cmd_2"), or
// carries its index in this property with the family's name as its object name.
inline constexpr char kControlIndexProperty[] = "Index";

// One number for a control of a family: index + (family - 1) * 30000, where the family is the last
// character of the family's name read as a digit, 0 and any other character counting as 10.
// Callers take the key modulo 1000 as the field's row. -1 for a control outside a family.
int GetControlKey(const QString& familyName, std::optional<int> index);
int GetControlKey(const QWidget* control);

// Change-tracking tag of an input control: the value the load gave it.
QString ControlTag(const QWidget* control);
void SetControlTag(QWidget* control, const QString& tag);

// Places a widget at a rectangle given in twips.
void SetGeometryTwips(QWidget* w, const TwipRect& r);

// Position of the first entry of a list whose item data is `data`; -1 when none has it.
int FindListData(const QComboBox* combo, qint64 data);

class FieldControlFactory {
public:
    // What the made controls depend on: whether the card can be edited, the shared list models
    // (kind-1 lists read theirs for listGroupId, kind-7 lists for no group), and the card whose
    // "Обзор..." buttons call Hooks().browseTemplate.
    FieldControlFactory(CardFields& card, CardLists& lists, int listGroupId, bool editable);

    // The input control(s) of a row by its kind, on the page's frame, named after their family,
    // hidden and placed at the row's place; locked or disabled when the row is read-only. Nothing
    // for headings and label-only rows.
    void CreateInput(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const;

    // The caption label that every row gets. A heading is bold; a caption on two lines stands
    // centred on its row, taking the margin to its left and then a smaller font when it must.
    void CreateLabel(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const;

private:
    void CreateText(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const;
    void CreateList(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const;
    void CreateCheck(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const;
    void CreateDate(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const;
    void CreateMemo(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const;
    void CreateUnitList(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const;
    void CreateYear(PageControls& pc, int row, const FieldDef& f, const FieldPlace& place) const;
    void CreateBrowseButton(PageControls& pc, int row, const FieldPlace& place) const;

    CardFields& card_;
    CardLists& lists_;
    int listGroupId_ = 0;
    bool editable_ = true;
};

// ---- Controls by kind

// The input control of a row by its kind; nullptr for headings, label-only rows and rows out of
// the page.
QWidget* InputOf(const PageControls& pc, int row);
// As InputOf, but a label-only row gives its text box (if any) and a heading its label.
QWidget* FieldControl(const PageControls& pc, int row);
// The list (kind 1) or unit list (kind 7) of a row; nullptr for any other row.
QComboBox* ListOf(const PageControls* pc, int row);

// A row's text as CardFields::Text gives it, and its writing as CardFields::SetText does.
QString FieldText(const PageControls& pc, int row);
void SetFieldText(const PageControls& pc, int row, const QString& text);

}  // namespace card
