#pragma once
// The shared state of the program: set by start-up and by the window openers, read by the windows
// they open. Every name lives for the whole run; nothing here is saved. Plain variables on purpose:
// the program has one user-interface thread and windows hand parameters to each other through them.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace app {

// ---- Start-up (set once by Main) ------------------------------------------------------------
inline bool SignUtilityMode = false;        // True while the signature-utility window runs for its download
inline bool SetPasswordMode = false;        // True while the password window is open to set a password
inline QString AssistantStartPage;          // program folder + "/Divazivu Zuz/index.htm"
inline QString SignInstructionPage;         // program folder + "/Инструкция/index.htm"
inline bool ComboAutoComplete = false;      // type-ahead of the combo boxes; True after start-up
inline bool CommandLineM = false;           // the command line holds "/m" (changes nothing)
inline QString DatabasePath;                // setting User/DB (default "bkkaz.mdb"); the open-location command replaces it
inline QString ProgramFolder;               // the program folder (platform::ProgramFolder() at start)
inline QString TemplateFolder;              // setting User/sTmpPath, default program folder + "/Zivarev Iva"
inline QString MainCaption;                 // the program title once start-up has run
inline bool StartupComplete = false;        // True once the database is open

// The office-suite switch: OpenOffice.org formats (.ods/.ott/.ots) when True, Microsoft Office
// formats (.xls/.dot/.xlt) otherwise. Set from INF.OOo whenever a database is opened and when the
// organisation card is saved.
inline bool UseOpenOffice = false;

// ---- Window parameters (set by an opener just before it shows a window) --------------------
inline int CurSpravKind = 0;       // SpravKind of the window or card to open (18 = the Find card)
inline int CurDocFamily = 0;       // DocFamily: -1 none, 0..6
inline int CurRecordId = 0;        // the row's key; below 1 for a new row; the card returns the new key here
inline bool CopyRecordFlag = false;         // the card opens a copy of CurRecordId
inline int CurGroupId = 0;         // IDG of the group selected in the opener's filter
inline int CurGroupListIndex = 0;  // list position of that group in the opener's filter
inline int ParentRecordId = 0;     // key of the parent row (detail lists)
inline int CurPrintDocKind = 0;    // PrintDocKind, 0 = none chosen
inline int CurStudentDocType = 0;  // StudentDocType of the student to print for
inline int DataChangeCount = 0;    // raised by every save of the record card

// Set to True (-1) by a modal dialog when the user confirms (the record card after a successful
// save); the opener clears it before showing and reads it afterwards.
inline bool DialogResult = false;

// The column chooser of the spreadsheet exports: its mode (every export sets 3, which stores the
// ticks under the chooser's key) and its answer, one digit per offered column ("1" ticked, "0"
// not), valid when DialogResult is set.
inline int UrDialMode = 0;
inline QString UrDialResult;

// ---- Import (set by the reference window's import commands) --------------------------------
inline int ImportGroupId = 0;      // IDG of the group selected in the calling window's filter
inline int ImportDocFamily = 0;    // DocFamily of the calling window
inline QString ImportSheetNames;   // the grade sheet's workbook: every sheet name after "//"

// ---- Registration books ------------------------------------------------------------------------
// The group that a registration-book window selects when it loads (0 = none); its load resets it.
inline int PfmPreselectGroupId = 0;
// Filter bounds of the registration books, per book kind, for the whole run; empty = no bound.
// Numbers are digit texts, dates dd.MM.yyyy texts.
inline QString DocBookRegFrom, DocBookRegTo, DocBookDateFrom, DocBookDateTo;  // kinds 0 and 5
inline QString MedBookRegFrom, MedBookRegTo, MedBookDateFrom, MedBookDateTo;  // kind 1
inline QString RetrainBookRegFrom, RetrainBookRegTo;                         // kind 2
inline QString CertBookRegFrom, CertBookRegTo;                               // kind 3
inline QString AutoCertRegFrom, AutoCertRegTo;                               // kind 6 (set with kind 3's)

// ---- Find and find-next ---------------------------------------------------------------------
inline QString SearchCaption;               // caption of the window that was active when Find ran
inline int SearchSpravKind = 0;    // SpravKind searched; -1 when no catalogue caption matched
inline QPointer<QWidget> SearchWindow;      // the window searched (null once it is closed)
inline QString SearchText;
inline int SearchFieldId = 0;      // IDNT of the NAMETABLE row of the searched field
inline int SearchDirection = 0;    // 0 forward, 1 backward
inline int SearchAllSections = 0;  // 1 = across all groups
inline int SearchWholeWord = 0;    // 1 = the whole cell must match
inline int SearchPosition = 0;     // where the next search starts (1-based); moved by поиск
// One search pass over a list window's upper list, kept between calls of поиск.
inline int SearchStartRow = 0;
inline bool SearchWrapped = false;
inline int SearchMatchCount = 0;
inline bool SearchRestart = false;
inline int SearchStartColumn = 0;
inline int SearchColumn = -1;
inline bool SearchKeepGroup = false;

// ---- Login window with a login name (no command opens it) ---------------------------------
inline QString EnteredLogin;
inline QString EnteredPassword;

// ---- Template frame-shift window (nothing writes it) -----------------------------------
inline QString FrameShiftTemplatePath;

}  // namespace app
