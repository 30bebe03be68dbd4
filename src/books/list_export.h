#pragma once
// The print form of a reference list: the column chooser, then the list (the lower list in the
// final grades and the blank register) written to an Excel (.xls) or Calc (.ods) file.
#include <QString>

namespace refbook {
class ReferenceWindow;
}

namespace books {

// The export of the window's list; ooo picks OpenOffice.org (.ods), else Microsoft Excel (.xls).
// Returns true when it ran (also when the user cancelled or the office failed).
bool ExportReferenceList(refbook::ReferenceWindow& window, bool ooo);

// The file name of the list's print form, without folder, suffix and extension.
QString ListFileBase(const QString& caption);

// Installs the list and book exports into their windows.
void RegisterExports();

}  // namespace books
