/*
 * Examines a spreadsheet file's raw bytes and sorts out the ones that are empty, unreadable,
 * damaged, password-protected or of another kind, without parsing any cells. Both entry points
 * wrap their input in a Source and pass it to Check, which picks the ZIP walk, the compound-file
 * walk or a match of the first bytes. Deep inside a walk a verdict is thrown as Stop through
 * Found, and Check turns it back into a return value. An empty result means that nothing was found
 * against the file, or that the question was left to the office. The last two functions turn a
 * result into an error number and a message.
 */
#include "import/spreadsheet_file.h"

#include "platform/office/office.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace import {

namespace {

using Problem = SpreadsheetFileProblem;

// Random access to the file's bytes. Read gives fewer bytes than asked past the end, nothing
// when the file cannot be read.
class Source {
public:
    virtual ~Source() = default;
    virtual qint64 Size() const = 0;
    // An empty optional means the read itself failed; a short or empty array means the file ended.
    // ReadExactly turns the first into Unreadable and the second into Damaged, so implementations
    // must keep them apart.
    virtual std::optional<QByteArray> Read(qint64 at, qint64 n) = 0;
};

class BytesSource final : public Source {
public:
    explicit BytesSource(const QByteArray& bytes) : bytes_(bytes) {}
    qint64 Size() const override { return bytes_.size(); }
    std::optional<QByteArray> Read(qint64 at, qint64 n) override
    {
        if (at < 0 || n < 0 || at >= bytes_.size())
            return QByteArray();
        return bytes_.mid(at, std::min<qint64>(n, bytes_.size() - at));
    }

private:
    // Held by reference, not copied: the caller's array must outlive this object.
    const QByteArray& bytes_;
};

class FileSource final : public Source {
public:
    // The file must already be open for reading. Its size is taken once here, and every later
    // bound is checked against that value.
    explicit FileSource(QFile& file) : file_(file), size_(file.size()) {}
    qint64 Size() const override { return size_; }
    std::optional<QByteArray> Read(qint64 at, qint64 n) override
    {
        if (at < 0 || n < 0 || at >= size_)
            return QByteArray();
        if (!file_.seek(at))
            return std::nullopt;
        QByteArray out = file_.read(std::min<qint64>(n, size_ - at));
        if (file_.error() != QFileDevice::NoError)
            return std::nullopt;
        return out;
    }

private:
    QFile& file_;
    qint64 size_;
};

// What stops the look: its result.
struct Stop {
    SpreadsheetFileCheck check;
};

// Ends the whole look from any depth. It never returns, so code after a call may rely on the
// tested condition being false, as ReadExactly does when it dereferences its optional. Call it
// only beneath Check, which holds the catch.
[[noreturn]] void Found(Problem p, const QString& kind = {})
{
    throw Stop{{p, kind}};
}

// Little-endian, as both formats store numbers: bytes 34 12 give 0x1234. The cast to quint8 keeps
// a byte of 0x80 or more from being sign-extended where char is signed. There is no range check,
// so the caller must know that at + 1 lies inside the array.
quint32 U16(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8;
}

quint32 U32(const QByteArray& b, qsizetype at)
{
    return U16(b, at) | U16(b, at + 2) << 16;
}

// Exactly n bytes at `at`; a file that ends before them is damaged.
QByteArray ReadExactly(Source& s, qint64 at, qint64 n)
{
    const std::optional<QByteArray> b = s.Read(at, n);
    if (!b)
        Found(Problem::Unreadable);
    if (b->size() != n)
        Found(Problem::Damaged);
    return *b;
}

// ---- ZIP (.ods, .xlsx) ---------------------------------------------------------------------

struct ZipEntry {
    QByteArray name;
    quint32 method = 0, flags = 0, crc = 0, compressedSize = 0, size = 0;
    qint64 dataAt = 0;
};

// Bounds the memory spent on the manifest's text; reading stops at the block that reaches 8 MiB,
// and text after that block is not searched.
constexpr qint64 kManifestLimit = 8 * 1024 * 1024;

// Inflates (or copies, for a stored entry) the entry's data in blocks; each block goes to `take`
// (which returns false to stop early). False when the data is not a whole deflate stream.
template <typename Take>
bool Unpack(Source& s, const ZipEntry& e, Take take)
{
    constexpr qint64 kBlock = 64 * 1024;
    // Method 0 is stored data, handed on as it is. An entry of 150000 bytes arrives as blocks of
    // 65536, 65536 and 18928.
    if (e.method == 0) {
        for (qint64 done = 0; done < e.compressedSize;) {
            const QByteArray b = ReadExactly(s, e.dataAt + done, std::min<qint64>(kBlock, e.compressedSize - done));
            done += b.size();
            // An early stop wished by the receiver counts as success, because false is reserved
            // for broken data.
            if (!take(b))
                return true;
        }
        return true;
    }
    if (e.method != 8)
        return true;  // a method the look does not know: the office decides
    z_stream z{};
    // Negative window bits select raw deflate: a ZIP entry carries no zlib header or trailer, and
    // with the positive value inflate would reject it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return true;
    // Frees the inflate state on every way out, including the exception ReadExactly may throw in
    // the loop.
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    QByteArray out(int(kBlock), Qt::Uninitialized);
    int rc = Z_OK;
    for (qint64 done = 0; rc != Z_STREAM_END;) {
        if (done >= e.compressedSize)
            return false;  // the stream goes on past its data
        const QByteArray in = ReadExactly(s, e.dataAt + done, std::min<qint64>(kBlock, e.compressedSize - done));
        done += in.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        // One input block can expand to many output blocks, so inflate is called again while input
        // remains or the output buffer came back full, which may mean more is waiting inside zlib.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR is no damage: it only says that no progress was possible with the
            // present input and output.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return false;
            const qsizetype produced = out.size() - qsizetype(z.avail_out);
            if (produced > 0 && !take(out.left(produced)))
                return true;
            if (rc == Z_BUF_ERROR && produced == 0)
                break;  // needs the next block
        } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    }
    return true;
}

