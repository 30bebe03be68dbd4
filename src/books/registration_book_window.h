#pragma once
// frmPFM: the registration book of one kind of issued documents (Med 0..6), one window per kind:
// the group choice, the book list with a column per discipline, the document menu, the filter.
#include "books/book_columns.h"
#include "shell/child_window.h"

#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QFrame;
class QMdiSubWindow;
class QToolBar;

namespace refbook {
class ListView;
}

namespace books {

// Opens the book window of that kind, or brings the open one forward (a pending
// app::PfmPreselectGroupId is then dropped: that window keeps its group).
void OpenRegistrationBookWindow(int bookKind);
// Puts the book opener into the shell's registry of window openers.
void RegisterBookOpeners();

// The base caption of a book kind (kind 0 as kind 5).
QString BookCaption(int bookKind);

class RegistrationBookWindow : public QWidget, public shell::ChildWindow {
public:
    // The load: Med is the book kind, set before anything else.
    explicit RegistrationBookWindow(int med, QWidget* parent = nullptr);

    // ---- Members reached by other windows ----------------------------------------------------
    bool Ref() override;
    bool bPrint_click() override;
    bool bPrintOOo() override;
    // CurRecordId from the list: -1 no rows, 0 none selected, else the selected student's id.
    void SetIds();

    // The export of a book (Microsoft choice when ooo is false); the book window's export items
    // stay disabled while none is installed.
    using Exporter = std::function<bool(RegistrationBookWindow&, bool ooo)>;
    static void SetExporter(Exporter exporter);

    // ---- Handlers ------------------------------------------------------------------------------
    void Form_Activate();
    void Form_Deactivate();
    void Form_Resize();
    void Cm1_Click();
    // The toolbar's own handler; not the ChildWindow member: main-window commands never press
    // a book's buttons.
    void ToolbarButton_Click(const QString& key);
    void Toolbar1_ButtonMenuClick(const QString& key);
    void PrintSelectedStudent();
    void SortListByColumn(int column);
    void SetBookFilter(int mode);
    void UpdateBookCaption();
    void OpenOtherBook(int bookKind);

    // ---- State -------------------------------------------------------------------------------
    const int Med;
    bool BookLoaded = false;
    int BookSortColumn = 2;
    bool BookSortDescending = false;
    BookColumnTable Table;

    QToolBar* Toolbar1 = nullptr;
    QFrame* Рамка4 = nullptr;
    QComboBox* Cm1 = nullptr;
    refbook::ListView* Лист = nullptr;

    QAction* ToolbarButton(const QString& key) const;
    QAction* MenuItem(const QString& key) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolbar();
    void DocumentPrint();
    void Export();
    QString SettingsKey() const;
    void OnSubWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);

    QMdiSubWindow* subWindow_ = nullptr;
    bool rebuilding_ = false;
};

}  // namespace books

namespace books {
// The two questions of a filter that finds nothing in the group / nothing at all.
QString OtherGroupsQuestion(int med, int mode, const QString& group);
QString EmptyResultQuestion(int med, int mode);
}  // namespace books
