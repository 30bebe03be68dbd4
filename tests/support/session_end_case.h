#pragma once
// A command of the program run in a child case (child_case.h) as the program runs it: its message
// boxes real, the end of the session taken as the program takes it, and SIGTERM once the message
// box of a case is up. The child writes what it found into the notes the parent reads.
#include "platform/ui/close_deferral.h"
#include "platform/ui/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <functional>

namespace blankor::test {

// The variable that names the notes file of a child case.
inline const char* const kSessionNotes = "BLANKOR_SESSION_NOTES";

// One line of the child's notes.
inline void NoteLine(const QString& line)
{
    QFile file(qEnvironmentVariable(kSessionNotes));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

// The message box that is up, or nullptr.
inline QMessageBox* MessageUp()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() ? box : nullptr;
}

// Watches the message boxes every 20 ms: a box whose text holds `press` has that button pressed
// (a user's answer before the case), and SIGTERM comes once a box whose text holds `endUnder` is
// up.
inline void EndTheSessionUnder(const QString& endUnder, const QString& press = {},
                               QMessageBox::StandardButton button = QMessageBox::Yes)
{
    auto* look = new QTimer(qApp);
    QObject::connect(look, &QTimer::timeout, [look, endUnder, press, button] {
        QMessageBox* box = MessageUp();
        if (!box)
            return;
        if (!press.isEmpty() && box->text().contains(press)) {
            if (QAbstractButton* b = box->button(button))
                b->click();
            return;
        }
        if (!box->text().contains(endUnder))
            return;
        look->stop();
        ::raise(SIGTERM);
    });
    look->start(20);
}

// Takes the end of the session as the program does (what the boxes not shown said goes to `log`),
// shows the real boxes, runs `command` from the event loop and returns the loop's status once the
// session has ended.
inline int RunAsTheProgram(const std::function<void()>& command, void (*log)(const QString&))
{
    ui::work::TakeSessionEnd(std::chrono::minutes(2), nullptr);
    ui::Dialogs::SetLog(log);
    ui::Dialogs::SetScripted(false);
    ui::Dialogs::ClearScript();
    QTimer::singleShot(0, qApp, command);
    return QApplication::exec();
}

// The lines of a text file (the program's log) that hold `text`.
inline QStringList LinesWith(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (line.contains(text))
            found << line.trimmed();
    return found;
}

}  // namespace blankor::test
