#include "shell/database_files.h"

#include "data/check_db_structure.h"
#include "data/create_database.h"
#include "data/log.h"
#include "data/schema.h"
#include "platform/dao/database.h"
#include "platform/dao/file_look.h"
#include "platform/settings/part_files.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "shell/app_state.h"
#include "shell/shell_data.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <signal.h>
#include <unistd.h>

namespace shell {

namespace {

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// Under the dialog's text once "Отмена" is pressed, until the work has stopped (it waits for the
// read or write under way).
const QString kStoppingText = QStringLiteral("Операция прерывается...");

void Warn(const QString& text)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning);
}

QString ErrorText(const dao::DaoError& e)
{
    return QString::number(e.number()) + QStringLiteral(" ") + e.description();
}

// A message that ends with text: its full stop, unless text has one of its own.
QString EndOfSentence(const QString& text)
{
    return text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?') ? text : text + QStringLiteral(".");
}

// Whether nothing may be written into the folder (a file system mounted read-only, a folder
// without the write permission): the superuser is refused only by the former.
bool ReadOnlyFolder(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) != 0 && (errno == EROFS || errno == EACCES || errno == EPERM);
}

// The copy to target that a read-only folder refuses, logged: what the user is told, once.
QString ReadOnlyFolderRefusal(const QString& target, const QString& failure)
{
    const QString folder = Native(QFileInfo(target).absolutePath());
    WriteLog(failure + QStringLiteral(": папка ") + folder + QStringLiteral(" доступна только для чтения"));
    return failure + QStringLiteral(". Папка ") + folder +
           QStringLiteral(" доступна только для чтения: записать в нее ничего нельзя. Выберите другую папку.");
}

bool SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// The refusal of a file whose creation never finished.
void WarnIncomplete(const QString& path)
{
    Warn(QStringLiteral("Файл ") + Native(path) +
         QStringLiteral(" создан не полностью: его создание было прервано, и в нем нет данных. "
                        "Открыть его нельзя, выберите другой файл базы данных."));
}

// Opens path exclusively as the shared connection; false (with a message) on failure.
bool OpenExclusive(const QString& path)
{
    try {
        SetCurrentDatabase(dao::Database::Open(path, true));
        return true;
    } catch (const dao::DaoError& e) {
        LogDaoError(QStringLiteral("Ошибка открытия базы данных ") + Native(path), e);
        Warn(QStringLiteral("Не удалось открыть базу данных ") + Native(path) + QStringLiteral(". Ошибка: ") +
             EndOfSentence(ErrorText(e)));
    } catch (const std::exception& e) {
        Warn(QStringLiteral("Не удалось открыть базу данных ") + Native(path) + QStringLiteral(". Ошибка: ") +
             EndOfSentence(QString::fromLocal8Bit(e.what())));
    }
    return false;
}

// The open database, or nullptr after telling the user there is none.
std::shared_ptr<dao::Database> OpenOrWarn()
{
    auto db = CurrentDatabase();
    if (!db || !db->IsOpen()) {
        Warn(QStringLiteral("Нет открытой базы данных."));
        return nullptr;
    }
    return db;
}

// How a work on a database file off the window's thread ended: told on the window's thread once
// the work is over.
struct FileWorkEnd {
    bool done = false;
    bool cancelled = false;  // the user's "Отмена", or a close of the windows
    QString warning;         // what the user is told (empty: nothing)
};

// Runs work on a thread of its own, with a connection of that thread's own where it opens one,
// while this thread waits with the dialog (text, "Отмена"): the windows keep answering whatever the
// disk does, and "Отмена" stops the work at its next step (dao::CancelScope). A cancel that comes
// after the work has reached its end (a copy under its name) does not undo it.
FileWorkEnd RunFileWork(const QString& text, const std::function<FileWorkEnd()>& work)
{
    FileWorkEnd end;
    ui::LongWork job(text, 0, true);
    job.SetCancelText(kStoppingText);
    const std::atomic<bool>& cancel = job.CancelFlag();
    try {
        end = ui::LongWork::Call([&work, &cancel] {
            const dao::CancelScope scope(cancel);
            return work();
        });
    } catch (const dao::DaoError& e) {
        end = {};
        end.cancelled = e.number() == dao::err::Cancelled && cancel;
        if (!end.cancelled) {
            LogDaoError(text, e);
            end.warning = QStringLiteral("Не удалось выполнить операцию. Ошибка: ") + EndOfSentence(ErrorText(e));
        }
    } catch (const std::exception& e) {
        // Not the data layer's (a thread that could not start, memory that ran out): its own words.
        end = {};
        WriteLog(text + QStringLiteral(" ") + QString::fromLocal8Bit(e.what()));
        end.warning = QStringLiteral("Не удалось выполнить операцию. Ошибка: ") + EndOfSentence(QString::fromLocal8Bit(e.what()));
    }
    return end;
}

