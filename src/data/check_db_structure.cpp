#include "data/check_db_structure.h"

#include "data/log.h"
#include "data/schema.h"
#include "platform/dao/database.h"
#include "platform/dao/jet_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

using dao::Database;
using dao::DaoError;
using schema::Column;
using schema::Step;

// The messages of a check made off the window's thread, kept in their order until it has ended.
struct DeferredMessages {
    std::mutex lock;
    std::vector<std::pair<QString, ui::Icon>> messages;
};
DeferredMessages* g_deferred = nullptr;

void Show(const QString& text, ui::Icon icon = ui::Icon::Error)
{
    if (g_deferred) {
        const std::lock_guard<std::mutex> hold(g_deferred->lock);
        g_deferred->messages.emplace_back(text, icon);
        return;
    }
    ui::Dialogs::Message(text, ui::Buttons::OK, icon);
}

// A finding of the structure check that refuses the file: written into the log, then shown.
void Refuse(const QString& finding)
{
    WriteLog(QStringLiteral("Файл базы данных отклонен проверкой структуры: ") + finding);
    Show(finding);
}

QString ErrorText(const DaoError& e)
{
    return QString::number(e.number()) + QStringLiteral(" ") + e.description();
}

// The fatal findings of the check, one text each.
QString MissingTable(const QString& table)
{
    return QStringLiteral("Обнаружены ошибки в структуре файла базы данных! Отсутствует таблица: ") + table +
           QStringLiteral(". Продолжение работы с этим файлом невозможно.");
}
QString MissingField(const QString& table, const QString& column)
{
    return QStringLiteral("Обнаружены ошибки в структуре файла базы данных! В таблице: ") + table +
           QStringLiteral(" отсутствует поле: ") + column +
           QStringLiteral(". Продолжение работы с этим файлом невозможно.");
}
QString WrongType(const QString& table, const QString& column)
{
    return QStringLiteral("Тип данных поля ") + column + QStringLiteral(" таблицы ") + table +
           QStringLiteral(" не соответствует формату. Продолжение работы невозможно.");
}
QString WrongSize(const QString& table, const QString& column)
{
    return QStringLiteral("Размер поля ") + column + QStringLiteral(" таблицы ") + table +
           QStringLiteral(" не соответствует формату. Продолжение работы невозможно.");
}
QString WrongAttributes(const QString& table, const QString& column)
{
    return QStringLiteral("Параметры поля ") + column + QStringLiteral(" таблицы ") + table +
           QStringLiteral(" не соответствуют формату. Продолжение работы невозможно.");
}
QString MissingIndex(const QString& table, const QString& index)
{
    return QStringLiteral("Обнаружены ошибки в структуре файла базы данных! В таблице: ") + table +
           QStringLiteral(" отсутствует индекс: ") + index +
           QStringLiteral(". Продолжение работы с этим файлом невозможно.");
}
QString WrongIndex(const QString& table, const QString& index)
{
    return QStringLiteral("Параметры индекса ") + index + QStringLiteral(" таблицы ") + table +
           QStringLiteral(" не соответствует формату. Продолжение работы невозможно.");
}
QString CannotUpdateTable(const QString& table)
{
    return QStringLiteral("Не удалось обновить структуру таблицы ") + table +
           QStringLiteral(". Продолжение работы с базой данных невозможно!");
}
QString CannotCreateTable(const QString& table)
{
    return QStringLiteral("Не удалось создать таблицу ") + table +
           QStringLiteral(". Продолжение работы с базой данных невозможно!");
}
QString CannotResize(const QString& table, const DaoError& e)
{
    return QStringLiteral("Не удалось изменить размер текстового поля в таблице ") + table +
           QStringLiteral(". Ошибка: ") + ErrorText(e) +
           QStringLiteral(" Закройте другие программы, использующие базу данных и отройте программу в монопольном режиме.");
}
const QString kUnexpectedCheckError = QStringLiteral(
    "Возникли непредвиденные ошибки при проверке файла базы данных на соответствие формату. Продолжение работы с этим файлом невозможно.");
// The changes of the check could not be written into the file (a full disk, a read-only or
// damaged file): the whole upgrade is undone.
QString CannotWrite(const DaoError& e)
{
    return QStringLiteral("Не удалось записать изменения структуры в файл базы данных. Ошибка: ") + ErrorText(e) +
           QStringLiteral(" Продолжение работы с этим файлом невозможно.");
}

