/*
 * Runs the import dialog: picks a spreadsheet, reads it through the office, shows its rows in a
 * list, and checks or saves them. RunImport calls Load first and shows the dialog only if it
 * returns true. Load takes the import code, group and document family from the app globals, so
 * these have to be set before it; the toolbar commands registered at the end do that. The rows
 * live in rows_; ShowRows copies them into the list, and TakeListState brings the list's order and
 * selection back before a check or an import. Failures go through TellFailure, and the text given
 * to ShowResult is what RunImport returns for the status bar.
 */
#include "import/import_window.h"

#include "import/curriculum_copy.h"
#include "import/grade_sheet.h"
#include "import/grade_tools.h"
#include "import/spreadsheet_file.h"

#include "data/app_database.h"
#include "data/log.h"
#include "data/office_helpers.h"
#include "platform/dao/database.h"
#include "platform/office/office.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "platform/ui/twips.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace import {

namespace {

// The office's close of a spreadsheet read for an import, off the GUI thread. A close that fails
// (the office was cut short meanwhile, and the document went with it) is logged: the import has
// told its own outcome.
void CloseOffThread(office::SpreadsheetDocument& doc)
{
    // Only office errors are caught, so a failed close can't replace the message about the import
    // itself. The document object stays with the caller, who must keep it until this returns.
    try {
        ui::LongWork::Call([&doc] { doc.Close(); });
    } catch (const office::Error& e) {
        WriteLog(QStringLiteral("Таблица для импорта не закрыта: ") + QString::number(e.number()) + QLatin1Char(' ') +
                 e.description());
    }
}

const QString kImportCancelled = QStringLiteral("Импорт отменен.");

// The same width the constructor gives the list; column widths are shares of it, so the two have
// to change together.
constexpr int kListWidthTwips = 9255;

const QString kNoHeader = QStringLiteral(
    "В этом файле заголовочная строка таблицы не найдена. В электронной таблице должна быть строка с теми же "
    "заголовками граф, что и заголовки в таблице справочника (регистр букв не важен).");

// Gives "number description", the form PassResult::error has as well.
QString ErrorText(int number, const QString& description)
{
    return QString::number(number) + QLatin1Char(' ') + description;
}

// The office's refusal to load a file that looked whole: most likely damaged inside, or of a
// format the office does not read; the office's own words follow.
QString LoadFailureText(const office::Error& e, const QString& path)
{
    // The refusal is recognised by its wording, path included, so the path must be the one given
    // to OpenSpreadsheet. Other errors keep their number and text unchanged.
    const QString refused = QStringLiteral("Файл не удалось открыть: ") + path;
    if (e.number() != office::kErrOperation || !e.description().startsWith(refused))
        return ErrorText(e.number(), e.description());
    // What follows the path is the cause: a rest of ": bad format" becomes "bad format" and is put
    // in brackets at the end. With no rest, no brackets are added.
    QString cause = e.description().mid(refused.size());
    if (cause.startsWith(QStringLiteral(": ")))
        cause = cause.mid(2);
    return ErrorText(e.number(), QStringLiteral("Файл электронной таблицы не удалось открыть: он поврежден или записан в "
                                                "формате, которого офисная программа не читает: ") +
                                     path + (cause.isEmpty() ? QString() : QStringLiteral(" (") + cause + QLatin1Char(')')));
}

}  // namespace

