#pragma once
// The OK of the Find card (the record card of kind 18): keeps the searched text in the history of
// "Найти:", finds the list window the card was opened over by its caption, brings it to the front,
// hides the card (it stays loaded with its history and choices), stores the criteria for the main
// window's find-next and runs the window's search. No row is read or written.
//
// Rows of the card's page 0: 0 "Найти:" (history list), 2 "! Поле" (IDNT as item data),
// 3 "! Направление" (0 forward, 1 backward), 4 "Только слово целиком", 5 "Во всех разделах".
namespace card {

class CardDialog;
class CardFields;
struct CardHooks;

void FindNext(CardFields& card);

// Fills the hooks of the Find card and of the template fields ("Обзор...").
void InstallFindAndTemplateRules(CardHooks& hooks);

// The Find card, shown without waiting for app::SearchCaption and app::SearchSpravKind. A card
// still loaded for the same window is shown again with its history and choices; one loaded for
// another window is closed and a new one opened.
void ShowFindCard();
// True while a Find card is loaded (shown, or hidden after its OK).
bool FindCardLoaded();
// The loaded Find card, nullptr when none.
CardDialog* LoadedFindCard();
// Closes the loaded Find card (a reference window does before it opens the record card; the main
// window does before it replaces the database).
void CloseFindCard();

// The openers of this module: the Find card (find and find-next in every list) and the
// frame-shift window "Настройка шаблона". Call after the record card's own openers: the record
// card closes a loaded Find card before it opens.
void RegisterFindAndFrameShiftOpeners();

}  // namespace card
