#include "shell/startup.h"

#include "data/create_database.h"
#include "data/log.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/close_deferral.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/database_files.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/shell_data.h"
#include "shell/splash_about.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <optional>
#include <stdexcept>

namespace shell {

namespace {

const QString kUser = QStringLiteral("User");

// VB's CBool of a stored text: numbers (0 false), "True"/"False"; anything else is error 13.
std::optional<bool> TextToBoolean(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("Истина"))
        return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("Ложь"))
        return false;
    bool ok = false;
    double v = QLocale(QLocale::Russian, QLocale::Russia).toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        return std::nullopt;
    return v != 0;
}

// The program folder must take the database, the log and the working folders.
bool ProgramFolderWritable(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".blankor-write-XXXXXX")));
    return probe.open();
}

const QString kOfficeNotice =
    QStringLiteral("Эта программа может работать как с ") +
    QStringLiteral("Microsoft Office (Word, Excel), так и с бесплатным офисным пакетом OpenOffice.org (Writer, Calc). ") +
    QStringLiteral("Выбрать офисную программу Вы можете: Справочники - Учреждение - Офисная программа.") +
    QStringLiteral("\r") + QStringLiteral("По умолчанию используется Microsoft Office. ") + QStringLiteral("\r") +
    QStringLiteral("Готовые документы, книга выданных документов, медицинские сертификаты, книга выданных сертификатов, импорт данных в справочники и их распечатка будут выполняться с использованием выбранной Вами программы.");

void ShowRealMainWindow()
{
    auto* w = new MainWindow;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->Form_Load();
    w->show();
}

}  // namespace

QString OpeningLogLine()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    return QStringLiteral("Открыта программа ") + locale.toString(now.date(), QLocale::ShortFormat) +
           QStringLiteral(" ") + now.time().toString(QStringLiteral("HH:mm:ss"));
}

bool HasSwitchM(const QStringList& arguments)
{
    return arguments.mid(1).join(QLatin1Char(' ')).contains(QStringLiteral("/m"), Qt::CaseSensitive);
}

void ReportUnexpected(int number, const QString& description)
{
    ui::Dialogs::Message(QStringLiteral("Произошла непредвиденная ошибка. ") + QString::number(number) +
                             QStringLiteral(" ") + description,
                         ui::Buttons::OK, ui::Icon::Error);
}

StartupOutcome Main(const QStringList& arguments, const StartupHooks& hooks)
{
    // ---- Phase 1: shared state. The first failure skips the rest of the phase. ----------
    // A program folder that takes no files takes no database either: its message is the one the
    // user gets, and no database is attempted there.
    bool folderWritable = true;
    try {
        app::SignUtilityMode = false;
        const QString folder = platform::ProgramFolder();
        folderWritable = ProgramFolderWritable(folder);
        if (!folderWritable) {
            ui::Dialogs::Message(QStringLiteral("Папка программы ") + QDir::toNativeSeparators(folder) +
                                     QStringLiteral(" недоступна для записи. Базу данных, журнал и документы "
                                                    "сохранить в ней нельзя. Укажите другую папку в переменной "
                                                    "окружения BLANKOR_HOME или разрешите запись в эту папку."),
                                 ui::Buttons::OK, ui::Icon::Warning);
        } else {
            platform::InstallResources();
        }
        WriteLog(OpeningLogLine());
        app::AssistantStartPage = QDir(folder).filePath(QStringLiteral("Divazivu Zuz/index.htm"));
        app::SignInstructionPage = QDir(folder).filePath(QStringLiteral("Инструкция/index.htm"));
        app::ComboAutoComplete = true;
        app::CommandLineM = HasSwitchM(arguments);
        app::DatabasePath = platform::ReadSetting(kUser, QStringLiteral("DB"), QStringLiteral("bkkaz") + QStringLiteral(".mdb"));
        app::BuildCatalogueKeys();
        app::ProgramFolder = folder;
        app::TemplateFolder = platform::ReadSetting(kUser, QStringLiteral("sTmpPath"),
                                                    QDir(folder).filePath(QStringLiteral("Zivarev Iva")));
        app::BuildDocTemplateNames();
        app::BuildCatalogueCaptions();
        app::BuildRoleNames();
        if (hooks.showSplashModal)
            hooks.showSplashModal();
        else
            ShowSplashModal();
    } catch (const std::exception&) {
        ui::Dialogs::Message(QStringLiteral("Произошла непредвиденная ошибка."), ui::Buttons::OK, ui::Icon::Error);
    }

    // ---- Phase 2: each failing step is reported and the next one runs. --------------------
    // The end of the session (SIGTERM) during start-up: nothing more is begun.
    if (ui::work::SessionEnding())
        return StartupOutcome::SessionEnded;
    // 16. The office notice, once per user.
    {
        bool shown = false;
        const std::optional<bool> flag = TextToBoolean(platform::ReadSetting(kUser, QStringLiteral("bMesOOo"), QStringLiteral("0")));
        if (flag)
            shown = *flag;
        else
            ReportUnexpected(13, QStringLiteral("Несоответствие типа"));
        if (!shown) {
            ui::Dialogs::Message(kOfficeNotice, ui::Buttons::OK, ui::Icon::Information, ui::kProgramTitle);
            shown = true;
        }
        platform::WriteSetting(kUser, QStringLiteral("bMesOOo"), shown ? QStringLiteral("-1") : QStringLiteral("0"));
    }

    if (ui::work::SessionEnding())
        return StartupOutcome::SessionEnded;
    // 17. The program password.
    const QString password = platform::ReadSetting(kUser, QStringLiteral("Passw"), QString());
    if (!password.isEmpty()) {
        const bool ok = hooks.checkPassword ? hooks.checkPassword() : CheckProgramPassword();
        if (!ok)
            return ui::work::SessionEnding() ? StartupOutcome::SessionEnded : StartupOutcome::PasswordRefused;
    }
    if (ui::work::SessionEnding())
        return StartupOutcome::SessionEnded;
    if (!folderWritable)
        return StartupOutcome::NoDatabase;

    // 18-19.
    app::MainCaption = ui::kProgramTitle;
    if (hooks.showSplashModeless)
        hooks.showSplashModeless();
    else
        ShowSplashModeless();

    // What a stopped copy or compaction left beside the database files goes first: debris is
    // removed, and data that an interrupted replace left only in its copies is given back under
    // its name, so that no new file is made under a name whose data sits beside it.
    {
        const QString folder = platform::ProgramFolder();
        const QString last = platform::ReadSetting(kUser, QStringLiteral("BD"), QString());
        QStringList folders{folder, QDir(folder).filePath(QStringLiteral("Архив"))};
        if (!last.isEmpty())
            folders << QFileInfo(QDir::fromNativeSeparators(last)).absolutePath();
        TidyDatabaseFolders(folders);
    }

    // 20. A new database file, created, seeded and opened.
    QString path;
    const bool created = hooks.createDatabase ? hooks.createDatabase(path, 0) : CreateNewDatabase(path, 0);
    if (!created)
        return StartupOutcome::NoDatabase;
    if (ui::work::SessionEnding())
        return StartupOutcome::SessionEnded;
    // The organisation's office choice holds from the first command on.
    LoadOfficeChoice();
    if (!path.isEmpty())
        platform::WriteSetting(kUser, QStringLiteral("BD"), QDir::toNativeSeparators(path));

    // 21-22.
    app::StartupComplete = true;
    if (hooks.showMainWindow)
        hooks.showMainWindow();
    else
        ShowRealMainWindow();
    return StartupOutcome::MainWindowShown;
}

}  // namespace shell
