#include "books/list_export.h"

#include "books/book_export.h"
#include "books/column_chooser.h"
#include "books/sheet_export.h"
#include "platform/dao/dao_error.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"

#include <QComboBox>
#include <QDir>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace books {

namespace {

// The rows of a list read lazily, a block of them read back from the file by their keys: on the
// export's own thread (the lists do not read the file meanwhile). A row found gone from the file
// since the list read it goes out with its number only.
class KeyedBlock final : public RowBlock {
public:
    KeyedBlock(std::shared_ptr<refbook::ListRowSource> source, int first, std::vector<qint64> keys, int n)
        : source_(std::move(source)), first_(first), keys_(std::move(keys)), n_(n)
    {
    }
    void Read(const TakeRow& take) override
    {
        std::unordered_map<qint64, size_t> at;   // key -> row of the block
        at.reserve(keys_.size());
        for (size_t i = 0; i < keys_.size(); ++i)
            at.emplace(keys_[i], i);
        std::vector<std::vector<QString>> rows(keys_.size());
        const bool read = source_->FetchRows(keys_, [&](qint64 key, const QString* cells) {
            const auto it = at.find(key);
            if (it != at.end())
                rows[it->second].assign(cells + 1, cells + 1 + n_);
        });
        // Rows that cannot be read are no rows of the form: it is not made.
        if (!read)
            throw office::Error(dao::err::SyntaxErrorStatement, source_->Error());
        const std::vector<QString> gone(static_cast<size_t>(n_));
        for (size_t i = 0; i < rows.size(); ++i)
            take(first_ + int(i), rows[i].empty() ? gone : rows[i]);
    }

private:
    std::shared_ptr<refbook::ListRowSource> source_;
    int first_;
    std::vector<qint64> keys_;
    int n_;
};

// The exported rows of a list: the rows chosen by the selection, in list order. A list read whole
// gives the texts it holds, a block at a time; a list read lazily gives the keys of its rows, taken
// when the export begins (every key read, a sort being made done), and its rows are read back from
// the file a block at a time.
class ListRows final : public RowSource {
public:
    ListRows(const refbook::ListView* list, std::vector<int> rows, int n) : list_(list), rows_(std::move(rows)), n_(n)
    {
        refbook::ListModel* model = list_ ? list_->Model() : nullptr;
        if (!model || !model->IsLazy())
            return;
        model->FinishLoading();
        source_ = model->LazyRowSource();
        if (!source_)
            return;
        keys_.reserve(rows_.size());
        for (const int r : rows_)
            keys_.push_back(model->KeyAt(r));
    }
    int RowCount() const override { return list_ ? int(rows_.size()) : 0; }
    std::unique_ptr<RowBlock> Block(int first, int count) override
    {
        first = std::max(0, first);
        const int end = std::min(RowCount(), first + count);
        if (source_)
            return std::make_unique<KeyedBlock>(source_, first,
                                                std::vector<qint64>(keys_.begin() + first, keys_.begin() + std::max(first, end)),
                                                n_);
        auto block = std::make_unique<HeldRows>(first, end - first, n_);
        const refbook::ListModel* model = list_ ? list_->Model() : nullptr;
        QString holder;
        qsizetype characters = 0;
        for (int r = first; r < end; ++r)
            for (int k = 1; k <= n_; ++k)
                characters += model->TextView(rows_[size_t(r)], k, holder).size();
        block->Reserve(characters, size_t(std::max(0, end - first)) * size_t(std::max(0, n_)));
        for (int r = first; r < end; ++r)
            for (int k = 1; k <= n_; ++k)
                block->Add(model->TextView(rows_[size_t(r)], k, holder));
        return block;
    }

private:
    const refbook::ListView* list_;
    std::vector<int> rows_;
    int n_;
    std::shared_ptr<refbook::ListRowSource> source_;  // a list read lazily
    std::vector<qint64> keys_;                          // ... the keys of the exported rows
};

}  // namespace

QString ListFileBase(const QString& caption)
{
    QString name = caption;
    name.replace(QLatin1Char('/'), QLatin1Char(' '));
    return QStringLiteral("Справочник ") + name;
}

