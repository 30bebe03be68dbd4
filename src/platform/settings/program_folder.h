#pragma once
#include <QString>

namespace platform {

// The program folder: database files, "logger", "Документы", "Архив", templates, assistant pages,
// manual. BLANKOR_HOME when set; else the executable's folder when it is writable; else the
// per-user data folder (~/.local/share/blankor). Created when missing. Read anew at each call.
QString ProgramFolder();

// A path inside the program folder ("logger", "Zivarev Iva/x.ott").
QString ProgramPath(const QString& relative);

// The folder of the shipped resources (templates, assistant pages, manual) that a first run
// copies into the program folder: BLANKOR_RESOURCES when set, else "resources" beside or above
// the executable, else the install prefix's share/blankor.
QString ResourcesFolder();

// Copies every shipped resource folder and file into the program folder where it is missing;
// never overwrites a file the user has. Returns false when something could not be copied.
bool InstallResources();

}  // namespace platform
