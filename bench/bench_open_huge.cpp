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

// A small database the window works on before the user opens the file.
QString OtherFile()
{
    static const QString path = [] {
        QString created;
        if (!CreateNewDatabase(created, 1))
            return QString();
        shell::SetCurrentDatabase(nullptr);
        return created;
    }();
    return path;
}

// File -> Open as the user goes through it, until the status line says the file is open and the
// window has painted it.
void OpenFromTheMenu(benchmark::State& state, int chars)
{
    const QString path = FileWithOrganisationText(chars);
    if (path.isEmpty() || OtherFile().isEmpty()) {
        state.SkipWithError("no database");
        return;
    }
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("IsOurHelp"), QStringLiteral("0"));
    app::BuildAllCatalogues();
    app::StartupComplete = true;
    shell::SetCurrentDatabase(dao::Database::Open(OtherFile(), true));
    shell::MainWindow window;
    window.Form_Load();
    window.show();
    QApplication::processEvents();
    const QString opened = QStringLiteral("Открыта база данных ") + QDir::toNativeSeparators(path);
    StallMeter meter;
    for (auto _ : state) {
        state.PauseTiming();
        shell::SetCurrentDatabase(nullptr);
        shell::SetCurrentDatabase(dao::Database::Open(OtherFile(), true));
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueFile(path);
        QApplication::processEvents();
        meter.Start();
        state.ResumeTiming();
        window.mnuFileOpen_Click();
        window.repaint();
        state.PauseTiming();
        meter.Stop();
        state.ResumeTiming();
        if (window.StatusText() != opened) {
            state.SkipWithError("the file did not open");
            break;
        }
    }
    state.counters["text_mb"] = double(chars) * 2 / (1024 * 1024);
    meter.Report(state);
    shell::SetCurrentDatabase(nullptr);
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