// The indexes of the file were built by another program under another order of texts: rebuilt,
// or not rebuilt.
QString IndexesRebuilt(const QString& path)
{
    return QStringLiteral("Индексы файла базы данных ") + path +
           QStringLiteral(" были построены другой программой с другим порядком сортировки текста. Они перестроены "
                          "в порядке этой программы; данные не изменились.");
}
QString IndexesNotRebuilt(const QString& path, const DaoError& e)
{
    return QStringLiteral("Индексы файла базы данных ") + path +
           QStringLiteral(" построены другой программой с другим порядком сортировки текста, и перестроить их не удалось. "
                          "Ошибка: ") +
           ErrorText(e) + QStringLiteral(" Продолжение работы с этим файлом невозможно.");
}

// Errors that come from the file or the disk rather than from the structure the check looks at.
bool IsStorageError(const DaoError& e)
{
    switch (e.number()) {
    case dao::err::DiskFull:
    case dao::err::DiskOrNetwork:
    case dao::err::NotUpdatable:
    case dao::err::UnrecognizedFormat:
    case dao::err::FileInUse:
    case dao::err::LockedByAnotherUser:
        return true;
    default:
        return false;
    }
}

// A file that cannot be opened for a cause of its own (damaged, not a database, read-only).
QString CannotOpenFile(const QString& path, const DaoError& e)
{
    return QStringLiteral("Не удалось открыть файл базы данных ") + path + QStringLiteral(". Ошибка: ") + ErrorText(e);
}

// The first object of the file's schema that the program's schema does not have, as the log names
// it; empty when there is none. The program makes no trigger, no view but its saved queries
// exactly as the data layer writes them, no index over an expression or part of a table's rows,
// no virtual table and no table expression but the layer's own: each of those runs SQL of the
// file's own when the program reads or writes, or when the open checks the file's pages. A row of
// the schema whose rootpage is not one SQLite writes for its kind is not the program's either, nor
// an object that needs a collation or function the program does not register (SQLite says so when
// it prepares what uses the object): the program could not write the table or read the view.
QString ForeignSchemaObject(const std::vector<dao::SchemaObject>& objects)
{
    for (const dao::SchemaObject& o : objects) {
        const QString described = o.type + QStringLiteral(" ") + o.name + QStringLiteral(": ") + o.sql;
        if (!o.malformed.isEmpty())
            return o.type + QStringLiteral(" ") + o.name + QStringLiteral(": ") + o.malformed + QStringLiteral(": ") + o.sql;
        if (o.type == QLatin1String("trigger"))
            return described;
        if (o.type == QLatin1String("view") && (!o.savedQuery || !schema::SavedQueryNames().contains(o.name)))
            return described;
        if (o.computedIndex || o.virtualTable)
            return described;
        if (!o.foreignExpression.isEmpty())
            return o.type + QStringLiteral(" ") + o.name + QStringLiteral(": ") + o.foreignExpression;
    }
    // What the objects need: an object foreign of itself (an index over another program's
    // function) is named above rather than the table whose rows would need it.
    for (const dao::SchemaObject& o : objects)
        if (!o.missing.isEmpty())
            return o.type + QStringLiteral(" ") + o.name + QStringLiteral(": ") + o.missing;
    return {};
}

// What stopped the open when it was no error of the data layer, as one: the words of the error.
DaoError OpenFailure(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return DaoError::Make(dao::err::OutOfMemory);
    return DaoError(dao::err::SyntaxErrorStatement, QString::fromLocal8Bit(e.what()));
}

const QString kNewerDatabase = QStringLiteral(
    "Версия базы данных новее, чем версия программы. Для работы с этой базой рекомендуется обновить программу.");

