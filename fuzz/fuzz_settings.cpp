// The settings store: the input is a settings file as a user may have typed it (a byte 0x01 in
// it stands for a NUL byte of the file), then (after a zero byte, when there is one) a byte that
// chooses a key and the value to write to it. The file is read, the one key written, the file
// read again. Rules: the write reports success; the written key reads back as written (its line
// breaks as blanks); every other key reads as before; the file after the write is the file before
// byte for byte (its BOM, every line's text and ending) but for the written key's line, whose
// text before the value stays, or the lines added for a missing key (the section's line, and a
// blank line before a new section) in one run, ended as the file's first CR LF or LF line ends
// (LF when it has none); of the lines before, only the one right before the added run may
// change, and only its ending, from none or a lone CR to that ending.
//
// The keys looked at are those of the file's "key=value" lines, each line ended by CR LF, LF or a
// lone CR, under the "[section]" line above it, and a few keys of the program besides. Names and
// values are their bytes as UTF-8 (a NUL a character, a BOM at their start a character too, bytes
// that are no UTF-8 replacement characters); a line longer than the store reads is no key and no
// section, and one that stands as a "[section]" line ends the section above it.
#include "fuzz_support.h"

#include "platform/settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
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

// A line as the file holds it: its text and its ending ("\r\n", "\n", "\r", or none).
struct RawLine {
    QByteArray text, ending;
    bool operator==(const RawLine&) const = default;
};

QList<RawLine> RawLines(const QByteArray& bytes)
{
    QList<RawLine> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        const qsizetype endingLength = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
        out.append({bytes.mid(start, i - start), bytes.mid(i, endingLength)});
        i += endingLength - 1;
        start = i + 1;
    }
    if (start < bytes.size())
        out.append({bytes.mid(start), {}});
    return out;
}

QByteArray Bom(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.left(3) : QByteArray();
}

// Whether `after` is `before` with the key's value replaced (the key was there) or with the run
// of lines `added` put in at one place (it was not), every other byte kept; see the rules above.
bool SameButTheWrite(const QList<RawLine>& before, const QList<RawLine>& after, bool existed, const QByteArray& keyLine,
                     const QList<QByteArray>& added)
{
    if (existed) {
        if (after.size() != before.size())
            return false;
        int changed = 0;
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (after[i] == before[i])
                continue;
            const qsizetype eq = before[i].text.indexOf('=');
            if (++changed > 1 || eq < 0 || after[i].ending != before[i].ending ||
                after[i].text.left(eq + 1) != before[i].text.left(eq + 1) ||
                after[i].text.mid(eq + 1) != keyLine.mid(keyLine.indexOf('=') + 1))
                return false;
        }
        return true;
    }
    // The ending of added lines: the file's first CR LF or LF ending, else LF.
    QByteArray ending = "\n";
    for (const RawLine& l : before) {
        if (l.ending == "\r\n" || l.ending == "\n") {
            ending = l.ending;
            break;
        }
    }
    const qsizetype k = added.size();
    if (after.size() != before.size() + k)
        return false;
    for (qsizetype p = 0; p <= before.size(); ++p) {
        bool ok = true;
        for (qsizetype i = 0; ok && i < k; ++i)
            ok = after[p + i].text == added[i] && after[p + i].ending == ending;
        for (qsizetype i = 0; ok && i < before.size(); ++i) {
            const RawLine& was = before[i];
            const RawLine& now = after[i < p ? i : i + k];
            if (now == was)
                continue;
            // Only the line right before the added run may change, and only its ending: none or a
            // lone CR becomes the file's ending (CR LF for an empty line after a lone CR, which an
            // LF would join to that CR).
            const bool lineBefore = i == p - 1;
            QByteArray expected = ending;
            if (ending == "\n" && was.text.isEmpty() && i >= 1 && before[i - 1].ending == "\r")
                expected = "\r\n";
            ok = lineBefore && now.text == was.text && (was.ending.isEmpty() || was.ending == "\r") &&
                 now.ending == expected;
        }
        if (ok)
            return true;
    }
    return false;
}

// The text of UTF-8 bytes, a BOM at their start a character of it (a value may begin with one).
QString Text(const QByteArray& bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decode(bytes);
}

bool Readable(const QByteArray& line)
{
    return line.size() <= platform::settings_testing::LongestReadLine();
}

std::vector<Key> KeysOf(const QList<QByteArray>& lines)
{
    std::vector<Key> keys;
    QString section;
    bool inSection = false;
    for (const QByteArray& line : lines) {
        const QByteArray t = line.trimmed();
        if (!Readable(line)) {
            if (t.startsWith('[') && t.endsWith(']') && t.size() >= 2)
                inSection = false;
            continue;
        }
        if (t.startsWith('[') && t.endsWith(']') && t.size() >= 2) {
            section = Text(t.mid(1, t.size() - 2)).trimmed();
            inSection = true;
            continue;
        }
        if (!inSection || t.startsWith(';') || t.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QString key = Text(line.left(eq)).trimmed();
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
    QByteArray file = in.Until('\0');
    file.replace('\x01', '\0');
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

    // Every byte of the file but the written key's value, or but the lines added for it.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fuzz::Fail("the settings file is read", path);
    const QByteArray written = f.readAll();
    const QString seen = context + QStringLiteral("\nfile now: ") + Show(written);
    FUZZ_CHECK(Bom(written) == Bom(file), seen);
    size_t index = 0;
    while (index < keys.size() && keys[index] != target)
        ++index;
    const bool existed = read[index] != kMissing;
    const QByteArray keyLine = target.second.toUtf8() + '=' + expected.toUtf8();
    QList<QByteArray> added{keyLine};
    if (!existed) {
        // A key of a section the file lacks comes under a new section line, after a blank line
        // when the file's last line has text.
        bool hasSection = false;
        for (const QByteArray& line : before) {
            const QByteArray t = line.trimmed();
            if (Readable(line) && t.size() >= 2 && t.startsWith('[') && t.endsWith(']') &&
                Text(t.mid(1, t.size() - 2)).trimmed().compare(target.first, Qt::CaseInsensitive) == 0)
                hasSection = true;
        }
        if (!hasSection) {
            added.prepend('[' + target.first.toUtf8() + ']');
            if (!before.isEmpty() && !before.back().trimmed().isEmpty())
                added.prepend(QByteArray());
        }
    }
    FUZZ_CHECK(SameButTheWrite(RawLines(file.mid(Bom(file).size())), RawLines(written.mid(Bom(written).size())), existed,
                               keyLine, added),
               seen);
    return 0;
}
