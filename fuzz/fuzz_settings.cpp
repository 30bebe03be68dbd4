// The settings store: the input is a settings file as a user may have typed it, then (after a
// zero byte, when there is one) a byte that chooses a key and the value to write to it. The file
// is read, the one key written, the file read again. Rules: the write reports success; the
// written key reads back as written (its line breaks as blanks); every other key reads as before;
// every line of the file but the written key's stays, in its order and as typed.
//
// The keys looked at are those of the file's "key=value" lines, each line ended by CR LF, LF or a
// lone CR, under the "[section]" line above it, and a few keys of the program besides.
#include "fuzz_support.h"

#include "platform/settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <utility>
#include <vector>

namespace {

using Key = std::pair<QString, QString>;  // section, key

const QString kMissing = QStringLiteral("\x01missing");

// The file's lines, each ending at CR LF, LF or a lone CR, without a UTF-8 BOM.
QList<QByteArray> Lines(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QList<QByteArray> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        out << bytes.mid(start, i - start);
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        out << bytes.mid(start);
    return out;
}

std::vector<Key> KeysOf(const QList<QByteArray>& lines)
{
    std::vector<Key> keys;
    QString section;
    bool inSection = false;
    for (const QByteArray& line : lines) {
        const QByteArray t = line.trimmed();
        if (t.startsWith('[') && t.endsWith(']') && t.size() >= 2) {
            section = QString::fromUtf8(t.mid(1, t.size() - 2)).trimmed();
            inSection = true;
            continue;
        }
        if (!inSection || t.startsWith(';') || t.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(eq)).trimmed();
        if (!key.isEmpty())
            keys.emplace_back(section, key);
    }
    return keys;
}

bool Same(const Key& a, const Key& b)
{
    return a.first.compare(b.first, Qt::CaseInsensitive) == 0 && a.second.compare(b.second, Qt::CaseInsensitive) == 0;
}

// A key that a "key=value" line can carry and a section that a "[section]" line can name. A key
// that begins as a section line does ("[a]b=1") and a key under "[]" are read, but never written.
bool Writable(const Key& k)
{
    const QString& s = k.first;
    const QString& key = k.second;
    return !s.isEmpty() && s == s.trimmed() && !s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')) &&
           !key.isEmpty() && key == key.trimmed() && !key.contains(QLatin1Char('=')) &&
           !key.contains(QLatin1Char('\r')) && !key.contains(QLatin1Char('\n')) && !key.startsWith(QLatin1Char(';')) &&
           !key.startsWith(QLatin1Char('#')) && !key.startsWith(QLatin1Char('['));
}

QString Show(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toPercentEncoding(" =[];#"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const QByteArray file = in.Until('\0');
    const int choice = in.Byte();
    const QString value = in.AtEnd() ? QStringLiteral("значение 1") : QString::fromUtf8(in.Rest());

    const QString path = platform::SettingsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size())
            fuzz::Fail("the settings file is written", path);
    }
    const QList<QByteArray> before = Lines(file);
    std::vector<Key> keys = KeysOf(before);
    const Key program[] = {{QStringLiteral("User"), QStringLiteral("sPrinter")},
                           {QStringLiteral("User"), QStringLiteral("BD")},
                           {QStringLiteral("Settings"), QStringLiteral("UpdateServer")},
                           {QStringLiteral("mail"), QStringLiteral("Login")},
                           {QStringLiteral("Новый раздел"), QStringLiteral("Ключ")}};
    keys.insert(keys.end(), std::begin(program), std::end(program));

    std::vector<QString> read;
    for (const Key& k : keys)
        read.push_back(platform::ReadSetting(k.first, k.second, kMissing));

    const Key target = keys[size_t(choice) % keys.size()];
    if (!Writable(target))
        return 0;
    const QString context = QStringLiteral("file: ") + Show(file) + QStringLiteral("\nwrote [") + target.first +
                            QStringLiteral("] ") + target.second + QStringLiteral("=") + value;
    FUZZ_CHECK(platform::WriteSetting(target.first, target.second, value), context);

    QString expected = value;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString back = platform::ReadSetting(target.first, target.second, kMissing);
    FUZZ_CHECK(back == expected, context + QStringLiteral("\nread back: ") + back);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (Same(keys[i], target))
            continue;
        const QString now = platform::ReadSetting(keys[i].first, keys[i].second, kMissing);
        FUZZ_CHECK(now == read[i], context + QStringLiteral("\n[") + keys[i].first + QStringLiteral("] ") +
                                       keys[i].second + QStringLiteral(" was ") + read[i] + QStringLiteral(", now ") +
                                       now);
    }

    // Every line but the written key's, in order and as typed: the lines of the file before,
    // less those that carry the written key, are a subsequence of the lines after.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fuzz::Fail("the settings file is read", path);
    const QByteArray written = f.readAll();
    const QList<QByteArray> after = Lines(written);
    qsizetype at = 0;
    for (const QByteArray& line : before) {
        const std::vector<Key> own = KeysOf({QByteArrayLiteral("[s]"), line});
        if (own.size() == 1 && own[0].second.compare(target.second, Qt::CaseInsensitive) == 0)
            continue;
        while (at < after.size() && after[at] != line)
            ++at;
        FUZZ_CHECK(at < after.size(), context + QStringLiteral("\nline lost: ") + Show(line) +
                                          QStringLiteral("\nfile now: ") + Show(written));
        ++at;
    }
    return 0;
}