dao::FieldDef ToFieldDef(const Column& c, const QString& name)
{
    return dao::FieldDef{name, c.type, c.size, c.attributes};
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

class StructureCheck {
public:
    // cancel: the user's "Отмена", looked at before the upgrade is committed (nullptr: none).
    StructureCheck(std::shared_ptr<Database> db, OpenChecks* checks, const std::atomic<bool>* cancel = nullptr)
        : db_(std::move(db)), checks_(checks), cancel_(cancel)
    {
    }

    // Reads INF's version; remembers whether the file is newer than the program. The three
    // columns of the first row and nothing else of it: the organisation's texts there (of any
    // length) are neither read nor converted.
    void CompareVersion()
    {
        try {
            std::vector<dao::FieldValue> values;
            if (!db_->FirstRowValues(QStringLiteral("SELECT appMajor, appMinor, appRevision FROM INF "
                                                    "WHERE IDLU = (SELECT Min(IDLU) FROM INF);"),
                                     {}, values) ||
                values.size() != 3)
                return;  // no row: the file does not count as newer
            const auto part = [&](std::size_t i) { return dao::VbVal(QStringLiteral("0") + values[i].toString()); };
            const double major = part(0);
            const double minor = part(1);
            const double revision = part(2);
            const double fileVersion = major * 1000000.0 + minor * 1000.0 + revision;
            const std::int32_t programVersion =
                schema::kProgramMajor * 1000000 + schema::kProgramMinor * 1000 + schema::kProgramRevision;
            // Stamped with the program's version already: the stamp need not read the row again
            // (in a row whose organisation text is long, reaching these columns reads all of it).
            stamped_ = !values[0].isNull() && !values[1].isNull() && !values[2].isNull() &&
                       major == schema::kProgramMajor && minor == schema::kProgramMinor &&
                       revision == schema::kProgramRevision;
            if (fileVersion > programVersion) {
                newer_ = true;
                Show(kNewerDatabase, ui::Icon::Information);
            }
        } catch (...) {
            // A fresh file, no row or a missing column: the file does not count as newer.
        }
    }

    bool Run()
    {
        if (!CheckBaseTables())
            return false;
        // A file the caller refuses is left exactly as it was: asked before the first write.
        if (checks_ && checks_->admit && !checks_->admit(*db_)) {
            checks_->refused = true;
            return false;
        }
        // The upgrade runs as one transaction, so that a new file gets its structure in one
        // write; a fatal finding still keeps what was done before it. A failure to write (the
        // disk, the file) undoes all of it: the file stays as it was. So does the user's "Отмена",
        // up to the commit.
        try {
            db_->BeginTrans();
            inTransaction_ = true;
        } catch (const DaoError& e) {
            if (e.number() == dao::err::Cancelled)
                return false;
            LogDaoError(QStringLiteral("Ошибка записи структуры файла базы данных ") + db_->Name(), e);
            Show(CannotWrite(e));
            return false;
        }
        const bool ok = RebuildForeignIndexes() && CreateLaterTables() && AppendAddedColumns() &&
                        (FillPrintShop(), !Broken()) && ResizeColumns() && (AddLookupIndexes(), !Broken()) &&
                        (StampVersion(), !Broken());
        if (cancel_ && *cancel_ && !storage_)
            storage_ = DaoError::Make(dao::err::Cancelled);
        if (!Broken()) {
            try {
                db_->CommitTrans();
                inTransaction_ = false;
                if (ok && !rebuilt_.isEmpty())
                    Show(IndexesRebuilt(db_->Name()), ui::Icon::Information);
                return ok;
            } catch (const DaoError& e) {
                storage_ = e;
            } catch (const std::exception& e) {
                storage_ = DaoError(dao::err::SyntaxErrorStatement, QString::fromUtf8(e.what()));
            }
        }
        try {
            while (db_->TransactionLevel() > 0)
                db_->Rollback();
        } catch (...) {
        }
        inTransaction_ = false;
        const DaoError cause = storage_ ? *storage_ : DaoError::Make(dao::err::DiskOrNetwork);
        if (cause.number() == dao::err::Cancelled)
            return false;  // the user stopped it: nothing to tell
        LogDaoError(QStringLiteral("Ошибка записи структуры файла базы данных ") + db_->Name(), cause);
        Show(CannotWrite(cause));
        return false;
    }

private:
    // True once a write has failed for a reason of the disk or the file, or the transaction of the
    // upgrade is gone (SQLite rolls it back on its own after some of those failures): nothing may
    // be written after that, since it would no longer be undone with the rest.
    bool Broken() const
    {
        return storage_.has_value() || (inTransaction_ && db_->TransactionLevel() == 0);
    }

    // Inside a catch block: remembers a failure of the disk or the file, or the user's stop.
    void NoteFailure()
    {
        try {
            throw;
        } catch (const DaoError& e) {
            if ((IsStorageError(e) || e.number() == dao::err::Cancelled) && !storage_)
                storage_ = e;
        } catch (...) {
        }
    }

    // Stage 0: indexes that another program built under another order of texts (a collation of
    // the program's name of its own) are built anew in the program's order: SQLite would take them
    // for damage at the first write of their table. The user is told once the open has passed.
    bool RebuildForeignIndexes()
    {
        QStringList foreign;
        try {
            foreign = db_->IndexesOutOfOrder();
            if (foreign.isEmpty())
                return true;
            WriteLog(QStringLiteral("Индексы файла базы данных ") + db_->Name() +
                     QStringLiteral(" построены с другим порядком сортировки текста, они перестраиваются: ") +
                     foreign.join(QStringLiteral(", ")));
            db_->RebuildIndexes(foreign);
        } catch (const DaoError& e) {
            NoteFailure();
            if (Broken())
                return false;
            LogDaoError(QStringLiteral("Ошибка перестроения индексов файла базы данных ") + db_->Name(), e);
            Show(IndexesNotRebuilt(db_->Name(), e));
            return false;
        } catch (...) {
            NoteFailure();
            if (!Broken()) {
                LogHandledError(QStringLiteral("Перестроение индексов файла базы данных ") + db_->Name());
                Show(kUnexpectedCheckError);
            }
            return false;
        }
        rebuilt_ = foreign;
        return true;
    }

    // Inside a catch block: a fatal finding of the check, shown unless the cause is the disk or
    // the file (Run then names that cause).
    bool Fatal(const QString& finding)
    {
        NoteFailure();
        if (!Broken())
            Refuse(finding);
        return false;
    }

    std::optional<dao::TableDef> FindTable(const QString& name)
    {
        return db_->GetTableDef(name);
    }

    // Stage 1: the base tables must be exactly as defined.
    bool CheckBaseTables()
    {
        try {
            for (const Step& step : schema::BaseSteps()) {
                const auto table = FindTable(step.table);
                if (!table) {
                    Refuse(MissingTable(step.table));
                    return false;
                }
                for (const Column& c : step.columns) {
                    if (!CheckColumn(*table, step.table, c, c.name))
                        return false;
                    if (c.twin && !CheckColumn(*table, step.table, c, c.twinName()))
                        return false;
                }
                for (const schema::Index& index : step.indexes) {
                    if (index.name.trimmed().isEmpty())
                        continue;
                    const dao::IndexDef* found = nullptr;
                    for (const dao::IndexDef& i : table->indexes)
                        if (SameName(i.name, index.name))
                            found = &i;
                    if (!found) {
                        Refuse(MissingIndex(step.table, index.name));
                        return false;
                    }
                    if (!SameName(found->fields, index.fields)) {
                        Refuse(WrongIndex(step.table, index.name));
                        return false;
                    }
                }
            }
            return true;
        } catch (const DaoError& e) {
            if (e.number() == dao::err::Cancelled)
                return false;  // the user stopped the open
            LogHandledError(QStringLiteral("Проверка структуры файла базы данных ") + db_->Name());
            Show(kUnexpectedCheckError);
            return false;
        } catch (...) {
            LogHandledError(QStringLiteral("Проверка структуры файла базы данных ") + db_->Name());
            Show(kUnexpectedCheckError);
            return false;
        }
    }

    static bool CheckColumn(const dao::TableDef& table, const QString& tableName, const Column& c,
                            const QString& name)
    {
        const dao::FieldDef* f = table.field(name);
        if (!f) {
            Refuse(MissingField(tableName, name));
            return false;
        }
        if (f->type != c.type) {
            Refuse(WrongType(tableName, name));
            return false;
        }
        if (f->size != c.size) {
            Refuse(WrongSize(tableName, name));
            return false;
        }
        if (f->attributes != c.attributes) {
            Refuse(WrongAttributes(tableName, name));
            return false;
        }
        return true;
    }

    // Stage 2: tables of later versions, created when missing, with their default rows.
    bool CreateLaterTables()
    {
        std::vector<Step> steps = schema::LaterSteps();
        steps.push_back(schema::ShablonStep());
        for (const Step& step : steps) {
            try {
                if (FindTable(step.table))
                    continue;
                db_->Execute(schema::CreateTableSql(step));
            } catch (...) {
                return Fatal(CannotCreateTable(step.table));
            }
            if (SameName(step.table, QStringLiteral("NAMETABLE")))
                WriteRows(step, schema::NameTableDefaultRows());
            else if (SameName(step.table, QStringLiteral("SPMED")))
                WriteRows(step, schema::MedDefaultRows());
            if (Broken())
                return false;
        }
        return true;
    }

    // The default rows of a table just created: every column after the key, row after row;
    // empty values are left unset. Failures leave the table as far as it got.
    void WriteRows(const Step& step, const dao::FieldArray& values)
    {
        std::vector<QString> names;
        for (std::size_t i = 1; i < step.columns.size(); ++i) {
            names.push_back(step.columns[i].name);
            if (step.columns[i].twin)
                names.push_back(step.columns[i].twinName());
        }
        if (names.empty())
            return;
        try {
            db_->BeginTrans();
            try {
                auto rs = db_->OpenRecordset(step.table, dao::dbOpenTable);
                const std::size_t rows = values.size() / names.size();
                for (std::size_t r = 0; r < rows; ++r) {
                    try {
                        rs->AddNew();
                        for (std::size_t k = 0; k < names.size(); ++k) {
                            const dao::FieldValue& v = values[r * names.size() + k];
                            if (!v.isEmpty() && !(v.isText() && v.toString().isEmpty()))
                                rs->Fields(names[k]).SetValue(v);
                        }
                        rs->Update();
                    } catch (...) {
                        NoteFailure();
                        try { rs->CancelUpdate(); } catch (...) {}
                        if (Broken())
                            break;
                    }
                }
                rs->Close();
            } catch (...) {
                NoteFailure();
            }
            if (Broken())
                return;
            db_->CommitTrans();
        } catch (...) {
            NoteFailure();
            if (!Broken()) {
                try { db_->Rollback(); } catch (...) {}
            }
        }
    }

    // Stage 3: columns of later versions, appended when missing, with their conversions.
    bool AppendAddedColumns()
    {
        for (const Step& step : schema::AddedSteps())
            if (!AppendColumns(step, true) || Broken())
                return false;
        for (const Step& step : schema::UsedColumnSteps())
            if (!AppendColumns(step, false) || Broken())
                return false;
        for (const Step& step : schema::OwnColumnSteps())
            if (!AppendColumns(step, false) || Broken())
                return false;
        return true;
    }

    bool AppendColumns(const Step& step, bool withTwins)
    {
        std::optional<dao::TableDef> table;
        try {
            table = FindTable(step.table);
        } catch (...) {
            return Fatal(MissingTable(step.table));
        }
        if (!table) {
            Refuse(MissingTable(step.table));
            return false;
        }
        for (const Column& c : step.columns) {
            if (!table->field(c.name)) {
                if (!Append(step.table, c, c.name))
                    return false;
                Convert(step.table, c.name);
                if (Broken())
                    return false;
            }
            if (withTwins && c.twin && !table->field(c.twinName()) && !Append(step.table, c, c.twinName()))
                return false;
        }
        return true;
    }

    bool Append(const QString& table, const Column& c, const QString& name)
    {
        try {
            db_->AppendField(table, ToFieldDef(c, name));
            return true;
        } catch (...) {
            return Fatal(CannotUpdateTable(table));
        }
    }

    // The values existing rows get when a column is appended; every other column stays Null.
    void Convert(const QString& table, const QString& column)
    {
        const QString key = table.toUpper() + QLatin1Char('.') + column.toUpper();
        try {
            if (key == QLatin1String("EXAM.IZCHOR")) {
                db_->Execute(QStringLiteral("UPDATE EXAM SET IzCHOr = 0;"));
            } else if (key == QLatin1String("EXAM.OCPO")) {
                db_->Execute(QStringLiteral("UPDATE EXAM SET OcPO = 1;"));
                db_->Execute(QStringLiteral("UPDATE EXAM SET OcPO = 2 WHERE kursovaya <> 0;"));
            } else if (key == QLatin1String("EXAM.VIDDOKUM")) {
                db_->Execute(QStringLiteral("UPDATE EXAM SET VidDokum = 0;"));
            } else if (key == QLatin1String("SPNAGR.OCPONAGR")) {
                db_->Execute(QStringLiteral("UPDATE SPNAGR SET OcPONagr = 1;"));
                db_->Execute(QStringLiteral("UPDATE SPNAGR SET OcPONagr = 2 WHERE kursovaya <> 0;"));
            } else if (key == QLatin1String("SPNAGR.VIDDOKUM")) {
                db_->Execute(QStringLiteral("UPDATE SPNAGR SET VidDokum = 0;"));
            } else if (key == QLatin1String("INF.TOPPRONTER")) {
                // The first row's value alone: nothing else of the row is read.
                db_->Execute(QStringLiteral("UPDATE INF SET TopPronter = 0 WHERE IDLU = (SELECT Min(IDLU) FROM INF);"));
            } else if (key == QLatin1String("SPSTUD.PCODSPEC")) {
                db_->Execute(QStringLiteral("UPDATE SPSTUD SET PCodSpec = True;"));
            } else if (key == QLatin1String("SPSTUD.GRAGD")) {
                db_->Execute(QStringLiteral("UPDATE SPSTUD SET gragd = 185;"));
            }
        } catch (...) {
            // A conversion that fails leaves the column as it is.
            NoteFailure();
        }
    }

    // Stage 4: the print shop of the organisation row defaults to 6. One UPDATE of that column
    // of the first row, written only when it is empty: nothing else of the row is read.
    void FillPrintShop()
    {
        try {
            db_->Execute(QStringLiteral("UPDATE INF SET IDT = 6 WHERE IDLU = (SELECT Min(IDLU) FROM INF) AND IDT IS NULL;"));
        } catch (...) {
            NoteFailure();
        }
    }

    // Stage 5: SPOTD.NAIM and its twin as Text 255.
    bool ResizeColumns()
    {
        const Step& step = schema::ResizedStep();
        std::optional<dao::TableDef> table;
        try {
            table = FindTable(step.table);
        } catch (...) {
            return Fatal(MissingTable(step.table));
        }
        if (!table) {
            Refuse(MissingTable(step.table));
            return false;
        }
        for (const Column& c : step.columns) {
            QStringList names{c.name};
            if (c.twin)
                names << c.twinName();
            for (const QString& name : names) {
                const dao::FieldDef* f = table->field(name);
                if (!f) {
                    if (!Append(step.table, c, name))
                        return false;
                } else if (f->size != c.size && !Rebuild(step.table, c, name)) {
                    return false;
                }
                if (Broken())
                    return false;
            }
        }
        return true;
    }

    // Rebuilds a text column with the schema's size through a temporary column, keeping its
    // trimmed values. All of it is one transaction: a failure part-way leaves the column as it
    // was, never the values only in the temporary column.
    bool Rebuild(const QString& table, const Column& c, const QString& name)
    {
        const QString temp = name + QStringLiteral("2");
        try {
            db_->BeginTrans();
            try {
                const auto current = FindTable(table);
                if (current && current->field(temp)) {
                    try {
                        db_->Execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + temp +
                                     QStringLiteral(";"));
                    } catch (...) {
                        NoteFailure();
                        if (Broken())
                            throw;
                    }
                }
                db_->AppendField(table, ToFieldDef(c, temp));
                db_->Execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET  ") + table + QStringLiteral(".") +
                             temp + QStringLiteral(" = Trim([") + table + QStringLiteral("]![") + name +
                             QStringLiteral("]);"));
                db_->Execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + name +
                             QStringLiteral(";"));
                db_->AppendField(table, ToFieldDef(c, name));
                db_->Execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET  ") + table + QStringLiteral(".") +
                             name + QStringLiteral(" = Trim([") + table + QStringLiteral("]![") + temp +
                             QStringLiteral("]);"));
                db_->Execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + temp +
                             QStringLiteral(";"));
                db_->CommitTrans();
            } catch (...) {
                NoteFailure();
                if (!Broken()) {
                    try { db_->Rollback(); } catch (...) {}
                }
                throw;
            }
            return true;
        } catch (const DaoError& e) {
            NoteFailure();
            if (!Broken())
                Show(CannotResize(table, e), ui::Icon::None);
            return false;
        } catch (const std::exception& e) {
            Show(CannotResize(table, DaoError(dao::err::SyntaxErrorStatement, QString::fromUtf8(e.what()))),
                 ui::Icon::None);
            return false;
        }
    }

    // The indexes of the keys that lists and books filter and join on, added where missing. A
    // file that has an index of that name, or another index over the same fields, keeps it. An
    // index that cannot be made leaves the file usable, only slower: that is no finding.
    void AddLookupIndexes()
    {
        for (const schema::LookupIndex& wanted : schema::LookupIndexes()) {
            try {
                const auto table = FindTable(wanted.table);
                if (!table)
                    continue;
                bool present = false;
                for (const dao::IndexDef& i : table->indexes)
                    present = present || SameName(i.name, wanted.index.name) || SameName(i.fields, wanted.index.fields);
                for (const QString& part : wanted.index.fields.split(QLatin1Char(';')))
                    present = present || !table->field(QString(part).remove(QLatin1Char('+')).remove(QLatin1Char('-')));
                if (!present)
                    db_->Execute(schema::CreateIndexSql(wanted));
            } catch (...) {
                NoteFailure();
            }
            if (Broken())
                return;
        }
    }

    // Stage 6: the program's version, unless the file is newer.
    void StampVersion()
    {
        if (newer_ || stamped_)
            return;
        // The three columns of the first row and nothing else of it: the organisation's texts
        // there (of any length) are neither read nor converted. A row that holds the program's
        // version already is not written again: a write rewrites the whole row.
        try {
            const dao::FieldValue major(schema::kProgramMajor), minor(schema::kProgramMinor),
                revision(schema::kProgramRevision);
            db_->Execute(QStringLiteral("UPDATE INF SET appMajor = ?, appMinor = ?, appRevision = ? "
                                        "WHERE IDLU = (SELECT Min(IDLU) FROM INF) AND NOT (Nz(appMajor, -1) = ? "
                                        "AND Nz(appMinor, -1) = ? AND Nz(appRevision, -1) = ?);"),
                         {major, minor, revision, major, minor, revision});
        } catch (...) {
            NoteFailure();
        }
    }

    std::shared_ptr<Database> db_;
    OpenChecks* checks_ = nullptr;
    const std::atomic<bool>* cancel_ = nullptr;
    QStringList rebuilt_;  // the indexes built anew in the program's order
    bool newer_ = false;
    bool stamped_ = false;  // the file holds the program's version already
    bool inTransaction_ = false;
    std::optional<DaoError> storage_;  // the first failure of the disk or the file
};

