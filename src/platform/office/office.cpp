/*
 * Carries the office-independent part of the layer: cell values to and from text, fallback bodies
 * for sheet, document and office methods, the choice of the current office, and a temporary CSV
 * file for long lists. A list travels through Append, which buffers rows and notes what the
 * columns hold, then Finish, which puts the remainder on disk. After that the file can be loaded,
 * here by NewSpreadsheetFromRows through Read. Complete comes last: it compares the sheet with the
 * counts kept by Append and adds the texts left out of the file.
 */
#include "platform/office/office.h"
#include "platform/office/office_thread.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <tuple>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace office {

// The description doubles as the exception's what() text, in UTF-8, while the number and the
// detail are kept separately.
Error::Error(int number, const QString& description, const QString& detail)
    : std::runtime_error(description.toStdString()), number_(number), description_(description), detail_(detail)
{
}

QString SpreadsheetExtension(Suite suite)
{
    return suite == Suite::MicrosoftOffice ? QStringLiteral(".xls") : QStringLiteral(".ods");
}

QString SpreadsheetTemplateExtension(Suite suite)
{
    return suite == Suite::MicrosoftOffice ? QStringLiteral(".xlt") : QStringLiteral(".ots");
}

QString TextTemplateExtension(Suite suite)
{
    return suite == Suite::MicrosoftOffice ? QStringLiteral(".dot") : QStringLiteral(".ott");
}

bool CellValue::operator==(const CellValue& o) const
{
    // The kind decides which member counts, so leftovers in the other members don't make two
    // values differ. Two empty cells are equal whatever they hold.
    if (kind != o.kind)
        return false;
    switch (kind) {
    case Empty: return true;
    case Text: return text == o.text;
    case Number: return number == o.number;
    case Date: return date == o.date;
    }
    return false;
}

QString ShownText(const CellValue& v)
{
    switch (v.kind) {
    case CellValue::Empty: return {};
    case CellValue::Text: return v.text;
    case CellValue::Number: {
        QLocale ru(QLocale::Russian, QLocale::Russia);
        ru.setNumberOptions(QLocale::OmitGroupSeparator);
        // The bound keeps the cast to a 64-bit integer in range, and whole numbers come out as
        // plain digits without an exponent.
        if (std::fabs(v.number) < 1e15 && v.number == std::floor(v.number))
            return ru.toString(static_cast<qlonglong>(v.number));
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is shown as "0,3", not
        // "0,30000000000000004".
        return ru.toString(v.number, 'g', 15);
    }
    case CellValue::Date: {
        QString t = v.date.toString(QStringLiteral("dd.MM.yyyy"));
        // The time of day is the fraction of the serial number: 0.375 * 86400 = 32400 seconds,
        // shown as "9:00:00". A fraction of up to 1e-9 of a day counts as rounding noise, and the
        // date is shown alone.
        double frac = v.number - std::floor(v.number);
        if (frac > 1e-9) {
            QTime time = QTime(0, 0).addSecs(static_cast<int>(std::lround(frac * 86400)));
            t += QLatin1Char(' ') + time.toString(QStringLiteral("H:mm:ss"));
        }
        return t;
    }
    }
    return {};
}

CellValue ExcelInput(const QString& text)
{
    // A leading apostrophe forces text and is itself dropped: "'007" gives the text "007", not the
    // number 7.
    if (text.startsWith(QLatin1Char('\'')))
        return CellValue(text.mid(1));
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        QLocale ru(QLocale::Russian, QLocale::Russia);
        bool ok = false;
        // Spaces and no-break spaces group digits in Russian numbers, so "1 234,5" becomes 1234.5.
        double v = ru.toDouble(QString(t).remove(QLatin1Char(' ')).remove(QChar(0xA0)), &ok);
        // Words such as "inf" and "nan" can parse as numbers; the finite check leaves them as
        // text.
        if (ok && std::isfinite(v))
            return CellValue(v);
    }
    // Text that is no number is returned as typed, with its outer spaces, not as the trimmed copy.
    return CellValue(text);
}

QString Sheet::Text(int row, int column)
{
    auto texts = Texts(Range{row, column, row, column});
    return texts.empty() || texts[0].isEmpty() ? QString() : texts[0][0];
}

