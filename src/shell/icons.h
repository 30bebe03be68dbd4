#pragma once
// The 16 x 16 pictures of the main toolbar and the program's window icon, drawn here.
#include <QIcon>
#include <QString>

namespace shell {

// The picture of a toolbar button key ("New", "Open", "SpravStud", ...); a plain one for others.
QIcon ToolbarIcon(const QString& key);
QIcon ProgramIcon();

}  // namespace shell
