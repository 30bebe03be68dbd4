#pragma once
// Rules of the student card: the check of the four registration numbers before a save, the sex
// guessed when "Пол" is entered on a new student, and the installer of every student rule into
// the card's hooks.
#include "card/card_fields.h"

namespace card {

// The save's table check of a student card: REGNOM (page 2), REGNOMMED (6), REGNOMsvid (5),
// REGNOMdoc (4), in this order. On a number another student holds, asks whether to write the next
// free number (Yes), correct it by hand (No: focus, false) or keep it (Cancel). A failing query
// stops the save with a message (false).
bool CheckStudentRegNumbers(CardFields& card);

// "Пол" of a new student entered while its text is empty: the entry guessed from the names.
void SexListEntered(CardFields& card, int row);

// Fills the student card's hooks (numbers, dative forms, fill buttons, sex list, number check,
// grade copy).
void InstallStudentRules(CardHooks& hooks);

}  // namespace card
