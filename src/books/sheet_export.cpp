#include "books/sheet_export.h"

#include "data/log.h"
#include "data/office_helpers.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "shell/main_window.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace books {

namespace {

// Widths in hundredths of a millimetre that the Excel 97 filter saves as thin and medium lines
// (it takes a line from 15 twips as thin, from 35 twips as medium and from 50 as thick).
constexpr int kExcelThin = 35;
constexpr int kExcelMedium = 70;

const QString kSkippedLog = QStringLiteral("Печатная форма: оформление пропущено: ");

// A step that the form does without when the office refuses it, and that leaves nothing missing
// from it (the sheet's name, which the office may refuse to take, and reads that only spare the
// office work): skipped and written to the log. An office that has ended fails the export all the
// same.
template <class F>
void Skip(F&& step)
{
    try {
        step();
    } catch (const office::Error& e) {
        if (e.number() == office::kErrOfficeMissing)
            throw;
        WriteLog(kSkippedLog + e.description());
    }
}

// The formatting of one fill. A step the office refuses is skipped, written to the log and kept
// by name, so that the user is told; the page and how the sheet prints across pages, refused,
// fail the form (PrintingRefused). An office that has ended fails it all the same.
class Formatting {
public:
    template <class F>
    void Skip(F&& step)
    {
        try {
            step();
        } catch (const office::Error& e) {
            if (e.number() == office::kErrOfficeMissing)
                throw;
            Skipped(e.description(), e.description());
        }
    }
    template <class F>
    void Require(F&& step)
    {
        try {
            step();
        } catch (const PrintingRefused&) {
            throw;
        } catch (const office::Error& e) {
            if (e.number() == office::kErrOfficeMissing)
                throw;
            throw PrintingRefused(e.number(), e.description());
        }
    }
    // What the run of changes skipped.
    void Ended(const std::vector<office::RefusedChange>& refused)
    {
        const office::RefusedChange* printing = nullptr;
        for (const office::RefusedChange& r : refused) {
            if (r.printing && !printing)
                printing = &r;
            else if (!r.printing)
                Skipped(r.change, r.change + QStringLiteral(": ") + r.message);
        }
        if (printing)
            throw PrintingRefused(office::kErrOperation, printing->change + QStringLiteral(": ") + printing->message);
    }
    const QStringList& Names() const { return names_; }

private:
    void Skipped(const QString& name, const QString& logged)
    {
        WriteLog(kSkippedLog + logged);
        if (!names_.contains(name))
            names_ << name;
    }

    QStringList names_;
};

office::HAlign AlignOf(int code)
{
    switch (code) {
    case 1: return office::HAlign::Right;
    case 2: return office::HAlign::Center;
    default: return office::HAlign::Left;
    }
}

bool ReadsAsNumber(const QString& text)
{
    return office::ExcelInput(text).kind == office::CellValue::Number;
}

void SetStatus(const QString& text) { shell::SetStatusText(text); }

const QString kNotCreated = QStringLiteral("Печатная форма не создана.");

void BringMainWindowForward()
{
    if (QWidget* m = shell::TheMainWindow()) {
        m->show();
        m->raise();
        m->activateWindow();
    }
}

void Inform(const QString& text)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Information);
}

}  // namespace

// ---- Small rules ----------------------------------------------------------------------------

QString MakeSheetName(QString& name)
{
    for (QChar c : {QChar('/'), QChar('\\'), QChar('?'), QChar(':'), QChar('*')})
        name.remove(c);
    if (name.size() > 31)
        name.truncate(31);
    return name;
}

QString TruncateTo31(const QString& name) { return name.size() > 31 ? name.left(31) : name; }

QString NormaliseTicks(const QString& answer, int count)
{
    if (count <= 0)
        return {};
    return (answer.trimmed() + QString(count, QLatin1Char('1'))).left(count);
}

std::vector<bool> ChosenPositions(const QString& normalised)
{
    std::vector<bool> chosen;
    chosen.reserve(normalised.size());
    for (QChar c : normalised)
        chosen.push_back(c.isDigit() && c.digitValue() != 0);
    return chosen;
}

std::vector<int> RowsBySelection(int rowCount, const std::vector<int>& selectedRows, bool noneGivesAll)
{
    std::vector<int> selected = selectedRows;
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    selected.erase(std::remove_if(selected.begin(), selected.end(), [&](int r) { return r < 0 || r >= rowCount; }),
                   selected.end());
    std::vector<int> rows;
    if (selected.size() >= 2)
        return selected;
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
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return PrintableText(t);
}

// A number text that begins with "0" or "+" (a code, a telephone number) keeps its writing.
bool KeepsItsWriting(const QString& text)
{
    const QString t = text.trimmed();
    return t.startsWith(QLatin1Char('0')) || t.startsWith(QLatin1Char('+'));
}

office::CellValue ListExcelValue(const QString& text)
{
    if (text.isEmpty())
        return {};
    if (ReadsAsNumber(text) && KeepsItsWriting(text))
        return office::CellValue(text);
    return office::ExcelInput(text);
}

office::CellValue BookExcelValue(const QString& text)
{
    if (text.isEmpty())
        return {};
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
    for (int m = 0;; ++m) {
        const QString name = base + (m == 0 ? QString() : QStringLiteral(" (%1)").arg(m)) + extension;
        if (!QFileInfo::exists(dir.filePath(name)))
            return name;
    }
}

// ---- The rows -------------------------------------------------------------------------------

void TextRowSource::ReadRows(int first, int count,
                             const std::function<void(int row, const std::vector<QString>& texts)>& take)
{
    std::vector<QString> texts(std::max(0, n_));
    const int end = std::min(count_, first + count);
    for (int r = std::max(0, first); r < end; ++r) {
        for (int p = 1; p <= n_; ++p)
            texts[p - 1] = text_(r, p);
        take(r, texts);
    }
}

