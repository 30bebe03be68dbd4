#include "platform/settings/settings_store.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString SettingsFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/blankor/blankor.ini");
}

namespace {

// The longest line the store reads; a longer one is kept as it is.
constexpr qsizetype kLongestLine = qsizetype(1) << 20;
// A file up to this size is read anew at each read; a longer one again whenever its size, time or
// inode changes (a file written in place within the same tick of the file system's clock to the
// same size would otherwise be missed).
constexpr qsizetype kAlwaysReadBytes = 64 * 1024;
// The tries of the lock a change makes on the thread that asks for it, 1 ms apart.
constexpr int kTriesHere = 3;
// A file longer than this is written by the writer thread only.
constexpr qint64 kWriteHereBytes = 1024 * 1024;
// How long the writer thread gathers the changes that come together before it writes them.
constexpr int kGatherMs = 10;
// How much longer than asked FlushSettings waits for a replace under way.
constexpr int kLongestWriteMs = 10000;

std::atomic<void (*)(const QString&)> g_log{nullptr};

void Log(const QString& line)
{
    if (void (*log)(const QString&) = g_log.load())
        log(line);
    else
        qWarning("%s", qUtf8Printable(line));
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// UTF-8 as it stands: a BOM at the start of a value or a name is a character of it (QString's
// fromUtf8 would drop it, and a value written with one would not read back).
QString FromUtf8(QByteArrayView bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decode(bytes);
}

QString Fold(const QString& name)
{
    return name.toCaseFolded();
}

// ---- The file as the user typed it --------------------------------------------------------
// "[section]" lines, "key=value" lines whose value is everything after the first "=" (blanks,
// commas, semicolons, backslashes and quotes included), and whole-line comments starting with ";"
// or "#". CR LF, LF and a lone CR each end a line. Writing a key changes only that key's line (or
// adds one); every other byte of the file stays as it was, its line ending included, but one: a
// line the program adds after a line that ends in a lone CR (which other programs may not take as
// an end) first ends that line as the file's other lines end.

enum class Kind : quint8 {
    Text,               // blank, or text that is none of the others
    Comment,
    Section,
    Key,
    Unreadable,         // a line the store does not read (too long)
    UnreadableSection,  // such a line standing as a "[section]" line: it ends the section before it
};

// How a line reads: as it stands (a NUL byte as a character too), with replacement characters for
// bytes that are no UTF-8, or not at all (too long).
enum class Why : quint8 { Readable, NotUtf8, TooLong };

struct Line {
    QByteArray text;    // without the line ending
    QByteArray ending;  // "\r\n", "\n", "\r", or "" for a last line without one
    Kind kind = Kind::Text;
    Why why = Why::Readable;
    bool blank = true;       // nothing but blanks
    QString folded;          // Section: its name, Key: the key, case-folded
    qsizetype valueAt = 0;   // Key: where the value starts
};

struct IniFile {
    QByteArray bom;
    std::vector<Line> lines;
};

bool AsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

Why HowItReads(const QByteArray& text)
{
    if (text.size() > kLongestLine)
        return Why::TooLong;
    if (!QByteArrayView(text).isValidUtf8())
        return Why::NotUtf8;
    return Why::Readable;
}

void Classify(Line& line)
{
    const QByteArray& text = line.text;
    qsizetype b = 0, e = text.size();
    while (b < e && AsciiSpace(text[b]))
        ++b;
    while (e > b && AsciiSpace(text[e - 1]))
        --e;
    line.blank = b == e;
    line.folded.clear();
    line.valueAt = 0;
    line.why = HowItReads(text);
    const bool sectionLike = e - b >= 2 && text[b] == '[' && text[e - 1] == ']';
    if (line.why == Why::TooLong) {
        line.kind = sectionLike ? Kind::UnreadableSection : Kind::Unreadable;
        return;
    }
    if (sectionLike) {
        line.kind = Kind::Section;
        line.folded = Fold(FromUtf8(text.mid(b + 1, e - b - 2)).trimmed());
        return;
    }
    if (b < e && (text[b] == ';' || text[b] == '#')) {
        line.kind = Kind::Comment;
        return;
    }
    line.kind = Kind::Text;
    const qsizetype eq = text.indexOf('=');
    if (eq <= 0)
        return;
    const QString key = FromUtf8(text.left(eq)).trimmed();
    if (key.isEmpty())
        return;
    line.kind = Kind::Key;
    line.folded = Fold(key);
    line.valueAt = eq + 1;
}

Line MakeLine(QByteArray text, QByteArray ending)
{
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    Classify(line);
    return line;
}

// The lines of the bytes; their texts refer to the bytes, which must outlive them and every copy of
// them that is not changed.
IniFile Parse(const QByteArray& bytes)
{
    IniFile file;
    qsizetype at = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        file.bom = bytes.left(3);
        at = 3;
    }
    const qsizetype n = bytes.size();
    const char* data = bytes.constData();
    // The next LF and CR at or after `at` (n: none), each looked for again only once passed: a
    // line of megabytes is searched at memchr's speed, and the file once for each.
    qsizetype lf = -1, cr = -1;
    auto next = [&](char c, qsizetype& found) {
        if (found < at) {
            const void* p = std::memchr(data + at, c, size_t(n - at));
            found = p ? qsizetype(static_cast<const char*>(p) - data) : n;
        }
        return found;
    };
    while (at < n) {
        const qsizetype end = std::min(next('\n', lf), next('\r', cr));
        QByteArray ending;
        if (end < n && data[end] == '\r' && end + 1 < n && data[end + 1] == '\n')
            ending = "\r\n";
        else if (end < n)
            ending = data[end] == '\n' ? QByteArray("\n") : QByteArray("\r");
        file.lines.push_back(MakeLine(QByteArray::fromRawData(data + at, end - at), ending));
        at = end + ending.size();
    }
    return file;
}

QByteArray Serialize(const IniFile& file)
{
    qsizetype size = file.bom.size();
    for (const Line& l : file.lines)
        size += l.text.size() + l.ending.size();
    QByteArray out;
    out.reserve(size);
    out += file.bom;
    for (const Line& l : file.lines) {
        out += l.text;
        out += l.ending;
    }
    return out;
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
// blanks at its ends (the reader trims them), without line breaks; a key also without "="
// and not starting as a section or a comment line does.
bool Storable(const QString& name, bool isKey)
{
    if (name.isEmpty() || name.trimmed() != name || name.contains(QLatin1Char('\r')) ||
        name.contains(QLatin1Char('\n')) || name.size() > 4096)
        return false;
    if (!isKey)
        return true;
    return !name.contains(QLatin1Char('=')) && !name.startsWith(QLatin1Char('[')) &&
           !name.startsWith(QLatin1Char(';')) && !name.startsWith(QLatin1Char('#'));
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

// Whether the key's line with this value reads back: not longer than a line is read.
bool StorableValue(const QString& key, const QByteArray& stored)
{
    return key.toUtf8().size() + 1 + stored.size() <= kLongestLine;
}

struct Found {
    int sectionLine = -1;  // the "[section]" line, -1 when the section is missing
    int lastLine = -1;     // the last key or text line of the section
    int keyLine = -1;      // the key's line, -1 when the key is missing
};

// Only the first section of a name counts, and in it the first line of the key.
Found Find(const IniFile& file, const QString& section, const QString& key)
{
    const QString s = Fold(section), k = Fold(key);
    Found f;
    bool inside = false;
    for (int i = 0; i < int(file.lines.size()); ++i) {
        const Line& line = file.lines[size_t(i)];
        if (line.kind == Kind::Section) {
            inside = line.folded == s && f.sectionLine < 0;
            if (inside) {
                f.sectionLine = i;
                f.lastLine = i;
            }
            continue;
        }
        if (line.kind == Kind::UnreadableSection) {
            inside = false;
            continue;
        }
        if (!inside)
            continue;
        if (!line.blank && line.kind != Kind::Comment)
            f.lastLine = i;
        if (f.keyLine < 0 && line.kind == Kind::Key && line.folded == k)
            f.keyLine = i;
    }
    return f;
}

QString ValueOf(const Line& line)
{
    return FromUtf8(line.text.mid(line.valueAt));
}

// Sets the key's value in the file; false when it held that value already.
bool Set(IniFile& file, const QString& section, const QString& key, const QByteArray& stored)
{
    const Found f = Find(file, section, key);
    const QByteArray ending = NewLineEnding(file);
    if (f.keyLine >= 0) {
        Line& line = file.lines[size_t(f.keyLine)];
        if (line.text.mid(line.valueAt) == stored)
            return false;
        // A value whose bytes are no UTF-8 written back as it reads (with its replacement
        // characters) keeps its bytes: another program may read them as they are.
        if (line.why == Why::NotUtf8 && ValueOf(line) == FromUtf8(stored))
            return false;
        line.text = line.text.left(line.valueAt) + stored;
        return true;
    }
    // The line before an added one ends, and ends as the file's lines do: one without an ending or
    // ending in a lone CR gets the file's ending; its text stays as typed.
    auto endLineBefore = [&](size_t at) {
        if (at == 0)
            return;
        Line& before = file.lines[at - 1];
        if (!before.ending.isEmpty() && before.ending != "\r")
            return;
        before.ending = ending;
        // An empty line right after a lone CR would join that CR into one CR LF ending, and a line
        // would be lost: it ends in CR LF.
        if (ending == "\n" && before.text.isEmpty() && at >= 2 && file.lines[at - 2].ending == "\r")
            before.ending = "\r\n";
    };
    Line added = MakeLine(key.toUtf8() + '=' + stored, ending);
    if (f.sectionLine >= 0) {
        const size_t at = size_t(f.lastLine) + 1;
        endLineBefore(at);
        file.lines.insert(file.lines.begin() + qsizetype(at), std::move(added));
    } else {
        endLineBefore(file.lines.size());
        if (!file.lines.empty() && !file.lines.back().blank)
            file.lines.push_back(MakeLine({}, ending));
        file.lines.push_back(MakeLine('[' + section.toUtf8() + ']', ending));
        file.lines.push_back(std::move(added));
    }
    return true;
}

// ---- What was read of a file ----------------------------------------------------------------

// The file read, with the line of each key of it: the first line of the key in the first section
// of its name. Its lines refer to its bytes.
struct Snapshot {
    const QByteArray bytes;
    const IniFile file;
    QHash<QString, int> keys;  // folded section + "\n" + folded key -> line

    explicit Snapshot(QByteArray b) : bytes(std::move(b)), file(Parse(bytes))
    {
        QSet<QString> seen;
        QString section;
        bool inside = false;
        for (int i = 0; i < int(file.lines.size()); ++i) {
            const Line& line = file.lines[size_t(i)];
            if (line.kind == Kind::Section) {
                inside = !seen.contains(line.folded);
                seen.insert(line.folded);
                section = line.folded;
            } else if (line.kind == Kind::UnreadableSection) {
                inside = false;
            } else if (inside && line.kind == Kind::Key) {
                const QString name = section + QLatin1Char('\n') + line.folded;
                if (!keys.contains(name))  // the first line of a key counts
                    keys.insert(name, i);
            }
        }
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    std::optional<QString> Value(const QString& section, const QString& key) const
    {
        const auto it = keys.constFind(Fold(section) + QLatin1Char('\n') + Fold(key));
        if (it == keys.constEnd())
            return std::nullopt;
        return ValueOf(file.lines[size_t(*it)]);
    }
};

// Which version of a file a snapshot is of.
struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeSec = 0, mtimeNsec = 0;
    bool operator==(const FileKey&) const = default;
};

FileKey KeyOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}

struct Cached {
    FileKey key;
    std::shared_ptr<const Snapshot> snapshot;
};

std::mutex& CacheMutex()
{
    static std::mutex m;
    return m;
}

QHash<QString, Cached>& Cache()
{
    static auto* cache = new QHash<QString, Cached>;
    return *cache;
}

void Remember(const QString& path, const FileKey& key, std::shared_ptr<const Snapshot> snapshot)
{
    const std::lock_guard<std::mutex> lock(CacheMutex());
    Cache().insert(path, Cached{key, std::move(snapshot)});
}

std::shared_ptr<const Snapshot> Remembered(const QString& path, const FileKey& key)
{
    const std::lock_guard<std::mutex> lock(CacheMutex());
    const auto it = Cache().constFind(path);
    if (it == Cache().constEnd() || !(it->key == key))
        return nullptr;
    return it->snapshot;
}

// Logs, once for each line as it stands, the lines of a file the store could not read as they stand.
void LogUnreadable(const QString& path, const IniFile& file)
{
    static std::mutex m;
    static auto* logged = new QSet<size_t>;
    constexpr int kMostLines = 20;
    QStringList lines;
    int more = 0;
    {
        const std::lock_guard<std::mutex> lock(m);
        for (size_t i = 0; i < file.lines.size(); ++i) {
            const Line& line = file.lines[i];
            if (line.why == Why::Readable)
                continue;
            const size_t mark = qHash(path) ^ (qHash(line.text) * 31u);
            if (logged->contains(mark))
                continue;
            logged->insert(mark);
            if (lines.size() >= kMostLines) {
                ++more;
                continue;
            }
            if (line.why == Why::TooLong)
                lines << QStringLiteral("Строка %1 файла настроек %2 не прочитана (в ней %3 байт, больше 1 МБ) и оставлена в "
                                        "файле как есть")
                             .arg(i + 1)
                             .arg(Native(path))
                             .arg(line.text.size());
            else
                lines << QStringLiteral("Строка %1 файла настроек %2 прочитана с заменой байтов не в кодировке UTF-8 и "
                                        "оставлена в файле как есть")
                             .arg(i + 1)
                             .arg(Native(path));
        }
    }
    for (const QString& line : lines)
        Log(line);
    if (more > 0)
        Log(QStringLiteral("Еще строк файла настроек %1, не прочитанных как есть и оставленных в файле: %2").arg(Native(path)).arg(more));
}

enum class Read { Ok, Missing, Failed };

std::atomic<int> g_read{0};

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file as it is now: from what was read of it before when it is that version.
Read ReadFile(const QString& path, std::shared_ptr<const Snapshot>* out, QString* error = nullptr)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT)
            return Read::Missing;
        if (error)
            *error = ErrorText(e);
        return Read::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = S_ISREG(st.st_mode) ? ErrorText(errno) : QStringLiteral("это не файл");
        ::close(fd);
        return Read::Failed;
    }
    const FileKey key = KeyOf(st);
    if (st.st_size > kAlwaysReadBytes) {
        if (std::shared_ptr<const Snapshot> known = Remembered(path, key)) {
            ::close(fd);
            *out = std::move(known);
            return Read::Ok;
        }
    }
    // Read straight into its buffer (one byte more, to meet the end of a file that did not grow).
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size())
            bytes.resize(got + 65536);  // it grew meanwhile
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = ErrorText(errno);
            ::close(fd);
            return Read::Failed;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.resize(got);
    if (st.st_size <= kAlwaysReadBytes) {
        // A short file is read each time; it is parsed again only when its bytes changed.
        const std::lock_guard<std::mutex> lock(CacheMutex());
        const auto it = Cache().constFind(path);
        if (it != Cache().constEnd() && it->snapshot->bytes == bytes && !bytes.isEmpty()) {
            *out = it->snapshot;
            return Read::Ok;
        }
    }
    g_read.fetch_add(1);
    auto snapshot = std::make_shared<const Snapshot>(std::move(bytes));
    LogUnreadable(path, snapshot->file);
    Remember(path, key, snapshot);
    *out = std::move(snapshot);
    return Read::Ok;
}

