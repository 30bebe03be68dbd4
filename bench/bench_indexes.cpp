// A file of 1 000 000 students in 40 000 groups of 25: the students list of one group against the
// list of every student (the same statement, columns and order without the group condition), both
// read as the list reads them (the narrowed statement, every cell as its text); and File -> Open
// of the file (the user's command until its status line) against one check of its pages.
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "refbook/descriptors.h"
#include "refbook/list_read.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/shell_data.h"

#include "file_open_window.h"
#include "stall_meter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kStudents = 1000000;
constexpr int kPerGroup = 25;
constexpr int kGroups = kStudents / kPerGroup;

// The file, made once as the program creates a database; closed between the benchmarks.
struct MillionFile {
    QString path;

    MillionFile()
    {
        // BLANKOR_BENCH_FILES names a folder where the file is kept from one run to the next: a
        // run that finds it there uses it as it is.
        const QString keep = qEnvironmentVariable("BLANKOR_BENCH_FILES");
        const QString kept = keep.isEmpty() ? QString() : QDir(keep).filePath(QStringLiteral("groups-of-25-1M.mdb"));
        if (!kept.isEmpty() && QFileInfo::exists(kept)) {
            path = kept;
            keepFile = true;
            return;
        }
        // A database as the program creates it (with its reference rows), in the program folder.
        QString candidate;
        if (!CreateNewDatabase(candidate, 1))
            return;
        shell::SetCurrentDatabase(nullptr);
        auto db = dao::Database::Open(candidate, true);
        db->BeginTrans();
        const QString insert = QStringLiteral(
            "INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, FAMKZ, IMKZ, OTCHKZ, D_R, M_R, REGNOM, DIPL, typeDoc, OTL, pol, "
            "DocYr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Students are entered year after year: a group's students lie all over the file.
        for (int i = 0; i < kStudents; ++i) {
            db->Execute(insert, {dao::FieldValue(i % kGroups + 1), dao::FieldValue(QStringLiteral("Фамилия%1").arg((qint64(i) * 7919) % kStudents)),
                                 dao::FieldValue(QStringLiteral("Имя%1").arg(i % 300)),
                                 dao::FieldValue(QStringLiteral("Отчество%1").arg(i % 200)),
                                 dao::FieldValue(QStringLiteral("Тегі%1").arg(i)), dao::FieldValue(QStringLiteral("Аты%1").arg(i % 300)),
                                 dao::FieldValue(QStringLiteral("Әкесі%1").arg(i % 200)),
                                 dao::FieldValue(QDate(1990, 1, 1).addDays(i % 5000)), dao::FieldValue(QStringLiteral("г. Алматы")),
                                 dao::FieldValue(QString::number(i + 1)),
                                 dao::FieldValue(QStringLiteral("ЖБ %1").arg(i, 7, 10, QLatin1Char('0'))), dao::FieldValue(i % 5),
                                 dao::FieldValue(i % 10 == 0), dao::FieldValue(i % 2 == 0), dao::FieldValue(2010 + i % 10)});
        }
        db->CommitTrans();
        db->Close();
        path = candidate;
        if (!kept.isEmpty() && QDir().mkpath(keep) && QFile::rename(candidate, kept)) {
            path = kept;
            keepFile = true;
        }
    }
    ~MillionFile()
    {
        if (!path.isEmpty() && !keepFile)
            QFile::remove(path);
    }
    bool keepFile = false;
};

MillionFile& File()
{
    static MillionFile f;
    return f;
}

}  // namespace

// The file of 1 000 000 students in groups of 25 (keys 1 to 40 000), closed; empty when it could
// not be made.
const QString& BenchGroupsOf25File() { return File().path; }