// ---- The sheet ------------------------------------------------------------------------------

int SheetLayout::OutputColumns() const { return int(std::count(chosen.begin(), chosen.end(), true)); }

office::PageSetup BookPageSetup(const QString& caption)
{
    office::PageSetup page;
    page.landscape = true;
    page.pagesWide = 0;
    page.pagesTall = 0;
    page.titleRowFirst = 1;
    page.titleRowLast = 4;
    page.header = PrintableText(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
    page.footer = QStringLiteral("Страница &P из &N");
    return page;
}

namespace {

// The pages across that the columns take when a page holds `room` of them (hundredths of a
// millimetre of the sheet), the first `titles` columns at the left of every page.
int PagesAcross(const std::vector<int>& widths, int titles, double room)
{
    double titleWidth = 0;
    for (int i = 0; i < titles; ++i)
        titleWidth += widths[i];
    int pages = 1;
    double used = titleWidth;
    for (size_t i = titles; i < widths.size(); ++i) {
        if (used + widths[i] > room && used > titleWidth) {
            ++pages;
            used = titleWidth;
        }
        used += widths[i];
    }
    return pages;
}

// The columns from the first to the last identifying one within `limit`.
int TitleColumns(const std::vector<int>& widths, const std::vector<bool>& identifying, double limit)
{
    int titles = 0;
    double prefix = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        prefix += widths[i];
        if (prefix > limit)
            break;
        if (i < identifying.size() && identifying[i])
            titles = int(i) + 1;
    }
    return titles < int(widths.size()) ? titles : 0;
}

}  // namespace

PrintPlan PlanPrint(const std::vector<int>& widths, const std::vector<bool>& identifying, int pageWidth,
                    double smallestPoints, int narrowTitles)
{
    PrintPlan plan;
    if (widths.empty() || pageWidth <= 0)
        return plan;
    // The office's page keeps a little of its width for the lines between the cells.
    const double page = pageWidth * 0.99;
    const int least = std::clamp(int(std::ceil(100 * kLeastPrintedPoints / std::max(smallestPoints, 1.0) - 1e-9)), 10, 100);
    double total = 0;
    for (int w : widths)
        total += std::max(w, 0);
    if (total <= page)
        return plan;
    if (total * least / 100 <= page) {
        plan.scale = std::clamp(int(std::floor(100 * page / total)), least, 100);
        return plan;
    }
    // Across pages, with columns too wide to repeat all that name the row: those up to the last
    // one that narrower columns repeat are made narrower, and the plan is that of the narrower.
    const double leastRoom = page * 100 / least;
    if (narrowTitles > 0) {
        std::vector<int> narrower = widths;
        for (int& w : narrower)
            w = std::min(w, narrowTitles);
        const int titles = TitleColumns(narrower, identifying, leastRoom * 2 / 3);
        if (titles > TitleColumns(widths, identifying, leastRoom * 2 / 3)) {
            narrower.assign(widths.begin(), widths.end());
            for (int i = 0; i < titles; ++i)
                narrower[size_t(i)] = std::min(widths[size_t(i)], narrowTitles);
            plan = PlanPrint(narrower, identifying, pageWidth, smallestPoints, 0);
            plan.narrowColumns = titles;
            return plan;
        }
    }
    // The columns that name the row as many as the least scale repeats, and the pages as few as
    // there, at the largest scale that keeps both.
    auto at = [&](int scale) {
        const double room = page * 100 / scale;
        PrintPlan p;
        p.scale = scale;
        p.titleColumns = TitleColumns(widths, identifying, room * 2 / 3);
        p.pagesAcross = PagesAcross(widths, p.titleColumns, room);
        return p;
    };
    plan = at(least);
    for (int scale = least + 1; scale <= 100; ++scale) {
        const PrintPlan p = at(scale);
        if (p.pagesAcross <= plan.pagesAcross && p.titleColumns >= plan.titleColumns)
            plan = p;
    }
    return plan;
}

namespace {

void ExcelBorders(office::Sheet& sheet, const office::Range& range, bool outlineOnly, Formatting& format)
{
    office::TableBorder b;
    const office::BorderLine medium{0, 0, kExcelMedium, 0};
    const office::BorderLine thin{0, 0, kExcelThin, 0};
    b.top = b.bottom = b.left = b.right = medium;
    b.topValid = b.bottomValid = b.leftValid = b.rightValid = true;
    if (!outlineOnly) {
        b.horizontal = b.vertical = thin;
        b.horizontalValid = b.verticalValid = true;
    }
    format.Skip([&] { sheet.SetBorder(range, b); });
}

}  // namespace

void SetExcelBorders(office::Sheet& sheet, const office::Range& range, bool outlineOnly)
{
    Formatting format;
    ExcelBorders(sheet, range, outlineOnly, format);
}

namespace {

// The height in points that turned captions need: the office fits such a row to the whole
// length of the longest caption on one line; wrapped, the caption takes as many lines as the
// column is wide (lines of linePoints), and some room is lost at the ends of the lines. A turned
// line is never shorter than the longest word of a caption (wordPoints), so that the captions
// break between words only ("Безопасность / жизнедеятельности", not "жизнедеятельн / ости").
double TurnedRowHeight(double oneLinePoints, double columnPoints, double minimumPoints, double linePoints = 12.5,
                       double wordPoints = 0)
{
    const int lines = std::max(1, int((columnPoints - 4) / linePoints));
    const double wrapped = oneLinePoints * 1.35 / lines;
    return std::max({minimumPoints, std::min(oneLinePoints, wrapped), wordPoints});
}

// Runs of row numbers, for calls over blocks of rows.
class RowRuns {
public:
    void Add(int row)
    {
        if (!runs_.empty() && runs_.back().second == row - 1)
            runs_.back().second = row;
        else
            runs_.push_back({row, row});
    }
    const std::vector<std::pair<int, int>>& Runs() const { return runs_; }

private:
    std::vector<std::pair<int, int>> runs_;
};

}  // namespace

