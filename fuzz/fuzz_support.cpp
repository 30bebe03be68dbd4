#include "fuzz_support.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

std::uint64_t Input::Bits64()
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t(Byte()) << (8 * i);
    return v;
}

double Input::Double()
{
    const std::uint64_t bits = Bits64();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::int32_t Input::Int32()
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(Byte()) << (8 * i);
    return std::int32_t(v);
}

QByteArray Input::Counted()
{
    const std::size_t n = std::min<std::size_t>(Byte(), Left());
    const QByteArray out(reinterpret_cast<const char*>(data_ + at_), qsizetype(n));
    at_ += n;
    return out;
}

QByteArray Input::Until(char separator)
{
    const std::size_t start = at_;
    while (at_ < size_ && data_[at_] != std::uint8_t(separator))
        ++at_;
    const QByteArray out(reinterpret_cast<const char*>(data_ + start), qsizetype(at_ - start));
    if (at_ < size_)
        ++at_;
    return out;
}

QByteArray Input::Rest()
{
    const QByteArray out(reinterpret_cast<const char*>(data_ + at_), qsizetype(size_ - at_));
    at_ = size_;
    return out;
}

Output& Output::Byte(std::uint8_t b)
{
    bytes_.append(char(b));
    return *this;
}

Output& Output::Double(double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    return Int64(std::int64_t(bits));
}

Output& Output::Int64(std::int64_t v)
{
    for (int i = 0; i < 8; ++i)
        Byte(std::uint8_t(std::uint64_t(v) >> (8 * i)));
    return *this;
}

Output& Output::Int32(std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        Byte(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    return *this;
}

Output& Output::Counted(const QByteArray& bytes)
{
    const QByteArray cut = bytes.left(255);
    Byte(std::uint8_t(cut.size()));
    bytes_.append(cut);
    return *this;
}

Output& Output::Raw(const QByteArray& bytes)
{
    bytes_.append(bytes);
    return *this;
}

namespace {

QTemporaryDir* g_folder = nullptr;

}  // namespace

void Setup(bool widgets)
{
    if (!g_folder) {
        // scripts/fuzz.sh names a folder of its own, which it removes when it ends (a target
        // that stops on a broken rule leaves its files behind).
        QString base = qEnvironmentVariable("BLANKOR_FUZZ_TMP");
        const QString shm = QStringLiteral("/dev/shm");
        if (base.isEmpty())
            base = QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
        // Kept for the life of the process and removed at its end.
        static QTemporaryDir folder(base + QStringLiteral("/blankor-fuzz-XXXXXX"));
        if (!folder.isValid()) {
            std::fprintf(stderr, "fuzz: no temporary folder in %s\n", qPrintable(base));
            std::abort();
        }
        g_folder = &folder;
        QDir().mkpath(folder.filePath(QStringLiteral("home")));
        QDir().mkpath(folder.filePath(QStringLiteral("config")));
        qputenv("BLANKOR_HOME", QFile::encodeName(folder.filePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
        qputenv("BLANKOR_SCRIPTED_DIALOGS", "1");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    if (widgets && !QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "blankor-fuzz";
        static char* argv[] = {name, nullptr};
        // Never destroyed, nor the windows a target keeps in it: at exit the statics that Qt and
        // the program made during the inputs are destroyed first (the reverse order of their
        // making), and an application or window destroyed after them meets them gone.
        static QApplication* app = new QApplication(argc, argv);
        Q_UNUSED(app);
    }
}

QString Folder()
{
    return g_folder ? g_folder->path() : QString();
}

void Fail(const char* rule, const QString& detail)
{
    // The whole detail, also past a NUL character of a text it shows.
    const QByteArray shown = detail.toUtf8();
    std::fprintf(stderr, "\nfuzz: rule broken: %s\n", rule);
    std::fwrite(shown.constData(), 1, size_t(shown.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz
