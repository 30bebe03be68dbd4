#pragma once
// The record card's openers in the shell's registry.
namespace card {

// Fills shell::Openers().ShowRecordCard (the modal card of app::CurSpravKind) and installs the
// rules of single tables once.
void RegisterCardOpeners();

// The modal card as ShowRecordCard shows it.
void ShowRecordCard();

}  // namespace card
