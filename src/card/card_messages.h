#pragma once
// Texts and small helpers shared by the card's check and save steps.
#include <QString>

namespace dao {
class DaoError;
}

namespace card {

// "Возникла ошибка при сохранении данных. ..." followed by the error's number and description.
QString SaveErrorText(int number, const QString& description);
QString SaveErrorText(const dao::DaoError& error);

// Shows the save-error box (exclamation, OK) over the card.
class CardFields;
void ShowSaveError(CardFields& card, int number, const QString& description);

// The table and key column a card writes: the catalogue's, except the final grades (their own key
// IDE, not the student column) and the single blank (BLANK, idbl), which has no catalogue entry.
QString CardTableName(int kind);
QString CardKeyField(int kind);

}  // namespace card