// Writes the bytes beside the file and renames them over it: a whole file is under its name at
// every moment. A symbolic link stays and the file it names is replaced. Under the lock: the
// file beside has one name ("<file>.new"), which a write stopped half way leaves for the next.
bool Replace(const QString& path, const QByteArray& bytes, FileKey* key, QString* error)
{
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink())
        target = info.symLinkTarget();
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QByteArray to = QFile::encodeName(target);
    const QByteArray temp = QFile::encodeName(target + QStringLiteral(".new"));
    struct stat was {};
    const bool existed = ::stat(to.constData(), &was) == 0;
    int fd;
    do
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = ErrorText(errno);
        return false;
    }
    auto fail = [&](int e) {
        ::close(fd);
        ::unlink(temp.constData());
        *error = ErrorText(e);
        return false;
    };
    if (existed && ::fchmod(fd, was.st_mode & 07777) != 0)
        return fail(errno);
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        at += n;
    }
    struct stat st {};
    if (::fdatasync(fd) != 0 || ::fstat(fd, &st) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        *error = ErrorText(e);
        return false;
    }
    if (::rename(temp.constData(), to.constData()) != 0) {
        const int e = errno;
        ::unlink(temp.constData());
        *error = ErrorText(e);
        return false;
    }
    *key = KeyOf(st);
    return true;
}

