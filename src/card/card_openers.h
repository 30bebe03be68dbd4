#pragma once
// The record card's openers in the shell's registry.
namespace card {

// Fills shell::Openers().ShowRecordCard (the modal card of app::CurSpravKind) and installs the
// rules of single tables once.
void RegisterCardOpeners();

// Whether the card can add a row of that kind (shell::Openers().CardCanAdd): not a blank receipt
// until the rule that stores its blank rows is installed.
bool CardCanAdd(int kind);

// The modal card as ShowRecordCard shows it.
void ShowRecordCard();

}  // namespace card
