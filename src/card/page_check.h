#pragma once
// The generic checks of one page of the record card before it is saved.
#include "card/card_fields.h"

#include <QString>

namespace card {

// The name of a field in the check messages: "(рус.)" takes the caption one row up, "(каз.)" the
// caption two rows up; any other caption stands as it is.
QString FieldLabel(PageTable page, int row);

// Checks the fields of one page in row order: the student's document type, the hours of the grade
// and curriculum rows, required lists and texts, values that must be unique in their column.
// True when a check failed: its message was shown and the focus put on the field (or a question
// of the walk was left unanswered: the end of the session).
bool CheckCardPage(CardFields& card, int pageCode);

}  // namespace card
