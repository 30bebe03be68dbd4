#include "print/document_output.h"

#include "data/log.h"
#include "platform/dao/dao_error.h"
#include "platform/office/office.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "print/placeholders.h"
#include "print/print_layout.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>
#include <optional>

#include <unistd.h>

namespace print {

namespace {

// Why the document was not made: told once the print run under way has put the register back
// (at once outside a run), so that no blank is issued for a document that does not exist while the
// message is up.
void Warn(const QString& text, QWidget* parent)
{
    TellAfterUndo(text, true, parent);
}

QString ErrorText(const QString& head, int number, const QString& description)
{
    return head + QString::number(number) + QLatin1Char(' ') + description;
}

// The row of a table that holds the grade-row placeholders (1-based), 0 when none does.
int TemplateRow(const std::vector<QStringList>& cells)
{
    const QStringList rowPlaceholders = RowPlaceholders();
    for (std::size_t r = 0; r < cells.size(); ++r)
        for (const QString& cell : cells[r])
            for (const QString& p : rowPlaceholders)
                if (cell.contains(p))
                    return int(r) + 1;
    return 0;
}

// One table row from the template row: every cell's row placeholders by the grade row's values,
// its other placeholders by the document's values.
QStringList FillRow(const QStringList& templateCells, const QStringList& values, const PlaceholderData& data)
{
    const QStringList names = RowPlaceholders();
    auto value = [&](const QString& p) {
        const int i = int(names.indexOf(p));
        return i >= 0 ? values.value(i) : PlaceholderText(data, p);
    };
    QStringList out;
    for (const QString& cell : templateCells) {
        // Every placeholder of the template cell once: a value put in (a subject named with
        // braces) is never taken for a placeholder. A list with an empty value as a whole, so that
        // no comma stands for it.
        std::vector<std::pair<QString, QString>> replacements = PlaceholderLists(cell, value);
        for (const QString& p : FindPlaceholders(cell))
            replacements.emplace_back(p, value(p));
        out << office::ReplacedEachOnce(cell, replacements);
    }
    return out;
}

}  // namespace

std::vector<std::pair<QString, QString>> PlaceholderLists(const QString& text,
                                                          const std::function<QString(const QString&)>& value)
{
    static const QString separator = QStringLiteral(", ");
    const QStringList found = FindPlaceholders(text);
    // The placeholder that begins at a position: from its "{" to the next "}".
    auto at = [&](qsizetype pos) {
        if (pos >= text.size() || text.at(pos) != QLatin1Char('{'))
            return QString();
        const qsizetype end = text.indexOf(QLatin1Char('}'), pos);
        const QString p = end < 0 ? QString() : text.mid(pos, end - pos + 1);
        return found.contains(p) ? p : QString();
    };
    std::vector<std::pair<QString, QString>> out;
    for (qsizetype i = text.indexOf(QLatin1Char('{')); i >= 0;) {
        const QString first = at(i);
        if (first.isEmpty()) {
            i = text.indexOf(QLatin1Char('{'), i + 1);
            continue;
        }
        QStringList items{first};
        qsizetype end = i + first.size();
        while (QStringView(text).mid(end, separator.size()) == separator) {
            const QString next = at(end + separator.size());
            if (next.isEmpty())
                break;
            items << next;
            end += separator.size() + next.size();
        }
        if (items.size() > 1) {
            QStringList shown;
            for (const QString& p : items) {
                const QString v = value(p);
                if (!v.trimmed().isEmpty())
                    shown << v;
            }
            const QString list = text.mid(i, end - i);
            if (shown.size() < items.size() &&
                std::none_of(out.begin(), out.end(), [&](const auto& done) { return done.first == list; }))
                out.emplace_back(list, shown.join(separator));
        }
        i = text.indexOf(QLatin1Char('{'), end);
    }
    // A list may stand inside a longer one elsewhere ("{B}, {C}" in "{A}, {B}, {C}"): the longer
    // goes first, before the shorter takes it apart.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return out;
}

QString DocumentKindCaption(const PrintRequest& request)
{
    const PrintLayout layout = ComputePrintLayout(request.docFamily, request.studentDocType, request.honours);
    if (request.kindIndex < 0 || request.kindIndex >= kKindCount)
        return {};
    return layout.kinds[std::size_t(request.kindIndex)].caption;
}

QString FreeDocumentPath(const QString& folder, const QString& base, const QString& extension, int nameMax,
                         const QString& kind)
{
    const QDir dir(folder);
    static const QString pdf = QStringLiteral(".pdf");
    if (nameMax <= 0) {
        const long limit = ::pathconf(QFile::encodeName(dir.absolutePath()).constData(), _PC_NAME_MAX);
        nameMax = limit > 0 ? int(std::min<long>(limit, 4096)) : 255;
    }
    // A file is written first under a hidden name beside it (platform::PartFileBeside), then
    // renamed; the office keeps a lock file ".~lock.<that name>#" beside what it writes.
    const qsizetype room = nameMax - kTemporaryNameBytes -
                           std::max(extension.toUtf8().size(), pdf.toUtf8().size());
    // The longest start of `text` within `bytes`, cut between two characters (never inside a
    // letter with its marks), trailing blanks dropped.
    auto cut = [](const QString& text, qsizetype bytes) {
        if (text.toUtf8().size() <= bytes)
            return text;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype end = 0;
        for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
            if (QStringView(text).left(next).toUtf8().size() > bytes)
                break;
            end = next;
        }
        return QStringView(text).left(end).trimmed().toString();
    };
    // The base cut to fit with the kind and the suffix: the kind stays whole as long as it fits
    // alone.
    auto fitted = [&](const QString& suffix) {
        const QString tail = kind.isEmpty() ? suffix : QLatin1Char(' ') + kind + suffix;
        const qsizetype bytes = room - tail.toUtf8().size();
        if (kind.isEmpty() || bytes <= 0)
            return cut(kind.isEmpty() ? base : base + QLatin1Char(' ') + kind, room - suffix.toUtf8().size()) + suffix;
        const QString name = cut(base, bytes);
        return name.isEmpty() ? kind + suffix : name + tail;
    };
    // The PDF goes beside the document under the same name: both must be free.
    auto taken = [&](const QString& name) {
        return QFileInfo::exists(dir.filePath(name + extension)) || QFileInfo::exists(dir.filePath(name + pdf));
    };
    QString name = fitted(QString());
    for (int n = 2; taken(name); ++n)
        name = fitted(QStringLiteral(" (%1)").arg(n));
    return dir.filePath(name + extension);
}

