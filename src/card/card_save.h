#pragma once
// The save step of the record card (its OK): checks the fields, writes the row in one transaction,
// hands the key back to the opener. It sees the card only through its fields (card_fields.h); the
// dialog keeps the state below and closes itself by the outcome.
#include "card/card_fields.h"

namespace card {

// State of the open card that the save reads and changes.
struct CardSaveState {
    bool modified = false;        // CardModified: unsaved changes (" *")
    bool readOnly = false;        // CardReadOnly: the row vanished or is held elsewhere
    bool batchRowLoaded = false;  // a receipt card opened on an existing receipt
};

enum class SaveOutcome {
    Stay,     // a check or the store failed: the card stays open with its input and its mark
    Close,    // nothing to write (unchanged, or the row is no longer there): close unwritten
    Saved,    // stored and committed: close
    Searched, // the Find card ran its search
};

// Runs the save of the open card on AppDatabase. On Saved: app::CurRecordId holds the key of an
// added row, app::DialogResult is True, app::DataChangeCount is raised, state.modified is clear.
SaveOutcome SaveCard(CardFields& card, CardSaveState& state);

// The digits of a registration number as the student's sort keys keep them ("АБ 00123" -> "00123");
// "0" when it has none.
QString RegNumberDigits(const QString& number);

// The speciality code's stored value: the code without blanks, one blank, the trimmed name.
QString SpecialityCodeValue(const QString& code, const QString& name);

}  // namespace card