// ---- The lock every copy takes -------------------------------------------------------------

std::function<void()>& UnderLockHook()
{
    static auto* hook = new std::function<void()>;
    return *hook;
}

// Within this copy a mutex goes with the OS lock (the OS lock of one process does not keep its own
// threads apart on every file system). Never waited for: only tried.
std::mutex& HoldMutex()
{
    static std::mutex m;
    return m;
}

// The lock of one settings file: flock() on "<file>.lock" beside it, which the system gives up
// when the process that holds it ends, however it ends. The lock file stays: removing it would let
// two copies hold locks on two files of one name.
class Hold {
public:
    enum Result { Taken, Busy, Failed };
    Hold() = default;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { Release(); }

    Result Try(const QString& path)
    {
        if (!HoldMutex().try_lock())
            return Busy;
        mutexHeld_ = true;
        const QString lockPath = path + QStringLiteral(".lock");
        QDir().mkpath(QFileInfo(lockPath).absolutePath());
        const QByteArray name = QFile::encodeName(lockPath);
        do
            fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0 && (errno == EACCES || errno == EROFS))
            fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // flock needs no write
        if (fd_ < 0) {
            error_ = ErrorText(errno);
            Release();
            return Failed;
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return Taken;
        const int e = errno;
        if (e == EWOULDBLOCK || e == EINTR) {
            Release();
            return Busy;
        }
        // A file system that keeps no locks: the file is written as it was before there were any
        // (said once).
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            Log(QStringLiteral("Файл блокировки настроек %1 не блокируется (%2): копии программы, запущенные одновременно, "
                               "могут записать настройки одна поверх другой")
                    .arg(Native(lockPath), ErrorText(e)));
        ::close(fd_);
        fd_ = -1;
        return Taken;
    }
    void Release()
    {
        if (fd_ >= 0) {
            ::close(fd_);  // gives the lock up
            fd_ = -1;
        }
        if (mutexHeld_) {
            HoldMutex().unlock();
            mutexHeld_ = false;
        }
    }
    const QString& Error() const { return error_; }

private:
    int fd_ = -1;
    bool mutexHeld_ = false;
    QString error_;
};