ImportWindow::ImportWindow(refbook::ReferenceWindow* caller, QWidget* parent) : QDialog(parent), caller_(caller)
{
    setWindowTitle(QStringLiteral("Импорт данных"));
    // The size is fixed because the controls are placed at set positions with no layout to move
    // them.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(ui::TwipsToPixelsX(9270), ui::TwipsToPixelsY(5760));

    Спр = new refbook::ListView(this);
    Спр->SetMultiSelect(true);
    Спр->setGeometry(0, 0, ui::TwipsToPixelsX(9255), ui::TwipsToPixelsY(5055));
    // The header counts sections from 0, the click handler counts columns from 1, so the hidden
    // first column is 1 there.
    connect(Спр->header(), &QHeaderView::sectionClicked, this, [this](int logical) { Спр_ColumnClick(logical + 1); });

    Label1 = new QLabel(this);
    Label1->setGeometry(0, ui::TwipsToPixelsY(5085), ui::TwipsToPixelsX(9255), ui::TwipsToPixelsY(285));

    auto button = [this](const QString& text, int left) {
        auto* b = new QPushButton(text, this);
        // Without this a focused button would become the default one, and Enter would press it
        // instead of OK.
        b->setAutoDefault(false);
        b->setGeometry(ui::TwipsToPixelsX(left), ui::TwipsToPixelsY(5400), ui::TwipsToPixelsX(1215), ui::TwipsToPixelsY(315));
        return b;
    };
    OKButton = button(QStringLiteral("OK"), 0);
    OKButton->setDefault(true);
    CheckIt = button(QStringLiteral("Проверка"), 1320);
    CancelButton = button(QStringLiteral("Отмена"), 2640);
    Комманда2 = button(QStringLiteral("Помощь"), 3960);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    connect(CheckIt, &QPushButton::clicked, this, [this] { CheckIt_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    connect(Комманда2, &QPushButton::clicked, this, [this] { Комманда2_Click(); });
}

// True means "show the dialog", which includes some cases with no rows loaded; false means the
// import is over and the user has been told whatever there was to tell.
bool ImportWindow::Load()
{
    ImportCode = app::CurSpravKind;
    // Cleared as a whole, so that field types of an earlier load can't be matched with a new set
    // of columns.
    Context = ImportContext{};
    Context.code = ImportCode;
    Context.set = BuildImportColumnSet(ImportCode);
    Context.importDocFamily = app::ImportDocFamily;
    if (!HasImportColumnSet(ImportCode))
        return false;

    // The file.
    const QString folder = platform::ReadSetting(QStringLiteral("User"), QStringLiteral("frmImpFile"), platform::ProgramFolder());
    // A setting that is not a number reads as 0 and falls back to the first filter, as filters are
    // counted from 1.
    int filterIndex = platform::ReadSetting(QStringLiteral("User"), QStringLiteral("frmImpFltr"), QStringLiteral("1")).toInt();
    if (filterIndex < 1)
        filterIndex = 1;
    const QString filter = app::UseOpenOffice
                               ? QStringLiteral("Таблица OpenOffice Calc (*.ods *.ODS)")
                               : QStringLiteral("Таблица Microsoft Excel (*.xlsx *.XLSX);;"
                                                "Таблица Microsoft Excel (*.xls *.XLS)");
    shell::SetStatusText(QStringLiteral("Выберите файл для импорта."));
    const QString path = ui::Dialogs::OpenFile(QStringLiteral("Импорт"), folder, filter, &filterIndex, this);
    // Returns before the settings are written, so a cancelled choice leaves the remembered folder
    // and filter as they were.
    if (path.isEmpty())
        return false;  // cancelled: closes without a word
    if (path.trimmed().isEmpty()) {
        WriteLog(QStringLiteral("Импорт не выполнен: не было выбрано имя файла."));
        ui::Dialogs::Message(QStringLiteral("Не было выбрано имя файла."), ui::Buttons::OK, ui::Icon::Warning, {}, this);
        return false;
    }
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("frmImpFile"), QFileInfo(path).absolutePath());
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("frmImpFltr"), QString::number(filterIndex));
    // Has to be set before the loaders run: TellFailure and RefuseUnusableFile take the path from
    // here.
    path_ = path;
    // Code 100 needs a layout dialog between opening and reading the file, hence a loader of its
    // own.
    return ImportCode == 100 ? LoadGradeSheet(path) : LoadReferenceRows(path);
}

void ImportWindow::BuildColumns()
{
    // The hidden sort column comes first, which puts column k of the set at list column k + 1.
    // ShowRows and Спр_ColumnClick count on this shift.
    QStringList captions{QStringLiteral("Сортировка")};
    std::vector<int> alignments{0};
    for (int k = 0; k < Context.set.size(); ++k) {
        captions << Context.set.ImportCaptions[k];
        alignments.push_back(Context.set.ImportAlignments[k]);
    }
    Спр->SetupColumns(captions, alignments);
    // Width 0 hides the sort column. A divisor of 0 in the set hides its column in the same way; a
    // divisor of 3 gives 9255 / 3 = 3085 twips.
    Спр->SetColumnWidthTwips(0, 0);
    for (int k = 0; k < Context.set.size(); ++k)
        Спр->SetColumnWidthTwips(k + 1, ImportColumnWidthTwips(kListWidthTwips, Context.set.ImportWidthDivisors[k]));
    Спр->show();
}

