// Runs a fuzz target over the inputs of its corpus, as a test and without libFuzzer: every file
// named, and every file under every folder named, in the order of their paths.
//
//   <program> [--pending LIST] [--only-pending] PATH...
//
// LIST names inputs that still break a rule whose mend has not landed: one line each,
// "<target>/<file name>" and then what it breaks; "#" starts a comment. They are passed over
// (and counted), or with --only-pending they are the only ones run. Once the mend is in, the
// line goes and the input replays like every other.
#include "fuzz_support.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdio>

#ifndef BLANKOR_FUZZ_TARGET
#error "BLANKOR_FUZZ_TARGET names the target"
#endif

// In the sanitizer tree, undefined behaviour is reported with where it happened (see
// tests/support/test_main.cpp).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BLANKOR_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(BLANKOR_ADDRESS_SANITIZER)
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
#endif

namespace {

QSet<QString> ReadPending(const QString& path)
{
    QSet<QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the pending list %s\n", qPrintable(path));
        std::exit(2);
    }
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        out.insert(line.section(QLatin1Char(' '), 0, 0));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QSet<QString> pending;
    bool onlyPending = false;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QStringLiteral("--pending") && i + 1 < argc) {
            pending = ReadPending(QString::fromLocal8Bit(argv[++i]));
        } else if (arg == QStringLiteral("--only-pending")) {
            onlyPending = true;
        } else if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            QStringList found;
            while (it.hasNext())
                found << it.next();
            std::sort(found.begin(), found.end());
            files << found;
        } else if (QFileInfo(arg).isFile()) {
            files << arg;
        } else {
            // A corpus folder with nothing kept in it yet (git keeps no empty folder).
            std::fprintf(stderr, "%s: no inputs in %s\n", BLANKOR_FUZZ_TARGET, argv[i]);
        }
    }
    int fakeArgc = 1;
    char** fakeArgv = argv;
    LLVMFuzzerInitialize(&fakeArgc, &fakeArgv);
    const QString target = QStringLiteral(BLANKOR_FUZZ_TARGET);
    int run = 0, passed = 0;
    for (const QString& path : files) {
        const bool listed = pending.contains(target + QLatin1Char('/') + QFileInfo(path).fileName());
        if (listed != onlyPending) {
            passed += listed;
            continue;
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 2;
        }
        const QByteArray bytes = f.readAll();
        std::fprintf(stderr, "%s: %s (%lld bytes)\n", BLANKOR_FUZZ_TARGET, qPrintable(path), qlonglong(bytes.size()));
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
        ++run;
    }
    std::printf("%s: %d inputs replayed, %d pending inputs passed over\n", BLANKOR_FUZZ_TARGET, run, passed);
    if (run == 0 && !onlyPending) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    return 0;
}
