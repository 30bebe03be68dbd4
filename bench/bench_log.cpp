// The action log past its size limit when "logger_backup" cannot be replaced (a folder of that
// name): 200 entries cost what 200 entries cost in a small log, not a copy of the log each.
#include "data/log.h"
#include "platform/settings/program_folder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

namespace {

constexpr int kEntries = 200;

// A log of that many bytes (sparse: made at once), and "logger_backup" a folder or nothing.
void PrepareLog(qint64 bytes, bool backupIsFolder)
{
    const QString log = platform::ProgramPath(QStringLiteral("logger"));
    const QString backup = platform::ProgramPath(QStringLiteral("logger_backup"));
    QFile::remove(backup);
    QDir(backup).removeRecursively();
    if (backupIsFolder)
        QDir().mkpath(backup + QStringLiteral("/inside"));
    QFile f(log);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.resize(bytes);
}

void WriteEntries(benchmark::State& state, qint64 logBytes, bool backupIsFolder)
{
    for (auto _ : state) {
        state.PauseTiming();
        PrepareLog(logBytes, backupIsFolder);
        state.ResumeTiming();
        for (int i = 0; i < kEntries; ++i)
            WriteLog(QStringLiteral("Кнопка тулбара keyAdd Студенты"));
    }
    PrepareLog(0, false);
}

}  // namespace

// 200 entries into a log past 15 MB whose backup is a folder.
void BM_LogPastTheLimitBackupBlocked(benchmark::State& state) { WriteEntries(state, 15733883, true); }
BENCHMARK(BM_LogPastTheLimitBackupBlocked)->Unit(benchmark::kMillisecond);

// The same 200 entries into a small log.
void BM_LogPastTheLimitBackupBlocked_Baseline(benchmark::State& state) { WriteEntries(state, 1000, false); }
BENCHMARK(BM_LogPastTheLimitBackupBlocked_Baseline)->Unit(benchmark::kMillisecond);
