#pragma once
// The OK of the Find card (the record card of kind 18): keeps the searched text in the history of
// "Найти:", finds the list window the card was opened over by its caption, brings it to the front,
// hides the card (it stays loaded with its history and choices), stores the criteria for the main
// window's find-next and runs the window's search. No row is read or written.
//
// Rows of the card's page 0: 0 "Найти:" (history list), 2 "! Поле" (IDNT as item data),
// 3 "! Направление" (0 forward, 1 backward), 4 "Только слово целиком", 5 "Во всех разделах".
namespace card {

class CardFields;
struct CardHooks;

void FindNext(CardFields& card);

// Fills the hooks of the Find card and of the template fields ("Обзор...").
void InstallFindAndTemplateRules(CardHooks& hooks);

// The openers of this module: the frame-shift window "Настройка шаблона".
void RegisterFindAndFrameShiftOpeners();

}  // namespace card