// The entry's whole content up to a limit; a content that does not unpack is damage.
QByteArray Content(Source& s, const ZipEntry& e, qint64 limit)
{
    QByteArray all;
    const bool whole = Unpack(s, e, [&](const QByteArray& b) {
        all += b;
        // The limit stops the reading but does not trim the result: with a limit of 256, a stored
        // entry of 300 bytes comes back whole because it fits in one block.
        return all.size() < limit;
    });
    if (!whole)
        Found(Problem::Damaged);
    return all;
}

void CheckZip(Source& s)
{
    const qint64 size = s.Size();
    // 22 bytes is the end record without a comment, the smallest possible archive.
    if (size < 22)
        Found(Problem::Damaged);
    // The end record: its signature, a comment up to 64 KB after it.
    const qint64 tailLength = std::min<qint64>(size, 22 + 0xFFFF);
    const qint64 tailAt = size - tailLength;
    const QByteArray tail = ReadExactly(s, tailAt, tailLength);
    qsizetype end = -1;
    // Searched backwards, since the record sits at the end. A signature counts only if its comment
    // length also fits in the file, which rejects most chance matches. An archive of exactly 22
    // bytes is matched at p = 0.
    for (qsizetype p = tail.size() - 22; p >= 0; --p) {
        if (tail[p] == 'P' && tail[p + 1] == 'K' && tail[p + 2] == 5 && tail[p + 3] == 6 &&
            p + 22 + qsizetype(U16(tail, p + 20)) <= tail.size()) {
            end = p;
            break;
        }
    }
    if (end < 0)
        Found(Problem::Damaged);  // cut short: the directory at its end is missing
    const quint32 count = U16(tail, end + 10);
    const quint32 directorySize = U32(tail, end + 12), directoryAt = U32(tail, end + 16);
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryAt == 0xFFFFFFFF)
        return;  // ZIP64: the office decides
    // tailAt + end is the end record's offset in the file, and the directory has to finish before
    // it. The sum is made in 64 bits so that it cannot wrap.
    if (qint64(directoryAt) + directorySize > tailAt + end)
        Found(Problem::Damaged);
    const QByteArray directory = ReadExactly(s, directoryAt, directorySize);

    std::vector<ZipEntry> entries;
    qsizetype at = 0;
    for (quint32 i = 0; i < count; ++i) {
        if (at + 46 > directory.size() || U32(directory, at) != 0x02014b50)
            Found(Problem::Damaged);
        ZipEntry e;
        // Flags, method, checksum and sizes come from the directory, because a program that writes
        // in one pass may leave the last two as zero in the local header.
        e.flags = U16(directory, at + 8);
        e.method = U16(directory, at + 10);
        e.crc = U32(directory, at + 16);
        e.compressedSize = U32(directory, at + 20);
        e.size = U32(directory, at + 24);
        const quint32 nameLength = U16(directory, at + 28), extra = U16(directory, at + 30),
                      comment = U16(directory, at + 32);
        const quint32 localAt = U32(directory, at + 42);
        if (at + 46 + qsizetype(nameLength + extra + comment) > directory.size())
            Found(Problem::Damaged);
        e.name = directory.mid(at + 46, nameLength);
        at += 46 + nameLength + extra + comment;
        const QByteArray local = ReadExactly(s, localAt, 30);
        if (U32(local, 0) != 0x04034b50)
            Found(Problem::Damaged);
        // The local header's own name and extra lengths are used, as its extra field may differ in
        // length from the directory's. For "mimetype" at offset 0 with no extra field the data
        // starts at 0 + 30 + 8 = 38.
        e.dataAt = qint64(localAt) + 30 + U16(local, 26) + U16(local, 28);
        if (e.dataAt + e.compressedSize > directoryAt)
            Found(Problem::Damaged);
        entries.push_back(e);
    }

    auto find = [&](const char* name) -> const ZipEntry* {
        for (const ZipEntry& e : entries)
            if (e.name == name)
                return &e;
        return nullptr;
    };
    auto anyUnder = [&](const char* folder) {
        return std::any_of(entries.begin(), entries.end(), [&](const ZipEntry& e) { return e.name.startsWith(folder); });
    };
    // A ZIP whose entries are encrypted (a password-protected archive).
    if (std::any_of(entries.begin(), entries.end(), [](const ZipEntry& e) { return e.flags & 1; }))
        Found(Problem::Encrypted);

    // Encrypted entries have ended the look by now, so Content can unpack the type and the
    // manifest as plain data.
    bool openDocument = false;
    if (const ZipEntry* mime = find("mimetype")) {
        const QByteArray type = Content(s, *mime, 256).trimmed();
        if (type.startsWith("application/vnd.oasis.opendocument.")) {
            // A prefix test, so spreadsheet templates, whose type continues with "-template", pass
            // too.
            if (!type.startsWith("application/vnd.oasis.opendocument.spreadsheet"))
                Found(Problem::NotSpreadsheet, type.startsWith("application/vnd.oasis.opendocument.text")
                                                   ? QStringLiteral("текстовый документ")
                                                   : QStringLiteral("документ OpenDocument другого вида"));
            openDocument = true;
            // A document saved with a password lists how each of its parts is encrypted.
            if (const ZipEntry* manifest = find("META-INF/manifest.xml");
                manifest && Content(s, *manifest, kManifestLimit).contains("encryption-data"))
                Found(Problem::Encrypted);
        }
    }
    // Without an OpenDocument type the folders decide: "xl/" marks an Excel workbook. An archive
    // with no entries also lands here and is reported as a plain ZIP.
    if (!openDocument && !anyUnder("xl/")) {
        if (anyUnder("word/"))
            Found(Problem::NotSpreadsheet, QStringLiteral("текстовый документ"));
        if (anyUnder("ppt/"))
            Found(Problem::NotSpreadsheet, QStringLiteral("презентация"));
        Found(Problem::NotSpreadsheet, QStringLiteral("архив ZIP"));
    }
    // Every part unpacks whole and matches its checksum: a part damaged inside is told here.
    for (const ZipEntry& e : entries) {
        // Unpack yields no data for other methods, so their checksum and length could not match;
        // they are left to the office.
        if (e.method != 0 && e.method != 8)
            continue;
        uLong crc = crc32(0, nullptr, 0);
        qint64 length = 0;
        if (!Unpack(s, e, [&](const QByteArray& b) {
                crc = crc32(crc, reinterpret_cast<const Bytef*>(b.constData()), uInt(b.size()));
                length += b.size();
                return true;
            }) ||
            crc != e.crc || length != e.size)
            Found(Problem::Damaged);
    }
}