// Ends of a copy's work.
FileWorkEnd Done() { return {true, false, {}}; }
FileWorkEnd Cancelled() { return {false, true, {}}; }
FileWorkEnd Refused(const QString& warning) { return {false, false, warning}; }

// Whether the failure is the user's stop of the work under way.
bool IsCancel(const dao::DaoError& e) { return e.number() == dao::err::Cancelled && dao::CancelScope::Raised(); }

// Writes a checked copy of db to target through a temporary file; an existing target is replaced
// only by a complete copy, in one rename. Runs on the work's thread (RunFileWork): it reads and
// writes the files, shows nothing, and says how it ended.
FileWorkEnd CopyOff(dao::Database& db, const QString& target)
{
    const QString failure = QStringLiteral("Не удалось записать копию базы данных в файл ") + Native(target);
    const QFileInfo fi(target);
    if (!fi.absoluteDir().exists())
        return Refused(QStringLiteral("Папка ") + Native(fi.absolutePath()) + QStringLiteral(" не найдена. Выберите другую папку."));
    if (ReadOnlyFolder(fi.absolutePath()))
        return Refused(ReadOnlyFolderRefusal(target, failure));
    // The work's own look at the statements of the shared connection: "Отмена" stops them.
    const dao::TickScope ticking(db, [] { return !dao::CancelScope::Raised(); });
    // The database being copied has the schema of the program's own files: one whose schema would
    // run SQL of its own is damaged for this program and is not copied anywhere.
    try {
        ForeignSchemaGate(db.Name())(db.SchemaObjects());
    } catch (const dao::DaoError& e) {
        if (IsCancel(e))
            return Cancelled();
        LogDaoError(QStringLiteral("Ошибка записи копии базы данных в файл ") + Native(target), e);
        return Refused(failure + QStringLiteral(". Ошибка: ") + ErrorText(e));
    }
    // A database file at target that another program (or connection) has open must not be
    // replaced under it: it is locked exclusively for as long as it is being replaced, and a
    // lock that cannot be had refuses the copy with the file untouched. Its schema is looked at
    // first, as a file's being opened is: one that would run SQL of its own (a CHECK constraint
    // that the check of its pages would work out) is refused before any of it runs, the copy
    // not written and the file left as it was.
    std::shared_ptr<dao::Database> held;
    if (QFileInfo::exists(target) && dao::LooksLikeDatabase(target)) {
        bool foreign = false;
        const dao::SchemaGate refuse = ForeignSchemaGate(target);
        const dao::SchemaGate gate = [&foreign, &refuse](const std::vector<dao::SchemaObject>& objects) {
            try {
                refuse(objects);
            } catch (const dao::DaoError&) {
                foreign = true;
                throw;
            }
        };
        try {
            held = dao::Database::Open(target, true, false, {}, gate);
        } catch (const dao::DaoError& e) {
            if (IsCancel(e))
                return Cancelled();
            // A database whose schema SQLite itself cannot load, or whose pages are damaged, is
            // refused as one whose schema the gate refuses: it may be the only copy of someone's
            // data, and what is wrong with it is said, not written over.
            if (foreign || e.number() == dao::err::UnrecognizedFormat) {
                LogDaoError(QStringLiteral("Ошибка записи копии базы данных в файл ") + Native(target), e);
                return Refused(failure + QStringLiteral(". Ошибка: ") + ErrorText(e));
            }
            LogDaoError(QStringLiteral("Файл для копии базы данных занят: ") + Native(target), e);
            if (e.number() == dao::err::FileInUse || e.number() == dao::err::LockedByAnotherUser)
                return Refused(failure + QStringLiteral(". Ошибка: ") +
                               ErrorText(dao::DaoError::Make(dao::err::FileInUse, Native(target))));
            // Not a usable database: it is replaced like any other file.
        }
    }
    // A rollback journal beside target belongs to the file being replaced (a write of it that a
    // stopped program left unfinished): it is moved aside before the copy takes the name, never to
    // be played back into the copy when the copy is next opened, and put back if the copy fails.
    const QString journal = target + QStringLiteral("-journal");
    const QString journalAside = dao::PartFileBeside(journal);
    const bool journalled = QFileInfo::exists(journal);
    if (journalled && !QFile::rename(journal, journalAside))
        return Refused(QStringLiteral("Файл ") + Native(target) +
                       QStringLiteral(" занят другой программой или защищен от записи. Копия не сохранена."));
    try {
        // The copy replaces target in one rename once it is written and checked: a whole file is
        // under the name at every moment. "Отмена" stops it until then.
        dao::CopyDatabase(db, target, {}, {}, true);
    } catch (const dao::DaoError& e) {
        if (journalled)
            QFile::rename(journalAside, journal);
        if (IsCancel(e))
            return Cancelled();
        LogDaoError(QStringLiteral("Ошибка записи копии базы данных в файл ") + Native(target), e);
        if (ReadOnlyFolder(fi.absolutePath()))
            return Refused(ReadOnlyFolderRefusal(target, failure));
        return Refused(failure + QStringLiteral(". Ошибка: ") + EndOfSentence(ErrorText(e)));
    }
    if (journalled)
        QFile::remove(journalAside);
    return Done();
}

