// "spec.txt" in the program folder, the list of worker professions a user may put there: the
// input is the file's bytes. Rules: the list reads as the file's text, decoded as UTF-8 when the
// whole file is UTF-8 (a BOM at its start dropped, and a second one right after it), else as
// Windows-1251 (decoded here by a table of our own, not by the program's decoder); its entries, in the card's lists, are the
// non-empty parts between "/*/" separators, each at its 1-based place counting the empty ones;
// the entry of a stored place is that part, and the places 0 and past the end show nothing.
#include "fuzz_support.h"

#include "refbook/combo_lists.h"
#include "refbook/value_lists.h"
#include "platform/settings/program_folder.h"

#include <QFile>

#include <optional>

namespace {

constexpr int kProfessions = 241;

// The code points of UTF-8 text, or nothing when the bytes are not UTF-8 (a sequence cut short,
// a stray continuation byte, an overlong form, a surrogate, or past U+10FFFF).
std::optional<QString> DecodeUtf8(const QByteArray& bytes)
{
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned char b = quint8(bytes[i]);
        int length;
        char32_t c;
        if (b < 0x80) {
            length = 1;
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
        } else {
            return std::nullopt;
        }
        if (i + length > bytes.size())
            return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = quint8(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        if (c >= 0x10000) {
            out += QChar(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out += QChar(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out += QChar(char16_t(c));
        }
        i += length;
    }
    return out;
}

// Windows-1251, bytes 0x80 to 0xBF (0x98 has no letter: it reads as U+0098, as the code page's
// usual decoders give it); 0xC0 to 0xFF are А to я in order.
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9,
    0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

QString DecodeCp1251(const QByteArray& bytes)
{
    QString out;
    for (const char ch : bytes) {
        const unsigned char b = quint8(ch);
        if (b < 0x80)
            out += QChar(char16_t(b));
        else if (b < 0xC0)
            out += QChar(kCp1251High[b - 0x80]);
        else
            out += QChar(char16_t(0x0410 + (b - 0xC0)));
    }
    return out;
}

// The parts between "/*/" separators.
QStringList Parts(const QString& text)
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('/') && i + 2 < text.size() && text[i + 1] == QLatin1Char('*') &&
            text[i + 2] == QLatin1Char('/')) {
            parts << part;
            part.clear();
            i += 2;
        } else {
            part += text[i];
        }
    }
    parts << part;
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = platform::ProgramPath(QStringLiteral("spec.txt"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            fuzz::Fail("spec.txt is written", path);
    }
    QString expected;
    if (const std::optional<QString> utf8 = DecodeUtf8(bytes)) {
        expected = *utf8;
        // A BOM at the start is no text; a second one right after it (a file saved with a BOM
        // by a program that added its own) is dropped as well.
        for (int i = 0; i < 2 && expected.startsWith(QChar(0xFEFF)); ++i)
            expected.remove(0, 1);
    } else {
        expected = DecodeCp1251(bytes);
    }
    const QString shown = QString::fromLatin1(bytes.toPercentEncoding());
    const QString list = refbook::GetWorkerProfessions();
    FUZZ_CHECK(list == expected, shown + QStringLiteral("\nread: ") + list + QStringLiteral("\nexpected: ") + expected);
    FUZZ_CHECK(refbook::ValueList(kProfessions) == list, shown);

    const QStringList parts = Parts(expected);
    std::vector<refbook::ListEntry> want;
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (!parts[i].isEmpty())
            want.push_back({parts[i], int(i + 1)});
    bool ok = false;
    const std::vector<refbook::ListEntry> entries = refbook::ReadListEntries(kProfessions, 0, &ok);
    FUZZ_CHECK(ok && entries.size() == want.size(), shown + QStringLiteral("\nentries: ") + QString::number(entries.size()));
    for (size_t i = 0; i < want.size(); ++i)
        FUZZ_CHECK(entries[i].text == want[i].text && entries[i].data == want[i].data,
                   shown + QStringLiteral("\nentry ") + QString::number(i) + QStringLiteral(": ") + entries[i].text);
    for (qsizetype i = 0; i < parts.size(); ++i)
        FUZZ_CHECK(refbook::ValueListEntry(list, int(i + 1)) == parts[i], shown);
    FUZZ_CHECK(refbook::ValueListEntry(list, 0).isEmpty() && refbook::ValueListEntry(list, int(parts.size() + 1)).isEmpty(),
               shown);
    QFile::remove(path);
    return 0;
}