namespace {

const refbook::TableDescriptor& Students()
{
    static const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
    return d;
}

// Reads the list's narrowed statement the way the list does: every row, every cell as its text.
void ReadList(benchmark::State& state, const refbook::ListStatement& source, int expectedRows)
{
    if (File().path.isEmpty()) {
        state.SkipWithError("no database");
        return;
    }
    auto db = dao::Database::Open(File().path, true);
    const refbook::ListStatement s = refbook::UpperListStatement(source, Students().columns, QStringLiteral("ID"));
    int rows = 0;
    for (auto _ : state) {
        auto rs = db->OpenRecordset(s.sql, dao::dbOpenForwardOnly, s.params);
        const int n = rs->FieldCount();
        rows = 0;
        std::size_t chars = 0;
        while (!rs->Eof()) {
            for (int c = 0; c < n; ++c)
                chars += std::size_t(refbook::CellText(rs->Fields(c).Value()).size());
            ++rows;
            rs->MoveNext();
        }
        benchmark::DoNotOptimize(chars);
    }
    if (rows != expectedRows)
        state.SkipWithError(("unexpected row count " + std::to_string(rows)).c_str());
    state.counters["rows"] = rows;
}

// The students window on one group of 25.
void BM_GroupList1M(benchmark::State& state)
{
    ReadList(state, refbook::WorkingStatement({Students().listSource, {}}, true, kGroups / 2), kPerGroup);
}
BENCHMARK(BM_GroupList1M)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same list of every student.
void BM_FullList1M(benchmark::State& state)
{
    QString all = Students().listSource;
    if (all.replace(QStringLiteral("Where (((SPSTUD.idg) = @id@)) "), QString()) == Students().listSource) {
        state.SkipWithError("the students statement has no group condition to leave out");
        return;
    }
    ReadList(state, {all, {}}, kStudents);
}
BENCHMARK(BM_FullList1M)->Unit(benchmark::kMillisecond)->Iterations(2);

// The bytes this process has read through read() so far (the kernel's count in /proc/self/io).
double BytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toDouble();
    return 0;
}

// Reads the whole file once, so that the command and its baseline both find its pages in the
// system's cache: a file kept from an earlier run would otherwise be read from the disk by whichever
// of the two comes first.
void ReadIntoCache(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (f.read(block.data(), block.size()) > 0) {
    }
}

// File -> Open as the user goes through it: the command of the main window, with the file chosen
// in its dialog, until its status line says the file is open and the window has painted it (the
// exclusive open with its one check of the pages, and the structure check of an up-to-date file).
void BM_OpenDatabaseFile1M(benchmark::State& state)
{
    FileOpenWindow window;
    if (File().path.isEmpty() || !window.Ready()) {
        state.SkipWithError("no database");
        return;
    }
    ReadIntoCache(File().path);
    double read = 0;
    StallMeter meter;
    for (auto _ : state) {
        state.PauseTiming();
        window.Prepare(File().path);
        const double before = BytesRead();
        meter.Start();
        state.ResumeTiming();
        window.Open();
        state.PauseTiming();
        meter.Stop();
        read += BytesRead() - before;
        state.ResumeTiming();
        if (!window.Opened(File().path)) {
            QString shown;
            for (const ui::ShownBox& b : ui::Dialogs::Shown())
                shown += b.text + QLatin1Char(' ');
            state.SkipWithError(("the file did not open: " + shown.toStdString()).c_str());
            break;
        }
    }
    // The bytes the command read, in sizes of the file: as much as the baseline's one check of the
    // pages (which reads the tables twice: their structure, then their rows) means that nothing
    // else read the file.
    state.counters["reads"] = read / double(state.iterations()) / double(QFileInfo(File().path).size());
    meter.Report(state);
}
BENCHMARK(BM_OpenDatabaseFile1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page check alone: a read-only open of the same file, which checks its pages once and
// nothing else.
void BM_OpenDatabaseFile1M_Baseline(benchmark::State& state)
{
    if (File().path.isEmpty()) {
        state.SkipWithError("no database");
        return;
    }
    ReadIntoCache(File().path);
    double read = 0;
    for (auto _ : state) {
        const double before = BytesRead();
        dao::Database::Open(File().path, false, true)->Close();
        read += BytesRead() - before;
    }
    state.counters["reads"] = read / double(state.iterations()) / double(QFileInfo(File().path).size());
}
BENCHMARK(BM_OpenDatabaseFile1M_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