// ---- Changes --------------------------------------------------------------------------------

struct Change {
    QString path, section, key;
    SettingChange change;
    SettingDone done;
    // Filled in when applied.
    bool written = false;
    std::optional<QString> before;
    QString error;
};
using Changes = std::vector<std::shared_ptr<Change>>;

QString Named(const Change& c)
{
    return QLatin1Char('[') + c.section + QStringLiteral("] ") + c.key;
}

// Applies the changes, in their order, to the file at their path in one replace; the lock is held.
void ApplyLocked(const QString& path, const Changes& changes)
{
    if (const std::function<void()>& hook = UnderLockHook())
        hook();
    std::shared_ptr<const Snapshot> now;
    QString error;
    switch (ReadFile(path, &now, &error)) {
    case Read::Failed:
        for (const auto& c : changes)
            c->error = QStringLiteral("файл настроек не прочитан: ") + error;
        return;
    case Read::Missing:
        now = std::make_shared<const Snapshot>(QByteArray());
        break;
    case Read::Ok:
        break;
    }
    IniFile file = now->file;  // its lines refer to now's bytes
    bool changed = false;
    for (const auto& c : changes) {
        const Found f = Find(file, c->section, c->key);
        if (f.keyLine >= 0)
            c->before = ValueOf(file.lines[size_t(f.keyLine)]);
        const std::optional<QString> next = c->change(c->before);
        if (!next) {
            c->written = true;
            continue;
        }
        const QByteArray stored = OneLine(*next);
        if (!StorableValue(c->key, stored)) {
            c->error = QStringLiteral("значение не может быть записано: оно длиннее 1 МБ");
            continue;
        }
        changed = Set(file, c->section, c->key, stored) || changed;
        c->written = true;
    }
    if (!changed)
        return;
    const QByteArray bytes = Serialize(file);
    FileKey key;
    if (!Replace(path, bytes, &key, &error)) {
        for (const auto& c : changes) {
            if (c->written)
                c->error = QStringLiteral("файл настроек не записан: ") + error;
            c->written = false;
        }
        return;
    }
    Remember(path, key, std::make_shared<const Snapshot>(bytes));
}

