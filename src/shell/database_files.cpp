#include "shell/database_files.h"

#include "data/check_db_structure.h"
#include "data/create_database.h"
#include "data/log.h"
#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "shell/app_state.h"
#include "shell/shell_data.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace shell {

namespace {

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

void Warn(const QString& text)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning);
}

QString ErrorText(const dao::DaoError& e)
{
    return QString::number(e.number()) + QStringLiteral(" ") + e.description();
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

// Makes db, open exclusively on path, the shared connection; false (with a message) when the
// file's creation never finished.
bool TakeWhole(std::shared_ptr<dao::Database> db, const QString& path)
{
    if (!IsCompleteDatabase(*db)) {
        db->Close();
        Warn(QStringLiteral("Файл ") + Native(path) +
             QStringLiteral(" создан не полностью: его создание было прервано, и в нем нет данных. "
                            "Открыть его нельзя, выберите другой файл базы данных."));
        return false;
    }
    SetCurrentDatabase(std::move(db));
    return true;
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
             ErrorText(e) + QStringLiteral("."));
    } catch (const std::exception& e) {
        Warn(QStringLiteral("Не удалось открыть базу данных ") + Native(path) + QStringLiteral(". Ошибка: ") +
             QString::fromLocal8Bit(e.what()) + QStringLiteral("."));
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

// A free name beside target for a file being written.
QString TemporaryBeside(const QString& target, const QString& tag)
{
    const QFileInfo fi(target);
    for (int i = 0;; ++i) {
        const QString candidate =
            fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(".") + tag + QString::number(i) + QStringLiteral(".tmp"));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// The check of a copy's pages blocks for as long as it reads the file: it runs off this thread.
void OffThread(const std::function<void()>& call) { ui::LongWork::Call(call); }

// Writes a checked copy of db to target through a temporary file, showing text as it works; an
// existing target is replaced only by a complete copy. False with a message on failure.
bool CopyTo(dao::Database& db, const QString& target, bool compact, const QString& text)
{
    const QFileInfo fi(target);
    if (!fi.absoluteDir().exists()) {
        Warn(QStringLiteral("Папка ") + Native(fi.absolutePath()) + QStringLiteral(" не найдена. Выберите другую папку."));
        return false;
    }
    // The database being copied has the schema of the program's own files: one whose schema would
    // run SQL of its own is damaged for this program and is not copied anywhere.
    try {
        ForeignSchemaGate(db.Name())(db.SchemaObjects());
    } catch (const dao::DaoError& e) {
        LogDaoError(QStringLiteral("Ошибка записи копии базы данных в файл ") + Native(target), e);
        Warn(QStringLiteral("Не удалось записать копию базы данных в файл ") + Native(target) + QStringLiteral(". Ошибка: ") +
             ErrorText(e));
        return false;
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
            // The check of a large file's pages takes a while: it runs off this thread, the copy's
            // dialog up meanwhile.
            ui::LongWork work(text, 0, false);
            held = dao::Database::Open(target, true, false, {}, gate, &OffThread);
        } catch (const dao::DaoError& e) {
            if (foreign) {
                LogDaoError(QStringLiteral("Ошибка записи копии базы данных в файл ") + Native(target), e);
                Warn(QStringLiteral("Не удалось записать копию базы данных в файл ") + Native(target) +
                     QStringLiteral(". Ошибка: ") + ErrorText(e));
                return false;
            }
            LogDaoError(QStringLiteral("Файл для копии базы данных занят: ") + Native(target), e);
            if (e.number() == dao::err::FileInUse || e.number() == dao::err::LockedByAnotherUser) {
                Warn(QStringLiteral("Не удалось записать копию базы данных в файл ") + Native(target) +
                     QStringLiteral(". Ошибка: ") + ErrorText(dao::DaoError::Make(dao::err::FileInUse, Native(target))));
                return false;
            }
            // Not a usable database: it is replaced like any other file.
        }
    }
    const QString temp = TemporaryBeside(target, compact ? QStringLiteral("compact") : QStringLiteral("copy"));
    try {
        // No "Отмена": a close of the windows waits for the copy.
        ui::LongWork work(text, 0, false);
        const dao::ProgressTick tick = [&work] { return work.Step(0); };
        if (compact) {
            dao::TickScope ticking(db, tick);
            dao::CompactDatabaseInto(db, temp, &OffThread);
        } else {
            dao::CopyDatabase(db, temp, tick, &OffThread);
        }
    } catch (const dao::DaoError& e) {
        QFile::remove(temp);
        LogDaoError(QStringLiteral("Ошибка записи копии базы данных в файл ") + Native(target), e);
        Warn(QStringLiteral("Не удалось записать копию базы данных в файл ") + Native(target) +
             QStringLiteral(". Ошибка: ") + ErrorText(e) + QStringLiteral("."));
        return false;
    }
    // A rollback journal beside target belongs to the file being replaced (a write of it that a
    // stopped program left unfinished): it goes with that file, never to be played back into the
    // copy when the copy is next opened.
    const bool replacing = QFileInfo::exists(target);
    const QString journal = target + QStringLiteral("-journal");
    const bool journalled = QFileInfo::exists(journal);
    const QString old = TemporaryBeside(target, QStringLiteral("old"));
    const QString oldJournal = old + QStringLiteral("-journal");
    if ((replacing && !QFile::rename(target, old)) || (journalled && !QFile::rename(journal, oldJournal))) {
        if (replacing && !QFileInfo::exists(target))
            QFile::rename(old, target);
        QFile::remove(temp);
        Warn(QStringLiteral("Файл ") + Native(target) +
             QStringLiteral(" занят другой программой или защищен от записи. Копия не сохранена."));
        return false;
    }
    if (!QFile::rename(temp, target)) {
        if (replacing)
            QFile::rename(old, target);
        if (journalled)
            QFile::rename(oldJournal, journal);
        QFile::remove(temp);
        Warn(QStringLiteral("Не удалось записать файл ") + Native(target) + QStringLiteral(". Копия не сохранена."));
        return false;
    }
    QFile::remove(old);
    if (journalled)
        QFile::remove(oldJournal);
    return true;
}

}  // namespace

void DatabaseOpened(const QString& path)
{
    LoadOfficeChoice();
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("BD"), Native(path));
}

bool OpenDatabaseFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (!QFileInfo(path).isFile()) {
        Warn(QStringLiteral("Файл базы данных ") + Native(path) + QStringLiteral(" не найден!"));
        return false;
    }
    if (SameFile(path, CurrentDatabasePath())) {
        ui::Dialogs::Message(QStringLiteral("База данных ") + Native(path) + QStringLiteral(" уже открыта."),
                             ui::Buttons::OK, ui::Icon::Information);
        return true;
    }
    if (!dao::LooksLikeDatabase(path)) {
        Warn(QStringLiteral("Файл ") + Native(path) +
             QStringLiteral(" не является базой данных программы. Выберите файл базы данных (*.mdb)."));
        return false;
    }
    // The check opens the file exclusively (rolling back a write that a stopped program left
    // unfinished), upgrades an older schema and tells the user what is wrong with it; its
    // connection becomes the shared one. The open database is not touched until then.
    try {
        auto db = OpenCheckedDatabase(path);
        if (!db || !TakeWhole(std::move(db), path))
            return false;
    } catch (const dao::DaoError& e) {
        LogDaoError(QStringLiteral("Ошибка открытия базы данных ") + Native(path), e);
        Warn(QStringLiteral("Не удалось открыть базу данных ") + Native(path) + QStringLiteral(". Ошибка: ") +
             ErrorText(e) + QStringLiteral("."));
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
    if (SameFile(target, db->Name())) {
        Warn(QStringLiteral("Эта база данных сейчас открыта в программе. Выберите для копии другое имя файла."));
        return false;
    }
    return CopyTo(*db, target, false, QStringLiteral("Идет сохранение базы данных..."));
}

bool CompactDatabase(QString* report)
{
    auto db = OpenOrWarn();
    if (!db)
        return false;
    const QString path = db->Name();
    const qint64 before = QFileInfo(path).size();
    const QString compacted = TemporaryBeside(path, QStringLiteral("compact"));
    try {
        // No "Отмена": a close of the windows waits for the compaction.
        ui::LongWork work(QStringLiteral("Идет сжатие базы данных..."), 0, false);
        dao::TickScope ticking(*db, [&work] { return work.Step(0); });
        dao::CompactDatabaseInto(*db, compacted, &OffThread);
    } catch (const dao::DaoError& e) {
        QFile::remove(compacted);
        LogDaoError(QStringLiteral("Ошибка сжатия базы данных ") + Native(path), e);
        Warn(QStringLiteral("Не удалось сжать базу данных. Ошибка: ") + ErrorText(e) + QStringLiteral("."));
        return false;
    }
    // Put the compacted file in place of the original, keeping the original until the new file
    // opens.
    const QString original = TemporaryBeside(path, QStringLiteral("old"));
    db->Close();
    db.reset();
    SetCurrentDatabase(nullptr);
    bool ok = QFile::rename(path, original);
    if (ok) {
        ok = QFile::rename(compacted, path);
        if (!ok)
            QFile::rename(original, path);
    }
    if (ok) {
        try {
            SetCurrentDatabase(dao::Database::Open(path, true));
        } catch (...) {
            ok = false;
            QFile::remove(path);
            QFile::rename(original, path);
        }
    }
    if (!ok) {
        QFile::remove(compacted);
        OpenExclusive(path);
        LoadOfficeChoice();
        Warn(QStringLiteral("Не удалось заменить файл базы данных сжатым. База данных ") + Native(path) +
             QStringLiteral(" оставлена без изменений."));
        return false;
    }
    QFile::remove(original);
    const qint64 after = QFileInfo(path).size();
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
    const QString folder = platform::ProgramPath(QStringLiteral("Архив"));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        Warn(QStringLiteral("Не удалось создать папку ") + Native(folder) + QStringLiteral(". База данных не архивирована."));
        return {};
    }
    const QFileInfo fi(db->Name());
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString target = QDir(folder).filePath(fi.completeBaseName() + QStringLiteral("_") + stamp + QStringLiteral(".mdb"));
    for (int i = 2; QFileInfo::exists(target); ++i)
        target = QDir(folder).filePath(fi.completeBaseName() + QStringLiteral("_") + stamp + QStringLiteral("_") +
                                       QString::number(i) + QStringLiteral(".mdb"));
    if (!CopyTo(*db, target, false, QStringLiteral("Идет архивирование базы данных...")))
        return {};
    return target;
}

}  // namespace shell