bool ImportWindow::LoadReferenceRows(const QString& path)
{
    // Types and sizes of the target fields.
    const QString table = ImportTableOf(ImportCode);
    // Both lists run parallel to the set. A column without a field, or a table that can't be
    // found, leaves 0, and CutToFieldSizes then lets the text through uncut.
    Context.fieldTypes.fill(0, Context.set.size());
    ImportFieldSizes.fill(0, Context.set.size());
    if (AppDatabase) {
        if (const auto def = AppDatabase->GetTableDef(table)) {
            for (int k = 0; k < Context.set.size(); ++k) {
                if (const dao::FieldDef* f = Context.set.ImportFields[k].isEmpty() ? nullptr : def->field(Context.set.ImportFields[k])) {
                    Context.fieldTypes[k] = f->type;
                    ImportFieldSizes[k] = f->size;
                }
            }
        }
    }
    // Done before the file is touched, so the dialog that opens without rows still has its column
    // headings.
    BuildColumns();
    rows_.clear();

    // A file with another extension is not read at all: the dialog opens with an empty list.
    if (IsImportableSpreadsheet(path)) {
        // The office reads the file off the GUI thread (it is started on it), by the cells that
        // hold something; "Отмена" and a close of the windows cut the office's work short.
        ui::LongWork work(QStringLiteral("Открытие таблицы для импорта..."), 0, true, this);
        std::unique_ptr<office::SpreadsheetDocument> doc;
        if (app::UseOpenOffice) {
            shell::SetStatusText(QStringLiteral("Открытие таблицы для импорта..."));
            if (!QFileInfo::exists(path)) {
                TellFailure(QStringLiteral("Файл электронной таблицы не найден: ") + path, ui::Icon::Warning);
                ShowRows();
                return true;  // opens without rows
            }
            // Looked at before the office is started; the message has been shown by then, so only
            // the return is left.
            if (RefuseUnusableFile())
                return false;
            try {
                office::Current().Start();
                doc = office::Current().OpenSpreadsheet(path);
            } catch (const office::Error& e) {
                // The office missing is told as such; a file it cannot read is named with the cause.
                if (e.number() == office::kErrCancelled)
                    ShowResult(kImportCancelled);
                else if (e.number() == office::kErrOfficeMissing)
                    TellFailure(OfficeLoadErrorText(QStringLiteral("Calc")) + QStringLiteral(" Ошибка: ") +
                                    ErrorText(e.number(), e.description()),
                                ui::Icon::Information);
                else
                    TellFailure(QStringLiteral("Произошла непредвиденная ошибка: ") + LoadFailureText(e, path),
                                ui::Icon::Warning);
                return false;
            }
            shell::SetStatusText(QStringLiteral("Поиск заголовков столбцов для импорта..."));
            work.SetText(QStringLiteral("Поиск заголовков столбцов для импорта..."));
            std::optional<QVector<ImportListRow>> rows;
            try {
                // SheetAt is called inside the lambda too, so its failures land in the same catch
                // as those of the reader.
                rows = ui::LongWork::Call(
                    [&] { return ReadRowsCalcRules(doc->SheetAt(0), Context.set, &work.CancelFlag()); });
            } catch (const office::Error& e) {
                // The sheet could not be read: said in the office's words, and nothing is loaded.
                if (e.number() == office::kErrCancelled) {
                    ShowResult(kImportCancelled);
                } else {
                    TellFailure(QStringLiteral("Произошла непредвиденная ошибка: ") + ErrorText(e.number(), e.description()),
                                ui::Icon::Warning);
                    ShowResult(QStringLiteral("Импорт не выполнен."));
                }
                // From a successful opening on, each way out of this branch closes the document
                // itself.
                CloseOffThread(*doc);
                return false;
            }
            // nullopt is a missing header and ends the import. A header with nothing under it
            // gives an empty list, and the dialog opens.
            if (!rows) {
                TellFailure(kNoHeader, ui::Icon::Warning);
                ShowResult(QStringLiteral("Импорт не выполнен."));
                CloseOffThread(*doc);
                return false;
            }
            shell::SetStatusText(QStringLiteral("Идет импорт данных..."));
            work.SetText(QStringLiteral("Идет импорт данных..."));
            rows_ = *rows;
            CloseOffThread(*doc);
        } else {
            if (RefuseUnusableFile())
                return false;
            try {
                office::Current().Start();
                doc = office::Current().OpenSpreadsheet(path);
            } catch (const office::Error& e) {
                if (e.number() == office::kErrCancelled) {
                    ShowResult(kImportCancelled);
                } else if (e.number() == office::kErrOfficeMissing) {
                    TellFailure(QStringLiteral("Произошла непредвиденная ошибка: ") + ErrorText(e.number(), e.description()) +
                                    QLatin1Char(' ') + QString::number(e.number()),
                                ui::Icon::Error);
                } else {
                    TellFailure(QStringLiteral("Произошла непредвиденная ошибка: ") + LoadFailureText(e, path),
                                ui::Icon::Warning);
                }
                return false;
            }
            std::optional<QVector<ImportListRow>> rows;
            try {
                // The group's name is fetched here, before the work leaves the GUI thread, and
                // handed to the reader as plain text. Only code 0 needs it.
                const QString group =
                    ImportCode == 0 ? GetSqlValue(QStringLiteral("select * from spgrup where idg=?;"), QStringLiteral("naim"),
                                                  {dao::FieldValue(app::ImportGroupId)})
                                          .toString()
                                    : QString();
                rows = ui::LongWork::Call([&] {
                    // The Excel rules read the sheet that is active in the file, while the Calc
                    // rules take the first one.
                    return ReadRowsExcelRules(doc->ActiveSheet(), Context.set, ImportCode, group, &work.CancelFlag());
                });
            } catch (const office::Error& e) {
                if (e.number() == office::kErrCancelled)
                    ShowResult(kImportCancelled);
                else
                    TellFailure(QStringLiteral("Произошла непредвиденная ошибка: ") + ErrorText(e.number(), e.description()),
                                ui::Icon::Warning);
                CloseOffThread(*doc);
                return false;
            }
            // The rows are plain texts by now, so the document can go before the result is looked
            // at.
            CloseOffThread(*doc);
            if (!rows) {
                TellFailure(kNoHeader, ui::Icon::Warning);
                ShowResult(QStringLiteral("Импорт не выполнен."));
                return false;
            }
            rows_ = *rows;
        }
        // Both branches meet here. The cut uses the types and sizes read at the top, so that step
        // has to come first.
        for (ImportListRow& row : rows_)
            CutToFieldSizes(Context.set, Context.fieldTypes, ImportFieldSizes, row);
    }

    // Must come before ShowRows, which copies the texts into the list; cells filled later would
    // not be seen there.
    FillFromCaller(ImportCode, app::CatalogueFilterListKind(ImportCode), CallerValues(), rows_);
    ShowRows();
    Label1->setText(LoadedRowsLabel(rows_.size()));
    shell::SetStatusText(QStringLiteral("Данные загружены в окно диалога."));
    return true;
}