// A checked copy of db at target, made off this thread with "Отмена" (RunFileWork); what went
// wrong is told. True when the copy is under its name.
bool CopyTo(const std::shared_ptr<dao::Database>& db, const QString& target, const QString& text)
{
    const FileWorkEnd end = RunFileWork(text, [&db, &target] {
        // The open database itself is never replaced by its copy.
        if (SameFile(target, db->Name()))
            return Refused(QStringLiteral("Эта база данных сейчас открыта в программе. Выберите для копии другое имя файла."));
        return CopyOff(*db, target);
    });
    if (end.cancelled)
        WriteLog(QStringLiteral("Запись копии базы данных в файл ") + Native(target) + QStringLiteral(" отменена"));
    if (!end.warning.isEmpty())
        Warn(end.warning);
    return end.done;
}

// A free name "<base> (восстановлено N).mdb" in dir.
QString RecoveredName(const QDir& dir, const QString& base)
{
    for (int n = 1;; ++n) {
        const QString candidate = dir.filePath(base + QStringLiteral(" (восстановлено %1).mdb").arg(n));
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

// Moves a database file with its rollback journal (a write of it that a stopped program left
// unfinished, played back when the file is next opened).
bool MoveWithJournal(const QString& from, const QString& to)
{
    if (!QFile::rename(from, to))
        return false;
    const QString journal = from + QStringLiteral("-journal");
    if (QFileInfo::exists(journal) && !QFile::rename(journal, to + QStringLiteral("-journal")))
        WriteLog(QStringLiteral("Не удалось перенести файл ") + Native(journal) + QStringLiteral(" в ") +
                 Native(to + QStringLiteral("-journal")));
    return true;
}

void RemoveLogged(const QString& path)
{
    if (platform::RemoveLeftover(path))
        WriteLog(QStringLiteral("Удален файл, оставленный прерванной записью: ") + Native(path));
    else
        WriteLog(QStringLiteral("Не удалось удалить файл, оставленный прерванной записью: ") + Native(path));
}

// Removes what stopped writes of ours left in the folder (platform::JudgeLeftover). True when
// the folder holds none of it any more.
bool RemoveLeftovers(const QDir& dir, const QStringList& names)
{
    bool clean = true;
    for (const QString& name : names) {
        switch (platform::JudgeLeftover(dir.path(), name)) {
        case platform::Leftover::None:
            break;
        case platform::Leftover::StillWritten:
            clean = false;
            break;
        case platform::Leftover::Left:
            RemoveLogged(dir.filePath(name));
            clean = clean && !QFileInfo::exists(dir.filePath(name));
            break;
        }
    }
    return clean;
}

// Whether a file that an older build's interrupted replace may have left ("<name>.old<N>.tmp",
// "<name>.compact<N>.tmp", "<name>.copy<N>.tmp") is the program's to give back: a database of the
// program's own schema (every base table of it there) on which no connection holds a lock (its
// writer is gone). A file of that name that is anything else (a user's "notes.copy1.tmp", another
// program's database) is not, and is left as it is; a database of the program that is in use is
// left too, and logged.
bool OursToRestore(const QString& path)
{
    const dao::FileLook look = dao::LookAtFile(path);
    if (!look.database)
        return false;
    for (const schema::Step& step : schema::BaseSteps())
        if (!look.tables.contains(step.table, Qt::CaseInsensitive))
            return false;
    if (look.inUse) {
        WriteLog(QStringLiteral("Файл ") + Native(path) +
                 QStringLiteral(", оставленный прерванной заменой файла базы данных, не восстановлен: он открыт другой программой"));
        return false;
    }
    return true;
}

// One folder of TidyDatabaseFolders; the files that now hold restored data are added to restored.
// Without restore, only what stopped writes left is removed. True when the folder holds none of
// that any more (also a folder that is not there).
bool TidyFolder(const QString& folder, QStringList& restored, bool restore)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return true;
    // Files and the folders documents are written in.
    const bool clean = RemoveLeftovers(dir, dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                          QDir::Name));
    if (!restore)
        return clean;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    static const QRegularExpression replaceCopy(QStringLiteral("^(.+)\\.(old|compact|copy)(\\d+)\\.tmp$"));
    struct Left {
        std::map<int, QString> old, copies;  // by their number
    };
    std::map<QString, Left> byBase;
    for (const QString& name : names) {
        const QRegularExpressionMatch m = replaceCopy.match(name);
        if (!m.hasMatch() || !OursToRestore(dir.filePath(name)))
            continue;
        Left& left = byBase[m.captured(1)];
        const int n = m.captured(3).toInt();
        (m.captured(2) == QLatin1String("old") ? left.old : left.copies)[n] = dir.filePath(name);
    }
    for (const auto& [base, left] : byBase) {
        const QString target = dir.filePath(base + QStringLiteral(".mdb"));
        bool taken = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
        // The file that was under the name before the replace began goes back under it; when the
        // name holds a file already (one made since), it keeps a name of its own beside it.
        for (const auto& [n, old] : left.old) {
            const QString to = taken ? RecoveredName(dir, base) : target;
            if (MoveWithJournal(old, to)) {
                WriteLog(QStringLiteral("Файл ") + Native(old) + QStringLiteral(", оставленный прерванной заменой файла базы данных, восстановлен как ") +
                         Native(to));
                restored << Native(to);
                taken = true;
            } else {
                WriteLog(QStringLiteral("Не удалось восстановить файл ") + Native(old) + QStringLiteral(" как ") + Native(to));
            }
        }
        // A finished copy that had not yet taken the name takes it. One whose name is taken stays
        // as it is: nothing in its name says it is the program's, and a user may have made it.
        for (const auto& [n, copy] : left.copies) {
            if (!taken && MoveWithJournal(copy, target)) {
                WriteLog(QStringLiteral("Файл ") + Native(copy) + QStringLiteral(", оставленный прерванной заменой файла базы данных, восстановлен как ") +
                         Native(target));
                restored << Native(target);
                taken = true;
            }
        }
    }
    return clean;
}

}  // namespace