// The fallback knows just the used block, so it returns at most one range: rows 1-100 asked of a
// sheet used in rows 3-40 give rows 3-40. Columns are cut the same way.
std::vector<Range> Sheet::ContentRanges(const Range& range)
{
    const Range used = UsedRange();
    const Range inside{std::max(range.firstRow, used.firstRow), std::max(range.firstColumn, used.firstColumn),
                       std::min(range.lastRow, used.lastRow), std::min(range.lastColumn, used.lastColumn)};
    if (range.empty() || used.empty() || inside.empty())
        return {};
    return {inside};
}

// Clips the content ranges to the request, sorts them, joins neighbours into larger reads and
// passes those on in blocks of whole rows. Joined reads include the gaps, so take must expect
// empty cells and use place to know where a block lies. When take returns false, no further block
// is read from the sheet.
void ReadContent(Sheet& sheet, const Range& range, const std::function<bool(const Range& place, const Block& cells)>& take)
{
    if (range.empty())
        return;
    // Counted in 64 bits because a full sheet of 1048576 rows by 16384 columns has 2^34 cells, too
    // many for an int.
    const auto cells = [](const Range& r) { return qint64(r.rows()) * qint64(r.columns()); };
    std::vector<Range> parts;
    for (const Range& found : sheet.ContentRanges(range)) {
        const Range part{std::max(found.firstRow, range.firstRow), std::max(found.firstColumn, range.firstColumn),
                         std::min(found.lastRow, range.lastRow), std::min(found.lastColumn, range.lastColumn)};
        if (!part.empty())
            parts.push_back(part);
    }
    // Joining compares a part with the latest group alone, so near parts have to follow each other
    // in row order.
    std::sort(parts.begin(), parts.end(), [](const Range& a, const Range& b) {
        return std::tie(a.firstRow, a.firstColumn) < std::tie(b.firstRow, b.firstColumn);
    });
    // Blocks near each other are read as one (a grade sheet's few empty cells split what it holds
    // into many blocks): as long as what is read with them is at most about twice what they hold.
    std::vector<Range> reads;
    Range group;
    qint64 held = 0;
    for (const Range& part : parts) {
        if (group.empty()) {
            group = part;
            held = cells(part);
            continue;
        }
        const Range joined{std::min(group.firstRow, part.firstRow), std::min(group.firstColumn, part.firstColumn),
                           std::max(group.lastRow, part.lastRow), std::max(group.lastColumn, part.lastColumn)};
        // held counts the parts' own cells without the gaps, so gaps taken in earlier don't raise
        // the allowance for later joins. The added constant lets small scattered parts join even
        // when the area around them is mostly empty.
        if (cells(joined) <= 2 * (held + cells(part)) + kContentBlockCells) {
            group = joined;
            held += cells(part);
        } else {
            reads.push_back(group);
            group = part;
            held = cells(part);
        }
    }
    if (!group.empty())
        reads.push_back(group);
    for (const Range& r : reads) {
        // At least one row is read at a time, even if a single row is wider than the block size;
        // with zero the loop would not advance.
        const int step = std::max(1, kContentBlockCells / r.columns());
        for (int first = r.firstRow; first <= r.lastRow; first += step) {
            const Range block{first, r.firstColumn, std::min(r.lastRow, first + step - 1), r.lastColumn};
            if (!take(block, sheet.Values(block)))
                return;
        }
    }
}

// Excel measures a column in characters of the default font's digit width (7 pixels at 96 dpi
// for Arial 10 and Calibri 11) and adds 5 pixels of padding.
int ExcelColumnWidth(double characters)
{
    // 10 characters make 75 pixels, which is 1984 hundredths of a millimetre. Zero or less gives
    // width 0, without the padding.
    double pixels = characters <= 0 ? 0 : std::trunc(characters * 7 + 5);
    return static_cast<int>(std::lround(pixels * 2540.0 / 96.0));
}

void Sheet::SetColumnWidthChars(int column, double characters) { SetColumnWidth(column, ExcelColumnWidth(characters)); }

// Ranges are set one after another, so if one throws, those before it stay changed.
void Sheet::SetHorizontalAlignments(const std::vector<Range>& ranges, HAlign align)
{
    for (const Range& r : ranges)
        SetHorizontalAlignment(r, align);
}