// ---- Compound file (.xls; .xlsx or .ods saved with a password) -----------------------------

constexpr quint32 kEndOfChain = 0xFFFFFFFE;

void CheckCompound(Source& s)
{
    const QByteArray header = ReadExactly(s, 0, 512);
    const quint32 shift = U16(header, 30);
    // The sector size is stored as a power of two: 9 gives 512 bytes, 12 gives 4096.
    if (shift != 9 && shift != 12)
        Found(Problem::Damaged);
    const qint64 sector = qint64(1) << shift;
    const qint64 sectors = (s.Size() + sector - 1) / sector;  // an upper bound of every count below
    const quint32 fatCount = U32(header, 44), directoryStart = U32(header, 48), miniCutoff = U32(header, 56);
    // The table cannot fill more sectors than the file has. Refusing a larger count here also
    // bounds the loops below by the file's size.
    if (fatCount > quint32(sectors))
        Found(Problem::Damaged);
    // The header takes the place of one sector, so sector 0 starts one sector in: with 512-byte
    // sectors, id 3 is at (3 + 1) * 512 = 2048.
    auto sectorAt = [&](quint32 id) { return (qint64(id) + 1) * sector; };

    // The sectors of the allocation table: 109 in the header, the rest in a chain of its own.
    std::vector<quint32> fatSectors;
    for (quint32 i = 0; i < std::min<quint32>(fatCount, 109); ++i)
        fatSectors.push_back(U32(header, 76 + 4 * qsizetype(i)));
    quint32 next = U32(header, 68);
    // Each sector of this chain ends with the number of the next one, so 512 bytes hold 127
    // entries and a link. The guard ends a chain that loops.
    for (qint64 guard = 0; fatSectors.size() < fatCount; ++guard) {
        if (next >= kEndOfChain || guard > sectors)
            Found(Problem::Damaged);
        const QByteArray b = ReadExactly(s, sectorAt(next), sector);
        for (qsizetype i = 0; i + 4 < b.size() && fatSectors.size() < fatCount; i += 4)
            fatSectors.push_back(U32(b, i));
        next = U32(b, b.size() - 4);
    }
    // Entry n of the table names the sector that follows sector n in its stream, or kEndOfChain
    // after the last one.
    std::vector<quint32> fat;
    for (quint32 id : fatSectors) {
        const QByteArray b = ReadExactly(s, sectorAt(id), sector);
        for (qsizetype i = 0; i < b.size(); i += 4)
            fat.push_back(U32(b, i));
    }
    // A chain of sectors, each inside the file; a loop or a sector past the end is damage.
    auto chain = [&](quint32 first) {
        std::vector<quint32> ids;
        for (quint32 id = first; id != kEndOfChain;) {
            // A loop shows itself when more sectors are collected than the file holds. Markers
            // such as 0xFFFFFFFF fail the first test, being larger than any index of the table.
            if (id >= fat.size() || sectorAt(id) >= s.Size() || qint64(ids.size()) > sectors)
                Found(Problem::Damaged);
            ids.push_back(id);
            id = fat[id];
        }
        return ids;
    };

    QSet<QString> names;
    quint32 workbookStart = kEndOfChain, workbookSize = 0;
    for (quint32 id : chain(directoryStart)) {
        const QByteArray b = ReadExactly(s, sectorAt(id), sector);
        // Directory entries are 128 bytes each: the name in UTF-16, its length in bytes at 64, the
        // type at 66, the first sector at 116 and the size at 120.
        for (qsizetype at = 0; at + 128 <= b.size(); at += 128) {
            const quint32 length = std::min<quint32>(U16(b, at + 64), 64);
            if (length < 2)
                continue;
            QString name;
            for (quint32 i = 0; i + 1 < length; i += 2)
                name += QChar(char16_t(U16(b, at + i)));
            // The stored length counts the closing zero: "Workbook" has 18 bytes, giving nine
            // characters. The cut at the zero leaves eight, and lower case makes the comparisons
            // independent of spelling.
            name = name.section(QChar(0), 0, 0).toLower();
            names.insert(name);
            // Type 2 is a stream; a storage of the same name holds no workbook data itself.
            if ((name == QLatin1String("workbook") || name == QLatin1String("book")) && b[at + 66] == 2) {
                workbookStart = U32(b, at + 116);
                workbookSize = U32(b, at + 120);
            }
        }
    }
    if (names.contains(QStringLiteral("encryptedpackage")) || names.contains(QStringLiteral("encryptioninfo")))
        Found(Problem::Encrypted);
    if (workbookStart == kEndOfChain) {
        if (names.contains(QStringLiteral("worddocument")))
            Found(Problem::NotSpreadsheet, QStringLiteral("документ Word"));
        if (names.contains(QStringLiteral("powerpoint document")))
            Found(Problem::NotSpreadsheet, QStringLiteral("презентация"));
        return;
    }
    // For so small a stream the start number counts units of the small-stream area, so following
    // it through fat would read unrelated sectors.
    if (workbookSize < miniCutoff)
        return;  // kept in the small-stream area: the office decides
    const std::vector<quint32> ids = chain(workbookStart);
    // The chain must cover the declared size: 10 sectors of 512 bytes hold 5120, too few for a
    // workbook of 6000.
    if (qint64(ids.size()) * sector < workbookSize)
        Found(Problem::Damaged);
    // A workbook saved with a password says so in the record right after its first one.
    const QByteArray first = ReadExactly(s, sectorAt(ids[0]), std::min<qint64>(sector, workbookSize));
    // Each record is a 2-byte type, a 2-byte length and the data, so a first record with 16 bytes
    // of data puts the next at 20. Only the stream's first sector and at most eight records are
    // looked at.
    for (qsizetype at = 0, records = 0; at + 4 <= first.size() && records < 8; ++records) {
        if (U16(first, at) == 0x002F)
            Found(Problem::Encrypted);
        at += 4 + qsizetype(U16(first, at + 2));
    }
}