bool ImportWindow::LoadGradeSheet(const QString& path)
{
    std::unique_ptr<office::SpreadsheetDocument> doc;
    // The dialog still opens, with headings and no rows, and the layout dialog is not asked for.
    if (app::UseOpenOffice && !QFileInfo::exists(path)) {
        TellFailure(QStringLiteral("Файл электронной таблицы не найден: ") + path, ui::Icon::Warning);
        BuildColumns();
        ShowRows();
        return true;
    }
    // The office opens and reads the file off the GUI thread (it is started on it); "Отмена" and a
    // close of the windows cut the office's work short.
    std::optional<ui::LongWork> work(std::in_place, QStringLiteral("Открытие таблицы для импорта..."), 0, true, this);
    if (IsImportableSpreadsheet(path)) {
        if (RefuseUnusableFile())
            return false;
        try {
            office::Current().Start();
            doc = office::Current().OpenSpreadsheet(path);
        } catch (const office::Error& e) {
            work.reset();
            if (e.number() == office::kErrCancelled)
                ShowResult(kImportCancelled);
            else if (e.number() == office::kErrOfficeMissing && app::UseOpenOffice)
                TellFailure(OfficeLoadErrorText(QStringLiteral("Calc")) + QStringLiteral(" Ошибка: ") +
                                ErrorText(e.number(), e.description()),
                            ui::Icon::Information);
            else if (e.number() == office::kErrOfficeMissing)
                TellFailure(QStringLiteral("Произошла непредвиденная ошибка: ") + ErrorText(e.number(), e.description()) +
                                QLatin1Char(' ') + QString::number(e.number()),
                            ui::Icon::Error);
            else
                TellFailure(QStringLiteral("Произошла непредвиденная ошибка: ") + LoadFailureText(e, path), ui::Icon::Warning);
            return false;
        }
    }
    // The sheet names for the layout dialog; the same document is read afterwards.
    QStringList names;
    // Without a document the list of names stays empty and the layout dialog is still shown; the
    // row list then ends up empty.
    if (doc) {
        try {
            names = doc->SheetNames();
        } catch (const office::Error& e) {
            // The file's sheets cannot be listed: said in the office's words, and nothing is loaded.
            work.reset();
            if (e.number() == office::kErrCancelled) {
                ShowResult(kImportCancelled);
            } else {
                TellFailure(QStringLiteral("Произошла непредвиденная ошибка: ") + ErrorText(e.number(), e.description()),
                            ui::Icon::Warning);
                ShowResult(QStringLiteral("Импорт не выполнен."));
            }
            CloseOffThread(*doc);
            return false;
        }
    }
    // The layout dialog waits for the user, so the progress window is taken down first.
    work.reset();
    app::ImportSheetNames = ImportSheetNamesOf(names);
    app::DialogResult = false;
    // The dialog function returns true when the user backs out.
    if (GradeSheetLayoutDialog()(app::ImportSheetNames, this)) {
        ShowResult(kImportCancelled);
        if (doc) {
            // The old progress window is gone, so the close gets one of its own, this time without
            // a cancel button.
            ui::LongWork closing(QStringLiteral("Открытие таблицы для импорта..."), 0, false, this);
            CloseOffThread(*doc);
        }
        return false;
    }
    // Taken after the dialog has closed, as it holds what was chosen there. The check and the
    // import read it again for their passes.
    const GradeSheetLayout layout = ReadGradeSheetLayout();
    const QString group =
        GetSqlValue(QStringLiteral("select * from spgrup where idg=?;"), QStringLiteral("naim"), {dao::FieldValue(app::ImportGroupId)})
            .toString();
    rows_.clear();
    if (doc) {
        // The sheet is read by the cells that hold something; "Отмена" ends the read.
        ui::LongWork reading(QStringLiteral("Идет импорт данных..."), 0, true, this);
        office::Sheet* sheet = nullptr;
        try {
            sheet = doc->SheetByName(layout.sheet);
        } catch (const office::Error& e) {
            if (e.number() == office::kErrCancelled)
                ShowResult(kImportCancelled);
            else
                TellFailure(QStringLiteral("Произошла непредвиденная ошибка: ") + ErrorText(e.number(), e.description()),
                            ui::Icon::Warning);
            CloseOffThread(*doc);
            return false;
        }
        // A null sheet means that no sheet has this name, while a failing office throws and is
        // handled above.
        if (!sheet) {
            TellFailure(QStringLiteral("Произошла непредвиденная ошибка: 1004 Лист \"") + layout.sheet +
                            QStringLiteral("\" не найден."),
                        ui::Icon::Warning);
            CloseOffThread(*doc);
            return false;
        }
        try {
            rows_ = ui::LongWork::Call([&] {
                // The reader gets this block's own cancel flag; the one used for opening the file
                // no longer exists.
                return ReadGradeSheet(*sheet, layout, group, Context.set, app::UseOpenOffice, &reading.CancelFlag());
            });
        } catch (const office::Error& e) {
            if (e.number() == office::kErrCancelled)
                ShowResult(kImportCancelled);
            else
                TellFailure(QStringLiteral("Произошла непредвиденная ошибка: ") + ErrorText(e.number(), e.description()),
                            ui::Icon::Warning);
            rows_.clear();
            CloseOffThread(*doc);
            return false;
        }
        CloseOffThread(*doc);
    }
    // Grade rows are neither cut nor filled from the calling window here: the group was handed to
    // the reader by name.
    BuildColumns();
    ShowRows();
    Label1->setText(LoadedRowsLabel(rows_.size()));
    shell::SetStatusText(QStringLiteral("Данные загружены в окно диалога."));
    return true;
}