void Sheet::SetColumnWidths(const std::vector<std::pair<int, int>>& widths)
{
    for (const auto& [column, width] : widths)
        SetColumnWidth(column, width);
}

void Sheet::SetRowHeightPoints(int row, double points)
{
    // There are 72 points and 2540 hundredths of a millimetre in an inch: 15 points become 529.
    SetRowHeight(row, static_cast<int>(std::lround(points * 2540.0 / 72.0)));
}

namespace {
// Not owned. Null means that Current() falls back to the threaded LibreOffice.
Office* g_current = nullptr;
void (*g_log)(const QString&) = nullptr;
}

// Passing null brings back the output through qWarning.
void SetLog(void (*log)(const QString& message))
{
    g_log = log;
}

namespace lo {
void Log(const QString& message)
{
    // The message goes in as an argument of "%s", so a percent sign in it is not taken for a
    // format.
    if (g_log)
        g_log(message);
    else
        qWarning("%s", qPrintable(message));
}
}  // namespace lo

Office& Current()
{
    return g_current ? *g_current : ThreadedLibreOffice();
}

// The caller keeps ownership and must reset this, for example with null, before destroying the
// office it installed.
void SetCurrent(Office* office)
{
    g_current = office;
}

// Defaults for documents that cannot do better.
QStringList TextDocument::Placeholders()
{
    // Matches 1 to 80 characters between braces, without inner braces or line breaks: "{a{b}}"
    // yields "{b}", and "{}" yields nothing.
    static const QRegularExpression re(QStringLiteral("\\{[^{}\\n]{1,80}\\}"));
    QStringList out;
    auto it = re.globalMatch(Text());
    while (it.hasNext()) {
        const QString m = it.next().captured(0);
        // Repeated placeholders are listed once, in order of first appearance.
        if (!out.contains(m))
            out << m;
    }
    return out;
}

// A document that cannot do better replaces one text after another: fit for replacements whose
// values hold none of the texts.
int TextDocument::ReplaceAll(const std::vector<std::pair<QString, QString>>& replacements)
{
    // Later pairs also see the text put in by earlier ones: with A to B and then B to C, an A ends
    // up as C. ReplacedEachOnce avoids this.
    int n = 0;
    for (const auto& [placeholder, text] : replacements)
        n += Replace(placeholder, text);
    return n;
}

// Goes through the text once from left to right and doesn't search the inserted values again, so
// swapping A and B in "AB" gives "BA" with a count of 2. The count pointer may be null.
QString ReplacedEachOnce(const QString& text, const std::vector<std::pair<QString, QString>>& replacements,
                         int* count)
{
    // The longer text first where two begin at one place ("{№_КЗ}" before "{№"); the first given
    // among equal ones.
    std::vector<const std::pair<QString, QString>*> order;
    // An empty text would match at every position without moving i forward, and the loop below
    // would not end.
    for (const auto& r : replacements)
        if (!r.first.isEmpty())
            order.push_back(&r);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
    int n = 0;
    QString out;
    qsizetype done = 0;   // text before this is in `out`
    for (qsizetype i = 0; i < text.size();) {
        const auto at = std::find_if(order.begin(), order.end(), [&](const auto* r) {
            return QStringView(text).mid(i).startsWith(r->first);
        });
        if (at == order.end()) {
            ++i;
            continue;
        }
        out += QStringView(text).mid(done, i - done);
        out += (*at)->second;
        i += (*at)->first.size();
        done = i;
        ++n;
    }
    if (count)
        *count = n;
    if (n == 0)
        return text;
    out += QStringView(text).mid(done);
    return out;
}

std::vector<QStringList> TextDocument::TableTexts(const QString&)
{
    return {};
}

// The fallback has no tables, so whatever name is given is reported as not found.
void TextDocument::FillTableRows(const QString& table, int, const std::vector<QStringList>&)
{
    throw Error(kErrOperation, QStringLiteral("Нет таблицы с именем %1").arg(table));
}

int TextDocument::PageCount()
{
    return 1;
}

// ---- The rows of a long list as one file -------------------------------------------------------

