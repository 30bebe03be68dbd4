// main() of blankor_bench: a QApplication on the offscreen platform, scripted dialogs, and a
// private program folder, then Google Benchmark.
#include "data/office_helpers.h"
#include "platform/ui/dialogs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("BLANKOR_HOME", home.path().toUtf8());
    ui::Dialogs::SetScripted(true);
    // The window's thread waits for the office in the long-work runner, as the program's does.
    InstallOfficeWaiter();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
