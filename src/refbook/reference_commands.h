#pragma once
// The commands of the reference-book window: the toolbar commands it carries out itself, the
// hand-over of a row to the record card (add, edit, copy), the list events and keys, the status
// line of a list, and the id handed to the print dialog.
#include <QString>

namespace refbook {

class ListView;
class ReferenceWindow;

// Registers the window's own toolbar commands (keyAdd, keyEdit, keyCopy, keyDel, keyUp, keyDown,
// PrintV). Called once before the first window is built.
void RegisterReferenceCommands();

// Connects the list events and keys of a new window and disables the buttons whose dialog is
// not part of the program (no record card: add, edit and copy; no print dialog: print).
void InstallReferenceCommands(ReferenceWindow& window);

// Add, edit and copy: the parameters handed to the record card, the card shown modally, and
// after a save the reload, the saved row's group chosen in the filter and the row selected.
void AddRow(ReferenceWindow& window, ListView& list);
void EditRow(ReferenceWindow& window, ListView& list);
void CopyRow(ReferenceWindow& window, ListView& list);

// app::CurRecordId from the upper list: the selected row's id, 0 when rows exist but none is
// selected, -1 for an empty students list (students and final-grades windows).
void SetIds(ReferenceWindow& window);

// The status line of a list: "Строка: 3. Всего строк: 10. Выделено строк: 2." (the last part
// only where several rows can be selected). Empty list: the status line keeps its text.
QString ListStatusText(int position, int count, int selected, bool multiSelect);
void ShowListStatus(ListView& list);

// A key pressed in a list, with VB's key code and shift mask; lower: 0 upper list, 1 lower list.
void HandleListKey(ReferenceWindow& window, int keyCode, int shift, int lower);

}  // namespace refbook