// What applied changes found: failures logged, then each change's done.
void Finish(const Changes& changes)
{
    for (const auto& c : changes) {
        if (!c->written)
            Log(QStringLiteral("Настройка %1 не записана в файл %2: %3").arg(Named(*c), Native(c->path), c->error));
        if (c->done)
            c->done(c->written, c->before);
    }
}

// The changes handed to the writer thread, in their order; one at the front stays there until it
// is written, so that a change asked for meanwhile on any thread goes after it.
struct Writer {
    std::mutex m;
    std::condition_variable wake;     // a change came
    std::condition_variable emptied;  // nothing is left, or the thread began to write
    std::deque<std::shared_ptr<Change>> queue;
    bool running = false;
    bool writing = false;  // the thread holds the lock and writes
};

Writer& TheWriter()
{
    static auto* writer = new Writer;  // never destroyed: its thread may outlive main()
    return *writer;
}

std::atomic<int> g_mostTries{0};
std::atomic<int> g_handedOver{0};

void NoteTries(int tries)
{
    int most = g_mostTries.load();
    while (tries > most && !g_mostTries.compare_exchange_weak(most, tries)) {
    }
}

// The writer thread: takes the lock for the changes at the front of the queue (those of one file),
// trying every few milliseconds while another copy holds it, and applies them in one replace.
void WriterLoop(Writer* w)
{
    std::unique_lock<std::mutex> lock(w->m);
    for (;;) {
        w->wake.wait(lock, [w] { return !w->queue.empty(); });
        const QString path = w->queue.front()->path;
        lock.unlock();
        // The changes a window makes together (its placement at its close) come within a few
        // milliseconds: they are written in one replace.
        std::this_thread::sleep_for(std::chrono::milliseconds(kGatherMs));
        Hold hold;
        Hold::Result taken;
        for (int attempt = 0; (taken = hold.Try(path)) == Hold::Busy; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + attempt % 7));
        lock.lock();
        w->writing = true;
        w->emptied.notify_all();
        Changes batch;
        for (const auto& c : w->queue) {
            if (c->path != path)
                break;
            batch.push_back(c);
        }
        lock.unlock();
        if (taken == Hold::Taken) {
            ApplyLocked(path, batch);
        } else {
            for (const auto& c : batch)
                c->error = QStringLiteral("файл блокировки не открыт: ") + hold.Error();
        }
        hold.Release();
        lock.lock();
        w->writing = false;
        for (size_t i = 0; i < batch.size(); ++i)
            w->queue.pop_front();
        lock.unlock();
        Finish(batch);
        lock.lock();
        if (w->queue.empty())
            w->emptied.notify_all();
    }
}

