#pragma once
// The per-user settings store: texts under a section and a key, kept in an INI file at
// $XDG_CONFIG_HOME/blankor/blankor.ini. Sections and keys compare without regard to case.
// Values read exactly as they stand after the first "=" of their line; writing a key rewrites
// only that line, and only when its value changes.
// Nothing is cached: a value written is seen by the next read.
#include <QString>

namespace platform {

// The path of the settings file (read anew at each call, so tests can move XDG_CONFIG_HOME).
QString SettingsFilePath();

// The stored text, or the default when the key was never written.
QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue = {});
// Stores the text; returns false when the file could not be written.
bool WriteSetting(const QString& section, const QString& key, const QString& value);

}  // namespace platform
