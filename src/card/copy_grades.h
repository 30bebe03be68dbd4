#pragma once
// The grade rows of a copied student, offered to the new student by the save of the student card.
#include "card/card_fields.h"

namespace dao {
class Database;
}

namespace card {

// Runs inside the save's transaction, after the new student row was added (newStudentId readable)
// and before it is stored. When the source student has grade rows (EXAM), asks whether to copy
// his list of disciplines and then whether with the grades. Copies every source row in its order
// (SORT, then key) with the new student's key and sort = the new row's own key. False when the
// user cancels either question (the OK ends); a failing query or insert throws, so the save rolls
// back as a whole.
bool CopyStudentGrades(CardFields& card, dao::Database& db, int sourceStudentId, int newStudentId);

}  // namespace card