// Hands the change to the writer thread (w->m held).
void HandOver(Writer& w, std::shared_ptr<Change> c)
{
    w.queue.push_back(std::move(c));
    g_handedOver.fetch_add(1);
    if (!w.running) {
        w.running = true;
        std::thread(&WriterLoop, &w).detach();
    }
    w.wake.notify_one();
}

// Whether the file is long enough for its writes to go to the writer thread at once: rewriting it
// takes a while (and its sync longer), and the writer makes the changes that came meanwhile in one
// replace.
bool LongFile(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_size > kWriteHereBytes;
}

bool Update(std::shared_ptr<Change> c)
{
    Writer& w = TheWriter();
    const bool longFile = LongFile(c->path);
    for (int tries = 1;; ++tries) {
        {
            const std::lock_guard<std::mutex> lock(w.m);
            if (!w.queue.empty() || longFile) {
                // After the changes handed over before it.
                NoteTries(tries - 1);
                HandOver(w, std::move(c));
                return true;
            }
        }
        Hold hold;
        const Hold::Result r = hold.Try(c->path);
        if (r == Hold::Taken) {
            NoteTries(tries);
            ApplyLocked(c->path, {c});
            hold.Release();
            Finish({c});
            return c->written;
        }
        if (r == Hold::Failed) {
            NoteTries(tries);
            c->error = QStringLiteral("файл блокировки не открыт: ") + hold.Error();
            Finish({c});
            return false;
        }
        if (tries >= kTriesHere) {
            NoteTries(tries);
            const std::lock_guard<std::mutex> lock(w.m);
            HandOver(w, std::move(c));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool SameName(const QString& a, const QString& b)
{
    return Fold(a) == Fold(b);
}

}  // namespace

QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue)
{
    const QString path = SettingsFilePath();
    std::optional<QString> value;
    std::shared_ptr<const Snapshot> now;
    if (ReadFile(path, &now) == Read::Ok)
        value = now->Value(section, key);
    // The changes of this copy that wait for the lock read as if they were written.
    std::vector<SettingChange> waiting;
    {
        Writer& w = TheWriter();
        const std::lock_guard<std::mutex> lock(w.m);
        for (const auto& c : w.queue)
            if (c->path == path && SameName(c->section, section) && SameName(c->key, key))
                waiting.push_back(c->change);
    }
    for (const SettingChange& change : waiting)
        if (const std::optional<QString> next = change(value))
            value = FromUtf8(OneLine(*next));
    return value.value_or(defaultValue);
}

bool WriteSetting(const QString& section, const QString& key, const QString& value)
{
    if (!Storable(section, false) || !Storable(key, true) || !StorableValue(key, OneLine(value)))
        return false;
    return Update(std::make_shared<Change>(Change{SettingsFilePath(), section, key,
                                                  [value](const std::optional<QString>&) { return std::optional<QString>(value); },
                                                  {}, false, std::nullopt, {}}));
}

bool UpdateSetting(const QString& section, const QString& key, SettingChange change, SettingDone done)
{
    if (!Storable(section, false) || !Storable(key, true) || !change)
        return false;
    return Update(std::make_shared<Change>(
        Change{SettingsFilePath(), section, key, std::move(change), std::move(done), false, std::nullopt, {}}));
}

bool FlushSettings(int waitMs)
{
    Writer& w = TheWriter();
    std::unique_lock<std::mutex> lock(w.m);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(std::max(0, waitMs));
    // A replace under way (the lock taken, the file written) is waited for longer: a long file on a
    // busy disk takes a while, and it ends as the disk answers.
    const auto writingDeadline = deadline + std::chrono::milliseconds(kLongestWriteMs);
    for (;;) {
        if (w.queue.empty())
            return true;
        const auto until = w.writing ? writingDeadline : deadline;
        if (std::chrono::steady_clock::now() >= until)
            break;
        w.emptied.wait_until(lock, until);
    }
    QStringList left;
    QString path;
    for (const auto& c : w.queue) {
        left << Named(*c);
        path = c->path;
    }
    const bool writing = w.writing;
    lock.unlock();
    Log((writing ? QStringLiteral("Настройки не записаны в файл %1: запись файла не закончилась: %2")
                 : QStringLiteral("Настройки не записаны в файл %1: его блокирует другая копия программы: %2"))
            .arg(Native(path), left.join(QStringLiteral(", "))));
    return false;
}

void SetSettingsLog(void (*log)(const QString& line))
{
    g_log = log;
}

namespace settings_testing {

int MostLockTriesOfAChange()
{
    return g_mostTries.load();
}

int ChangesHandedOver()
{
    return g_handedOver.load();
}

void ResetCounts()
{
    g_mostTries = 0;
    g_handedOver = 0;
}

void SetUnderLockHook(std::function<void()> hook)
{
    UnderLockHook() = std::move(hook);
}

qsizetype LongestReadLine()
{
    return kLongestLine;
}

int FilesRead()
{
    return g_read.load();
}

}  // namespace settings_testing

}  // namespace platform