// ---- Rows of one line ------------------------------------------------------------------------

OneLineTexts::OneLineTexts(const std::optional<office::CellFont>& font)
{
    if (!font || font->family.isEmpty() || font->points <= 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QFont f(font->family);
    f.setPixelSize(kPixels);
    f.setBold(font->bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    if (QFontInfo(f).family().compare(font->family, Qt::CaseInsensitive) != 0)
        return;   // not the office's font: another one stands in for it here
    metrics_ = std::make_shared<QFontMetricsF>(f);
    pointsPerPixel_ = font->points / kPixels;
}

bool OneLineTexts::OneLine(const QString& text, int width)
{
    if (width <= 0)
        return false;
    const std::optional<int> needed = Width(text);
    return needed && *needed <= width;
}

std::optional<int> OneLineTexts::Width(const QString& text)
{
    if (!metrics_)
        return std::nullopt;
    double pixels = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Latin and Cyrillic with their marks, and the common punctuation and "№".
        if (u < 0x20 || (u > 0x052F && (u < 0x2000 || u > 0x206F) && u != 0x2116))
            return std::nullopt;
        float& advance = advances_[u];
        if (advance == 0)
            advance = float(std::max<qreal>(metrics_->horizontalAdvance(c), 1e-3));
        pixels += advance;
    }
    // The office lays a text out a little wider than its font's advances add up to (it rounds
    // each character to its device's pixels) and keeps a margin on either side.
    return int(std::ceil(pixels * pointsPerPixel_ * 2540.0 / 72.0 + 20.0 * text.size() + 80));
}

namespace {

// The cells of exported row r (from 0) with the texts of its positions 1..N: its number, then each
// chosen text as the format takes it.
void RowCells(const SheetLayout& layout, int r, const std::vector<QString>& texts, office::Row& out)
{
    const bool excel = layout.suite == office::Suite::MicrosoftOffice;
    const int width = int(out.size());
    auto chosen = [&](int p) { return p < int(layout.chosen.size()) && layout.chosen[p]; };
    if (chosen(0))
        out[0] = office::CellValue(r + 1);
    for (int p = 1; p < width; ++p) {
        if (!chosen(p) || p - 1 >= int(texts.size()) || texts[p - 1].isEmpty())
            continue;
        const QString text = OneLine(texts[p - 1]);
        if (excel && p < int(layout.numeric.size()) && layout.numeric[p])
            out[p] = layout.bookCells ? BookExcelValue(text) : ListExcelValue(text);
        else
            out[p] = office::CellValue(text);
    }
}

// The chosen columns as they print: their widths (`given` by position, else the column's own),
// whether they name the row, and the size of the sheet's text. `placed`: the unchosen columns
// are gone.
struct PrintedColumns {
    std::vector<int> widths;
    std::vector<bool> identifying;
    std::vector<int> positions;
    double points = 10;
};
PrintedColumns PrintedColumnsOf(office::Sheet& sheet, const SheetLayout& layout, const std::vector<int>& given, int rows,
                                bool placed)
{
    PrintedColumns out;
    for (int p = 0; p < int(layout.chosen.size()); ++p) {
        if (!layout.chosen[p])
            continue;
        const int column = placed ? int(out.widths.size()) + 1 : p + 1;
        out.widths.push_back(p < int(given.size()) && given[p] > 0 ? given[p] : sheet.ColumnWidth(column));
        out.identifying.push_back(p < int(layout.identifying.size()) && layout.identifying[p]);
        out.positions.push_back(p);
    }
    if (out.positions.empty())
        return out;
    const int row = rows > 0 ? 5 : 4;
    const int first = placed ? 1 : out.positions.front() + 1;
    const std::optional<office::CellFont> font = sheet.UniformFont(office::Range{row, first, row, first});
    if (font && font->points > 0)
        out.points = font->points;
    return out;
}

// The widths the columns are given, in hundredths of a millimetre by position (0: the column's
// own): the layout's, with the columns repeated on every page sized to what they hold where the
// sheet runs across pages (narrowTitles).
std::vector<int> GivenWidths(office::Sheet& sheet, const SheetLayout& layout, int rows)
{
    const bool excel = layout.suite == office::Suite::MicrosoftOffice;
    auto hundredths = [excel](double w) { return excel ? office::ExcelColumnWidth(w) : int(w + 0.5); };
    std::vector<int> given(layout.chosen.size(), 0);
    if (layout.layoutFromTemplate)
        return given;
    for (size_t p = 0; p < given.size() && p < layout.widths.size(); ++p)
        if (layout.widths[p])
            given[p] = hundredths(*layout.widths[p]);
    if (!layout.narrowTitles || !layout.pageSetup)
        return given;
    const int narrow = hundredths(*layout.narrowTitles);
    const PrintedColumns printed = PrintedColumnsOf(sheet, layout, given, rows, false);
    const int pageWidth = sheet.PrintableWidth(layout.pageSetup->landscape);
    const PrintPlan plan = PlanPrint(printed.widths, printed.identifying, pageWidth, printed.points, narrow);
    // The columns repeated on every page: those of the plan at their own widths, or of the plan
    // that makes them narrower.
    const int repeated = std::min(int(printed.positions.size()), std::max(plan.titleColumns, plan.narrowColumns));
    if (repeated == 0)
        return given;
    std::vector<int> titles(printed.positions.begin(), printed.positions.begin() + repeated);   // positions
    // What the columns hold, measured in the cells' font (their headings bold): the longest word
    // of each heading and cell (the texts break between words, never inside one: "Регистрационный
    // / номер"), and the longest cell text on one line.
    const int column = titles.front() + 1;
    const std::optional<office::CellFont> font = sheet.UniformFont(office::Range{5, column, 5, column});
    OneLineTexts cells(font);
    std::optional<office::CellFont> boldFont = font;
    if (boldFont)
        boldFont->bold = true;
    OneLineTexts headings(boldFont);
    auto widestWord = [](OneLineTexts& measure, const QString& text, int& widest) {
        for (qsizetype i = 0; i < text.size();) {
            if (text[i].isSpace()) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < text.size() && !text[end].isSpace())
                ++end;
            if (const std::optional<int> w = measure.Width(text.mid(i, end - i)))
                widest = std::max(widest, *w);
            i = end;
        }
    };
    std::map<int, int> word, line;   // position -> width
    bool measured = cells.Usable();
    for (int p : titles)
        if (p < layout.headers.size())
            widestWord(headings, PrintableText(layout.headers[p]), word[p]);
    if (cells.Usable() && rows > 0)
        layout.rows->ReadRows(0, rows, [&](int, const std::vector<QString>& texts) {
            for (int p : titles) {
                if (p < 1 || p - 1 >= int(texts.size()))
                    continue;
                const QString text = OneLine(texts[size_t(p - 1)]).trimmed();
                if (text.isEmpty())
                    continue;
                widestWord(cells, text, word[p]);
                if (const std::optional<int> w = cells.Width(text))
                    line[p] = std::max(line[p], *w);
                else
                    measured = false;
            }
        });
    // Every row of them on one line, when that leaves the page's room for the others as the plan
    // does: a row one line high takes a third of the paper of one wrapped into three (a document
    // kind such as "Диплом о тех и проф. образовании" in a column of 3 cm). The numbering column
    // keeps its own width.
    const double least = std::clamp(std::ceil(100 * kLeastPrintedPoints / std::max(printed.points, 1.0) - 1e-9), 10.0, 100.0);
    const double limit = pageWidth * 0.99 * 100 / least * 2 / 3;
    std::vector<int> oneLine = given;
    double total = 0;
    for (int i = 0; i < repeated; ++i) {
        const int p = titles[size_t(i)];
        int w = printed.widths[size_t(i)];
        if (p > 0)
            w = std::max({narrow, word[p], line[p]});
        oneLine[size_t(p)] = w;
        total += w;
    }
    if (measured && total <= limit)
        return oneLine;
    // Else the columns the plan makes narrower are as narrow as their longest words allow.
    for (int i = 0; i < plan.narrowColumns && i < repeated; ++i) {
        const int p = titles[size_t(i)];
        if (printed.widths[size_t(i)] > narrow)
            given[size_t(p)] = std::min(given[size_t(p)], std::max(narrow, word[p]));
    }
    return given;
}

// The scale, the columns repeated on every page and the pages' order of a filled sheet whose
// unchosen columns are gone, and all of it (title, heading and rows) as what prints. Across, then
// down: the pages that hold one band of rows come one after another, so that they can be laid
// side by side as they come from the printer.
office::PrintLayout PrintLayoutOf(office::Sheet& sheet, const SheetLayout& layout, const std::vector<int>& given, int rows)
{
    const PrintedColumns printed = PrintedColumnsOf(sheet, layout, given, rows, true);
    const PrintPlan plan = PlanPrint(printed.widths, printed.identifying, sheet.PrintableWidth(layout.pageSetup->landscape),
                                     printed.points);
    office::PrintLayout print;
    print.scale = plan.scale;
    if (plan.titleColumns > 0) {
        print.titleColumnFirst = 1;
        print.titleColumnLast = plan.titleColumns;
    }
    print.acrossFirst = true;
    print.printArea = office::Range{1, 1, 4 + rows, int(printed.widths.size())};
    return print;
}

}  // namespace

