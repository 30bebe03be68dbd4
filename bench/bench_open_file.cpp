// File -> Open of a college's file of about 52 MB (30 000 students in groups of 25 with their
// grades), as the user opens it through the menu until the window has painted the file open,
// against the one check of its pages that the open makes (a read-only open of the same file):
// stall_ms is the longest the window did not answer meanwhile. Again on a disk every fourth read of
// which takes a millisecond longer (SQLite's reads through the tests' slow disk), where the window
// must answer as well (window_io: the reads and writes the window's thread made itself).
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "shell/shell_data.h"

#include "../tests/support/slow_disk.h"
#include "file_open_window.h"
#include "stall_meter.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kFileBytes = 52LL * 1024 * 1024;
constexpr int kStudents = 30000;
constexpr int kPerGroup = 25;

// The file, made once as the program creates a database, then grown with students and grades to
// about 52 MB; kept in BLANKOR_BENCH_FILES from one run to the next when that names a folder.
const QString& File()
{
    static const QString path = []() -> QString {
        const QString keep = qEnvironmentVariable("BLANKOR_BENCH_FILES");
        const QString kept = keep.isEmpty() ? QString() : QDir(keep).filePath(QStringLiteral("college-52MB.mdb"));
        if (!kept.isEmpty() && QFileInfo::exists(kept))
            return kept;
        QString made;
        if (!CreateNewDatabase(made, 1))
            return {};
        shell::SetCurrentDatabase(nullptr);
        auto db = dao::Database::Open(made, true);
        db->BeginTrans();
        const QString student = QStringLiteral(
            "INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, FAMKZ, IMKZ, OTCHKZ, D_R, M_R, REGNOM, DIPL) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < kStudents; ++i)
            db->Execute(student, {dao::FieldValue(i / kPerGroup + 1), dao::FieldValue(QStringLiteral("Фамилия%1").arg((i * 7919) % kStudents)),
                                  dao::FieldValue(QStringLiteral("Имя%1").arg(i % 300)), dao::FieldValue(QStringLiteral("Отчество%1").arg(i % 200)),
                                  dao::FieldValue(QStringLiteral("Тегі%1").arg(i)), dao::FieldValue(QStringLiteral("Аты%1").arg(i % 300)),
                                  dao::FieldValue(QStringLiteral("Әкесі%1").arg(i % 200)), dao::FieldValue(QDate(1990, 1, 1).addDays(i % 5000)),
                                  dao::FieldValue(QStringLiteral("г. Алматы")), dao::FieldValue(QString::number(i + 1)),
                                  dao::FieldValue(QStringLiteral("ЖБ %1").arg(i, 7, 10, QLatin1Char('0')))});
        // Grades, student after student, until the file has its size.
        const QString grade = QStringLiteral("INSERT INTO EXAM (SORT, ID, IDD, IDB, CH) VALUES (?, ?, ?, ?, ?)");
        for (int s = 1; s <= kStudents; ++s) {
            for (int g = 1; g <= 40; ++g)
                db->Execute(grade, {dao::FieldValue(g), dao::FieldValue(s), dao::FieldValue(g), dao::FieldValue(2 + (s + g) % 4),
                                    dao::FieldValue(QStringLiteral("%1 ч.").arg(36 + g))});
            if (s % 500 == 0) {
                db->CommitTrans();
                const bool big = QFileInfo(made).size() >= kFileBytes;
                db->BeginTrans();
                if (big)
                    break;
            }
        }
        db->CommitTrans();
        db->Close();
        if (!kept.isEmpty() && QDir().mkpath(keep) && QFile::rename(made, kept))
            return kept;
        return made;
    }();
    return path;
}

// Reads the whole file once, so that the command and its baseline both find its pages in the
// system's cache.
void ReadIntoCache(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (f.read(block.data(), block.size()) > 0) {
    }
}

// File -> Open as the user goes through it, until the status line says the file is open and the
// window has painted it.
void OpenFromTheMenu(benchmark::State& state, bool slowDisk)
{
    std::unique_ptr<blankor::test::SlowDisk> disk;
    if (slowDisk)
        disk = std::make_unique<blankor::test::SlowDisk>();
    FileOpenWindow window;
    if (File().isEmpty() || !window.Ready()) {
        state.SkipWithError("no database");
        return;
    }
    ReadIntoCache(File());
    if (disk)
        disk->DelayReads(4, 1);
    StallMeter meter;
    long long windowIo = 0;  // the reads and writes of the window's thread during the opens
    for (auto _ : state) {
        state.PauseTiming();
        window.Prepare(File());
        const long long before = disk ? disk->OnThisThread() : 0;
        meter.Start();
        state.ResumeTiming();
        window.Open();
        state.PauseTiming();
        meter.Stop();
        windowIo += disk ? disk->OnThisThread() - before : 0;
        state.ResumeTiming();
        if (!window.Opened(File())) {
            state.SkipWithError("the file did not open");
            break;
        }
    }
    state.counters["file_mb"] = double(QFileInfo(File()).size()) / (1024 * 1024);
    if (disk)
        state.counters["window_io"] = double(windowIo) / double(state.iterations());
    meter.Report(state);
}

// The check of the pages alone: a read-only open of the same file.
void CheckAlone(benchmark::State& state, bool slowDisk)
{
    std::unique_ptr<blankor::test::SlowDisk> disk;
    if (slowDisk)
        disk = std::make_unique<blankor::test::SlowDisk>();
    if (File().isEmpty()) {
        state.SkipWithError("no database");
        return;
    }
    ReadIntoCache(File());
    if (disk)
        disk->DelayReads(4, 1);
    for (auto _ : state)
        dao::Database::Open(File(), false, true)->Close();
    state.counters["file_mb"] = double(QFileInfo(File()).size()) / (1024 * 1024);
}

void BM_OpenFile52MB(benchmark::State& state) { OpenFromTheMenu(state, false); }
BENCHMARK(BM_OpenFile52MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenFile52MB_Baseline(benchmark::State& state) { CheckAlone(state, false); }
BENCHMARK(BM_OpenFile52MB_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenFile52MBSlowDisk(benchmark::State& state) { OpenFromTheMenu(state, true); }
BENCHMARK(BM_OpenFile52MBSlowDisk)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OpenFile52MBSlowDisk_Baseline(benchmark::State& state) { CheckAlone(state, true); }
BENCHMARK(BM_OpenFile52MBSlowDisk_Baseline)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
