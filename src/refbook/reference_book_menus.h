#pragma once
// The reference window's drop-down items of its document menu (PrintV), its book menu (keyBook)
// and its FRDO menu (keyFillFrdo): a document for the selected student through the print
// dialog, or a registration book through the shell's book opener.
#include <QString>

namespace refbook {

class ReferenceWindow;

// The book kind that an item opens in that window, or -1 when the item is no book item.
int BookKindOfMenuItem(const QString& key, int spravKind, int docFamily);

// Names the window's chosen group as the group for the book to select, then opens the book.
void OpenRegistrationBook(ReferenceWindow& window, int bookKind);

// Handles a drop-down item by its key (the item's text goes into the log line).
void Toolbar1_ButtonMenuClick(ReferenceWindow& window, const QString& key, const QString& text);

// Connects the drop-down items of a new window; book items stay disabled without a book opener,
// document items without a print dialog.
void InstallBookMenus(ReferenceWindow& window);

}  // namespace refbook
