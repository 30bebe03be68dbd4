// The Jet functions and operators as SQL runs them: "SELECT <expression> AS v" on a database of
// the layer (its functions registered), the values as bound parameters or literals (see
// jet_expression.h). Rules: the result is a value or Jet's error (a DaoError); no other C++
// exception comes out of SQLite's C code, and no trap, overflow or other undefined behaviour
// happens on the way (the sanitizers stop the target).
//
// The target's connection holds texts of up to 1 MiB (SQLite's length limit; the program's own
// connections keep SQLite's default of a billion bytes), and the functions answer a longer one
// with Jet's "out of string space", as at any limit. Without the cap one Space(78391846) took half
// a minute under the sanitizers: a run's time went to one long text instead of many inputs.
#include "fuzz_support.h"
#include "jet_expression.h"

#include "platform/dao/database.h"

#include <QDir>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

std::shared_ptr<dao::Database> g_db;
constexpr int kLongestText = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(false);
    g_db = dao::Database::Create(QDir(fuzz::Folder()).filePath(QStringLiteral("jet_functions.mdb")));
    sqlite3_limit(g_db->Handle(), SQLITE_LIMIT_LENGTH, kLongestText);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const fuzz::Expression e = fuzz::ReadExpression(in);
    // BLANKOR_FUZZ_SHOW=1 prints each expression (to look at an input that a run kept).
    static const bool show = qEnvironmentVariableIsSet("BLANKOR_FUZZ_SHOW");
    if (show) {
        QStringList values;
        for (const auto& p : e.params)
            values << p.toString().left(40);
        std::fprintf(stderr, "%s [%s]\n", qPrintable(e.sql), qPrintable(values.join(QStringLiteral(", "))));
    }
    try {
        std::unique_ptr<dao::Recordset> rs = g_db->OpenRecordset(e.sql, dao::dbOpenSnapshot, e.params);
        if (!rs->Eof()) {
            const dao::FieldValue v = rs->Fields(0).Value();
            const QString shown = rs->Fields(0).Text();
            FUZZ_CHECK(v.isNull() || v.toString() == shown, e.sql + QStringLiteral(": ") + v.toString() +
                                                              QStringLiteral(" shown as ") + shown);
        }
        rs->Close();
    } catch (const dao::DaoError&) {
        // Jet's error for the expression: a right answer.
    } catch (const std::exception& x) {
        fuzz::Fail("only Jet's errors come out of a query", e.sql + QStringLiteral(": ") + QString::fromUtf8(x.what()));
    }
    return 0;
}
