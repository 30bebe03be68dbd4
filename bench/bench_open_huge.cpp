// File -> Open of a file whose organisation row holds a text of 300 MB (INF.NAIM), against the
// same command on the same file with a short text there: how long the window stops answering
// (stall_ms) while the file is checked and opened.
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/shell_data.h"

#include "file_open_window.h"
#include "stall_meter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A database as the program creates it, copied, with NAIM of the organisation set to `chars`
// letters; made once per size.
QString FileWithOrganisationText(int chars)
{
    static QString created;
    if (created.isEmpty()) {
        if (!CreateNewDatabase(created, 1))
            return {};
        shell::SetCurrentDatabase(nullptr);
    }
    const QString path = QDir(QFileInfo(created).absolutePath()).filePath(QStringLiteral("naim%1.mdb").arg(chars));
    if (QFile::exists(path))
        return path;
    if (!QFile::copy(created, path))
        return {};
    auto db = dao::Database::Open(path, true);
    db->Execute(QStringLiteral("UPDATE INF SET NAIM = ?"), {dao::FieldValue(QString(chars, QChar(u'я')))});
    db->Close();
    return path;
}

// File -> Open as the user goes through it, until the status line says the file is open and the
// window has painted it.
void OpenFromTheMenu(benchmark::State& state, int chars)
{
    const QString path = FileWithOrganisationText(chars);
    FileOpenWindow window;
    if (path.isEmpty() || !window.Ready()) {
        state.SkipWithError("no database");
        return;
    }
    StallMeter meter;
    for (auto _ : state) {
        state.PauseTiming();
        window.Prepare(path);
        meter.Start();
        state.ResumeTiming();
        window.Open();
        state.PauseTiming();
        meter.Stop();
        state.ResumeTiming();
        if (!window.Opened(path)) {
            state.SkipWithError("the file did not open");
            break;
        }
    }
    state.counters["text_mb"] = double(chars) * 2 / (1024 * 1024);
    meter.Report(state);
}

void BM_OpenHugeOrganisationText(benchmark::State& state)
{
    OpenFromTheMenu(state, 150 * 1024 * 1024);  // 300 MB as stored
}
BENCHMARK(BM_OpenHugeOrganisationText)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file with a short organisation text.
void BM_OpenHugeOrganisationText_Baseline(benchmark::State& state)
{
    OpenFromTheMenu(state, 100);
}
BENCHMARK(BM_OpenHugeOrganisationText_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
