// The Jet SQL translator. The input is a Jet text. Rules: the translator gives a translation or
// its DaoError, nothing else; what SQLite accepts of a translation, over the program's own schema,
// is one statement with as many parameters as the translation says it holds (the layer binds
// them in that order), also for the final query of a crosstab, whose headings query holds the
// same or, for a fixed list of headings, none; and an index name goes to SQLite and comes back
// unchanged.
#include "fuzz_support.h"

#include "data/check_db_structure.h"
#include "platform/dao/database.h"
#include "platform/dao/jet_sql.h"

#include <QDir>
#include <QHash>

#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

std::shared_ptr<dao::Database> g_db;
QHash<QString, std::optional<std::vector<dao::jet::SchemaColumn>>> g_columns;

std::optional<std::vector<dao::jet::SchemaColumn>> Columns(const QString& table)
{
    const QString key = table.toUpper();
    if (const auto it = g_columns.constFind(key); it != g_columns.constEnd())
        return *it;
    std::optional<std::vector<dao::jet::SchemaColumn>> out;
    if (const std::optional<dao::TableDef> def = g_db->GetTableDef(table)) {
        out.emplace();
        for (const dao::FieldDef& f : def->fields)
            out->push_back({f.name, f.type});
    }
    if (g_columns.size() > 4096)
        g_columns.clear();  // the names of a long run's inputs: most of them no table at all
    g_columns.insert(key, out);
    return out;
}

// SQLite's view of one translated text: nothing when it refuses it (a name the schema lacks,
// a type it cannot compare); otherwise one whole statement with `parameters` parameters (or none,
// where `noneToo`).
void CheckPrepared(const std::string& sql, int parameters, const QString& jet, bool noneToo = false)
{
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(g_db->Handle(), sql.c_str(), int(sql.size()), &st, &tail);
    if (rc != SQLITE_OK || !st) {
        sqlite3_finalize(st);
        return;
    }
    const int bound = sqlite3_bind_parameter_count(st);
    sqlite3_finalize(st);
    const std::string rest = tail ? std::string(tail) : std::string();
    FUZZ_CHECK(rest.find_first_not_of(" \t\r\n;") == std::string::npos,
               QStringLiteral("a second statement after the first: ") + QString::fromStdString(sql) +
                   QStringLiteral("\nfrom ") + jet);
    FUZZ_CHECK(bound == parameters || (noneToo && bound == 0), QStringLiteral("%1 parameters in SQLite's text, %2 counted: ")
                                        .arg(bound)
                                        .arg(parameters) +
                                        QString::fromStdString(sql) + QStringLiteral("\nfrom ") + jet);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(true);
    // The program's own schema, made and brought up to date by the program's own code.
    const QString path = QDir(fuzz::Folder()).filePath(QStringLiteral("jet_sql.mdb"));
    if (!CheckDbStructure(path, true) || !(g_db = OpenCheckedDatabase(path)))
        fuzz::Fail("the schema database is made", path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString jet = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    dao::jet::Translation tr;
    try {
        tr = dao::jet::Translate(jet, Columns);
    } catch (const dao::DaoError&) {
        return 0;  // a text the translator cannot read, said as Jet says it
    }
    CheckPrepared(tr.sql, tr.parameterCount, jet);
    if (tr.kind == dao::jet::StatementKind::Crosstab) {
        CheckPrepared(tr.pivotValuesSql, tr.parameterCount, jet, true);
        FUZZ_CHECK(bool(tr.buildCrosstab), jet);
        // Headings as a file's rows may hold them: quotes, brackets, an empty one, a Null's "".
        for (const std::vector<std::string>& headings :
             {std::vector<std::string>{}, std::vector<std::string>{"5", "4"},
              std::vector<std::string>{"a'b", "c\"d", "[e]", "", "ж ж"}}) {
            try {
                CheckPrepared(tr.buildCrosstab(headings), tr.parameterCount, jet);
            } catch (const dao::DaoError&) {
                // Headings the crosstab refuses, said as Jet says it.
            }
        }
    }
    // Index names: Jet's name kept in SQLite's and read back.
    const QString table = jet.section(QLatin1Char(' '), 0, 0), index = jet.section(QLatin1Char(' '), 1);
    FUZZ_CHECK(dao::jet::JetIndexName(table, dao::jet::SqliteIndexName(table, index)) == index,
               table + QStringLiteral(" / ") + index);
    return 0;
}
