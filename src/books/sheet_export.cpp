#include "books/sheet_export_internal.h"

#include "data/log.h"
#include "data/office_helpers.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "shell/main_window.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <optional>

namespace books {

using namespace detail;

namespace {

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

bool RowsFirst(office::Suite suite, bool templateExists, int rowCount)
{
    return suite == office::Suite::OpenOffice && !templateExists && rowCount >= kRowsPerBlock;
}

bool WriteRows(const SheetLayout& layout, office::RowsFile& file, const FillProgress& progress)
{
    // Smaller blocks than for the office's calls: each costs nothing more, and the progress moves
    // on between them.
    constexpr int kRowsPerStep = 2000;
    const int width = int(layout.chosen.size());
    const int rows = layout.RowCount();
    file.Append(office::Block(4));   // the title and the heading come later
    office::Block block;
    for (int first = 0; first < rows; first += kRowsPerStep) {
        if (progress && !progress(first, rows))
            return false;
        const int count = std::min(kRowsPerStep, rows - first);
        // The rows read (from the file, for a list read as it is shown), made into cells and
        // written to the disk on a thread of their own, while the windows paint; "Отмена" stops
        // the read within a few hundred rows.
        bool made = false;   // the block's cells made anew, there
        const auto make = [&] {
            if (!made)
                block.assign(size_t(count), office::Row(size_t(width)));
            made = true;
        };
        const bool read = layout.rows->ReadAside(
            first, count,
            [&](int r, const std::vector<QString>& texts) {
                make();
                if (r >= first && r < first + count)
                    RowCells(layout, r, texts, block[size_t(r - first)]);
            },
            [&] {
                make();
                file.Append(block);
            });
        if (!read)
            return false;
    }
    // "Отмена" while the last rows were read: the file is not finished, nor the document made.
    if (progress && !progress(rows, rows))
        return false;
    // The file's bytes to the disk: seconds for a long list, while the window answers.
    ui::LongWork::Call([&file] { file.Finish(); });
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
        if (layout && layout->rows)
            layout->rows->StopAt(nullptr);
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
                if (layout->rows)
                    layout->rows->StopAt(&progress->CancelFlag());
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
        if (!layout) {
            layout = job.layout(templateOpened);
            if (layout->rows)
                layout->rows->StopAt(&progress->CancelFlag());
        }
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