void CloseQuietly(const std::shared_ptr<Database>& db)
{
    if (!db)
        return;
    try {
        db->Close();
    } catch (...) {
    }
}

// What a failed creation leaves is no database: the file it made (or found empty) goes, with its
// journal, before the failure is told, so that no empty file stays as if it were one.
void RemoveFailedCreation(const QString& path)
{
    for (const QString& file : {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
                                path + QStringLiteral("-shm")}) {
        if (QFileInfo::exists(file) && !QFile::remove(file))
            LogHandledError(QStringLiteral("Не удалось удалить файл несозданной базы данных ") + file);
    }
}

bool CreateStructure(const QString& path)
{
    const QFileInfo before(path);
    const bool ours = !before.exists() || (before.isFile() && before.size() == 0);
    std::shared_ptr<Database> db;
    try {
        db = Database::Create(path);
        db->BeginTrans();
        for (const Step& step : schema::BaseSteps()) {
            const QString create = schema::CreateTableSql(step);
            if (create.isEmpty())
                continue;
            db->Execute(create);
            for (const QString& index : schema::CreateIndexSql(step))
                db->Execute(index);
        }
        auto rs = db->OpenRecordset(QStringLiteral("INF"), dao::dbOpenDynaset);
        rs->AddNew();
        try {
            rs->Update();
        } catch (...) {
        }
        rs->Close();
        db->CommitTrans();
    } catch (const std::exception& e) {
        const auto* dao = dynamic_cast<const DaoError*>(&e);
        const DaoError error = dao ? *dao : DaoError(dao::err::SyntaxErrorStatement, QString::fromUtf8(e.what()));
        LogDaoError(QStringLiteral("Ошибка создания файла базы данных ") + path, error);
        try {
            if (db && db->IsOpen() && db->TransactionLevel() > 0)
                db->Rollback();
        } catch (...) {
        }
        CloseQuietly(db);
        if (ours)
            RemoveFailedCreation(path);
        Show(QStringLiteral("Произошла непредвиденная ошибка при создании файла базы данных: ") + ErrorText(error));
        return false;
    }
    CloseQuietly(db);
    return true;
}

