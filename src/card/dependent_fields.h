#pragma once
// Dependent fields of the group card and of a new blank receipt: a chosen speciality fills the
// group's texts from it ("Заполнить"), and the chosen blank kind sets the widths of the series and
// number boxes.
#include "card/card_fields.h"

namespace card {

// Series width of a blank kind (item data 0..7); 0 for a kind without widths (12, 13, others).
int BlankSeriesWidth(qint64 blankKind);
// Number width of a blank kind; 0 for a kind without widths.
int BlankNumberWidth(qint64 blankKind);

// Group card (kind 4): the speciality list (row "! Специальность") got a choice, by click or by
// type-ahead. Runs the group's "Заполнить" (Hooks().fillButton), which asks first.
void SpecialityChosen(CardFields& card, int row);

// New blank receipt (kind 21): the list "Вид бланка" lost the focus. The series boxes take the
// kind's series width and the number boxes its number width as their maximum length; kinds
// without widths keep what the boxes have.
void BlankKindLeft(CardFields& card, int row);

void InstallDependentFieldRules(CardHooks& hooks);

}  // namespace card