// ---- Other files ---------------------------------------------------------------------------

// What a file that is no spreadsheet holds, by its first bytes; empty when unknown.
QString KnownKind(const QByteArray& head)
{
    struct Magic {
        const char* bytes;
        int length;
        const char* kind;
    };
    // Lengths are given explicitly because the TIFF signatures contain a zero byte. The ELF
    // literal is split so that the E is not read as another hex digit of \x7F.
    static const Magic kinds[] = {
        {"\x89PNG", 4, "рисунок PNG"},      {"\xFF\xD8\xFF", 3, "рисунок JPEG"}, {"GIF8", 4, "рисунок GIF"},
        {"II*\0", 4, "рисунок TIFF"},       {"MM\0*", 4, "рисунок TIFF"},      {"%PDF", 4, "документ PDF"},
        {"Rar!", 4, "архив RAR"},           {"7z\xBC\xAF", 4, "архив 7z"},     {"\x1F\x8B", 2, "архив gzip"},
        {"\x7F" "ELF", 4, "программа"},     {"{\\rtf", 5, "текстовый документ RTF"},
    };
    for (const Magic& m : kinds)
        if (head.startsWith(QByteArray(m.bytes, m.length)))
            return QString::fromUtf8(m.kind);
    return {};
}

SpreadsheetFileCheck Check(Source& s, const QString& fileName)
{
    if (s.Size() == 0)
        return {Problem::Empty, {}};
    try {
        // Read instead of ReadExactly, so a file under 8 bytes is still judged: the three bytes P,
        // K, 3 count as a cut ZIP, while "abc" in an .xls file passes.
        const std::optional<QByteArray> head = s.Read(0, 8);
        if (!head)
            return {Problem::Unreadable, {}};
        static const QByteArray zip("PK\x03\x04", 4), emptyZip("PK\x05\x06", 4);
        static const QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        if (head->startsWith(zip) || head->startsWith(emptyZip)) {
            CheckZip(s);
            return {};
        }
        if (head->startsWith(compound)) {
            CheckCompound(s);
            return {};
        }
        // A file cut short within the first signature.
        if (!head->isEmpty() && (zip.startsWith(*head) || compound.startsWith(*head)))
            return {Problem::Damaged, {}};
        const QString kind = KnownKind(*head);
        // .ods and .xlsx are always ZIP packages (or, with a password, compound files); .xls may
        // also be a web page or a text that the office reads as a table.
        if (!kind.isEmpty() || QFileInfo(fileName).suffix().toLower() != QLatin1String("xls"))
            return {Problem::NotSpreadsheet, kind};
        return {};
    } catch (const Stop& stop) {
        return stop.check;
    }
}

}  // namespace