CallerFilters ImportWindow::CallerValues() const
{
    CallerFilters f;
    // Without a calling window all three values stay unset, and FillFromCaller then changes
    // nothing.
    if (!caller_)
        return f;
    // A combo box may be missing, or have nothing selected (index -1); either leaves the value
    // unset, which differs from an empty text.
    if (QComboBox* group = caller_->Cm1[0]; group && group->currentIndex() >= 0)
        f.group = group->currentText();
    if (QComboBox* kind = caller_->Cm1[1]; kind && kind->currentIndex() >= 0)
        f.docKind = kind->currentText();
    // Taken from whatever window called, but FillFromCaller uses the names only for code 0, where
    // list columns 1 to 3 hold surname, first name and patronymic.
    if (caller_->Спр) {
        if (const int row = caller_->Спр->SelectedRow(); row >= 0)
            f.student = QStringList{caller_->Спр->SubItem(row, 1), caller_->Спр->SubItem(row, 2), caller_->Спр->SubItem(row, 3)};
    }
    return f;
}

void ImportWindow::ShowRows()
{
    refbook::ListModel* model = Спр->Model();
    model->Clear();
    model->BeginLoad(rows_.size());
    // One buffer serves all rows, with one place more than the set for the hidden sort text. Each
    // place is overwritten per row; a row with too few cells gives empty texts through value().
    QVector<QString> cells(Context.set.size() + 1);
    for (int i = 0; i < rows_.size(); ++i) {
        cells[0] = rows_[i].text;
        for (int k = 0; k < Context.set.size(); ++k)
            cells[k + 1] = rows_[i].cells.value(k);
        // The key carries the row's place in rows_, so that sorting and selection find it again.
        model->AppendRow(QString(QLatin1Char('R') + QString::number(i)), cells.constData());
    }
    model->EndLoad();
}

