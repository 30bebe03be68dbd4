#pragma once
// The baseline of the spreadsheet exports: LibreOffice's own conversion of the same data from a
// CSV file (soffice --convert-to), each conversion an office of its own.
//
// A conversion's start takes seconds and varies by a few hundred milliseconds from run to run, so
// a baseline converts the full file and a one-row file several times, alternately, and takes the
// difference of the medians: the cost of the data alone.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace bench {

// Converts `csv` to `format` ("ods", "xls") into `outdir`; the seconds it took. `infilter`, when
// given, is the CSV filter's options (separator, quote, character set, first line).
inline double ConvertCsv(const QString& csv, const QString& format, const QString& outdir, const QString& infilter = {})
{
    // A profile of its own, so that it never meets the program's office.
    static QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/blankor-bench-convert-XXXXXX"));
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QStringList args = {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                        QStringLiteral("--headless"), QStringLiteral("--norestore")};
    if (!infilter.isEmpty())
        args << QStringLiteral("--infilter=") + infilter;
    args << QStringLiteral("--convert-to") << format << QStringLiteral("--outdir") << outdir << csv;
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(soffice, args);
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
