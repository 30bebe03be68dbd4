// The small rules both exports share: sheet and file names, the column mask, the rows chosen by
// the selection, cell texts and values, and the rows read text by text.
#include "books/sheet_export.h"

#include "data/office_helpers.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/long_work.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace books {

namespace {

// Asks ExcelInput itself, so that this test agrees with the conversion that ListExcelValue and
// BookExcelValue apply afterwards.
bool ReadsAsNumber(const QString& text)
{
    return office::ExcelInput(text).kind == office::CellValue::Number;
}

}  // namespace

// ---- Small rules ----------------------------------------------------------------------------

QString MakeSheetName(QString& name)
{
    // Edits the caller's string as well as returning it. The characters go before the cut, so they
    // do not use up the 31 places that Excel allows: 33 characters with two slashes lose just the
    // slashes.
    for (QChar c : {QChar('/'), QChar('\\'), QChar('?'), QChar(':'), QChar('*')})
        name.remove(c);
    if (name.size() > 31)
        name.truncate(31);
    return name;
}

// Works on a copy and does nothing but shorten; forbidden characters stay in, unlike in
// MakeSheetName.
QString TruncateTo31(const QString& name) { return name.size() > 31 ? name.left(31) : name; }

QString NormaliseTicks(const QString& answer, int count)
{
    // Needed for a negative count, for which left() would return the whole string.
    if (count <= 0)
        return {};
    // Missing ticks count as chosen. Appending count ones is enough even for an empty answer, and
    // left() drops the surplus: "10 " with count 5 becomes "1011111" and then "10111".
    return (answer.trimmed() + QString(count, QLatin1Char('1'))).left(count);
}

std::vector<bool> ChosenPositions(const QString& normalised)
{
    std::vector<bool> chosen;
    chosen.reserve(normalised.size());
    // A position is chosen by a digit other than 0; letters and blanks count as not chosen, so
    // "1x02" gives true, false, false, true.
    for (QChar c : normalised)
        chosen.push_back(c.isDigit() && c.digitValue() != 0);
    return chosen;
}

std::vector<int> RowsBySelection(int rowCount, const std::vector<int>& selectedRows, bool noneGivesAll)
{
    std::vector<int> selected = selectedRows;
    // Sorting puts equal rows side by side, which std::unique needs, and gives the result in sheet
    // order. Duplicates and rows out of range must go before the size is tested: with 5 rows, {3,
    // 1, 3, 9} gives {1, 3}, while {3, 3, 9} counts as a single row.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    selected.erase(std::remove_if(selected.begin(), selected.end(), [&](int r) { return r < 0 || r >= rowCount; }),
                   selected.end());
    std::vector<int> rows;
    if (selected.size() >= 2)
        return selected;
    // A single selected row stands for the whole list, 0 to rowCount - 1. With nothing selected,
    // noneGivesAll decides between all rows and none.
    if (selected.size() == 1 || noneGivesAll) {
        rows.resize(rowCount);
        for (int r = 0; r < rowCount; ++r)
            rows[r] = r;
    }
    return rows;
}

QString OneLine(const QString& text)
{
    QString t = text;
    // The pair is replaced as a unit before PrintableText sees it, so one line break yields one
    // blank.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return PrintableText(t);
}

// A number text that begins with "0" or "+" (a code, a telephone number) keeps its writing.
bool KeepsItsWriting(const QString& text)
{
    // Trimmed for the test alone, so blanks in front do not hide the first character. A lone "0"
    // passes too.
    const QString t = text.trimmed();
    return t.startsWith(QLatin1Char('0')) || t.startsWith(QLatin1Char('+'));
}

office::CellValue ListExcelValue(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Text that does not read as a number goes on to ExcelInput even when it begins with "0" or
    // "+".
    if (ReadsAsNumber(text) && KeepsItsWriting(text))
        return office::CellValue(text);
    return office::ExcelInput(text);
}

office::CellValue BookExcelValue(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Stricter than ListExcelValue: text of seven or more characters, blanks included, stays text.
    // "123456" can become a number, "1234567" cannot.
    if (!ReadsAsNumber(text) || text.size() >= 7 || KeepsItsWriting(text))
        return office::CellValue(text);
    return office::ExcelInput(text);
}