// Rebuilds rows_ in the order on screen. If the list shows keys R2, R0, R1 after a sort, the
// result is the old rows 2, 0, 1, and a selected first line marks old row 2.
void ImportWindow::TakeListState()
{
    QVector<ImportListRow> ordered;
    ordered.reserve(rows_.size());
    for (int r = 0; r < Спр->Count(); ++r) {
        const int i = Спр->Key(r).mid(1).toInt();
        if (i >= 0 && i < rows_.size()) {
            ordered.push_back(rows_[i]);
            // Marks of an earlier call are dropped first; otherwise rows no longer selected would
            // still count as chosen in the import pass.
            ordered.back().selected = false;
        }
    }
    // Selected rows are given by their place on screen, which is the index in `ordered`, not in
    // the old rows_.
    for (int r : Спр->SelectedRows()) {
        if (r >= 0 && r < ordered.size())
            ordered[r].selected = true;
    }
    rows_ = ordered;
}

void ImportWindow::CheckIt_Click()
{
    if (!AppDatabase)
        return;
    TakeListState();
    resultStatus_.clear();  // a check after a failed import is the window's last word
    shell::SetStatusText(QStringLiteral("Идет проверка данных."));
    PassResult result;
    {
        // The inner block ends the progress window before any message box is shown.
        ui::LongWork progress(QStringLiteral("Идет проверка данных."), rows_.size(), true, this);
        const PassProgress step = [&progress](int done, int total) { return progress.Step(done, total); };
        if (ImportCode == 100)
            result = GradeSheetPass(*AppDatabase, Context, rows_, ReadGradeSheetLayout(), true, {}, step);
        else
            result = CheckImportRows(*AppDatabase, Context, rows_, step);
    }
    if (ImportCode == 100 && !result.cancelled && !result.failed) {
        ShowRows();
        // The rows and grades the import would leave out, and why.
        if (const QString found = CheckResultText(result); !result.failed && !found.isEmpty())
            ui::Dialogs::Message(found, ui::Buttons::OK, ui::Icon::Information, {}, this);
        Label1->setText(QStringLiteral("Строк к добавлению: ") + QString::number(result.count));
        shell::SetStatusText(QStringLiteral("Проверка завершена."));
        Спр->setFocus();
        return;
    }
    if (result.cancelled) {
        // Stopped: the list stays as it was before the check.
        shell::SetStatusText(QStringLiteral("Данные загружены в окно диалога."));
        Спр->setFocus();
        return;
    }
    // The check has taken failing and repeated rows out of rows_, so the list is filled anew.
    ShowRows();
    if (result.failed) {
        // The dialog stays open after a failed check, and resultStatus_ stays empty, so RunImport
        // reports no import result because of it.
        WriteLog(QStringLiteral("Проверка импорта не выполнена: ") + QDir::toNativeSeparators(path_) + QStringLiteral(": ") +
                 result.error);
        ui::Dialogs::Message(QStringLiteral("Проверка не выполнена. Ошибка: ") + result.error, ui::Buttons::OK,
                             ui::Icon::Warning, {}, this);
        return;
    }
    if (const QString found = CheckResultText(result); !found.isEmpty())
        ui::Dialogs::Message(found, ui::Buttons::OK, ui::Icon::Information, {}, this);
    Label1->setText(QStringLiteral("Строк к добавлению: ") + QString::number(result.count));
    shell::SetStatusText(QStringLiteral("Проверка завершена."));
    Спр->setFocus();
}