bool RowsFirst(office::Suite suite, bool templateExists, int rowCount)
{
    return suite == office::Suite::OpenOffice && !templateExists && rowCount >= kRowsPerBlock;
}

bool WriteRows(const SheetLayout& layout, office::RowsFile& file, const FillProgress& progress)
{
    // Smaller blocks than for the office's calls: each costs nothing more, and the window answers
    // between them.
    constexpr int kRowsPerStep = 2000;
    const int width = int(layout.chosen.size());
    const int rows = layout.RowCount();
    file.Append(office::Block(4));   // the title and the heading come later
    office::Block block;
    for (int first = 0; first < rows; first += kRowsPerStep) {
        if (progress && !progress(first, rows))
            return false;
        const int count = std::min(kRowsPerStep, rows - first);
        block.assign(count, office::Row(width));
        layout.rows->ReadRows(first, count, [&](int r, const std::vector<QString>& texts) {
            if (r >= first && r < first + count)
                RowCells(layout, r, texts, block[r - first]);
        });
        file.Append(block);
    }
    // The file's bytes to the disk: seconds for a long list, while the window answers.
    ui::LongWork::Call([&file] { file.Finish(); });
    return true;
}

bool FillSheet(office::Sheet& sheet, const SheetLayout& layout, const FillProgress& progress, QStringList* skipped)
{
    const bool excel = layout.suite == office::Suite::MicrosoftOffice;
    const int width = int(layout.chosen.size());
    if (width == 0)
        return true;
    const int rows = layout.RowCount();
    auto going = [&](int done) { return !progress || progress(done, rows); };
    auto chosen = [&](int p) { return p < width && layout.chosen[p]; };

    // The sheet's changes go to the office in a run, not one call each. The run ends at the end
    // of the fill; a fill that stops early leaves a sheet that is discarded unsaved.
    sheet.BeginChanges();
    Formatting format;

    // The office fits no row while the sheet is filled; the rows that need it are fitted at the
    // end, each once.
    Skip([&] { sheet.SetRowsFitContents(false); });
    RowRuns fit;
    if (layout.cellPoints && layout.pageSetup && !layout.layoutFromTemplate)
        format.Skip([&] { sheet.SetFontSize(office::Range{4, 1, 4 + rows, width}, *layout.cellPoints); });

    // Column widths, before the unchosen columns go, so that they move with their columns. What
    // the widths of the repeated columns come from decides how the sheet prints.
    std::vector<int> given(size_t(width), 0);
    format.Require([&] { given = GivenWidths(sheet, layout, rows); });
    if (!layout.layoutFromTemplate) {
        std::vector<std::pair<int, int>> widths;
        for (int p = 0; p < width; ++p)
            if (chosen(p) && given[size_t(p)] > 0)
                widths.push_back({p + 1, given[size_t(p)]});
        format.Skip([&] { sheet.SetColumnWidths(widths); });
    }

    // Then the page: once the office has laid out the pages, each later change of a width or of
    // the page lays them all out again, which on a filled sheet costs as much as its rows.
    if (layout.pageSetup)
        format.Require([&] { sheet.SetPageSetup(*layout.pageSetup); });

    // Header row 4: wrapped in both formats, so that long captions stay readable.
    bool turned = false;
    if (!layout.layoutFromTemplate) {
        office::Row header(width);
        for (int p = 0; p < width; ++p)
            if (chosen(p) && p < layout.headers.size())
                header[p] = office::CellValue(PrintableText(layout.headers[p]));
        sheet.SetValues(4, 1, office::Block{header});
        const office::Range row4{4, 1, 4, width};
        format.Skip([&] { sheet.SetWrap(row4, true); });
        if (excel) {
            format.Skip([&] { sheet.SetBold(row4, true); });
            format.Skip([&] { sheet.SetHorizontalAlignment(row4, office::HAlign::Center); });
        }
        for (int p = 0; p < width && p < int(layout.rotatedHeader.size());) {
            if (!layout.rotatedHeader[p]) {
                ++p;
                continue;
            }
            int q = p;
            while (q < width && q < int(layout.rotatedHeader.size()) && layout.rotatedHeader[q])
                ++q;
            format.Skip([&] { sheet.SetRotation(office::Range{4, p + 1, 4, q}, 90); });
            turned = true;
            p = q;
        }
        fit.Add(4);
    }

    // Data rows from row 5, a block at a time (unless the document was made of them).
    if (rows > 0) {
        const office::Range data{5, 1, 4 + rows, width};
        // Alignments and the wrapping go on while the cells are empty (unless the document was
        // made of the rows).
        if (!layout.layoutFromTemplate && !layout.alignmentFromTemplate) {
            std::map<int, std::vector<office::Range>> runs;   // alignment -> its runs of columns
            for (int p = 1; p < width;) {
                const int a = p < int(layout.alignments.size()) ? layout.alignments[p] : 0;
                int q = p + 1;
                while (q < width && (q < int(layout.alignments.size()) ? layout.alignments[q] : 0) == a)
                    ++q;
                runs[a].push_back(office::Range{5, p + 1, 4 + rows, q});
                p = q;
            }
            for (const auto& run : runs)
                format.Skip([&] { sheet.SetHorizontalAlignments(run.second, AlignOf(run.first)); });
        }
        // Excel's data cells and numbers wrap, and the rows whose texts may take more than one
        // line are fitted to them.
        std::optional<OneLineTexts> oneLine;
        std::vector<int> columnWidths(width, 0);
        if (excel) {
            format.Skip([&] { sheet.SetWrap(data, true); });
            std::optional<office::CellFont> font;
            Skip([&] { font = sheet.UniformFont(data); });
            oneLine.emplace(font);
            for (int p = 0; oneLine->Usable() && p < width; ++p) {
                if (!chosen(p))
                    continue;
                if (given[size_t(p)] > 0)
                    columnWidths[p] = given[size_t(p)];
                else
                    Skip([&] { columnWidths[p] = sheet.ColumnWidth(p + 1); });
            }
        }
        office::Block block;
        for (int first = 0; first < rows && !layout.rowsWritten; first += kRowsPerBlock) {
            if (!going(first))
                return false;
            const int count = std::min(kRowsPerBlock, rows - first);
            block.assign(count, office::Row(width));
            layout.rows->ReadRows(first, count, [&](int r, const std::vector<QString>& texts) {
                if (r < first || r >= first + count)
                    return;
                office::Row& out = block[r - first];
                RowCells(layout, r, texts, out);
                if (oneLine) {
                    bool fits = oneLine->Usable();
                    for (int p = 0; fits && p < width; ++p)
                        fits = out[p].kind != office::CellValue::Text || oneLine->OneLine(out[p].text, columnWidths[p]);
                    if (!fits)
                        fit.Add(5 + r);
                }
            });
            sheet.SetValues(5 + first, 1, block);
        }
        block.clear();
        block.shrink_to_fit();
    }
    if (!going(rows))
        return false;

    // The unchosen columns, in runs.
    int deleted = 0;
    for (int p = 0; p < width;) {
        if (chosen(p)) {
            ++p;
            continue;
        }
        int q = p;
        while (q < width && !chosen(q))
            ++q;
        sheet.DeleteColumns(p + 1 - deleted, q - p);
        deleted += q - p;
        p = q;
    }
    const int columns = layout.OutputColumns();

    // How the sheet prints, now that its columns are in their places.
    if (layout.pageSetup && columns > 0)
        format.Require([&] { sheet.SetPrintLayout(PrintLayoutOf(sheet, layout, given, rows)); });

    // Title row 1.
    if (!layout.layoutFromTemplate) {
        sheet.SetValues(1, 1, office::Block{{office::CellValue(PrintableText(layout.title))}});
        if (columns > 0) {
            const office::Range row1{1, 1, 1, columns};
            if (columns > 1)
                format.Skip([&] { sheet.Merge(row1); });
            format.Skip([&] { sheet.SetHorizontalAlignment(row1, office::HAlign::Center); });
            if (excel && layout.excelTitleFormat) {
                format.Skip([&] { sheet.SetBold(row1, true); });
                format.Skip([&] { sheet.SetWrap(row1, true); });
                format.Skip([&] { sheet.SetFontSize(row1, 14); });
            }
        }
        fit.Add(1);
    }

    // Row 2: the filter line of the lists.
    bool row2Fitted = false;
    if (layout.row2Used) {
        if (layout.row2Prefix) {
            const QString present = sheet.Text(2, 1);
            sheet.SetValues(2, 1, office::Block{{office::CellValue(present + PrintableText(*layout.row2Prefix))}});
        }
        if (layout.row2Text)
            sheet.SetValues(2, 1, office::Block{{office::CellValue(PrintableText(*layout.row2Text))}});
        if (!layout.layoutFromTemplate && columns > 0) {
            const office::Range row2{2, 1, 2, columns};
            if (columns > 1)
                format.Skip([&] { sheet.Merge(row2); });
            format.Skip([&] { sheet.SetHorizontalAlignment(row2, office::HAlign::Center); });
        }
        if (excel) {
            const office::Range cell{2, 1, 2, 1};
            format.Skip([&] { sheet.SetBold(cell, true); });
            format.Skip([&] { sheet.SetWrap(cell, true); });
            format.Skip([&] { sheet.SetFontSize(cell, 14); });
            row2Fitted = true;
        }
    } else if (layout.collapseRow2 && !layout.layoutFromTemplate) {
        format.Skip([&] { sheet.SetRowHeight(2, 0); });
    }

    // Borders: the data block, then the header.
    if (columns > 0) {
        auto frame = [&](const office::Range& range) {
            if (excel)
                ExcelBorders(sheet, range, false, format);
            else
                format.Skip([&] { SetRangeBorders(range.firstRow, range.firstColumn, range.lastRow, range.lastColumn, &sheet, 1, true); });
        };
        if (rows > 0)
            frame(office::Range{5, 1, 4 + rows, columns});
        frame(office::Range{4, 1, 4, columns});
    }

    if (!going(rows))
        return false;
    // The rows whose contents may need more than one line get their height now.
    Skip([&] { sheet.SetRowsFitContents(true); });
    std::vector<std::pair<int, int>> runs = fit.Runs();
    if (row2Fitted)
        runs.push_back({2, 2});
    std::sort(runs.begin(), runs.end());
    for (const auto& run : runs)
        format.Skip([&] { sheet.FitRowHeights(run.first, run.second); });
    // The heading gets some room over its fitted height: the office fits rows with the metrics
    // of the screen, and printed, a long wrapped caption may take a line more.
    if (!layout.layoutFromTemplate && !turned) {
        format.Skip([&] {
            const int fitted = sheet.RowHeight(4);
            if (fitted > 0)
                sheet.SetRowHeight(4, fitted + std::max(fitted / 8, 100));
        });
    }
    // Turned captions wrap across their column: the row is at least as high as Excel's books
    // have it, high enough for the lines of the longest caption to fit the column's width, and
    // for the longest word of a caption on one line.
    if (turned) {
        double columnPoints = 0;
        std::optional<office::CellFont> font;
        Skip([&] { font = sheet.UniformFont(office::Range{4, 1, 4, 1}); });
        OneLineTexts words(font);
        int widestWord = 0;
        for (int p = 0, column = 0; p < width && p < int(layout.rotatedHeader.size()); ++p) {
            if (!chosen(p))
                continue;
            ++column;
            if (!layout.rotatedHeader[p])
                continue;
            int hundredths = given[size_t(p)];
            if (hundredths <= 0)
                Skip([&] { hundredths = sheet.ColumnWidth(column); });
            const double points = hundredths * 72.0 / 2540.0;
            columnPoints = columnPoints > 0 ? std::min(columnPoints, points) : points;
            if (p < layout.headers.size()) {
                const QString heading = PrintableText(layout.headers[p]);
                for (const QString& word : heading.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    if (const std::optional<int> w = words.Width(word))
                        widestWord = std::max(widestWord, *w);
            }
        }
        const double points = font && font->points > 0 ? font->points : 10;
        format.Skip([&] {
            const double fitted = sheet.RowHeight(4) * 72.0 / 2540.0;
            sheet.SetRowHeightPoints(4, TurnedRowHeight(fitted, columnPoints, layout.rotatedRowHeight, points * 1.25,
                                                        widestWord * 72.0 / 2540.0));
        });
    }
    // The run ends: a value the office refused fails the fill here at the latest, and so does a
    // page or print layout it refused; the other formatting it refused was skipped, and the log
    // and the caller are told which.
    format.Ended(sheet.EndChanges());
    if (skipped)
        *skipped = format.Names();
    return true;
}

// ---- The whole export -----------------------------------------------------------------------

ExportTexts ListExportTexts()
{
    ExportTexts t;
    t.creating = QStringLiteral("Идет создание печатной формы справочника...");
    t.filling = QStringLiteral("Идет заполнение печатной формы справочника...");
    t.saving = QStringLiteral("Идет сохранение печатной формы справочника...");
    t.doneExcel = QStringLiteral("Печатная форма справочника выполнена.");
    t.doneCalc = QStringLiteral("Печатная форма справочника выполнена и сохранена.");
    t.savedMessage = QStringLiteral("Печатная форма справочника выполнена и сохранена в файле ");
    t.notSavedMessage = QStringLiteral("Печатная форма справочника не создана: не удалось сохранить файл ");
    t.notFilledMessage = QStringLiteral("Печатная форма справочника не создана: данные не записаны.");
    t.notPrintableMessage = QStringLiteral("Печатная форма справочника не создана: не удалось задать параметры печати.");
    t.notSavedStatus = QStringLiteral("Печатная форма справочника не создана.");
    return t;
}

ExportTexts BookExportTexts()
{
    ExportTexts t;
    t.creating = QStringLiteral("Идет создание печатной формы книги...");
    t.filling = QStringLiteral("Идет заполнение печатной формы книги...");
    t.saving = QStringLiteral("Идет сохранение печатной формы книги...");
    t.doneExcel = QStringLiteral("Печатная форма книги выполнена.");
    t.doneCalc = QStringLiteral("Печатная форма книги выполнена и сохранена.");
    t.savedMessage = QStringLiteral("Печатная форма книги выполнена и сохранена в файле ");
    t.notSavedMessage = QStringLiteral("Печатная форма книги не создана: не удалось сохранить файл ");
    t.notFilledMessage = QStringLiteral("Печатная форма книги не создана: данные не записаны.");
    t.notPrintableMessage = QStringLiteral("Печатная форма книги не создана: не удалось задать параметры печати.");
    t.notSavedStatus = QStringLiteral("Печатная форма книги не создана.");
    return t;
}

QString SizeRefusal(office::Suite suite, int rowCount, int columnCount)
{
    if (suite == office::Suite::MicrosoftOffice) {
        if (columnCount > kXlsColumns || rowCount + 4 > kXlsRows)
            return QStringLiteral("Печатная форма не создана: файл Microsoft Excel (.xls) вмещает не более 256 граф и 65 536 "
                                  "строк. Уберите лишние графы или выберите OpenOffice.org в параметрах организации.");
        return {};
    }
    if (rowCount + 4 > kOdsRows)
        return QStringLiteral("Печатная форма не создана: файл OpenOffice.org Calc (.ods) вмещает не более 1 048 576 строк, "
                              "а выгружается %1. Выделите в списке строки, которые нужно выгрузить (не более 1 048 572).")
            .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(rowCount));
    return {};
}

