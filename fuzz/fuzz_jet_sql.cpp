// The Jet SQL translator. The input is a Jet text. Rules:
// - at the start, a table of Jet statements with the rows Jet gives for them on a small database
//   (written by hand from Jet's rules: "&" with Null, "+" with Null, Like's * ? # and [...],
//   #m/d/yyyy# dates, True and False, IIf, Nz, TOP n, Count and Sum with Null,
//   texts compared without regard to case, Null first in an ascending order, joins, a crosstab,
//   parameters, INSERT ... SELECT, UPDATE, DELETE);
// - every input, as a text: the translator gives a translation or its DaoError, nothing else;
//   what SQLite accepts of a translation, over the program's own schema, is one statement with as
//   many parameters as the translation says it holds (the layer binds them in that order), also
//   for the final query of a crosstab, whose headings query holds the same or, for a fixed list of
//   headings, none; and an index name goes to SQLite and comes back unchanged;
// - every input, read as an expression of jet_model.h over the small database's table: the value
//   Jet's rules give on each of its rows is the value the translated query gives (where the
//   model knows it), and a query whose every value the model knows is not refused.
#include "fuzz_support.h"
#include "jet_known.h"
#include "jet_model.h"

#include "data/check_db_structure.h"
#include "platform/dao/database.h"
#include "platform/dao/jet_sql.h"

#include <QDir>
#include <QHash>

#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

using fuzz::Known;

std::shared_ptr<dao::Database> g_db;     // the program's schema
std::shared_ptr<dao::Database> g_small;  // the small database of the known answers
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

// The small database: T (see jet_model.h, KnownTable), G (groups of T's rows) and W (written by
// the statements of the table).
void MakeSmallDatabase()
{
    g_small = dao::Database::Create(QDir(fuzz::Folder()).filePath(QStringLiteral("jet_known.mdb")));
    g_small->Execute(QStringLiteral("CREATE TABLE T (id LONG, s TEXT(40), n LONG, b BIT, d DATETIME, x DOUBLE)"));
    g_small->Execute(QStringLiteral("CREATE TABLE G (gid LONG, id LONG, name TEXT(20))"));
    g_small->Execute(QStringLiteral("CREATE TABLE W (a LONG, t TEXT(40))"));
    auto orNull = [](const auto& v) { return v ? dao::FieldValue(*v) : dao::FieldValue::Null(); };
    for (const fuzz::model::TableRow& r : fuzz::model::KnownTable())
        g_small->Execute(QStringLiteral("INSERT INTO T (id, s, n, b, d, x) VALUES (?, ?, ?, ?, ?, ?)"),
                         {r.id, orNull(r.s), orNull(r.n), r.b, orNull(r.d), orNull(r.x)});
    for (const auto& [gid, id, name] : {std::tuple{1, 1, "Г1"}, std::tuple{2, 3, "Г2"}, std::tuple{3, 3, "Г3"}})
        g_small->Execute(QStringLiteral("INSERT INTO G (gid, id, name) VALUES (?, ?, ?)"), {gid, id, QString::fromUtf8(name)});
}

