// The executable: Qt's Russian texts, the Russian locale, the window openers, then start-up.
#include "books/list_export.h"
#include "books/registration_book_window.h"
#include "card/card_openers.h"
#include "card/find_card.h"
#include "data/app_database.h"
#include "data/log.h"
#include "data/office_helpers.h"
#include "import/import_window.h"
#include "platform/office/office.h"
#include "platform/dao/database.h"
#include "platform/office/office_process.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/close_deferral.h"
#include "platform/ui/dialogs.h"
#include "print/document_output.h"
#include "print/print_dialog.h"
#include "print/print_flights.h"
#include "refbook/reference_window.h"
#include "shell/help_browser.h"
#include "shell/support_letter.h"
#include "shell/sign_utility.h"
#include "shell/splash_about.h"
#include "shell/startup.h"
#include "shell/window_openers.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <chrono>

namespace {

// How long the end of the session waits for the work in progress to stop before the program ends
// all the same.
constexpr std::chrono::seconds kSessionEndGrace{5};
// How long the end waits for the settings that wait for the lock of the settings file (another copy
// of the program holding it) to be written.
constexpr int kSettingsFlushMs = 1000;

void LoadQtTranslation(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    const QString folders[] = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               QStringLiteral("/usr/share/qt6/translations")};
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_ru"), folder)) {
            QApplication::installTranslator(translator);
            return;
        }
    }
    delete translator;
}

// The close of the database when the end of the session found work that did not stop: on the
// window's thread, not from inside a statement's own progress tick (the statement is on the stack).
void CloseDatabaseAtLastResort()
{
    if (!dao::Database::InProgressTick())
        CloseDatabase();
    platform::FlushSettings(kSettingsFlushMs);
}

// The windows above the shell register their openers here as they join the program.
void WireOpeners()
{
    // What the office layer works around, and what a box not shown would have said, go to the
    // program's log.
    office::SetLog(&WriteLog);
    ui::Dialogs::SetLog(&WriteLog);
    platform::SetSettingsLog(&WriteLog);
    // The window's thread waits for the office in the long-work runner.
    InstallOfficeWaiter();
    shell::WindowOpeners& o = shell::Openers();
    o.OpenAssistant = &shell::OpenAssistant;
    o.ShowSupportLetter = &shell::ShowSupportLetter;
    o.ShowSignUtility = &shell::ShowSignUtility;
    refbook::RegisterReferenceWindowOpeners();
    import::RegisterImportCommands();
    card::RegisterCardOpeners();
    print::RegisterPrintOpeners();
    print::InstallDocumentOutput();
    card::RegisterFindAndFrameShiftOpeners();
    books::RegisterBookOpeners();
    books::RegisterExports();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("blankor"));
    QApplication::setApplicationDisplayName(QString());
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    LoadQtTranslation(app);
    // The end of the session (SIGTERM) is taken from the first moment: what runs stops, and the
    // program ends; the office is ended by the program, not under its work by the signal.
    ui::work::TakeSessionEnd(kSessionEndGrace, &office::detail::KillGuarded, &CloseDatabaseAtLastResort);
    WireOpeners();

    const shell::StartupOutcome outcome = shell::Main(QApplication::arguments());
    int status = 0;
    if (!ui::work::SessionEnding()) {
        // Without a main window the process ends once the splash has closed itself. A start-up
        // that could not make its database has told why: that is no failure of the program's.
        if (outcome == shell::StartupOutcome::MainWindowShown ||
            (outcome == shell::StartupOutcome::NoDatabase && shell::VisibleSplash())) {
            // A print that an earlier run left unsettled (killed while it printed) is settled once
            // the main window is up.
            if (outcome == shell::StartupOutcome::MainWindowShown)
                QTimer::singleShot(0, &app, [] { print::SettleLeftPrints(); });
            status = app.exec();
        }
    }
    // The jobs the user left queued are cancelled: none prints once the program has ended.
    print::CancelWaitingPrintsAtEnd();
    // The session ended before the event loop ran (or the loop ended with it): the windows close
    // as the user closes them.
    if (ui::work::SessionEnding())
        QApplication::closeAllWindows();
    // The database is closed here, while the program is whole: what a cancelled job left open is
    // rolled back. The last resort of the end of the session lets this close finish.
    {
        const ui::work::FilesClosing closing;
        CloseDatabase();
    }
    // The office ends, and its thread, which is joined.
    office::EndOfficeThread();
    // What waits for the lock of the settings file is written, or logged as not written.
    platform::FlushSettings(kSettingsFlushMs);
    return status;
}
