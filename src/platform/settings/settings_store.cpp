#include "platform/settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>
#include <optional>
#include <vector>

namespace platform {

QString SettingsFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/blankor/blankor.ini");
}

namespace {

// The file is read as the user typed it: "[section]" lines, "key=value" lines whose value is
// everything after the first "=" (blanks, commas, semicolons, backslashes and quotes included),
// and whole-line comments starting with ";" or "#". CR LF, LF and a lone CR each end a line.
// Writing a key changes only that key's line (or adds one); every other byte of the file stays
// as it was, its line ending included, but one: a line the program adds after a line that ends in
// a lone CR (which other programs may not take as an end) first ends that line as the file's
// other lines end.
struct Line {
    QByteArray text;    // without the line ending
    QByteArray ending;  // "\r\n", "\n", "\r", or "" for a last line without one
};

struct IniFile {
    QByteArray bom;
    std::vector<Line> lines;
};

IniFile Parse(const QByteArray& bytes)
{
    IniFile file;
    qsizetype at = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        file.bom = bytes.left(3);
        at = 3;
    }
    const qsizetype n = bytes.size();
    while (at < n) {
        qsizetype end = at;
        while (end < n && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        Line line;
        line.text = bytes.mid(at, end - at);
        if (end < n && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')
            line.ending = "\r\n";
        else if (end < n)
            line.ending = bytes.mid(end, 1);
        at = end + line.ending.size();
        file.lines.push_back(std::move(line));
    }
    return file;
}

// The ending of lines the program adds: the file's first CR LF or LF ending, LF when the file
// has neither (empty, one line, or only lone CRs, which other programs may not take as an end).
QByteArray NewLineEnding(const IniFile& file)
{
    for (const Line& l : file.lines)
        if (l.ending == "\r\n" || l.ending == "\n")
            return l.ending;
    return "\n";
}

// A section or key name the file can hold so that it reads back as itself: not blank, without
// blanks at its ends (the reader trims them) and without line breaks; a key also without "="
// and not starting as a section or a comment line does.
bool Storable(const QString& name, bool isKey)
{
    if (name.isEmpty() || name.trimmed() != name || name.contains(QLatin1Char('\r')) ||
        name.contains(QLatin1Char('\n')))
        return false;
    if (!isKey)
        return true;
    return !name.contains(QLatin1Char('=')) && !name.startsWith(QLatin1Char('[')) &&
           !name.startsWith(QLatin1Char(';')) && !name.startsWith(QLatin1Char('#'));
}

// The name of a "[section]" line, or nullopt for any other line.
std::optional<QString> SectionName(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']'))
        return std::nullopt;
    return QString::fromUtf8(t.mid(1, t.size() - 2)).trimmed();
}

bool IsComment(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    return t.startsWith(';') || t.startsWith('#');
}

// The key of a "key=value" line (trimmed) and where its value starts; nullopt for other lines.
std::optional<std::pair<QString, qsizetype>> KeyOf(const QByteArray& text)
{
    if (IsComment(text) || SectionName(text))
        return std::nullopt;
    const qsizetype eq = text.indexOf('=');
    if (eq <= 0)
        return std::nullopt;
    const QString key = QString::fromUtf8(text.left(eq)).trimmed();
    if (key.isEmpty())
        return std::nullopt;
    return std::make_pair(key, eq + 1);
}

bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Found {
    int sectionLine = -1;  // the "[section]" line, -1 when the section is missing
    int lastLine = -1;     // the last key or text line of the section
    int keyLine = -1;      // the key's line, -1 when the key is missing
    qsizetype valueAt = 0;
};

Found Find(const IniFile& file, const QString& section, const QString& key)
{
    Found f;
    bool inside = false;
    for (int i = 0; i < int(file.lines.size()); ++i) {
        const QByteArray& text = file.lines[size_t(i)].text;
        if (const auto name = SectionName(text)) {
            inside = Same(*name, section) && f.sectionLine < 0;
            if (inside) {
                f.sectionLine = i;
                f.lastLine = i;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!text.trimmed().isEmpty() && !IsComment(text))
            f.lastLine = i;
        if (f.keyLine >= 0)
            continue;
        if (const auto k = KeyOf(text); k && Same(k->first, key)) {
            f.keyLine = i;
            f.valueAt = k->second;
        }
    }
    return f;
}

std::optional<IniFile> Load(const QString& path, bool* readable = nullptr)
{
    QFile f(path);
    if (!f.exists()) {
        if (readable)
            *readable = true;
        return std::nullopt;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (readable)
            *readable = false;
        return std::nullopt;
    }
    if (readable)
        *readable = true;
    return Parse(f.readAll());
}

// A value on one line: line breaks cannot be kept in this format and become blanks.
QByteArray OneLine(const QString& value)
{
    QString v = value;
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v.toUtf8();
}

}  // namespace

QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue)
{
    const std::optional<IniFile> file = Load(SettingsFilePath());
    if (!file)
        return defaultValue;
    const Found f = Find(*file, section, key);
    if (f.keyLine < 0)
        return defaultValue;
    return QString::fromUtf8(file->lines[size_t(f.keyLine)].text.mid(f.valueAt));
}

bool WriteSetting(const QString& section, const QString& key, const QString& value)
{
    if (!Storable(section, false) || !Storable(key, true))
        return false;
    // One write at a time in this process (the office's thread writes too): each reads the file
    // and writes it back whole, and two at once would lose one of them.
    static std::mutex writing;
    const std::lock_guard<std::mutex> lock(writing);
    const QString path = SettingsFilePath();
    bool readable = true;
    IniFile file = Load(path, &readable).value_or(IniFile{});
    if (!readable)
        return false;
    const QByteArray ending = NewLineEnding(file);
    const QByteArray stored = OneLine(value);
    const Found f = Find(file, section, key);
    if (f.keyLine >= 0) {
        Line& line = file.lines[size_t(f.keyLine)];
        if (line.text.mid(f.valueAt) == stored)
            return true;  // unchanged: the file is not touched
        line.text = line.text.left(f.valueAt) + stored;
    } else {
        // The line before an added one ends, and ends as the file's lines do: one without an
        // ending or ending in a lone CR gets the file's ending; its text stays as typed.
        auto endLineBefore = [&](size_t at) {
            if (at == 0)
                return;
            Line& before = file.lines[at - 1];
            if (!before.ending.isEmpty() && before.ending != "\r")
                return;
            before.ending = ending;
            // An empty line right after a lone CR would join that CR into one CR LF ending, and a
            // line would be lost: it ends in CR LF.
            if (ending == "\n" && before.text.isEmpty() && at >= 2 && file.lines[at - 2].ending == "\r")
                before.ending = "\r\n";
        };
        const Line added{key.toUtf8() + '=' + stored, ending};
        if (f.sectionLine >= 0) {
            const size_t at = size_t(f.lastLine) + 1;
            endLineBefore(at);
            file.lines.insert(file.lines.begin() + qsizetype(at), added);
        } else {
            endLineBefore(file.lines.size());
            if (!file.lines.empty() && !file.lines.back().text.trimmed().isEmpty())
                file.lines.push_back(Line{{}, ending});
            file.lines.push_back(Line{'[' + section.toUtf8() + ']', ending});
            file.lines.push_back(added);
        }
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(file.bom);
    for (const Line& l : file.lines) {
        out.write(l.text);
        out.write(l.ending);
    }
    return out.commit();
}

}  // namespace platform
