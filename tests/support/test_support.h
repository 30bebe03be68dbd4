#pragma once
// Shared by every test program: the environment that tests/support/test_main.cpp prepares.
#include <QString>

namespace blankor::test {

// A fresh folder of this test program's run, removed at exit. BLANKOR_HOME points at
// "<root>/home" and XDG_CONFIG_HOME at "<root>/config", so no test touches the user's files.
QString TempRoot();

// A new empty sub-folder of TempRoot() (unique per call).
QString NewTempDir(const QString& hint = QStringLiteral("t"));

} // namespace blankor::test