// Opens the file for the check, exclusively (rolling back a write that a stopped program left
// unfinished); nullptr after telling why it cannot be, or when the user stopped it.
std::shared_ptr<Database> OpenForCheck(const QString& path, const dao::SchemaGate& gate)
{
    if (!QFileInfo::exists(path)) {
        Show(QStringLiteral("Файл базы данных ") + path + QStringLiteral(" не найден!"));
        return nullptr;
    }
    try {
        return Database::Open(path, true, false, {}, gate);
    } catch (const DaoError& e) {
        if (e.number() == dao::err::Cancelled && dao::CancelScope::Raised())
            return nullptr;
        LogDaoError(QStringLiteral("Ошибка открытия файла базы данных ") + path, e);
        if (e.number() == dao::err::FileInUse || e.number() == dao::err::LockedByAnotherUser) {
            Show(QStringLiteral("Для открытия базы данных: ") + path +
                     QStringLiteral(" требуется монопольный доступ. Закройте все программы, использующие эту базу данных, после чего запустите программу ") +
                     QStringLiteral("\"") + ui::kProgramTitle + QStringLiteral("\"") + QStringLiteral(" заново."),
                 ui::Icon::Warning);
        } else {
            // A damaged, read-only or unreadable file: its own cause, not a lock.
            Show(CannotOpenFile(path, e));
        }
        return nullptr;
    } catch (const std::exception& e) {
        // Not the data layer's (memory ran out): no lock either, the error's own words.
        const DaoError cause = OpenFailure(e);
        LogDaoError(QStringLiteral("Ошибка открытия файла базы данных ") + path, cause);
        Show(CannotOpenFile(path, cause));
        return nullptr;
    } catch (...) {
        LogHandledError(QStringLiteral("Ошибка открытия файла базы данных ") + path);
        Show(kUnexpectedCheckError);
        return nullptr;
    }
}

