#include "books/sheet_export.h"

#include "data/office_helpers.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "shell/main_window.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace books {

namespace {

// Widths in hundredths of a millimetre that the Excel 97 filter saves as thin and medium lines.
constexpr int kExcelThin = 35;
constexpr int kExcelMedium = 60;

template <class F>
void Skip(F&& step)
{
    try {
        step();
    } catch (const office::Error&) {
    } catch (const std::exception&) {
    }
}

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

void BringMainWindowForward()
{
    if (QWidget* m = shell::frmMain()) {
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
    return t;
}

office::CellValue ListExcelValue(const QString& text)
{
    if (text.isEmpty())
        return {};
    if (ReadsAsNumber(text) && text.trimmed().startsWith(QLatin1Char('0')))
        return office::CellValue(text);
    return office::ExcelInput(text);
}

office::CellValue BookExcelValue(const QString& text)
{
    if (text.isEmpty())
        return {};
    if (!ReadsAsNumber(text) || text.size() >= 7 || text.trimmed().startsWith(QLatin1Char('0')))
        return office::CellValue(text);
    return office::ExcelInput(text);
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

// ---- The sheet ------------------------------------------------------------------------------

int SheetLayout::OutputColumns() const { return int(std::count(chosen.begin(), chosen.end(), true)); }

void SetExcelBorders(office::Sheet& sheet, const office::Range& range, bool outlineOnly)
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
    Skip([&] { sheet.SetBorder(range, b); });
}

namespace {

// Excel's data cells wrap their text. The office fits the height of every row that holds a
// wrapped cell by laying its text out, about a millisecond a cell, so only the cells whose text
// may not fit on one line of its column get the setting: on the others it changes nothing that
// shows. A column of unknown width is wrapped whole.
// A column's width counts digits of the standard font; letters run wider, capitals most.
bool MayNotFit(const QString& text, double widthChars)
{
    if (text.contains(QLatin1Char('\n')))
        return true;
    double needed = 0;
    for (QChar c : text)
        needed += c.isUpper() ? 1.3 : c.isLetter() ? 1.1 : 1.0;
    return needed > widthChars;
}

void WrapDataCells(office::Sheet& sheet, const SheetLayout& layout, int width, int rows)
{
    for (int p = 1; p < width; ++p) {
        if (!layout.chosen[p])
            continue;
        const bool known = !layout.layoutFromTemplate && p < int(layout.widths.size()) && layout.widths[p];
        if (!known) {
            Skip([&] { sheet.SetWrap(office::Range{5, p + 1, 4 + rows, p + 1}, true); });
            continue;
        }
        const double w = *layout.widths[p];
        auto needs = [&](int r) {
            const std::vector<QString>& texts = layout.rows[r];
            return p - 1 < int(texts.size()) && MayNotFit(OneLine(texts[p - 1]), w);
        };
        for (int r = 0; r < rows;) {
            if (!needs(r)) {
                ++r;
                continue;
            }
            int e = r;
            while (e < rows && needs(e))
                ++e;
            Skip([&] { sheet.SetWrap(office::Range{5 + r, p + 1, 4 + e, p + 1}, true); });
            r = e;
        }
    }
}

}  // namespace

void FillSheet(office::Sheet& sheet, const SheetLayout& layout)
{
    const bool excel = layout.suite == office::Suite::MicrosoftOffice;
    const int width = int(layout.chosen.size());
    if (width == 0)
        return;
    auto chosen = [&](int p) { return p < width && layout.chosen[p]; };

    // Column widths, before the unchosen columns go, so that they move with their columns.
    if (!layout.layoutFromTemplate) {
        for (int p = 0; p < width && p < int(layout.widths.size()); ++p) {
            if (!chosen(p) || !layout.widths[p])
                continue;
            const double w = *layout.widths[p];
            Skip([&] {
                if (excel)
                    sheet.SetColumnWidthChars(p + 1, w);
                else
                    sheet.SetColumnWidth(p + 1, int(w + 0.5));
            });
        }
    }

    // Header row 4.
    if (!layout.layoutFromTemplate) {
        office::Row header(width);
        for (int p = 0; p < width; ++p)
            if (chosen(p) && p < layout.headers.size())
                header[p] = office::CellValue(layout.headers[p]);
        Skip([&] { sheet.SetValues(4, 1, office::Block{header}); });
        if (excel) {
            const office::Range row4{4, 1, 4, width};
            Skip([&] { sheet.SetBold(row4, true); });
            Skip([&] { sheet.SetWrap(row4, true); });
            Skip([&] { sheet.SetHorizontalAlignment(row4, office::HAlign::Center); });
            bool turned = false;
            for (int p = 0; p < width && p < int(layout.rotatedHeader.size());) {
                if (!layout.rotatedHeader[p]) {
                    ++p;
                    continue;
                }
                int q = p;
                while (q < width && q < int(layout.rotatedHeader.size()) && layout.rotatedHeader[q])
                    ++q;
                Skip([&] { sheet.SetRotation(office::Range{4, p + 1, 4, q}, 90); });
                turned = true;
                p = q;
            }
            if (turned)
                Skip([&] { sheet.SetRowHeightPoints(4, layout.rotatedRowHeight); });
        }
    }

    // Data rows from row 5.
    const int rows = int(layout.rows.size());
    if (rows > 0) {
        office::Block block(rows, office::Row(width));
        for (int r = 0; r < rows; ++r) {
            office::Row& out = block[r];
            if (chosen(0))
                out[0] = office::CellValue(r + 1);
            const std::vector<QString>& texts = layout.rows[r];
            for (int p = 1; p < width; ++p) {
                if (!chosen(p) || p - 1 >= int(texts.size()))
                    continue;
                const QString text = OneLine(texts[p - 1]);
                if (excel)
                    out[p] = layout.bookCells ? BookExcelValue(text) : ListExcelValue(text);
                else if (!text.isEmpty())
                    out[p] = office::CellValue(text);
            }
        }
        // Alignments go on while the cells are empty: on a filled block the office measures
        // every row again.
        if (!layout.layoutFromTemplate && !layout.alignmentFromTemplate) {
            for (int p = 1; p < width;) {
                const int a = p < int(layout.alignments.size()) ? layout.alignments[p] : 0;
                int q = p + 1;
                while (q < width && (q < int(layout.alignments.size()) ? layout.alignments[q] : 0) == a)
                    ++q;
                Skip([&] { sheet.SetHorizontalAlignment(office::Range{5, p + 1, 4 + rows, q}, AlignOf(a)); });
                p = q;
            }
        }
        Skip([&] { sheet.SetValues(5, 1, block); });
        if (excel)
            WrapDataCells(sheet, layout, width, rows);
    }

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
        Skip([&] { sheet.DeleteColumns(p + 1 - deleted, q - p); });
        deleted += q - p;
        p = q;
    }
    const int columns = layout.OutputColumns();

    // Title row 1.
    if (!layout.layoutFromTemplate) {
        Skip([&] { sheet.SetValues(1, 1, office::Block{{office::CellValue(layout.title)}}); });
        if (columns > 0) {
            const office::Range row1{1, 1, 1, columns};
            if (columns > 1)
                Skip([&] { sheet.Merge(row1); });
            Skip([&] { sheet.SetHorizontalAlignment(row1, office::HAlign::Center); });
            if (excel && layout.excelTitleFormat) {
                Skip([&] { sheet.SetBold(row1, true); });
                Skip([&] { sheet.SetWrap(row1, true); });
                Skip([&] { sheet.SetFontSize(row1, 14); });
            }
        }
    }

    // Row 2: the filter line of the lists.
    if (layout.row2Used) {
        if (layout.row2Prefix) {
            QString present;
            Skip([&] { present = sheet.Text(2, 1); });
            Skip([&] { sheet.SetValues(2, 1, office::Block{{office::CellValue(present + *layout.row2Prefix)}}); });
        }
        if (layout.row2Text)
            Skip([&] { sheet.SetValues(2, 1, office::Block{{office::CellValue(*layout.row2Text)}}); });
        if (!layout.layoutFromTemplate && columns > 0) {
            const office::Range row2{2, 1, 2, columns};
            if (columns > 1)
                Skip([&] { sheet.Merge(row2); });
            Skip([&] { sheet.SetHorizontalAlignment(row2, office::HAlign::Center); });
        }
        if (excel) {
            const office::Range cell{2, 1, 2, 1};
            Skip([&] { sheet.SetBold(cell, true); });
            Skip([&] { sheet.SetWrap(cell, true); });
            Skip([&] { sheet.SetFontSize(cell, 14); });
        }
    } else if (layout.collapseRow2 && !layout.layoutFromTemplate) {
        Skip([&] { sheet.SetRowHeight(2, 0); });
    }

    // Borders: the data block, then the header.
    if (columns > 0) {
        auto frame = [&](const office::Range& range) {
            if (excel)
                SetExcelBorders(sheet, range, false);
            else
                Skip([&] { SetRangeBorders(range.firstRow, range.firstColumn, range.lastRow, range.lastColumn, &sheet, 1, true); });
        };
        if (rows > 0)
            frame(office::Range{5, 1, 4 + rows, columns});
        frame(office::Range{4, 1, 4, columns});
    }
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
    t.notSavedStatus = QStringLiteral("Печатная форма книги не создана.");
    return t;
}

QString RunExport(const ExportJob& job)
{
    const bool excel = job.suite == office::Suite::MicrosoftOffice;
    if (excel && (job.columnCount > 256 || job.rowCount + 4 > 65536)) {
        ui::Dialogs::Message(QStringLiteral("Печатная форма не создана: файл Microsoft Excel (.xls) вмещает не более 256 граф "
                                            "и 65 536 строк. Уберите лишние графы или выберите OpenOffice.org в параметрах "
                                            "организации."),
                             ui::Buttons::OK, ui::Icon::Warning);
        SetStatus(QStringLiteral("Печатная форма не создана."));
        return {};
    }

    int templateIndex = -1;
    for (int i = 0; i < job.templates.size(); ++i)
        if (!job.templates[i].isEmpty() && QFileInfo(job.templates[i]).isFile()) {
            templateIndex = i;
            break;
        }

    std::unique_ptr<office::SpreadsheetDocument> workbook;
    std::shared_ptr<OooDocument> calcDocument;
    office::Sheet* sheet = nullptr;
    bool templateOpened = false;
    auto closeDocument = [&] {
        Skip([&] {
            if (workbook)
                workbook->Close();
            if (calcDocument)
                calcDocument->close();
        });
        workbook.reset();
        calcDocument.reset();
    };

    if (excel) {
        try {
            office::Current().Start();
            if (templateIndex >= 0) {
                try {
                    workbook = office::Current().NewSpreadsheet(job.templates[templateIndex]);
                    templateOpened = templateIndex == job.layoutTemplateIndex;
                } catch (const office::Error& e) {
                    if (e.number() == office::kErrOfficeMissing)
                        throw;
                }
            }
            if (!workbook)
                workbook = office::Current().NewSpreadsheet();
            sheet = &workbook->ActiveSheet();
        } catch (const office::Error& e) {
            Inform(e.description() + QLatin1Char(' ') + QString::number(e.number()));
            closeDocument();
            return {};
        }
    } else {
        try {
            OooServiceManager = CreateOooServiceManager();
            auto desktop = OooServiceManager->createInstance(QStringLiteral("com.sun.star.frame.Desktop"));
            const QString url = templateIndex >= 0 ? ConvertToUrl(job.templates[templateIndex]) : QString();
            calcDocument = desktop->loadComponentFromURL(url, QStringLiteral("_blank"), 0, EmptyArgumentArray());
            templateOpened = templateIndex >= 0 && templateIndex == job.layoutTemplateIndex;
            sheet = &calcDocument->sheet(0);
        } catch (const office::Error& e) {
            Inform(OfficeLoadErrorText(QStringLiteral("Calc")) + QStringLiteral(" Ошибка: ") + QString::number(e.number()) +
                   QLatin1Char(' ') + e.description());
            closeDocument();
            return {};
        }
    }
    if (!job.sheetName.isEmpty())
        Skip([&] { sheet->SetName(job.sheetName); });

    SetStatus(job.texts.filling);
    FillSheet(*sheet, job.layout(templateOpened, *sheet));

    SetStatus(job.texts.saving);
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
    SetStatus(excel ? job.texts.doneExcel : job.texts.doneCalc);
    Inform(job.texts.savedMessage + QLatin1Char('"') + name + QStringLiteral("\"."));
    if (OfficeDocumentViewer())
        OfficeDocumentViewer()(path);
    return path;
}

}  // namespace books
