#pragma once
// Dependent fields of the record card: rows that one row enables, disables or fills. The load
// applies the enable rules once and the field events apply them again; a chosen speciality fills the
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

// Student card: "Дубликат взамен подлинника №" enabled exactly when "Дубликат" (page 2) is ticked.
void ApplyDuplicateRule(CardFields& card);
// Group card: the three rows after "Медицинская специальность" enabled exactly when it has a choice.
void ApplyMedicalRule(CardFields& card);
// Group card: "с" and "по" enabled exactly when "Период переподготовки:" is ticked.
void ApplyRetrainingRule(CardFields& card);
// Final grade and curriculum cards: whether the discipline chosen in a row is a section heading
// (or none is chosen, or it cannot be read).
bool DisciplineIsHeading(const CardFields& card, int page, int disciplineRow);
// Final grade and curriculum cards: "Тип" (the row after the discipline) is locked, disabled and
// cleared under a section heading, otherwise enabled at its first entry.
void ApplyRowTypeRule(CardFields& card, int page, int disciplineRow);

void InstallDependentFieldRules(CardHooks& hooks);

}  // namespace card
