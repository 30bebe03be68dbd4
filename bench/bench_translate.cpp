// Translation of the longest SQL text of the program (the groups list: a four-way nested join
// with "&" and IIf in every column), uncached, with a schema lookup like the database's.
#include "platform/dao/database.h"
#include "platform/dao/jet_sql.h"

#include <benchmark/benchmark.h>

#include <QHash>

namespace {

// Times dao::jet::Translate by itself: the schema and the query text are made ready before the
// timed loop, then each iteration translates the same text, asking a callback for a table's
// columns by name. No database is opened and the resulting SQL is not run, so the column lists
// below must hold the names this text uses.
const char* const kGroupsListSql =
    "SELECT SPMED.NAIM & iif(SPMED.NAIMKZ is null,\"\",\"(\" & SPMED.NAIMKZ & \")\")  as IDMNaim,SPGRUP.*, "
    "SPFORM.NAIM & iif(SPFORM.NAIMKZ is null,\"\",\"(\" & SPFORM.NAIMKZ & \")\") AS IDFN, SPUR.NAIM & "
    "iif(SPUR.NAIMKZ is null,\"\",\"(\" & SPUR.NAIMKZ & \")\") AS IDXN, SPOTD.NAIM & iif(SPOTD.NAIMKZ is "
    "null,\"\",\"(\" & SPOTD.NAIMKZ & \")\") AS SPECOTD "
    "FROM (((SPGRUP LEFT JOIN SPFORM ON SPGRUP.IDF = SPFORM.IDF) LEFT JOIN SPUR ON SPGRUP.IDX = SPUR.IDX) "
    "LEFT JOIN SPOTD ON SPGRUP.IDO = SPOTD.IDO) left join SPMED on SPMED.IDM=SPGRUP.IDM;";

// Column lists as the database keeps them after reading the schema once.
QHash<QString, std::vector<dao::jet::SchemaColumn>> Tables()
{
    using C = dao::jet::SchemaColumn;
    auto text = [](const char* n) { return C{QString::fromLatin1(n), dao::dbText}; };
    auto lng = [](const char* n) { return C{QString::fromLatin1(n), dao::dbLong}; };
    auto date = [](const char* n) { return C{QString::fromLatin1(n), dao::dbDate}; };
    QHash<QString, std::vector<C>> t;
    t[QStringLiteral("SPGRUP")] = {lng("IDG"), text("NAIM"), text("NAIMKZ"), lng("IDO"), lng("IDOKZ"), lng("IDF"),
                                   lng("IDX"), lng("IDM"), date("date_s"), date("date_po"), date("Dat"),
                                   date("DatMed"), text("PRIKAZNOM"), date("prikazdat"), text("KVAL"), text("Spec")};
    // One list serves all four joined tables, so it carries every join key: SPFORM is matched on
    // IDF, SPUR on IDX, SPOTD on IDO and SPMED on IDM.
    for (const char* ref : {"SPFORM", "SPUR", "SPOTD", "SPMED"})
        t[QString::fromLatin1(ref)] = {lng("ID"), text("NAIM"), text("NAIMKZ"), lng("IDF"), lng("IDX"), lng("IDO"),
                                       lng("IDM"), lng("level2"), text("MEMO"), text("KVAL")};
    return t;
}

void BM_TranslateJetSql(benchmark::State& state)
{
    const auto tables = Tables();
    // Holds `tables` by reference, so the hash must outlive the lookup.
    const dao::jet::SchemaLookup lookup =
        [&tables](const QString& name) -> std::optional<std::vector<dao::jet::SchemaColumn>> {
        // A scan instead of find(), because the hash's keys match by exact case; a hit copies the
        // column vector, and that cost counts in any iteration that calls the lookup.
        for (auto it = tables.begin(); it != tables.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
        return std::nullopt;
    };
    // Converted once here, which keeps the UTF-8 decoding out of the measured time.
    const QString sql = QString::fromUtf8(kGroupsListSql);
    for (auto _ : state) {
        dao::jet::Translation t = dao::jet::Translate(sql, lookup);
        // Makes the result count as used, so the optimizer cannot drop the work that produces it.
        benchmark::DoNotOptimize(t.sql.data());
    }
}
BENCHMARK(BM_TranslateJetSql)->Unit(benchmark::kMicrosecond);

}  // namespace