std::shared_ptr<Database> CheckStructure(const QString& path, OpenChecks* checks = nullptr)
{
    // The whole open runs off this thread, on a connection of that thread's own: the check of the
    // file's pages, the look at its schema, its lock, the rollback of a write a stopped program
    // left, the check of the structure and its upgrade, and what the caller reads next. The windows
    // keep answering and the dialog shows whatever the disk does; the messages are shown once the
    // work has ended, in their order. The connection is handed back here, no longer used there.
    // With "Отмена" (OpenChecks::cancellable) the user may stop it until the check has passed (its
    // upgrade committed): the file is then as it was, and closed; after that the open ends as it
    // would have.
    // Its dialog is closed before a message that ends the open, which then stands alone.
    const bool cancellable = checks && checks->cancellable;
    std::optional<ui::LongWork> work(std::in_place, kOpeningText, 0, cancellable);
    if (cancellable)
        work->SetCancelText(QStringLiteral("Операция прерывается..."));
    if (checks && checks->showAtOnce)
        work->ShowNow();
    const std::atomic<bool>& cancel = work->CancelFlag();
    // A file whose schema would run SQL of its own (a trigger that the check's first write would
    // fire, a view, a computed index, a CHECK constraint that the check of its pages would work
    // out) is damaged for this program: refused before any of it runs and before anything of the
    // check reads or writes a table, so the file stays exactly as it was.
    const dao::SchemaGate gate = ForeignSchemaGate(path);
    std::shared_ptr<Database> db;
    bool passed = false;
    DeferredMessages deferred;
    std::exception_ptr failure;
    g_deferred = &deferred;
    try {
        ui::LongWork::Call([&] {
            std::optional<dao::CancelScope> scope;
            if (cancellable)
                scope.emplace(cancel);
            db = OpenForCheck(path, gate);
            if (!db)
                return;
            StructureCheck check(db, checks, cancellable ? &cancel : nullptr);
            {
                std::optional<dao::TickScope> ticking;
                if (cancellable)
                    ticking.emplace(*db, [&cancel] { return !cancel.load(); });
                check.CompareVersion();
                passed = check.Run();
            }
            // The check has passed, its upgrade committed: the open goes on to its end, a cancel
            // now coming too late.
            scope.reset();
            if (passed && checks && checks->thenRead)
                checks->thenRead(*db);
            // What is not handed back is closed where it was worked on.
            if (!passed) {
                CloseQuietly(db);
                db.reset();
            }
        });
    } catch (...) {
        failure = std::current_exception();
    }
    g_deferred = nullptr;
    if (cancellable && cancel && !passed) {
        // Stopped by the user (or by a close of the windows): nothing to tell.
        CloseQuietly(db);
        checks->cancelled = true;
        WriteLog(QStringLiteral("Открытие файла базы данных ") + path + QStringLiteral(" отменено"));
        return nullptr;
    }
    if (!deferred.messages.empty() || (failure && !db))
        work.reset();
    for (const auto& [text, icon] : deferred.messages)
        Show(text, icon);
    if (failure && !db) {
        // The open itself could not be made (the work's thread could not start, memory ran out):
        // no lock, the error's own words.
        try {
            std::rethrow_exception(failure);
        } catch (const DaoError& e) {
            LogDaoError(QStringLiteral("Ошибка открытия файла базы данных ") + path, e);
            Show(CannotOpenFile(path, e));
        } catch (const std::exception& e) {
            const DaoError cause = OpenFailure(e);
            LogDaoError(QStringLiteral("Ошибка открытия файла базы данных ") + path, cause);
            Show(CannotOpenFile(path, cause));
        } catch (...) {
            LogHandledError(QStringLiteral("Ошибка открытия файла базы данных ") + path);
            Show(kUnexpectedCheckError);
        }
        return nullptr;
    }
    if (failure) {
        CloseQuietly(db);
        std::rethrow_exception(failure);
    }
    if (!passed) {
        CloseQuietly(db);
        return nullptr;
    }
    return db;
}

}  // namespace

const QString kOpeningText = QStringLiteral("Идет открытие базы данных...");

dao::SchemaGate ForeignSchemaGate(const QString& path)
{
    return [path](const std::vector<dao::SchemaObject>& objects) {
        const QString foreign = ForeignSchemaObject(objects);
        if (!foreign.isEmpty())
            throw DaoError::Make(dao::err::UnrecognizedFormat, path)
                .WithCause(0, QStringLiteral("объект схемы, которого нет в программе: ") + foreign);
    };
}

bool CheckDbStructure(const QString& path, bool createMode)
{
    if (createMode)
        return CreateStructure(path);
    const auto db = CheckStructure(path);
    CloseQuietly(db);
    return db != nullptr;
}

std::shared_ptr<dao::Database> OpenCheckedDatabase(const QString& path)
{
    return CheckStructure(path);
}

std::shared_ptr<dao::Database> OpenCheckedDatabase(const QString& path, OpenChecks& checks)
{
    checks.refused = false;
    checks.cancelled = false;
    return CheckStructure(path, &checks);
}