void TidyDatabaseFolders(const QStringList& folders)
{
    QStringList restored;
    std::map<QString, bool> cleanOf;  // the folders tidied: whether nothing a stopped write left is in them
    for (const QString& folder : folders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || cleanOf.count(canonical))
            continue;
        cleanOf[canonical] = TidyFolder(canonical, restored, true);
    }
    // Every other folder a write of ours went into: what a stopped one left goes; a folder is
    // forgotten once nothing of that is in it. One that is not there now (a disk not plugged in)
    // stays remembered.
    QStringList tidied;
    for (const QString& folder : platform::PartFolders()) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty())
            continue;
        if (!cleanOf.count(canonical))
            cleanOf[canonical] = TidyFolder(canonical, restored, false);
        if (cleanOf[canonical])
            tidied << folder;
    }
    platform::ForgetPartFolders(tidied);
    if (!restored.isEmpty())
        ui::Dialogs::Message(QStringLiteral("Замена файла базы данных была прервана. Данные из оставшихся после нее файлов восстановлены: ") +
                                 restored.join(QStringLiteral(", ")) + QStringLiteral("."),
                             ui::Buttons::OK, ui::Icon::Information);
}

void DatabaseOpened(const QString& path)
{
    LoadOfficeChoice();
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("BD"), Native(path));
}