namespace {

constexpr int kRowsFileBuffer = 1 << 20;

// Reads errno, so it has to be called right after the system call that failed.
QString FileError(const QString& path)
{
    return QStringLiteral("Файл строк не записан: %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
}

}  // namespace

RowsFile::RowsFile()
{
    QByteArray name = QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("blankor-rows-XXXXXX.csv")));
    // The 4 is the length of ".csv", which stays after the random part. mkostemps writes the real
    // name into the buffer, and O_CLOEXEC keeps started programs from inheriting the descriptor.
    fd_ = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd_ < 0)
        throw Error(kErrFileAccess, FileError(QDir::tempPath()));
    path_ = QFile::decodeName(name);
    // The extra room is there because flushing waits for the end of a row, so the buffer can pass
    // the limit.
    buffer_.reserve(kRowsFileBuffer + 4096);
}

// The file goes away with the object, so the object must outlive whoever is still to open the file
// by its path.
RowsFile::~RowsFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!path_.isEmpty())
        QFile::remove(path_);
}

void RowsFile::Append(const Block& rows)
{
    for (const Row& row : rows) {
        if (columns_.size() < row.size()) {
            // A new column starts as Numbers but unseen, so a column without values stays Numbers.
            columns_.resize(row.size(), Holds::Numbers);
            seen_.resize(row.size(), false);
        }
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                buffer_ += ',';
            const CellValue& v = row[c];
            // A column's first value says what it holds; a value of the other kind: both.
            Holds& holds = columns_[c];
            // Empty cells don't count. A column with 1, an empty cell and "a" goes from Numbers to
            // Both; one that starts with "a" becomes Texts, and a later number makes it Both.
            if (v.kind == CellValue::Text)
                holds = seen_[c] && holds == Holds::Numbers ? Holds::Both : (holds == Holds::Both ? Holds::Both : Holds::Texts);
            else if (v.kind == CellValue::Number)
                holds = seen_[c] && holds != Holds::Numbers ? Holds::Both : holds;
            if (v.kind == CellValue::Text || v.kind == CellValue::Number)
                seen_[c] = true;
            // An overlong text leaves an empty field, and Complete puts it into the sheet later.
            // Skipping the rest of the loop also keeps it out of the last filled row and column,
            // which describe what the file itself holds.
            if (v.kind == CellValue::Text && v.text.size() > kLongestText) {
                apart_.push_back({rows_ + 1, int(c) + 1, v.text});
                continue;
            }
            // Empty texts and non-finite numbers don't count as filled, since Complete compares
            // these marks with the sheet's used range.
            if ((v.kind == CellValue::Text && !v.text.isEmpty()) || (v.kind == CellValue::Number && std::isfinite(v.number))) {
                lastFilledRow_ = rows_ + 1;
                lastFilledColumn_ = std::max(lastFilledColumn_, int(c) + 1);
            }
            switch (v.kind) {
            case CellValue::Empty: break;
            case CellValue::Text:
                // Quoting every text keeps the text "12" apart from the number 12 when read back.
                // Inner quotes are doubled.
                buffer_ += '"';
                buffer_ += QString(v.text).replace(QLatin1Char('"'), QStringLiteral("\"\"")).toUtf8();
                buffer_ += '"';
                break;
            case CellValue::Number:
                if (std::isfinite(v.number))
                    buffer_ += QByteArray::number(v.number, 'g', QLocale::FloatingPointShortest);
                break;
            case CellValue::Date:
                throw Error(kErrOperation, QStringLiteral("Дата не записывается в файл строк"));
            }
        }
        buffer_ += '\n';
        ++rows_;
        if (buffer_.size() >= kRowsFileBuffer)
            Flush();
    }
}

void RowsFile::Flush()
{
    const char* data = buffer_.constData();
    qsizetype left = buffer_.size();
    // write() may take just part of the data or be interrupted by a signal, so it is repeated for
    // the rest. A result of zero counts as failure, or the loop could spin forever.
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Error(kErrFileAccess, FileError(path_));
        data += n;
        left -= n;
    }
    buffer_.clear();
}

// Call it after the last Append and before the file is read: until then, up to a buffer of rows
// may exist in memory alone. EINVAL from fsync means the file can't be synced, and is accepted.
void RowsFile::Finish()
{
    Flush();
    if (::fsync(fd_) != 0 && errno != EINVAL)
        throw Error(kErrFileAccess, FileError(path_));
}

