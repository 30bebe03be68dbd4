#pragma once
// frmImport "Импорт данных": takes rows of a reference table from a spreadsheet. Everything up to
// showing the file's rows happens in Load(), before the dialog is shown; "Проверка" runs the
// check pass and "OK" the import pass.
#include "import/import_engine.h"
#include "import/import_loading.h"
#include "platform/ui/dialogs.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace refbook {
class ListView;
class ReferenceWindow;
}  // namespace refbook

namespace import {

class ImportWindow : public QDialog {
public:
    // caller: the reference window that opened the import (its filters fill empty cells); may be null.
    explicit ImportWindow(refbook::ReferenceWindow* caller, QWidget* parent = nullptr);

    // The load step: column set, file dialog, reading. False when the dialog closed itself
    // (cancelled, no name, a failure, no header row): it is then not shown.
    bool Load();

    void CheckIt_Click();
    void OKButton_Click();
    void CancelButton_Click() { reject(); }
    void Комманда2_Click();
    void Спр_ColumnClick(int column);

    int ImportCode = 0;
    ImportContext Context;
    QVector<int> ImportFieldSizes;
    int ImportSortColumn = 0;
    bool ImportSortDescending = false;

    refbook::ListView* Спр = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CheckIt = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* Комманда2 = nullptr;

    // The rows in list order (the list shows them).
    const QVector<ImportListRow>& Rows() const { return rows_; }
    // "Импорт завершен.", "Импорт не выполнен." or "Импорт отменен." once the import has come to
    // one of them; empty before.
    const QString& ResultStatus() const { return resultStatus_; }

private:
    bool LoadReferenceRows(const QString& path);
    bool LoadGradeSheet(const QString& path);
    void BuildColumns();
    void ShowRows();
    void TakeListState();  // order and selection of the list back into rows_
    CallerFilters CallerValues() const;
    void ShowResult(const QString& status);
    // Shows a failure of the load step and logs it with the file's name.
    void TellFailure(const QString& text, ui::Icon icon);
    // The file looked at before the office is asked for it: true (told and logged) when it is
    // empty, no spreadsheet, damaged or protected by a password.
    bool RefuseUnusableFile();

    refbook::ReferenceWindow* caller_;
    QString path_;  // the chosen file
    QVector<ImportListRow> rows_;
    QString resultStatus_;
};

// Shows the import for the reference window's kind with the window's filters (the toolbar's
// "Импорт"); the window reloads its list afterwards. Returns the import's result status (empty
// when it closed without one).
QString RunImport(refbook::ReferenceWindow* caller);

// Registers "Импорт" of the reference windows and the shell's import opener.
void RegisterImportCommands();

}  // namespace import
