// The settings store as a start and an end of the program use it: on a settings file another
// program or a damaged disk wrote (a 10 MB line, 10 MB of NULs, bytes that are no UTF-8) beside the
// same on the file a user has; and the window's writes while another copy of the program holds the
// lock of the file, beside the same with nobody holding it. stall_ms: the longest one call held the
// calling thread (the window's, in the program).
#include "platform/settings/settings_store.h"
#include "print/kept_jobs.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

QByteArray Plain()
{
    return "[User]\r\nbMesOOo=-1\r\nPassw=\r\nBD=/home/u/bkkaz0.mdb\r\nsPrinter=PDF\r\n\r\n[mail]\r\nsmtpserver=smtp.example.org\r\n"
           "\r\n[Settings]\r\nMainLeft=1000\r\nMainTop=1000\r\nMainWidth=9600\r\nMainHeight=7200\r\n";
}

QByteArray Hostile()
{
    return "[User]\r\nbMesOOo=-1\r\nPassw=\r\nBD=" + QByteArray(10 * 1024 * 1024, 'x') + "\r\n" +
           QByteArray("sPrinter=PDF\0x", 14) + "\r\nDB=\xCF\xF0\xE8\xEC.mdb\r\n[Us\xFFr]\r\nJunk=" +
           QByteArray(10 * 1024 * 1024, '\0') +
           "\r\n[mail]\r\nsmtpserver=smtp.example.org\r\n\r\n[Settings]\r\nMainLeft=1000\r\nMainTop=1000\r\n";
}

// A settings folder of its own for a benchmark.
class Config {
public:
    Config() : saved_(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path())); }
    ~Config() { qputenv("XDG_CONFIG_HOME", saved_); }
    void Write(const QByteArray& bytes) const
    {
        QDir().mkpath(dir_.filePath(QStringLiteral("blankor")));
        QFile f(platform::SettingsFilePath());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }

private:
    QByteArray saved_;
    QTemporaryDir dir_;
};

// Calls timed one by one: the longest.
class Longest {
public:
    void operator()(const std::function<void()>& call)
    {
        QElapsedTimer t;
        t.start();
        call();
        ms_ = std::max(ms_, double(t.nsecsElapsed()) / 1e6);
    }
    void Report(benchmark::State& state) const { state.counters["stall_ms"] = ms_; }

private:
    double ms_ = 0;
};

const char* const kStartReads[][2] = {
    {"User", "DB"},           {"User", "sTmpPath"},   {"User", "bMesOOo"},          {"User", "Passw"},
    {"User", "BD"},           {"User", "sCancelJobs"}, {"Settings", "PartFileFolders"}, {"Settings", "MainLeft"},
    {"Settings", "MainTop"},  {"Settings", "MainWidth"}, {"Settings", "MainHeight"}, {"Settings", "MainState"},
    {"Settings", "Tool0"},    {"Settings", "StBar"},  {"User", "IsOurHelp"},        {"mail", "smtpserver"},
};

const char* const kEndWrites[] = {"MainLeft", "MainTop", "MainWidth", "MainHeight", "MainState", "Tool0", "StBar"};

// What a start reads and writes of the settings, then what its end writes (the main window's close),
// until the file holds it all.
void StartAndEnd(benchmark::State& state, const QByteArray& file)
{
    Config config;
    Longest longest;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        config.Write(file);
        ++round;
        state.ResumeTiming();
        for (int pass = 0; pass < 3; ++pass)  // the windows read some of them again as they open
            for (const auto& key : kStartReads)
                longest([&key] { benchmark::DoNotOptimize(platform::ReadSetting(key[0], key[1])); });
        longest([] { platform::WriteSetting("User", "bMesOOo", "-1"); });
        longest([round] { platform::WriteSetting("User", "BD", QStringLiteral("/home/u/bkkaz%1.mdb").arg(round)); });
        longest([] { platform::WriteSetting("Settings", "PartFileFolders", "/home/u"); });
        for (const char* key : kEndWrites)
            longest([key, round] { platform::WriteSetting("Settings", key, QString::number(round)); });
        longest([] { platform::WriteSetting("User", "sTmpPath", "/home/u/Шаблоны"); });
        if (!platform::FlushSettings(60000)) {
            state.SkipWithError("the settings were not written");
            break;
        }
    }
    longest.Report(state);
}

// Another copy of the program holding the lock of the settings file (flock() on the lock file, as
// the store takes it), or nobody.
void WritesWhileLocked(benchmark::State& state, bool held)
{
    Config config;
    Longest longest;
    for (auto _ : state) {
        state.PauseTiming();
        config.Write(Plain());
        QProcess holder;
        if (held) {
            holder.start(QStringLiteral("python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import fcntl, sys, time\n"
                                         "f = open(sys.argv[1], 'a')\n"
                                         "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                         "print('held', flush=True)\n"
                                         "time.sleep(600)\n"),
                          platform::SettingsFilePath() + QStringLiteral(".lock")});
            holder.waitForReadyRead(30000);
        }
        state.ResumeTiming();
        for (const char* key : kEndWrites)
            longest([key] { platform::WriteSetting("Settings", key, QStringLiteral("1440")); });
        for (int id = 1; id <= 5; ++id)
            longest([id] { print::KeepJob({id, QStringLiteral("Kancelyariya"), QStringLiteral("Документ.odt"), QStringLiteral("АА 9"), 1000}); });
        longest([] { benchmark::DoNotOptimize(print::KeptJobs()); });
        state.PauseTiming();
        holder.kill();
        holder.waitForFinished();
        if (!platform::FlushSettings(60000)) {
            state.SkipWithError("the settings were not written");
            break;
        }
        state.ResumeTiming();
    }
    longest.Report(state);
}

}  // namespace

void BM_SettingsStartAndEndOnADamagedFile(benchmark::State& state) { StartAndEnd(state, Hostile()); }
BENCHMARK(BM_SettingsStartAndEndOnADamagedFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SettingsStartAndEndOnADamagedFile_Baseline(benchmark::State& state) { StartAndEnd(state, Plain()); }
BENCHMARK(BM_SettingsStartAndEndOnADamagedFile_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SettingsWritesWhileAnotherCopyHoldsTheLock(benchmark::State& state) { WritesWhileLocked(state, true); }
BENCHMARK(BM_SettingsWritesWhileAnotherCopyHoldsTheLock)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SettingsWritesWhileAnotherCopyHoldsTheLock_Baseline(benchmark::State& state) { WritesWhileLocked(state, false); }
BENCHMARK(BM_SettingsWritesWhileAnotherCopyHoldsTheLock_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);