bool ExportReferenceList(refbook::ReferenceWindow& window, bool ooo)
{
    const int kind = window.WindowKind;
    const bool lower = kind >= 0 && kind < 22 && window.LowerListPercent[kind] != 0;
    refbook::ListView* list = lower ? window.Спр2 : window.Спр;
    const auto& columns = lower ? window.Descriptor.detailColumns : window.Descriptor.columns;
    const QStringList captions = refbook::ColumnCaptions(columns);
    const std::vector<int> alignments = refbook::ColumnAlignments(columns);
    const int n = int(captions.size()) - 1;
    const QString caption = app::CatalogueWindowCaption(kind);
    const office::Suite suite = ooo ? office::Suite::OpenOffice : office::Suite::MicrosoftOffice;
    const QString folder = TemplateFolder();
    const QString own = QDir(folder).filePath(QStringLiteral("Справочник ") + caption + QStringLiteral(" (шаблон)") +
                                              office::SpreadsheetTemplateExtension(suite));
    const QString common = QDir(folder).filePath(QStringLiteral("Справочники (шаблон)") +
                                                 office::SpreadsheetTemplateExtension(suite));

    app::UrDialMode = 3;
    ColumnChooserDialog chooser(&window);
    chooser.univers(captions, QStringLiteral("Spr") + QString::number(kind), 0, QString(), 0, false, false);
    if (!ShowColumnChooser(chooser)) {
        shell::SetStatusText(QStringLiteral("Печатная форма не создана."));
        return true;
    }
    const std::vector<bool> chosen = ChosenPositions(NormaliseTicks(app::UrDialResult, n + 1));

    shell::SetStatusText(ListExportTexts().creating);
    std::vector<int> rows;
    if (list)
        rows = RowsBySelection(list->Count(), list->SelectedRows(), false);

    SheetLayout layout;
    layout.suite = suite;
    layout.title = caption;
    layout.pageSetup = BookPageSetup(caption);
    layout.chosen = chosen;
    layout.headers << QStringLiteral("№ п.п");
    for (int k = 1; k <= n; ++k)
        layout.headers << captions[k];
    layout.alignments.assign(n + 1, 0);
    for (int k = 1; k <= n && k < int(alignments.size()); ++k)
        layout.alignments[k] = alignments[k];
    // On paper the row is named by "№ п.п" and the students' names and numbers, or else by the
    // list's first column.
    layout.numeric.assign(n + 1, false);
    layout.identifying.assign(n + 1, false);
    layout.identifying[0] = true;
    bool named = false;
    for (int k = 1; k <= n && k < int(columns.size()); ++k) {
        layout.numeric[k] = columns[k].sortKind == refbook::SortNumber;
        layout.identifying[k] = IdentifiesRow(columns[k].field);
        named = named || layout.identifying[k];
    }
    if (!named && n >= 1)
        layout.identifying[1] = true;
    const std::vector<double>& printWidths = window.Descriptor.exportColumnWidths;
    layout.widths.resize(n + 1);
    for (int p = 0; p <= n && p < int(printWidths.size()); ++p)
        layout.widths[p] = ooo ? printWidths[p] / 5.5 * 1000 : printWidths[p];
    layout.rows = std::make_shared<ListRows>(list, std::move(rows), n);
    if (app::CatalogueFilterListKind(kind) > 0) {
        layout.row2Used = true;
        QComboBox* filter = window.Cm1[0];
        if (filter && filter->currentIndex() >= 0)
            layout.row2Prefix = filter->currentText();
        if (kind == 0 && window.Спр) {
            int row = window.Спр->SelectedRow();
            if (row < 0) {
                const std::vector<int> selected = window.Спр->SelectedRows();
                if (!selected.empty())
                    row = selected.front();
            }
            QString names;
            if (row >= 0)
                names = (window.Спр->SubItem(row, 1).trimmed() + QLatin1Char(' ') + window.Спр->SubItem(row, 2).trimmed() +
                         QLatin1Char(' ') + window.Спр->SubItem(row, 3).trimmed())
                            .trimmed();
            layout.row2Text = QStringLiteral("Студент: ") + names;
        }
    } else {
        layout.collapseRow2 = true;
    }

    ExportJob job;
    job.suite = suite;
    job.texts = ListExportTexts();
    job.templates = {own, common};
    job.layoutTemplateIndex = 0;
    QString sheetName = caption;
    job.sheetName = TruncateTo31(MakeSheetName(sheetName));
    job.fileBase = ListFileBase(caption);
    job.rowCount = layout.RowCount();
    job.columnCount = layout.OutputColumns();
    job.layout = [&layout](bool templateOpened) {
        layout.layoutFromTemplate = templateOpened;
        return std::move(layout);
    };
    job.parent = &window;
    RunExport(job);
    return true;
}

void RegisterExports()
{
    refbook::ReferenceWindow::SetExporter(&ExportReferenceList);
    RegisterBookExport();
}

}  // namespace books