// Statements with the rows Jet gives for them on the small database, in their order (the
// statements to execute first, then the query).
void CheckKnownResults()
{
    using K = Known;
    const auto T = [](const char* t) { return K::Txt(t); };
    const auto N = [](double v) { return K::Num(v); };
    const K Null = K::Nul(), True = K::True(), False = K::False();
    const struct {
        std::vector<const char*> execute;
        const char* query;
        dao::Params params;
        std::vector<std::vector<K>> rows;
    } cases[] = {
        // "&" takes Null for "", unless both sides are Null; "+" keeps Null.
        {{}, "SELECT id, s & \"!\" AS v FROM T ORDER BY id", {},
         {{N(1), T("Иванов!")}, {N(2), T("!")}, {N(3), T("петров!")}, {N(4), T("A*B!")}, {N(5), T("x1y!")}}},
        {{}, "SELECT id FROM T WHERE s & Null IS NULL", {}, {{N(2)}}},
        {{}, "SELECT id FROM T WHERE s + \"z\" IS NULL", {}, {{N(2)}}},
        {{}, "SELECT id, x & \"\" AS v FROM T ORDER BY id", {},
         {{N(1), T("2,5")}, {N(2), T("")}, {N(3), T("-1")}, {N(4), T("10")}, {N(5), T("0")}}},
        {{}, "SELECT id, d & \"\" AS v FROM T ORDER BY id", {},
         {{N(1), T("15.03.2001")}, {N(2), T("01.12.1999")}, {N(3), T("")}, {N(4), T("02.01.2003")}, {N(5), T("01.02.2003")}}},
        {{}, "SELECT id, b & \"\" AS v FROM T WHERE id < 3 ORDER BY id", {}, {{N(1), T("-1")}, {N(2), T("0")}}},
        // Like.
        {{}, "SELECT id FROM T WHERE s Like \"*ов\" ORDER BY id", {}, {{N(1)}, {N(3)}}},
        {{}, "SELECT id FROM T WHERE s Like \"П*\"", {}, {{N(3)}}},
        {{}, "SELECT id FROM T WHERE s Like \"x#y\"", {}, {{N(5)}}},
        {{}, "SELECT id FROM T WHERE s Like \"A[*]B\"", {}, {{N(4)}}},
        {{}, "SELECT id FROM T WHERE s Like \"?1?\"", {}, {{N(5)}}},
        {{}, "SELECT id FROM T WHERE s Like \"*[0-9]*\"", {}, {{N(5)}}},
        {{}, "SELECT id FROM T WHERE s Like \"[!x]*\" ORDER BY id", {}, {{N(1)}, {N(3)}, {N(4)}}},
        {{}, "SELECT id FROM T WHERE [s] Like '*в' ORDER BY id", {}, {{N(1)}, {N(3)}}},
        // Dates are month/day/year between #.
        {{}, "SELECT id FROM T WHERE d = #3/15/2001#", {}, {{N(1)}}},
        {{}, "SELECT id FROM T WHERE d > #12/31/2000# ORDER BY id", {}, {{N(1)}, {N(4)}, {N(5)}}},
        {{}, "SELECT id FROM T WHERE d BETWEEN #1/1/2003# AND #1/31/2003#", {}, {{N(4)}}},
        {{}, "SELECT id, Year(d) AS y FROM T WHERE id IN (1, 3) ORDER BY id", {}, {{N(1), N(2001)}, {N(3), Null}}},
        {{}, "SELECT id FROM T WHERE IsNull(d)", {}, {{N(3)}}},
        // True is -1.
        {{}, "SELECT id FROM T WHERE b = True ORDER BY id", {}, {{N(1)}, {N(3)}}},
        {{}, "SELECT id FROM T WHERE b = -1 ORDER BY id", {}, {{N(1)}, {N(3)}}},
        {{}, "SELECT id FROM T WHERE b ORDER BY id", {}, {{N(1)}, {N(3)}}},
        {{}, "SELECT id FROM T WHERE Not b ORDER BY id", {}, {{N(2)}, {N(4)}, {N(5)}}},
        {{}, "SELECT DISTINCT b FROM T ORDER BY b", {}, {{True}, {False}}},
        {{}, "SELECT b, Count(*) AS c FROM T GROUP BY b ORDER BY b", {}, {{True, N(2)}, {False, N(3)}}},
        // IIf takes its third part for Null; Nz.
        {{}, "SELECT id, IIf(x > 1, \"big\", \"small\") AS v FROM T ORDER BY id", {},
         {{N(1), T("big")}, {N(2), T("small")}, {N(3), T("small")}, {N(4), T("big")}, {N(5), T("small")}}},
        {{}, "SELECT id, Nz(s, \"—\") AS v FROM T ORDER BY id", {},
         {{N(1), T("Иванов")}, {N(2), T("—")}, {N(3), T("петров")}, {N(4), T("A*B")}, {N(5), T("x1y")}}},
        {{}, "SELECT id, Nz(x, 0) + 1 AS v FROM T ORDER BY id", {},
         {{N(1), N(3.5)}, {N(2), N(1)}, {N(3), N(0)}, {N(4), N(11)}, {N(5), N(1)}}},
        // TOP n.
        {{}, "SELECT TOP 2 id FROM T ORDER BY id DESC", {}, {{N(5)}, {N(4)}}},
        // Aggregates pass Null over.
        {{}, "SELECT Count(s) AS c, Count(*) AS a FROM T", {}, {{N(4), N(5)}}},
        {{}, "SELECT Sum(x) AS v FROM T", {}, {{N(11.5)}}},
        // Texts: functions, comparison without regard to case, Null first, digits, Latin, Cyrillic.
        {{}, "SELECT id, Len(s) AS v FROM T WHERE id < 3 ORDER BY id", {}, {{N(1), N(6)}, {N(2), Null}}},
        {{}, "SELECT Mid(s, 2, 3) AS a, Left(s, 1) AS b, UCase(s) AS c FROM T WHERE id = 1", {},
         {{T("ван"), T("И"), T("ИВАНОВ")}}},
        {{}, "SELECT id FROM T WHERE s = \"ИВАНОВ\"", {}, {{N(1)}}},
        {{}, "SELECT id FROM T WHERE s = 'петров'", {}, {{N(3)}}},
        {{}, "SELECT id FROM T WHERE s <> \"Иванов\" ORDER BY id", {}, {{N(3)}, {N(4)}, {N(5)}}},
        {{}, "SELECT id FROM T WHERE s IN (\"Иванов\", \"x1y\") ORDER BY id", {}, {{N(1)}, {N(5)}}},
        {{}, "SELECT id FROM T ORDER BY s, id", {}, {{N(2)}, {N(4)}, {N(5)}, {N(1)}, {N(3)}}},
        // Numbers.
        {{}, "SELECT id FROM T WHERE n > 0 AND x > 0 ORDER BY id", {}, {{N(1)}}},
        {{}, "SELECT id FROM T WHERE n Mod 2 = 0 ORDER BY id", {}, {{N(4)}, {N(5)}}},
        {{}, "SELECT DISTINCTROW id FROM T WHERE id < 3 ORDER BY id", {}, {{N(1)}, {N(2)}}},
        // Joins, nested and not.
        {{}, "SELECT T.id, G.name FROM T INNER JOIN G ON T.id = G.id ORDER BY G.gid", {},
         {{N(1), T("Г1")}, {N(3), T("Г2")}, {N(3), T("Г3")}}},
        {{}, "SELECT T.id, G.name FROM T LEFT JOIN G ON T.id = G.id WHERE T.id < 3 ORDER BY T.id", {},
         {{N(1), T("Г1")}, {N(2), Null}}},
        {{}, "SELECT T.id, G.name, W.a FROM ((T INNER JOIN G ON T.id = G.id) LEFT JOIN W ON G.gid = W.a) ORDER BY G.gid",
         {}, {{N(1), T("Г1"), Null}, {N(3), T("Г2"), Null}, {N(3), T("Г3"), Null}}},
        // A crosstab: one column per heading in ascending order, Null where no row falls.
        {{}, "TRANSFORM Count(id) AS c SELECT b FROM T WHERE d IS NOT NULL GROUP BY b PIVOT Year(d)", {},
         {{True, Null, N(1), Null}, {False, N(1), Null, N(2)}}},
        // Parameters.
        {{}, "SELECT id FROM T WHERE s = ?", {QStringLiteral("x1y")}, {{N(5)}}},
        {{}, "SELECT id FROM T WHERE d >= ? ORDER BY id", {QDate(2003, 1, 1)}, {{N(4)}, {N(5)}}},
        // A name Jet does not know in a query is a parameter left without its value; a table it
        // does not know is not found.
        {{}, "SELECT nosuch FROM T", {}, {{K::Err(3061)}}},
        {{}, "SELECT id FROM NoSuchTable", {}, {{K::Err(3078)}}},
        // Changes.
        {{"INSERT INTO W (a, t) SELECT id, s FROM T WHERE b"}, "SELECT a, t FROM W ORDER BY a", {},
         {{N(1), T("Иванов")}, {N(3), T("петров")}}},
        {{"UPDATE W SET t = t & \"!\" WHERE a = 3"}, "SELECT a, t FROM W ORDER BY a", {},
         {{N(1), T("Иванов")}, {N(3), T("петров!")}}},
        {{"DELETE FROM W WHERE t Like \"и*\""}, "SELECT a, t FROM W ORDER BY a", {}, {{N(3), T("петров!")}}},
    };
    QStringList wrong;
    for (const auto& c : cases) {
        try {
            for (const char* statement : c.execute)
                g_small->Execute(QString::fromUtf8(statement));
        } catch (const dao::DaoError& e) {
            wrong << QString::fromUtf8(c.execute.front()) + QStringLiteral(": error ") + QString::number(e.number()) +
                         QLatin1Char(' ') + e.description();
            continue;
        }
        const QString diff = fuzz::Differences(fuzz::Run(*g_small, QString::fromUtf8(c.query), c.params), c.rows);
        if (!diff.isEmpty())
            wrong << QString::fromUtf8(c.query) + QStringLiteral(": ") + diff;
    }
    if (!wrong.isEmpty())
        fuzz::Fail("Jet's known results", wrong.join(QLatin1Char('\n')));
}

