#pragma once
// Rules of the rows that carry disciplines: a student's final grades (kind 0, EXAM), a group's
// curriculum (kind 5, SPNAGR) and the disciplines themselves (kind 2, SPPRED). Checks before the
// row is written, the keys the list reselects, and the sub-heading row offered after a section row.
#include "card/card_fields.h"

#include <QString>

namespace dao {
class Recordset;
}

namespace card {

// Text rules of the extra-text and name fields.
// True when the text, with the blanks at both ends removed (line breaks stay), ends with CR or LF.
bool EndsWithNewLine(const QString& text);
// The text without the run of CR, LF and blank characters at its end.
QString TrimTrailingNewLines(const QString& text);

// Checks at the save's table-check step; false stops the save (focus on the field concerned).
// A duplicate test that cannot be answered stops the save with a message.
bool CheckFinalGradeRow(CardFields& card);
bool CheckCurriculumRow(CardFields& card);
bool CheckDisciplineRow(CardFields& card);

// Before the row is stored: the parent (student or group) the offer works in, and
// app::CurRecordId = the row's own key where the list must reselect it.
void NoteGradeRowKeys(CardFields& card, dao::Recordset& row);

// After the save committed: offers the sub-heading row ("в том числе:", "в том числе аудиторных
// часов:") under a saved section row and inserts it, renumbering the later rows, in one
// transaction of its own.
void OfferSubheaderRow(CardFields& card);

// The parent id NoteGradeRowKeys kept (tests set it to drive OfferSubheaderRow on its own).
int NotedParentId();
void SetNotedParentId(int parentId);

// Fills the hooks of these rules, of the blank receipt and of the dependent fields.
void InstallGradeAndReceiptRules(CardHooks& hooks);

}  // namespace card