bool IdentifiesRow(const QString& field)
{
    static const QStringList fields = {
        QStringLiteral("FAM"),       QStringLiteral("IM"),         QStringLiteral("OTCH"),          QStringLiteral("REGNOM"),
        QStringLiteral("regnomud"),  QStringLiteral("regnomdoc"),  QStringLiteral("regnomsvid"),    QStringLiteral("regnomauto"),
        QStringLiteral("REGNOMMED"), QStringLiteral("NOMMED"),     QStringLiteral("DIPL"),          QStringLiteral("PRIL"),
        QStringLiteral("ser"),       QStringLiteral("spravser"),   QStringLiteral("seriasvid"),     QStringLiteral("seriaprilsvid"),
        QStringLiteral("seriasvidauto"), QStringLiteral("nomser"),
    };
    return fields.contains(field, Qt::CaseInsensitive);
}

QString FileNameOfCaption(const QString& caption)
{
    // Forbidden characters become blanks rather than vanish, which keeps words apart; simplified()
    // then merges the runs, so "A: B/C" gives "A B C".
    QString name = caption;
    for (QChar c : QStringLiteral("\\/:*?\"<>|"))
        name.replace(c, QLatin1Char(' '));
    return name.simplified();
}

QString OutputFolder()
{
    const QString documents = platform::ProgramPath(QStringLiteral("Документы"));
    return QFileInfo(documents).isDir() ? documents : platform::ProgramFolder();
}

QString TemplateFolder() { return platform::ProgramPath(QStringLiteral("Zivarev Iva")); }

QString FirstFreeFileName(const QString& folder, const QString& base, const QString& extension)
{
    const QDir dir(folder);
    // Tries the plain name first, then numbers from 1: if "List.xlsx" and "List (1).xlsx" exist,
    // the answer is "List (2).xlsx". The extension must bring its own dot.
    for (int m = 0;; ++m) {
        const QString name = base + (m == 0 ? QString() : QStringLiteral(" (%1)").arg(m)) + extension;
        if (!QFileInfo::exists(dir.filePath(name)))
            return name;
    }
}

// ---- The rows -------------------------------------------------------------------------------

void HeldRows::Read(const TakeRow& take)
{
    std::vector<QString> texts(static_cast<size_t>(n_));
    // Takes complete rows only: five stored ends with two columns make two rows. Without columns
    // there are no ends to count, and count_ decides.
    const size_t rows = std::min(size_t(count_), n_ > 0 ? ends_.size() / size_t(n_) : size_t(count_));
    qsizetype from = 0;
    for (size_t r = 0; r < rows; ++r) {
        for (int p = 0; p < n_; ++p) {
            // ends_ holds running end offsets into chars_, row after row. With two columns,
            // "abcde" and ends 2, 5, 5, 5 give "ab", "cde" and then two empty texts.
            const qsizetype end = ends_[r * size_t(n_) + size_t(p)];
            texts[size_t(p)] = QStringView(chars_).mid(from, end - from).toString();
            from = end;
        }
        take(first_ + int(r), texts);
    }
}

bool RowSource::ReadAside(int first, int count, const TakeRow& take, const std::function<void()>& then)
{
    // The blocks are made before Call, on the calling thread; reading them, take and then run
    // inside it.
    std::vector<std::unique_ptr<RowBlock>> parts;
    for (int from = first; from < first + count; from += kRowsPerRead)
        parts.push_back(Block(from, std::min(kRowsPerRead, first + count - from)));
    const std::atomic<bool>* stop = stop_;
    const auto stopped = [stop] { return stop && stop->load(); };
    return ui::LongWork::Call([&] {
        for (const std::unique_ptr<RowBlock>& part : parts) {
            // The stop flag is looked at between blocks, so a stop waits for the current block,
            // and rows already given to take are not taken back.
            if (stopped())
                return false;
            if (part)
                part->Read(take);
        }
        // Repeated because a stop may come during the last block; then must not run after a stop.
        if (stopped())
            return false;
        if (then)
            then();
        return true;
    });
}

std::unique_ptr<RowBlock> TextRowSource::Block(int first, int count)
{
    first = std::max(0, first);
    const int end = std::min(count_, first + count);
    auto block = std::make_unique<HeldRows>(first, end - first, n_);
    for (int r = first; r < end; ++r)
        for (int p = 1; p <= n_; ++p)
            block->Add(text_(r, p));
    return block;
}

}  // namespace books