bool OfficeDocumentOutput::Produce(const PrintRequest& request, MadeDocument& made, QWidget* parent)
{
    if (request.templatePath.isEmpty() || !QFileInfo(request.templatePath).isFile()) {
        Warn(QStringLiteral("Файл шаблона не найден: ") + request.templatePath, parent);
        return false;
    }
    PlaceholderData data;
    try {
        data = CollectPlaceholders(request);
    } catch (const dao::DaoError& e) {
        Warn(ErrorText(QStringLiteral("Данные документа не прочитаны: "), e.number(), e.description()), parent);
        return false;
    }

    office::Office& office = office::Current();
    try {
        office.Start();
    } catch (const office::Error& e) {
        if (e.number() == office::kErrCancelled)   // "Отмена" while the office started
            return false;
        // The message names the cause the log keeps (an office that ended by a signal is no office
        // to install).
        const QString text = ErrorText(QStringLiteral("Документ не подготовлен: "), e.number(), e.description());
        WriteLog(text);
        Warn(text, parent);
        return false;
    }
    // The office works on its own thread; meanwhile this one waits in the runner, the windows
    // painting. The work ends before any message.
    std::optional<ui::LongWork> work(std::in_place, QStringLiteral("Подготовка документа..."), 0, false, parent);

    QStringList written;
    auto removeWritten = [&] {
        for (const QString& f : written)
            QFile::remove(f);
    };
    std::unique_ptr<office::TextDocument> doc;
    try {
        doc = office.OpenText(request.templatePath, true);

        QStringList unknown;
        const QStringList found = doc->Placeholders();
        for (const QString& p : found)
            if (!IsKnownPlaceholder(p))
                unknown << p;
        if (!unknown.isEmpty()) {
            doc->Close();
            work.reset();
            Warn(QStringLiteral("В шаблоне неизвестные поля: ") + unknown.join(QStringLiteral(", ")) +
                     QStringLiteral(". Исправьте шаблон."),
                 parent);
            return false;
        }

        // Grade tables by name; rows of a table the template lacks go to the first one. A Word
        // template keeps no table names: its first table with a grade row is "Оценки".
        const QStringList tableNames = GradeTableNames();
        std::map<QString, std::vector<QStringList>> cells;
        std::map<QString, QString> documentName;   // grade table -> the table's name in the document
        QString unnamed;
        std::vector<QStringList> unnamedCells;
        for (const office::TableInfo& info : doc->Tables()) {
            std::vector<QStringList> t = doc->TableTexts(info.name);
            if (t.empty() || TemplateRow(t) == 0)
                continue;
            if (tableNames.contains(info.name)) {
                cells[info.name] = std::move(t);
                documentName[info.name] = info.name;
            } else if (unnamed.isEmpty()) {
                unnamed = info.name;
                unnamedCells = std::move(t);
            }
        }
        if (!cells.count(tableNames[0]) && !unnamed.isEmpty()) {
            cells[tableNames[0]] = std::move(unnamedCells);
            documentName[tableNames[0]] = unnamed;
        }
        struct TableFill {
            QString table;   // its name in the document
            int row = 0;     // the template row
            std::vector<QStringList> rows;
        };
        std::vector<TableFill> fills;
        if (!cells.empty()) {
            // Every table takes its rows in the student's order, the rows of a table the template
            // lacks among them.
            std::map<QString, std::vector<QStringList>> rows;
            std::map<QString, std::size_t> taken;
            for (const QString& name : data.rowOrder) {
                const QString target = cells.count(name) ? name : tableNames[0];
                rows[target].push_back(data.tables.at(name).at(taken[name]++));
            }
            if (data.rowOrder.empty()) {
                doc->Close();
                work.reset();
                Warn(QStringLiteral("У студента нет итоговых оценок для этого документа."), parent);
                return false;
            }
            for (const auto& [name, t] : cells) {
                TableFill fill{documentName[name], TemplateRow(t), {}};
                int number = 0;
                for (QStringList values : rows[name]) {
                    // Rows merged from another table are numbered on in this one.
                    if (!values.value(0).isEmpty()) {
                        values[0] = QString::number(++number);
                        values[RowPlaceholders().size() / 2] = values[0];
                    }
                    fill.rows.push_back(FillRow(t[std::size_t(fill.row - 1)], values, data));
                }
                fills.push_back(std::move(fill));
            }
        }
        // The fields while the document is still small, all in one pass: a value put in is never
        // read again as a placeholder. The grade rows carry their values already. A list with an
        // empty value goes as a whole, so that no comma stands for it.
        const QStringList rowPlaceholders = RowPlaceholders();
        std::vector<std::pair<QString, QString>> replacements;
        for (const auto& [list, text] :
             PlaceholderLists(doc->Text(), [&](const QString& p) { return PlaceholderText(data, p); })) {
            if (std::none_of(rowPlaceholders.begin(), rowPlaceholders.end(),
                             [&list = list](const QString& p) { return list.contains(p); }))
                replacements.emplace_back(list, text);
        }
        for (const QString& p : found)
            if (!rowPlaceholders.contains(p))
                replacements.emplace_back(p, PlaceholderText(data, p));
        doc->ReplaceAll(replacements);
        for (const TableFill& fill : fills)
            doc->FillTableRows(fill.table, fill.row, fill.rows);
        if (!request.keepBackground)
            doc->SetPageBackground(QString());

        const QString folder = platform::ProgramPath(QStringLiteral("Документы"));
        QDir().mkpath(folder);
        // The student's names, then the document's kind: a name too long for the file system is
        // cut in the names, so that the kind always tells a title from a supplement.
        auto namePart = [](const QString& text) { return text.simplified().replace(QLatin1Char('/'), QLatin1Char('-')); };
        const QString path = FreeDocumentPath(folder, namePart(PlaceholderText(data, QStringLiteral("{ФИО}"))),
                                              app::UseOpenOffice ? QStringLiteral(".odt") : QStringLiteral(".doc"), 0,
                                              namePart(DocumentKindCaption(request)));
        // Only files this attempt wrote are removed when it fails; existing files are never replaced.
        doc->SaveAs(path, false);
        written << path;
        const QString pdf = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                            QStringLiteral(".pdf");
        doc->SaveAs(pdf, false);
        written << pdf;

        // A blank with a grade list has a back: the list may flow onto page 2. The pages are those
        // of the PDF just made (the office has laid the document out for it). Only a longer
        // document asks for the template's own pages (laid out anew in a copy of its own).
        const int pages = cells.empty() ? 1 : doc->PageCount();
        doc->Close();
        doc.reset();
        int templatePages = 2;
        if (pages > templatePages) {
            auto plain = office.OpenText(request.templatePath, true);
            templatePages = std::max(templatePages, plain->PageCount());
            plain->Close();
        }
        work.reset();
        if (pages > templatePages) {
            const ui::Answer a = ui::Dialogs::Message(
                QStringLiteral("Список оценок не помещается на бланке (страниц: %1, на бланке: %2). Продолжить печать?")
                    .arg(pages)
                    .arg(templatePages),
                ui::Buttons::YesNo, ui::Icon::Question, {}, parent, ui::Answer::No, ui::SafeAnswer{ui::Answer::No});
            if (a != ui::Answer::Yes) {
                removeWritten();
                return false;
            }
        }
        made.document = path;
        made.pdf = pdf;
        WriteLog(QStringLiteral("Документ сохранен: ") + path);
        shell::SetStatusText(QStringLiteral("Документ сохранен: ") + QFileInfo(path).fileName());
        return true;
    } catch (const office::Error& e) {
        // The document goes unsaved; a close that fails as well (the office was cut short, and the
        // document went with it) is logged: the first failure is the one told.
        if (doc)
            try {
                doc->Close();
            } catch (const office::Error& close) {
                WriteLog(QStringLiteral("Документ не закрыт: ") + QString::number(close.number()) + QLatin1Char(' ') +
                         close.description());
            }
        removeWritten();
        work.reset();
        Warn(ErrorText(QStringLiteral("Документ не подготовлен: "), e.number(), e.description()), parent);
        return false;
    }
}

void InstallDocumentOutput()
{
    static OfficeDocumentOutput output;
    SetDocumentOutput(&output);
}

}  // namespace print