bool OpenDatabaseFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The open runs off this thread, from the first look at the file to the check of its pages and
    // structure, with "Отмена": the window answers and the dialog shows whatever the disk does.
    // The open database is not touched until the new one is open; then the connection the work
    // opened becomes the shared one at once.
    enum class Kind { Database, Missing, Same, Foreign };
    const QString current = CurrentDatabasePath();
    std::optional<ui::LongWork> work(std::in_place, kOpeningText, 0, true);
    work->SetCancelText(kStoppingText);
    Kind kind = Kind::Missing;
    try {
        kind = ui::LongWork::Call([&path, &current] {
            if (!QFileInfo(path).isFile())
                return Kind::Missing;
            if (SameFile(path, current))
                return Kind::Same;
            return dao::LooksLikeDatabase(path) ? Kind::Database : Kind::Foreign;
        });
    } catch (const std::exception& e) {
        // The work's thread could not start: the error's own words.
        work.reset();
        WriteLog(QStringLiteral("Ошибка открытия базы данных ") + Native(path) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
        Warn(QStringLiteral("Не удалось открыть базу данных ") + Native(path) + QStringLiteral(". Ошибка: ") +
             EndOfSentence(QString::fromLocal8Bit(e.what())));
        return false;
    }
    if (work->Cancelled())
        return false;
    if (kind != Kind::Database) {
        work.reset();
        switch (kind) {
        case Kind::Missing:
            Warn(QStringLiteral("Файл базы данных ") + Native(path) + QStringLiteral(" не найден!"));
            return false;
        case Kind::Same:
            ui::Dialogs::Message(QStringLiteral("База данных ") + Native(path) + QStringLiteral(" уже открыта."),
                                 ui::Buttons::OK, ui::Icon::Information);
            return true;
        default:
            Warn(QStringLiteral("Файл ") + Native(path) +
                 QStringLiteral(" не является базой данных программы. Выберите файл базы данных (*.mdb)."));
            return false;
        }
    }
    // The check opens the file exclusively (rolling back a write that a stopped program left
    // unfinished), upgrades an older schema, rebuilds indexes another program built in another
    // order of texts, and tells the user what is wrong with it; its connection becomes the shared
    // one. A file whose creation never finished is refused before the upgrade writes anything to
    // it. The organisation's settings the window shows next are read in the same work.
    try {
        OrganisationSettings settings;
        OpenChecks checks;
        checks.cancellable = true;
        checks.admit = [](dao::Database& db) { return IsCompleteDatabase(db); };
        checks.thenRead = [&settings](dao::Database& db) { settings = ReadOrganisationSettings(db); };
        // The check is a job of its own, whose dialog closes before a message that ends the open:
        // this one's ends here, the check's showing at once where this one was up.
        checks.showAtOnce = work->Dialog() != nullptr;
        work.reset();
        auto db = OpenCheckedDatabase(path, checks);
        if (checks.cancelled)
            return false;
        if (checks.refused) {
            WarnIncomplete(path);
            return false;
        }
        if (!db)
            return false;
        SetCurrentDatabase(db);
        KeepOrganisationSettings(*db, settings);
    } catch (const dao::DaoError& e) {
        work.reset();
        LogDaoError(QStringLiteral("Ошибка открытия базы данных ") + Native(path), e);
        Warn(QStringLiteral("Не удалось открыть базу данных ") + Native(path) + QStringLiteral(". Ошибка: ") +
             EndOfSentence(ErrorText(e)));
        return false;
    }
    app::DatabasePath = path;
    DatabaseOpened(path);
    return true;
}

QString CreateDatabaseFile(int referenceOnly)
{
    const QString previous = CurrentDatabasePath();
    QString path;
    if (CreateNewDatabase(path, referenceOnly)) {
        app::DatabasePath = path;
        DatabaseOpened(path);
        return path;
    }
    // The creation let go of the database that was open: take it back.
    if (!previous.isEmpty() && !SameFile(CurrentDatabasePath(), previous)) {
        SetCurrentDatabase(nullptr);
        if (OpenExclusive(previous))
            LoadOfficeChoice();
    }
    return {};
}

bool SaveDatabaseCopy(const QString& target)
{
    auto db = OpenOrWarn();
    if (!db || target.isEmpty())
        return false;
    return CopyTo(db, target, QStringLiteral("Идет сохранение базы данных..."));
}

