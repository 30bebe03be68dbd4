#pragma once
// The row loader of the record card: the value each built control starts with, read from the row
// the card edits or taken from a new row's defaults, with the rules of single cards that the load
// applies (fields read from the settings, the lists' first entries, the opener's group, ...).
// The field-control factory (field_control_factory.h) has made the controls; this fills them.
#include "card/card_fields.h"

namespace card {

class CardRow;
struct FieldDef;
struct PageControls;

class FieldLoader {
public:
    // `card` is the card being loaded: the rules read the rows it has filled so far through it.
    FieldLoader(CardFields& card, CardRow& row);

    // The value of one built row by its kind, and its change-tracking tag. Rows are filled in
    // order: a rule may read a row above.
    void Load(PageControls& pc, int row, const FieldDef& f) const;

    // The defaults of a new row once every page is built (the opener's student or group, the
    // built-in marks' locked code, the new student's years and numbers, today in a new group's
    // dates), and the student card's duplicate rule.
    void ApplyNewRowDefaults(PageControls& page0) const;

private:
    void LoadText(PageControls& pc, int row, const FieldDef& f) const;
    void LoadList(PageControls& pc, int row, const FieldDef& f) const;
    void LoadCheck(PageControls& pc, int row, const FieldDef& f) const;
    void LoadDate(PageControls& pc, int row, const FieldDef& f) const;
    void LoadMemo(PageControls& pc, int row, const FieldDef& f) const;
    void LoadUnitList(PageControls& pc, int row, const FieldDef& f) const;
    void LoadYear(PageControls& pc, int row, const FieldDef& f) const;
    // Whether a stored 0 chooses an entry of the list (otherwise it is no choice).
    bool ZeroIsValid(const PageControls& pc, int row, const FieldDef& f) const;

    CardFields& card_;
    CardRow& row_;
};

}  // namespace card