QString SkippedFormattingText(const QStringList& skipped)
{
    if (skipped.isEmpty())
        return {};
    return QStringLiteral(" Часть оформления не выполнена: ") + skipped.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString RunExport(const ExportJob& job)
{
    const bool excel = job.suite == office::Suite::MicrosoftOffice;
    const QString refusal = SizeRefusal(job.suite, job.rowCount, job.columnCount);
    if (!refusal.isEmpty()) {
        ui::Dialogs::Message(refusal, ui::Buttons::OK, ui::Icon::Warning);
        SetStatus(kNotCreated);
        return {};
    }
    // Up until the messages at the end; the office's start cannot report, the blocks do.
    std::optional<ui::LongWork> progress;
    progress.emplace(job.texts.creating, job.rowCount, true, job.parent);
    // At once: the office's start and the document's opening cannot report their steps. Every
    // office call is made on the office's thread while this one waits in the runner, so that the
    // dialog and the windows keep painting and "Отмена" is taken while the office works.
    progress->ShowNow();

    int templateIndex = -1;
    for (int i = 0; i < job.templates.size(); ++i)
        if (!job.templates[i].isEmpty() && QFileInfo(job.templates[i]).isFile()) {
            templateIndex = i;
            break;
        }

    const auto step = [&progress](int done, int total) { return progress->Step(done, total); };
    // The rows of a long list without a template: a file that the document is made of. It stays
    // until the document is closed (the office keeps a lock beside a file it opened).
    const bool rowsFirst = RowsFirst(job.suite, templateIndex >= 0, job.rowCount);
    std::unique_ptr<office::RowsFile> rowsFile;
    std::optional<SheetLayout> layout;
    std::unique_ptr<office::SpreadsheetDocument> workbook;
    std::shared_ptr<OooDocument> calcDocument;
    office::Sheet* sheet = nullptr;
    bool templateOpened = false;
    bool anyTemplateOpened = false;
    auto closeDocument = [&] {
        try {
            if (workbook)
                workbook->Close();
            if (calcDocument)
                calcDocument->close();
        } catch (const office::Error& e) {
            WriteLog(QStringLiteral("Печатная форма: документ не закрыт: ") + e.description());
        }
        workbook.reset();
        calcDocument.reset();
        progress.reset();
    };
    // The form could not be filled, or would not print as it should: the document goes unsaved,
    // and the user is told why.
    auto notFilled = [&](const office::Error& e, const QString& message) {
        closeDocument();
        BringMainWindowForward();
        SetStatus(job.texts.notSavedStatus);
        ui::Dialogs::Message(message + QStringLiteral(" Ошибка: ") + QString::number(e.number()) + QLatin1Char(' ') +
                                 e.description(),
                             ui::Buttons::OK, ui::Icon::Warning);
    };

    if (excel) {
        try {
            office::Current().Start();
            if (templateIndex >= 0) {
                try {
                    workbook = office::Current().NewSpreadsheet(job.templates[templateIndex]);
                    templateOpened = templateIndex == job.layoutTemplateIndex;
                    anyTemplateOpened = true;
                } catch (const office::Error& e) {
                    if (e.number() == office::kErrOfficeMissing)
                        throw;
                }
            }
            if (!workbook)
                workbook = office::Current().NewSpreadsheet();
            sheet = &workbook->ActiveSheet();
        } catch (const office::Error& e) {
            if (e.number() == office::kErrCancelled) {   // "Отмена" while the office started
                closeDocument();
                SetStatus(kNotCreated);
                return {};
            }
            Inform(e.description() + QLatin1Char(' ') + QString::number(e.number()));
            closeDocument();
            return {};
        }
    } else {
        try {
            OooServiceManager = CreateOooServiceManager();
            auto desktop = OooServiceManager->createInstance(QStringLiteral("com.sun.star.frame.Desktop"));
            if (rowsFirst) {
                SetStatus(job.texts.filling);
                progress->SetText(job.texts.filling);
                layout = job.layout(false);
                try {
                    rowsFile = std::make_unique<office::RowsFile>();
                    if (!WriteRows(*layout, *rowsFile, step)) {
                        closeDocument();
                        SetStatus(kNotCreated);
                        return {};
                    }
                    calcDocument = std::make_shared<OooDocument>(office::Current().NewSpreadsheetFromRows(*rowsFile));
                } catch (const office::Error& e) {
                    if (e.number() == office::kErrOfficeMissing || e.number() == office::kErrCancelled)
                        throw;
                    // No document: the rows could not be written (a full disk), or the office did
                    // not take them all.
                    notFilled(e, job.texts.notFilledMessage);
                    return {};
                }
            } else {
                const QString url = templateIndex >= 0 ? ConvertToUrl(job.templates[templateIndex]) : QString();
                calcDocument = desktop->loadComponentFromURL(url, QStringLiteral("_blank"), 0, EmptyArgumentArray());
            }
            templateOpened = templateIndex >= 0 && templateIndex == job.layoutTemplateIndex;
            anyTemplateOpened = templateIndex >= 0;
            sheet = &calcDocument->sheet(0);
        } catch (const office::Error& e) {
            if (e.number() == office::kErrCancelled) {   // "Отмена" while the office started
                closeDocument();
                SetStatus(kNotCreated);
                return {};
            }
            Inform(OfficeLoadErrorText(QStringLiteral("Calc")) + QStringLiteral(" Ошибка: ") + QString::number(e.number()) +
                   QLatin1Char(' ') + e.description());
            closeDocument();
            return {};
        }
    }
    // A value the office refuses fails the export, and so does a page or print layout: the
    // document goes unsaved, no file is written, and the user is told why. Other formatting it
    // refuses is named on the status line after the result.
    bool filled = false;
    QStringList skipped;
    try {
        if (!job.sheetName.isEmpty())
            Skip([&] { sheet->SetName(PrintableText(job.sheetName)); });

        SetStatus(job.texts.filling);
        progress->SetText(job.texts.filling);
        if (!layout)
            layout = job.layout(templateOpened);
        layout->rowsWritten = rowsFirst;
        if (anyTemplateOpened)
            layout->pageSetup.reset();   // a template's page is the college's own
        // "Отмена" up to the save: the document goes unsaved, no file is written.
        filled = FillSheet(*sheet, *layout, step, &skipped) && progress->Step(job.rowCount);
    } catch (const PrintingRefused& e) {
        notFilled(e, job.texts.notPrintableMessage);
        return {};
    } catch (const office::Error& e) {
        notFilled(e, job.texts.notFilledMessage);
        return {};
    }
    if (!filled) {
        closeDocument();
        SetStatus(kNotCreated);
        return {};
    }

    SetStatus(job.texts.saving);
    progress->SetText(job.texts.saving);
    const QString folder = OutputFolder();
    const QString name = FirstFreeFileName(folder, job.fileBase, office::SpreadsheetExtension(job.suite));
    const QString path = QDir(folder).filePath(name);
    try {
        if (excel) {
            workbook->SaveAs(path, true);
        } else {
            QVariantList properties = GetStruct(QStringLiteral("com.sun.star.beans.PropertyValue"), 0).toList();
            if (!properties.isEmpty()) {
                UnoStruct overwrite = properties[0].value<UnoStruct>();
                overwrite.members[QStringLiteral("Name")] = QStringLiteral("Overwrite");
                overwrite.members[QStringLiteral("Value")] = true;
                properties[0] = QVariant::fromValue(overwrite);
            }
            calcDocument->storeAsURL(ConvertToUrl(path), properties);
        }
    } catch (const office::Error& e) {
        // The document is closed unsaved: the user is told that there is no print form, and why.
        closeDocument();
        BringMainWindowForward();
        SetStatus(job.texts.notSavedStatus);
        ui::Dialogs::Message(job.texts.notSavedMessage + name + QStringLiteral(". Ошибка: ") + QString::number(e.number()) +
                                 QLatin1Char(' ') + e.description(),
                             ui::Buttons::OK, ui::Icon::Warning);
        return {};
    }
    closeDocument();
    BringMainWindowForward();
    SetStatus((excel ? job.texts.doneExcel : job.texts.doneCalc) + SkippedFormattingText(skipped));
    Inform(job.texts.savedMessage + QLatin1Char('"') + name + QStringLiteral("\"."));
    if (OfficeDocumentViewer())
        OfficeDocumentViewer()(path);
    return path;
}

}  // namespace books