bool CompactDatabase(QString* report)
{
    auto db = OpenOrWarn();
    if (!db)
        return false;
    const QString path = db->Name();
    // Off this thread, with "Отмена" until the compacted file takes the name: written beside the
    // open one, checked, and put in its place in one rename, so that a whole file is under the name
    // at every moment; then the compacted file is opened in the work, in place of the old one,
    // whatever the user presses by then.
    qint64 before = 0, after = 0;
    std::shared_ptr<dao::Database> reopened;
    OrganisationSettings settings;
    QString openFailure;
    const FileWorkEnd end = RunFileWork(QStringLiteral("Идет сжатие базы данных..."), [&] {
        before = QFileInfo(path).size();
        try {
            const dao::TickScope ticking(*db, [] { return !dao::CancelScope::Raised(); });
            // A schema that would run SQL of its own is rewritten nowhere, as it is copied nowhere.
            ForeignSchemaGate(path)(db->SchemaObjects());
            dao::CompactDatabaseInto(*db, path, {}, true);
        } catch (const dao::DaoError& e) {
            if (IsCancel(e))
                return Cancelled();
            LogDaoError(QStringLiteral("Ошибка сжатия базы данных ") + Native(path), e);
            if (ReadOnlyFolder(QFileInfo(path).absolutePath()))
                return Refused(ReadOnlyFolderRefusal(path, QStringLiteral("Не удалось сжать базу данных ") + Native(path)));
            return Refused(QStringLiteral("Не удалось сжать базу данных. Ошибка: ") + EndOfSentence(ErrorText(e)));
        }
        // The connection still reads the file that was under the name: the compacted one is opened
        // in its place, to the end (a cancel now comes too late: the file is replaced).
        const std::atomic<bool> never{false};
        const dao::CancelScope toTheEnd(never);
        db->Close();
        try {
            // Checked as it was written: its pages are not read again.
            reopened = dao::Database::OpenWrittenCopy(path);
            settings = ReadOrganisationSettings(*reopened);
        } catch (const dao::DaoError& e) {
            LogDaoError(QStringLiteral("Ошибка открытия базы данных ") + Native(path), e);
            openFailure = QStringLiteral("Не удалось открыть базу данных ") + Native(path) + QStringLiteral(". Ошибка: ") +
                          EndOfSentence(ErrorText(e));
        }
        after = QFileInfo(path).size();
        return Done();
    });
    if (end.cancelled)
        WriteLog(QStringLiteral("Сжатие базы данных ") + Native(path) + QStringLiteral(" отменено"));
    if (!end.done) {
        if (!end.warning.isEmpty())
            Warn(end.warning);
        return false;
    }
    db.reset();
    SetCurrentDatabase(reopened);
    if (!reopened) {
        Warn(openFailure);
        LoadOfficeChoice();
        return false;
    }
    KeepOrganisationSettings(*reopened, settings);
    if (report)
        *report = QStringLiteral("Сжатие базы данных завершено. Размер файла: было %1 КБ, стало %2 КБ.")
                      .arg((before + 1023) / 1024)
                      .arg((after + 1023) / 1024);
    return true;
}

QString ArchiveDatabase()
{
    auto db = OpenOrWarn();
    if (!db)
        return {};
    // The folder, the name and the copy, off this thread with "Отмена".
    QString target;
    const FileWorkEnd end = RunFileWork(QStringLiteral("Идет архивирование базы данных..."), [&db, &target] {
        const QString folder = platform::ProgramPath(QStringLiteral("Архив"));
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            return Refused(QStringLiteral("Не удалось создать папку ") + Native(folder) + QStringLiteral(". База данных не архивирована."));
        const QFileInfo fi(db->Name());
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        target = QDir(folder).filePath(fi.completeBaseName() + QStringLiteral("_") + stamp + QStringLiteral(".mdb"));
        for (int i = 2; QFileInfo::exists(target); ++i)
            target = QDir(folder).filePath(fi.completeBaseName() + QStringLiteral("_") + stamp + QStringLiteral("_") +
                                           QString::number(i) + QStringLiteral(".mdb"));
        return CopyOff(*db, target);
    });
    if (end.cancelled)
        WriteLog(QStringLiteral("Архивирование базы данных отменено"));
    if (!end.warning.isEmpty())
        Warn(end.warning);
    return end.done ? target : QString();
}

}  // namespace shell