// Loads the whole file into memory, then hands over blocks of up to blockRows rows, each with the
// 1-based number of its first row.
void RowsFile::Read(const QString& path, int blockRows, const std::function<void(int firstRow, const Block& rows)>& take)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(kErrFileAccess, QStringLiteral("Файл строк не прочитан: %1").arg(path));
    const QByteArray bytes = f.readAll();
    Block block;
    Row row;
    int first = 1;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    auto endRow = [&] {
        block.push_back(std::move(row));
        row.clear();
        if (int(block.size()) >= blockRows) {
            take(first, block);
            first += int(block.size());
            block.clear();
        }
    };
    while (i < n) {
        // The row is empty just at the start of a line, so this doesn't catch "1,\n", which goes
        // on to give two cells, the second empty. A row written with a single empty cell comes
        // back with no cells.
        if (row.empty() && bytes[i] == '\n') {   // an empty line: an empty row
            ++i;
            endRow();
            continue;
        }
        // One cell.
        if (bytes[i] == '"') {
            QByteArray text;
            for (++i; i < n; ++i) {
                if (bytes[i] == '"') {
                    // Two quotes stand for one, and a single quote ends the cell. Commas and line
                    // breaks in between belong to the text.
                    if (i + 1 < n && bytes[i + 1] == '"') {
                        text += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += bytes[i];
            }
            row.emplace_back(QString::fromUtf8(text));
        } else {
            qsizetype end = i;
            while (end < n && bytes[end] != ',' && bytes[end] != '\n')
                ++end;
            const QByteArray field = bytes.mid(i, end - i);
            bool ok = false;
            const double number = field.toDouble(&ok);
            if (field.isEmpty())
                row.emplace_back();
            else if (ok)
                row.emplace_back(number);
            else
                row.emplace_back(QString::fromUtf8(field));
            i = end;
        }
        if (i < n && bytes[i] == ',') {
            ++i;
            if (i < n)
                continue;   // the next cell (an empty last one is read as an empty field)
            row.emplace_back();   // an empty last cell at the end of the file
        }
        if (i < n && bytes[i] == '\n')
            ++i;
        endRow();
    }
    // Hands over the last rows when they don't fill a block.
    if (!block.empty())
        take(first, block);
}

void RowsFile::Complete(Sheet& sheet) const
{
    // Checked before the long texts are added, since those could extend the used range. If the
    // file is filled down to row 5000 and the sheet ends at 4999, this throws. Zero means that the
    // file holds no filled cell, so there is nothing to compare.
    if (lastFilledRow_ > 0) {
        const Range used = sheet.UsedRange();
        if (used.empty() || used.lastRow != lastFilledRow_ || used.lastColumn != lastFilledColumn_)
            throw Error(kErrOperation, QStringLiteral("Строки прочитаны не все: в файле строк %1 строк и %2 столбцов, на листе %3 и %4")
                                           .arg(lastFilledRow_)
                                           .arg(lastFilledColumn_)
                                           .arg(used.empty() ? 0 : used.lastRow)
                                           .arg(used.empty() ? 0 : used.lastColumn));
    }
    for (const Apart& a : apart_)
        sheet.SetValues(a.row, a.column, Block{{CellValue(a.text)}});
}

// Finish must have run on the rows, because they are read from disk by path. They go to the first
// sheet of a blank document, starting at column 1.
std::unique_ptr<SpreadsheetDocument> Office::NewSpreadsheetFromRows(const RowsFile& rows)
{
    std::unique_ptr<SpreadsheetDocument> doc = NewSpreadsheet();
    Sheet& sheet = doc->SheetAt(0);
    RowsFile::Read(rows.Path(), 10000, [&](int first, const Block& block) {
        // The empty rows at the block's start are left as they are.
        size_t k = 0;
        while (k < block.size() && block[k].empty())
            ++k;
        // A block that starts at row 10001 with two empty rows is written from row 10003; a block
        // of empty rows is not written at all.
        if (k < block.size())
            sheet.SetValues(first + int(k), 1, Block(block.begin() + qsizetype(k), block.end()));
    });
    rows.Complete(sheet);
    return doc;
}

}  // namespace office
