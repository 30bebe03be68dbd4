#pragma once
// Copies the values of one page of the record card into the row being saved.
#include "card/card_fields.h"

namespace card {

// Writes every field of the page that names a column into the row (in AddNew or Edit state):
// texts without the blanks at their ends (nothing left = Null; a text the user did not touch is
// written as it was read), lists their entry's data (none = 0), check boxes True/False,
// dates or Null; a disabled field clears its column (a list writes 0), except the single blank's
// series and number. Password fields and fields without a column are never written. A column
// the table lacks is passed over; any other refusal (a text too long for its column) throws.
void WriteCardPage(CardFields& card, int pageCode, dao::Recordset& row);

}  // namespace card
