#pragma once
// Openers of the windows that live above the shell (reference books, record card, print parameters,
// registration books, import, ...) and of the shell's own windows written apart from the main
// window. app/main.cpp fills them at start; a main-window command whose opener is empty stays
// disabled. Every opener reads its parameters from the shared state (app_state.h) that the caller
// sets just before the call, as the comments say.
#include <functional>

class QWidget;

namespace shell {

struct WindowOpeners {
    // Opens, or brings to the front, the reference-book window of app::CurSpravKind (for kind 0
    // also of app::CurDocFamily). Enables the main window's find and edit items itself.
    std::function<void()> OpenReferenceWindow;

    // Opens, or brings to the front, the registration book of that kind (1 to 6).
    std::function<void(int bookKind)> OpenRegistrationBookWindow;

    // The record card, shown modally without an owner: app::CurSpravKind, app::CurRecordId (below
    // 1 for a new row) and app::CopyRecordFlag set by the caller (kind 15 organisation card,
    // kind 11 print shop with its templates).
    std::function<void()> ShowRecordCard;
    // Whether the record card can add a new row of that kind (a blank receipt needs its blank
    // rows); empty = every kind.
    std::function<bool(int kind)> CardCanAdd;

    // The Find card (record card in kind 18), shown without waiting; app::SearchCaption and
    // app::SearchSpravKind set by the caller. FindCardLoaded: the card is still loaded (hidden
    // after its OK), so find-next may continue the last search.
    std::function<void()> ShowFindCard;
    std::function<bool()> FindCardLoaded;
    // Unloads the Find card, shown or hidden: its fields are those of the database it was opened on.
    std::function<void()> CloseFindCard;

    // The print-parameters dialog, modal: app::CurRecordId (the student), app::CurDocFamily,
    // app::CurStudentDocType, app::CurPrintDocKind.
    std::function<void()> ShowPrintParameters;

    // The frame-shift window "Настройка шаблона", modal: app::FrameShiftTemplatePath names the template.
    std::function<void()> ShowTemplateFrameShift;

    // The spreadsheet import of the reference book of app::CurSpravKind (100 + kind for grade sheets).
    std::function<void()> OpenImport;

    // The FRDO export window, modal, its mode (0, 1, 2) in app::CurSpravKind.
    std::function<void()> ShowFrdoExport;

    // Shell windows written apart from the main window.
    std::function<void(bool force)> OpenAssistant;          // "Ваш Помощник"; force ignores the user's start-up choice
    std::function<void(QWidget* owner)> ShowSignUtility;    // SignUtilityDialog, modal; sets app::DialogResult
    std::function<void(QWidget* owner)> ShowSupportLetter;  // SupportLetterDialog, modal
};

// The one registry of the program.
WindowOpeners& Openers();

}  // namespace shell