void ImportWindow::OKButton_Click()
{
    if (!AppDatabase)
        return;
    TakeListState();
    shell::SetStatusText(QStringLiteral("Идет импорт данных."));
    // Called by the pass while its transaction is still open: the answer decides between keeping
    // the saved rows and rolling all of them back.
    auto writeRest = [this](const QVector<RowProblem>& problems, int saved) {
        const QString text = ProblemListText(QStringLiteral("Не удалось записать строк: %1.").arg(problems.size()), problems) +
                             QStringLiteral("\nЗаписать остальные строки (%1)?").arg(saved);
        // Only an explicit Yes keeps the rows. No is preset, so pressing Enter by habit writes
        // nothing.
        return ui::Dialogs::Message(text, ui::Buttons::YesNo, ui::Icon::Question, {}, this, ui::Answer::No,
                                    ui::SafeAnswer{ui::Answer::No}) ==
               ui::Answer::Yes;
    };
    PassResult result;
    bool stopped = false;
    {
        ui::LongWork progress(QStringLiteral("Идет импорт данных."), rows_.size(), true, this);
        const PassProgress step = [&progress](int done, int total) { return progress.Step(done, total); };
        if (ImportCode == 100)
            result = GradeSheetPass(*AppDatabase, Context, rows_, ReadGradeSheetLayout(), false, writeRest, step);
        else
            result = ImportRowsPass(*AppDatabase, Context, rows_, writeRest, step);
        // Read before the progress window goes. It tells a press of "Отмена" from a No in
        // writeRest: both can leave result.cancelled set, but the first keeps the dialog open and
        // the second closes it.
        stopped = progress.Cancelled();
    }
    if (stopped) {
        // Stopped with "Отмена": nothing was written; the rows stay in the window for another try.
        ui::Dialogs::Message(QStringLiteral("Импорт отменен. Ни одна строка не записана."), ui::Buttons::OK,
                             ui::Icon::Information, {}, this);
        ShowResult(QStringLiteral("Импорт отменен."));
        return;
    }
    if (result.failed) {
        TellFailure(QStringLiteral("Импорт не выполнен. Ни одна строка не записана. Ошибка: ") + result.error,
                    ui::Icon::Warning);
        // The dialog stays open with its rows, so the user can remove the cause and press OK
        // again.
        ShowResult(QStringLiteral("Импорт не выполнен."));
        return;
    }
    // From here on the dialog is finished, so the boxes below are not given it as their parent.
    accept();
    if (result.cancelled) {
        ui::Dialogs::Message(QStringLiteral("Импорт отменен. Ни одна строка не записана."), ui::Buttons::OK,
                             ui::Icon::Information);
        ShowResult(QStringLiteral("Импорт отменен."));
        return;
    }
    // The rows the import's rules refused (OK without "Проверка") are named, with why.
    const QString leftOut =
        result.leftOut.isEmpty()
            ? QString()
            : QStringLiteral("\n\n") + ProblemListText(QStringLiteral("Не импортированы строки: %1.").arg(result.leftOut.size()),
                                                       result.leftOut);
    // The count covers saved rows only. Rows refused by the rules follow after an empty line, each
    // with its sheet row and reason.
    ui::Dialogs::Message(QStringLiteral("Импортировано строк: ") + QString::number(result.count) + QLatin1Char('.') + leftOut,
                         ui::Buttons::OK, ui::Icon::Information);
    ShowResult(QStringLiteral("Импорт завершен."));
}

// Kept besides being shown, because reloading the calling window's list writes its own text to the
// status bar; ImportAndReload puts this one back afterwards.
void ImportWindow::ShowResult(const QString& status)
{
    resultStatus_ = status;
    shell::SetStatusText(status);
}

// Leaves resultStatus_ alone: where the outcome should outlast the dialog, the caller adds a
// ShowResult.
void ImportWindow::TellFailure(const QString& text, ui::Icon icon)
{
    WriteLog(QStringLiteral("Импорт не выполнен: ") + QDir::toNativeSeparators(path_) + QStringLiteral(": ") + text);
    ui::Dialogs::Message(text, ui::Buttons::OK, icon, {}, this);
}

// Mind the sense of the result: true means the file was refused, the user told and the status set,
// so the caller just leaves.
bool ImportWindow::RefuseUnusableFile()
{
    // The file is examined off the GUI thread, as a slow disk or network folder would otherwise
    // freeze the window.
    const SpreadsheetFileCheck check = ui::LongWork::Call([this] { return CheckSpreadsheetFile(path_); });
    if (check.problem == SpreadsheetFileProblem::None)
        return false;
    TellFailure(QStringLiteral("Произошла непредвиденная ошибка: ") +
                    ErrorText(SpreadsheetProblemNumber(check.problem), SpreadsheetProblemText(check, path_)),
                ui::Icon::Warning);
    ShowResult(QStringLiteral("Импорт не выполнен."));
    return true;
}

void ImportWindow::Комманда2_Click()
{
    OpenUserManual();
}