// The input as an expression of the model, over T's rows.
void CheckModel(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const fuzz::model::Expression e = fuzz::model::Read(in);
    const QString sql = QStringLiteral("SELECT id, ") + e.jet + QStringLiteral(" AS v FROM T ORDER BY id");
    const fuzz::Rows got = fuzz::Run(*g_small, sql);
    const bool allKnown = std::all_of(e.perRow.begin(), e.perRow.end(), [](const auto& v) { return v.has_value(); });
    if (got.error) {
        FUZZ_CHECK(!allKnown, sql + QStringLiteral(": refused with error ") + QString::number(*got.error));
        return;
    }
    FUZZ_CHECK(got.rows.size() == e.perRow.size(), sql + QStringLiteral(": %1 rows").arg(got.rows.size()));
    for (size_t r = 0; r < e.perRow.size(); ++r) {
        if (!e.perRow[r])
            continue;
        const fuzz::model::Value& v = *e.perRow[r];
        const Known k = v.kind == fuzz::model::Value::Null     ? Known::Nul()
                        : v.kind == fuzz::model::Value::Number ? Known::Num(v.number)
                                                               : Known::Txt(v.text);
        FUZZ_CHECK(fuzz::Matches(got.rows[r][1], k), sql + QStringLiteral("\nrow %1: Jet's rules give ").arg(r + 1) +
                                                         k.Shown() + QStringLiteral(", the query ") + fuzz::Shown(got.rows[r][1]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(true);
    // The program's own schema, made and brought up to date by the program's own code.
    const QString path = QDir(fuzz::Folder()).filePath(QStringLiteral("jet_sql.mdb"));
    if (!CheckDbStructure(path, true) || !(g_db = OpenCheckedDatabase(path)))
        fuzz::Fail("the schema database is made", path);
    MakeSmallDatabase();
    CheckKnownResults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckModel(data, size);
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
