#pragma once
// Start-up: prepares the shared state, shows the splash, the office notice once per user and the
// password window when a password is set, creates and opens the database, and shows the main
// window.
#include <QString>
#include <QStringList>

#include <functional>

namespace shell {

// The windows and the database creation that start-up calls; empty members take the real ones.
// Tests replace them to run start-up without waiting on windows.
struct StartupHooks {
    std::function<void()> showSplashModal;
    std::function<void()> showSplashModeless;
    std::function<bool()> checkPassword;                        // true: the right password was typed
    std::function<bool(QString& path, int referenceOnly)> createDatabase;
    std::function<void()> showMainWindow;
};

enum class StartupOutcome {
    MainWindowShown,    // the event loop runs the program from here
    PasswordRefused,    // the process ends at once; nothing was created
    NoDatabase,         // the database could not be created (the user was told); no main window
    SessionEnded,       // the session ended during start-up (SIGTERM): nothing more was begun
};

// The log's first line: "Открыта программа " + date and time.
QString OpeningLogLine();

// True when the text of the arguments after the program's name contains "/m" (case-sensitive).
bool HasSwitchM(const QStringList& arguments);

// Runs both phases of start-up. arguments as QCoreApplication::arguments() (program name first).
StartupOutcome Main(const QStringList& arguments, const StartupHooks& hooks = {});

// The unexpected-error message of phase 2: "Произошла непредвиденная ошибка. " + number + " " + text.
void ReportUnexpected(int number, const QString& description);

}  // namespace shell
