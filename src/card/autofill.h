#pragma once
// The fill buttons of the record card: "Заполнить" on the student and study-group cards, and
// "Сертификат", "Свидетельство" and "Документ ПК" on the student card's document tabs. They only
// put text into the card's fields; the save stores it.
#include "card/card_fields.h"

#include <QString>

#include <optional>

namespace card {

// Row of the first `caption` after the row of `heading` (both compared ignoring case and the "! "
// mark of a required field), or nullopt when the page lacks either: the "(рус.)" / "(каз.)" rows
// and the repeated name captions are told apart by the heading they follow.
std::optional<int> FindCaptionAfter(const QString& heading, const QString& caption, PageTable page);

// The rows of the Russian surname, first name and patronymic on page 0 of the student card, in
// the nominative (dative = false) or the dative; nullopt for a row the page lacks.
struct NameRows {
    std::optional<int> surname, firstName, patronymic;
};
NameRows StudentNameRows(PageTable page0, bool dative);

// The group a student card numbers by: the opener's group, else the group chosen in the card,
// else 0 (all students).
int SuggestionGroup(const CardFields& card);
// The group chosen in the card's list "! Группа" (0 when none).
int ChosenGroup(const CardFields& card);
// The student row a proposal leaves out: the edited row, or 0 for a new row or a copy.
inline int ExcludedStudent(const CardFields& card) { return card.SaveAsNew() ? 0 : card.RecordId(); }

// Writes a proposal into a text row unless it is longer than the row's column or length limit;
// marks the card when the text changes. False when the text does not fit.
bool WriteProposal(CardFields& card, int page, int row, const QString& text);

// "Заполнить": student card (kind 3) and study-group card (kind 4); other cards nothing.
void FillCardFromReferences(CardFields& card);
// "Сертификат", "Свидетельство", "Документ ПК" of the student card; other cards nothing.
void MedClick(CardFields& card);
void SvidClick(CardFields& card);
void DokPkClick(CardFields& card);

}  // namespace card
