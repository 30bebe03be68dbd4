#pragma once
// The per-user settings store: texts under a section and a key, kept in an INI file at
// $XDG_CONFIG_HOME/blankor/blankor.ini. Sections and keys compare without regard to case.
// Values read exactly as they stand after the first "=" of their line; CR LF, LF and a lone CR
// each end a line. Writing a key rewrites only that line, and only when its value changes; a line
// the program adds ends as the file's first CR LF or LF line does (LF when it has none), and
// every other line keeps its bytes and its ending. A value's line breaks are stored as blanks.
// Nothing is cached: a value written is seen by the next read.
#include <QString>

namespace platform {

// The path of the settings file (read anew at each call, so tests can move XDG_CONFIG_HOME).
QString SettingsFilePath();

// The stored text, or the default when the key was never written.
QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue = {});
// Stores the text; returns false, changing nothing, when the file could not be read or written or
// when the section or key could not read back as itself: blank, blanks at either end, a line
// break, or (a key) "=" or a first character "[", ";" or "#".
bool WriteSetting(const QString& section, const QString& key, const QString& value);

}  // namespace platform
