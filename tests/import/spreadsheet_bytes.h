#pragma once
// Spreadsheet files made byte by byte for the tests of the import's look at a file: a ZIP package
// (.ods, .xlsx) and a compound file (.xls; .xlsx saved with a password), each as small as its
// format allows, with the flaws a test asks for.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <utility>
#include <vector>

namespace import::test {

inline void Put16(QByteArray& b, quint32 v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

inline void Put32(QByteArray& b, quint32 v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

struct ZipPart {
    QByteArray name;
    QByteArray content;
    bool deflate = true;
};

// A ZIP archive of the parts, in their order (stored or deflated, with their checksums).
inline QByteArray Zip(const std::vector<ZipPart>& parts)
{
    QByteArray out, directory;
    for (const ZipPart& p : parts) {
        QByteArray data = p.content;
        if (p.deflate) {
            z_stream z{};
            deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            data.resize(qsizetype(deflateBound(&z, uLong(p.content.size()))));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.content.constData()));
            z.avail_in = uInt(p.content.size());
            z.next_out = reinterpret_cast<Bytef*>(data.data());
            z.avail_out = uInt(data.size());
            deflate(&z, Z_FINISH);
            data.resize(qsizetype(z.total_out));
            deflateEnd(&z);
        }
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(p.content.constData()), uInt(p.content.size())));
        const quint32 at = quint32(out.size());
        auto common = [&](QByteArray& b) {
            Put16(b, 20);  // version needed
            Put16(b, 0);   // flags
            Put16(b, p.deflate ? 8 : 0);
            Put32(b, 0);  // time and date
            Put32(b, crc);
            Put32(b, quint32(data.size()));
            Put32(b, quint32(p.content.size()));
            Put16(b, quint32(p.name.size()));
            Put16(b, 0);  // extra
        };
        Put32(out, 0x04034b50);
        common(out);
        out += p.name;
        out += data;
        Put32(directory, 0x02014b50);
        Put16(directory, 20);  // made by
        common(directory);
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, at);
        directory += p.name;
    }
    const quint32 directoryAt = quint32(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, quint32(parts.size()));
    Put16(out, quint32(parts.size()));
    Put32(out, quint32(directory.size()));
    Put32(out, directoryAt);
    Put16(out, 0);
    return out;
}

inline QByteArray Manifest(bool encrypted)
{
    QByteArray m = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                   "manifest:version=\"1.3\">\n"
                   " <manifest:file-entry manifest:full-path=\"/\" "
                   "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
                   " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"";
    if (encrypted)
        m += " manifest:size=\"2811\">\n  <manifest:encryption-data manifest:checksum-type=\"SHA1/1K\" "
             "manifest:checksum=\"9Tq1yN9r9hY=\">\n   <manifest:algorithm manifest:algorithm-name=\"Blowfish CFB\" "
             "manifest:initialisation-vector=\"AAAAAAAAAAA=\"/>\n  </manifest:encryption-data>\n </manifest:file-entry>\n";
    else
        m += "/>\n";
    return m + "</manifest:manifest>\n";
}

// An OpenDocument package of the given type ("spreadsheet", "text").
inline QByteArray OpenDocument(const char* type = "spreadsheet", bool encrypted = false)
{
    return Zip({{"mimetype", QByteArray("application/vnd.oasis.opendocument.") + type, false},
                {"content.xml", QByteArray(encrypted ? "\x13\x97\xA5\x00\xFF garbled by the cipher" : "<office:document-content/>")
                                    .repeated(40),
                 !encrypted},
                {"META-INF/manifest.xml", Manifest(encrypted)}});
}

// An Office Open XML workbook's package.
inline QByteArray OfficeOpenXmlWorkbook()
{
    return Zip({{"[Content_Types].xml", "<Types/>"},
                {"_rels/.rels", "<Relationships/>"},
                {"xl/workbook.xml", QByteArray("<workbook><sheets/></workbook>").repeated(20)},
                {"xl/worksheets/sheet1.xml", QByteArray("<worksheet><sheetData/></worksheet>").repeated(20)}});
}

// A compound file of 512-byte sectors: sector 0 the allocation table, sector 1 the directory,
// then each stream in sectors of its own. streams: name and content (a stream of 4096 bytes or
// more lies in regular sectors).
inline QByteArray Compound(const std::vector<std::pair<QString, QByteArray>>& streams)
{
    constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD;
    std::vector<quint32> fat{kFatSector, kEnd};
    QByteArray directory, data;
    auto entry = [&](const QString& name, int type, quint32 start, quint32 size) {
        QByteArray e(128, '\0');
        for (int i = 0; i < name.size() && i < 31; ++i) {
            e[2 * i] = char(name[i].unicode() & 0xFF);
            e[2 * i + 1] = char(name[i].unicode() >> 8);
        }
        e[64] = char(2 * (name.size() + 1));
        e[66] = char(type);
        for (int i : {68, 72, 76})
            e[i] = e[i + 1] = e[i + 2] = e[i + 3] = char(0xFF);  // no siblings, no child
        for (int i = 0; i < 4; ++i) {
            e[116 + i] = char((start >> (8 * i)) & 0xFF);
            e[120 + i] = char((size >> (8 * i)) & 0xFF);
        }
        directory += e;
    };
    entry(QStringLiteral("Root Entry"), 5, kEnd, 0);
    for (const auto& [name, content] : streams) {
        const quint32 start = quint32(fat.size());
        const quint32 count = quint32((content.size() + 511) / 512);
        for (quint32 i = 0; i < count; ++i)
            fat.push_back(i + 1 < count ? start + i + 1 : kEnd);
        QByteArray padded = content;
        padded.append(QByteArray(qsizetype(count) * 512 - content.size(), '\0'));
        data += padded;
        entry(name, 2, count ? start : kEnd, quint32(content.size()));
    }
    directory.append(QByteArray((512 - directory.size() % 512) % 512, '\0'));
    if (directory.size() > 512)
        return {};  // the stand-in has one directory sector
    fat.resize(128, kFree);

    QByteArray header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    Put16(header, 0x3E);    // minor version
    Put16(header, 3);       // major version
    Put16(header, 0xFFFE);  // byte order
    Put16(header, 9);       // sector shift
    Put16(header, 6);       // mini sector shift
    header.append(QByteArray(6, '\0'));
    Put32(header, 0);     // directory sectors (version 3)
    Put32(header, 1);     // FAT sectors
    Put32(header, 1);     // first directory sector
    Put32(header, 0);     // transaction
    Put32(header, 4096);  // mini stream cutoff
    Put32(header, kEnd);  // mini FAT
    Put32(header, 0);
    Put32(header, kEnd);  // DIFAT
    Put32(header, 0);
    Put32(header, 0);  // the FAT in sector 0
    for (int i = 1; i < 109; ++i)
        Put32(header, kFree);
    QByteArray fatBytes;
    for (quint32 v : fat)
        Put32(fatBytes, v);
    return header + fatBytes + directory + data;
}

// A workbook stream: a BOF record, optionally the record that says it is encrypted, then filler.
inline QByteArray WorkbookStream(bool encrypted)
{
    QByteArray b;
    Put16(b, 0x0809);
    Put16(b, 16);
    b.append(QByteArray(16, '\x01'));
    if (encrypted) {
        Put16(b, 0x002F);
        Put16(b, 54);
        b.append(QByteArray(54, '\x02'));
    }
    while (b.size() < 5000) {
        Put16(b, 0x003C);  // continue records as filler
        Put16(b, 100);
        b.append(QByteArray(100, '\x03'));
    }
    return b;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace import::test