void ImportWindow::Спр_ColumnClick(int column)
{
    // Column 1 is the hidden sort column, so the set's columns start at 2. A click on the third
    // visible heading arrives as 4 and uses ImportSortKinds[2].
    if (column < 2 || column - 2 >= Context.set.size())
        return;
    // A second click on the same column turns the direction round; a click on another column keeps
    // the current direction.
    if (column == ImportSortColumn)
        ImportSortDescending = !ImportSortDescending;
    ImportSortColumn = column;
    // Sorts the list only. The order reaches rows_ when TakeListState runs.
    Спр->Model()->SortByColumn(column, ImportSortDescending, Context.set.ImportSortKinds[column - 2], 0);
}

QString RunImport(refbook::ReferenceWindow* caller)
{
    // The window lives on the stack and exec() blocks, so its status can still be read after it
    // has closed.
    ImportWindow window(caller, shell::TheMainWindow() ? static_cast<QWidget*>(shell::TheMainWindow()) : nullptr);
    if (window.Load())
        window.exec();
    return window.ResultStatus();
}

namespace {

// The import from a reference window, then its list loaded again; the import's result stays the
// last text of the status bar, after the status the reloaded list queues.
void ImportAndReload(refbook::ReferenceWindow& w)
{
    // The list is reloaded whatever the outcome. An empty result, as after a cancelled file
    // choice, leaves the status of the reload in place.
    const QString result = RunImport(&w);
    w.Ref();
    // Queued so that it runs after what the reload has queued. The window is the timer's context,
    // so nothing runs if it is destroyed first, and the text is captured by value because this
    // function has returned by then.
    if (!result.isEmpty())
        QTimer::singleShot(0, &w, [result] { shell::SetStatusText(result); });
}

}  // namespace

void RegisterImportCommands()
{
    refbook::ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyImp"), [](refbook::ReferenceWindow& w) {
        // The globals are set before ImportAndReload because Load reads them at its start.
        app::CurSpravKind = w.WindowKind;
        if (QComboBox* group = w.Cm1[0]; group && group->currentIndex() >= 0 && app::CatalogueFilterListKind(w.WindowKind) > 0)
            app::ImportGroupId = group->currentData().toInt();
        app::ImportDocFamily = w.WindowFamily;
        ImportAndReload(w);
    });
    // Opened without a reference window: the import code is whatever CurSpravKind holds, no cells
    // are filled from filters, and no list is reloaded.
    shell::Openers().OpenImport = [] { RunImport(nullptr); };
    refbook::ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyImpVed"), [](refbook::ReferenceWindow& w) {
        // Window kind 0 gives code 100, the one Load sends to LoadGradeSheet.
        app::CurSpravKind = w.WindowKind + 100;
        QComboBox* group = w.Cm1[0];
        // 0 stands for no group chosen; LoadGradeSheet looks the group's name up by this id.
        app::ImportGroupId = group && group->currentIndex() >= 0 ? group->currentData().toInt() : 0;
        app::ImportDocFamily = w.WindowFamily;
        ImportAndReload(w);
    });

    // The grade and total tools of the final-grades and curriculum windows.
    const std::pair<const char*, int> grades[] = {{"keyBall3", 3}, {"keyBall4", 4}, {"keyBall5", 5}, {"keyBallZ", 6}, {"keyBallX", 8}};
    for (const auto& [key, code] : grades) {
        // The init capture copies the code into the command. The loop's bindings are gone when a
        // button is pressed, and a structured binding can't be captured directly before C++20.
        refbook::ReferenceWindow::RegisterToolbarCommand(QString::fromLatin1(key), [code = code](refbook::ReferenceWindow& w) {
            // In a window of another kind the button does nothing.
            if (w.WindowKind == 0)
                SetGradesForStudent(w, code);
        });
    }
    refbook::ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyTotal"), [](refbook::ReferenceWindow& w) { CalcTotalHours(w); });
    refbook::ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyCopyTo"), [](refbook::ReferenceWindow& w) { CopyFromCurriculum(w); });
    refbook::ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyCopItog"), [](refbook::ReferenceWindow& w) {
        QComboBox* group = w.Cm1[0];
        QComboBox* kind = w.Cm1[1];
        // Needs both a group and a second filter entry chosen; otherwise the command ends
        // silently. The ids come from the data of the entries, not from their texts.
        if (group && kind && group->currentIndex() >= 0 && kind->currentIndex() >= 0)
            CopyCurriculumToGroup(w, group->currentData().toInt(), kind->currentData().toInt());
    });
}

}  // namespace import