SpreadsheetFileCheck CheckSpreadsheetFile(const QString& path)
{
    QFile f(path);
    // A missing file gets the same empty result as one with no problem found, so the caller cannot
    // tell the two apart here.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        return {Problem::Unreadable, {}};
    FileSource s(f);
    return Check(s, path);
}

// The name serves only for its extension, which matters when the bytes match no known signature.
SpreadsheetFileCheck CheckSpreadsheetBytes(const QByteArray& bytes, const QString& fileName)
{
    BytesSource s(bytes);
    return Check(s, fileName);
}

// Meaningful only for an actual problem: None would also get the general operation error.
int SpreadsheetProblemNumber(SpreadsheetFileProblem problem)
{
    return problem == Problem::Unreadable ? office::kErrFileAccess : office::kErrOperation;
}

QString SpreadsheetProblemText(const SpreadsheetFileCheck& check, const QString& path)
{
    switch (check.problem) {
    case Problem::None:
        return {};
    case Problem::Empty:
        return QStringLiteral("Файл пуст (0 байт), в нем нет таблицы: ") + path;
    case Problem::NotSpreadsheet:
        // The bracketed part appears only when the kind is known, for example "(в нем архив ZIP)".
        return QStringLiteral("Файл не является электронной таблицей") +
               (check.kind.isEmpty() ? QString() : QStringLiteral(" (в нем ") + check.kind + QLatin1Char(')')) +
               QStringLiteral(": ") + path;
    case Problem::Damaged:
        return QStringLiteral("Файл электронной таблицы поврежден или записан не полностью: ") + path;
    case Problem::Encrypted:
        return QStringLiteral("Файл электронной таблицы защищен паролем: ") + path +
               QStringLiteral(". Снимите пароль в программе, в которой файл создан, сохраните его и повторите импорт.");
    case Problem::Unreadable:
        return QStringLiteral("Файл не удалось прочитать: ") + path;
    }
    return {};
}

}  // namespace import
