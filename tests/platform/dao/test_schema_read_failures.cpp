// Schema reads under a failing memory allocator: every read either fails with an error or gives
// the whole truth, and a failed read is never kept and handed out later as an empty table.
// The allocator of SQLite is replaced for this whole test program.
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>

#include <sqlite3.h>

#include <atomic>
#include <gtest/gtest.h>

namespace {

sqlite3_mem_methods g_real;
std::atomic<int> g_countdown{0};  // > 0: the allocation that brings it to 0 fails
std::atomic<bool> g_failed{false};

bool FailNow()
{
    int n = g_countdown.load();
    while (n > 0 && !g_countdown.compare_exchange_weak(n, n - 1)) {
    }
    if (n == 1) {
        g_failed = true;
        return true;
    }
    return false;
}
void* Malloc(int n) { return FailNow() ? nullptr : g_real.xMalloc(n); }
void* Realloc(void* p, int n) { return FailNow() ? nullptr : g_real.xRealloc(p, n); }

void InstallFailingAllocator()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_real), SQLITE_OK);
    static sqlite3_mem_methods wrapped = g_real;
    wrapped.xMalloc = Malloc;
    wrapped.xRealloc = Realloc;
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MALLOC, &wrapped), SQLITE_OK);
    ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
}

QString Describe(const dao::TableDef& t)
{
    QStringList out;
    for (const dao::FieldDef& f : t.fields)
        out << QStringLiteral("%1:%2/%3/%4").arg(f.name).arg(f.type).arg(f.size).arg(f.attributes);
    for (const dao::IndexDef& i : t.indexes)
        out << QStringLiteral("index %1 %2 %3 %4").arg(i.name, i.fields).arg(i.primary).arg(i.unique);
    return out.join(QLatin1Char(' '));
}

}  // namespace

TEST(SchemaReadFailures, AFailedReadIsAnErrorAndIsNotKept)
{
    InstallFailingAllocator();
    const QString path = QDir(blankor::test::NewTempDir(QStringLiteral("schema"))).filePath(QStringLiteral("f.mdb"));
    {
        auto db = dao::Database::Create(path);
        dao::TableDef t;
        t.name = QStringLiteral("SPSTUD");
        t.fields = {{QStringLiteral("ID"), dao::dbLong, 4, dao::dbFixedField | dao::dbAutoIncrField},
                    {QStringLiteral("IDG"), dao::dbLong, 4, dao::dbFixedField},
                    {QStringLiteral("FAM"), dao::dbText, 100, dao::dbVariableField},
                    {QStringLiteral("D_R"), dao::dbDate, 8, dao::dbFixedField}};
        t.indexes = {{QStringLiteral("PrimaryKey"), QStringLiteral("+ID"), true, true},
                     {QStringLiteral("ByGroup"), QStringLiteral("+IDG;-FAM"), false, false}};
        db->CreateTable(t);
        db->Close();
    }
    QString truth;
    {
        auto db = dao::Database::Open(path);
        truth = Describe(*db->GetTableDef(QStringLiteral("SPSTUD")));
    }
    ASSERT_TRUE(truth.contains(QStringLiteral("index ByGroup +IDG;-FAM"))) << truth.toStdString();

    int injected = 0;
    for (int k = 1; k < 2000; ++k) {
        auto db = dao::Database::Open(path);
        g_failed = false;
        g_countdown = k;
        bool threw = false;
        QString seen;
        try {
            const auto def = db->GetTableDef(QStringLiteral("SPSTUD"));
            seen = def ? Describe(*def) : QStringLiteral("<none>");
        } catch (const dao::DaoError&) {
            threw = true;
        }
        g_countdown = 0;
        if (!g_failed)
            break;  // the read needed fewer allocations than k: every point was tried
        ++injected;
        if (!threw) {
            EXPECT_EQ(seen, truth) << "allocation " << k;
        }
        // Read again without the fault: the whole table, whatever happened before.
        const auto again = db->GetTableDef(QStringLiteral("SPSTUD"));
        ASSERT_TRUE(again) << "allocation " << k;
        EXPECT_EQ(Describe(*again), truth) << "allocation " << k;
        db->Close();
    }
    EXPECT_GT(injected, 5);
}
