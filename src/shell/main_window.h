#pragma once
// The main window (frmMain): the MDI frame with the main menu, the toolbar tbToolBar and the status
// bar sbStatusBar. Child windows call the public members below. No Q_OBJECT: some member names are
// Russian, which moc does not read; menu items are connected with lambdas.
#include <QMainWindow>
#include <QString>
#include <QList>

#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QToolButton;

namespace shell {

class MainWindow : public QMainWindow {
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The one main window of the run, or nullptr before it exists and after it is gone.
    static MainWindow* Instance();

    // The load step: captions and visibility from settings and the organisation's parameters,
    // placement, data repairs, folders, assistant; the status bar then reads "Готово".
    void Form_Load();

    // ---- What child windows use ------------------------------------------------------------
    QMdiArea* MdiArea() const;
    // Puts the widget into the MDI area as a child window and shows it; the widget's window title
    // is the caption by which it is found. The sub-window deletes itself (and the widget) on close.
    // Adds a child window to the MDI area. With a size, the window takes it (kept within the area)
    // and the next cascade position, one title bar lower and to the right of the last one placed.
    QMdiSubWindow* AddChild(QWidget* widget, QSize size = {});
    // The child windows, in the order they were loaded.
    QList<QMdiSubWindow*> ChildWindows() const;
    // The first loaded child window whose caption equals the text exactly; nullptr when none.
    QMdiSubWindow* FindChildByCaption(const QString& caption) const;
    // The active child window (also while the focus is in a dialog over the main window).
    QMdiSubWindow* ActiveChild() const;

    void ShowActionsMenu(bool visible);      // "&Действия" on the menu bar
    QMenu* ActionsMenu() const;              // for the lists' context menu
    void EnableFindItems(bool enabled);      // "Найти..." and "Найти далее..."
    void ShowEditItems();                    // "&Вырезать", "&Копировать", "Вст&авить" and their separator

    // Runs a window's command that the menu item of that control name ("mnuPoisk") started. A
    // failure is not passed over: it is written to the log and the user is told which command
    // failed, as the item names it, in the error's own words. False after that message.
    bool RunCommand(const QString& itemName, QWidget* parent, const std::function<void()>& command);

    void SetStatusText(const QString& text); // panel 1 of the status bar
    QString StatusText() const;

    // Shows the file name of the open database in the window (status bar and title).
    void UpdateDatabaseDisplay();

    // Shows "Реестр &бланков" unless INF.reestr is 0.
    void ПоказатьРеестр();

    // Unloads every loaded window, the last loaded first.
    void UnLoadAll();

    // ---- Public commands (menu handlers that other windows run) -----------------------------
    void mnuFileDip_Click();
    void frmSpravMe_Click();
    void mnuPoisk_Click();
    void mnuRepBook_Click();
    void mnuReestr_Click();
    void mnuRepBookAkadem_Click();
    void mnuRepBookDok_Click();
    void mnuRepBookSvid_Click();
    void mnuRepBookSvidAuto_Click();
    void mnuRepBookMed_Click();
    void mnuSprForm_Click();
    void mnuSprOU_Click();
    void mnuMed_Click();
    void mnuSprTpgr_Click();
    void mnuSprUr_Click();
    void mnuSprVDoc_Click();
    void АрхивироватьБазу();
    void mnuHelpManual_Click();
    void mnuSpravGr_Click();
    void mnuSpravItOc_Click();
    void mnuSpravItOcPer_Click();
    void mnuSpravItOcSvid_Click();
    void mnuSpravItOcAkadem_Click();
    void mnuSpravPlan_Click();
    void mnuSpravPredm_Click();
    void mnuSpravSpec_Click();
    void mnuRezVIsp_Click();
    void mnuSpravStud_Click();
    void mnuSpravVidOc_Click();
    void mnuFileCr_Click();
    void mnuFileOpen_Click();
    void СоздатьПисьмо();
    void mnuNevDB_Click();

    // ---- Reached by tests and by the assistant through the menu ----------------------------
    // The menu item or toolbar button of that control name ("mnuHelpAbout", "keyBook"), or nullptr.
    QAction* Item(const QString& name) const;
    QToolBar* ToolBar() const;

    struct Impl;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Handlers of the menu and toolbar that only the main window runs.
    void mnuFileOpenR_Click();
    void mnuFileClose_Click();
    void mnuFileSaveAs_Click();
    void mnuFileSaveTo_Click();
    void mnuFileOpenFrom_Click();
    void mnuFilePrint_Click();
    void mnuFileExit_Click();
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    void mnuPoiskd_Click();
    void mnuViewToolbar_Click();
    void mnuViewStatusBar_Click();
    void mnuViewRefresh_Click();
    void mnuDS_Click(const QString& buttonKey);
    void mnuSpecCode_Click();
    void mnuSprUsers_Click();
    void mnuFRDO_Click(int mode);
    void mnuToolsLock_Click();
    void mnuStampel_Click();
    void mnuToolsAcc_Click();
    void frmToolsTmp_Click();
    void mnuToolsOptions_Click();
    void mnuTeamViewer_Click();
    void mnuWindowTileHorizontal_Click();
    void mnuWindowTileVertical_Click();
    void mnuHelpAbout_Click();
    void mnuTPemail_Click();
    void mnuBrowser_Click();

    void OpenReferenceBook(int kind);
    void OpenFinalGrades(int family);
    void OpenRegistrationBook(int bookKind);
    // Closes every child window before the database is replaced; false when one stayed open.
    bool CloseChildWindows();
    void AfterDatabaseChange(const QString& status);

    Impl* d;
};

// Shortcuts for windows that may run without a main window (tests): nothing happens then.
MainWindow* TheMainWindow();
void SetStatusText(const QString& text);

}  // namespace shell
