#pragma once
// frmSprav: the reference-book window. One window class lists any reference table through the
// table descriptor of its kind; it exists once per table kind (the final grades once per
// document family) and is found again by its caption.
#include "refbook/descriptors.h"
#include "refbook/list_read.h"
#include "refbook/toolbar_layout.h"
#include "shell/child_window.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QAction;
class QComboBox;
class QDateEdit;
class QFrame;
class QMdiSubWindow;
class QToolBar;

namespace refbook {

class ListView;

// The caption of a reference-book window of that kind and family: the catalogue's plural caption,
// for the final grades followed by the family's word.
QString ReferenceWindowCaption(int kind, int family);

// Opens the reference-book window of app::CurSpravKind (and app::CurDocFamily for the final
// grades), or brings the open one to the front. Registered as the shell's OpenReferenceWindow.
void OpenReferenceWindow();
// Puts OpenReferenceWindow into the shell's registry of window openers.
void RegisterReferenceWindowOpeners();

class ReferenceWindow : public QWidget, public shell::ChildWindow {
public:
    // The set-up (Form_Load): kind and family from the window parameters of this moment.
    explicit ReferenceWindow(QWidget* parent = nullptr);
    ~ReferenceWindow() override;

    // ---- Public members reached by other windows ---------------------------------------------
    bool Toolbar1_ButtonClick(const QString& buttonKey) override;
    bool Ref() override;
    // The list's print form (Microsoft choice / OpenOffice.org), through the installed exporter;
    // false while none is installed.
    bool bPrint_click() override;
    bool bPrintOOo() override;
    using Exporter = std::function<bool(ReferenceWindow&, bool ooo)>;
    static void SetExporter(Exporter exporter);
    // Find-next over the upper list (reference_commands.cpp).
    bool поиск(QString& txt1, int& pol, int& nap, int& razd, int& zel, int& dal) override;

    // Toolbar commands are added by the parts of the window that carry them out; a button whose
    // command is not registered stays disabled.
    using Command = std::function<void(ReferenceWindow&)>;
    static void RegisterToolbarCommand(const QString& key, Command command);
    // Runs a registered command the way a key of the window runs it (no toolbar log line); false
    // when no command has that key.
    bool RunCommand(const QString& key);
    // Before a command takes the selected rows: a place selected after a load whose order is
    // still being made is settled on the row that stands there in it (ListView::SettleSelection).
    // False when the user stopped the wait: the command is not run.
    bool SettleSelection();

    // ---- Lifecycle -------------------------------------------------------------------------
    void Form_Activate();
    void Form_Deactivate();
    void Form_Unload();
    void Form_Resize();

    // ---- Lists and filters ---------------------------------------------------------------------
    void LoadDetailList();
    void Cm1_Click(int index);
    void Cm1_LostFocus(int index);
    void Спр2_ColumnClick(int column);
    void Спр_ColumnClick(int column);
    void DTPicker_Change();
    void ShowActionMenu(Qt::MouseButton button);
    void Toolbar1_ButtonDropDown();
    void UpdateFrdoMenu(int index);
    // Chooses a filter entry as the user would: the choice is remembered and the list reloaded.
    void SelectFilter(int index, int position);
    // A command's result on the status line ("Удалено строк: 3"). It stays until the user acts on
    // a list or a filter again or the window is activated anew: the list's own status line
    // (position and count) does not replace it before.
    void ShowResultStatus(const QString& text);

    // ---- State -------------------------------------------------------------------------------
    int WindowKind = 0;
    int WindowFamily = 0;
    bool FirstActivation = true;
    std::optional<QTime> LastActivationTime;
    int UpperListPercent[22] = {};
    int LowerListPercent[22] = {};
    TableDescriptor Descriptor;
    ListStatement ListSource;      // the descriptor's source, rebuilt by Ref for kinds 0, 5 and 21
    ToolbarState ToolbarLayout;
    double ToolbarSeparatorWidth = 0;  // twips given to keySep when the second filter is shown

    // ---- Controls ----------------------------------------------------------------------------
    QToolBar* Toolbar1 = nullptr;
    QFrame* Рамка4 = nullptr;
    QComboBox* Cm1[2] = {nullptr, nullptr};
    QDateEdit* DTPicker2 = nullptr;
    QDateEdit* DTPicker3 = nullptr;
    ListView* Спр = nullptr;
    ListView* Спр2 = nullptr;

    QAction* ToolbarButton(const QString& key) const;
    QAction* ToolbarMenuItem(const QString& buttonKey, const QString& itemKey) const;
    // The list a command acts on: the lower list when it has the focus, else the upper list.
    ListView* CommandList() const;
    QString Caption() const { return windowTitle(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void BuildControls();
    void BuildToolbar();
    void ApplyToolbarLayout();
    void PlaceFilterFrame();
    void ListFromDescriptor();
    void SaveFilterPosition(int index);
    // The filter's choice written once the list has painted (posted behind the paint, so that the
    // settings file's disk sync never delays the screen); written at once on close.
    void QueueFilterSave(int index);
    void SavePendingFilters();
    int RestoreFilterPosition(int index);
    ListFilters CurrentFilters() const;
    void OnSubWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    void ShowActivationMenus();

    QMdiSubWindow* subWindow_ = nullptr;
    bool unloaded_ = false;
    bool loadedOnOpen_ = false;  // until the area's first activation of the new window
    bool filling_ = false;
    int chosen_[2] = {-1, -1};
    bool statusQueued_ = false;
    bool filterSavePending_[2] = {false, false};
    bool filterSavePosted_ = false;
    bool statusHeld_ = false;   // a command's result is on the status line
    QString detailKey_;         // the key of the upper row the lower list was loaded for
    bool detailAfterTick_ = false;  // the lower list is read once a long statement or call has ended
    bool activationDue_ = false;  // an activation waits for the lists to be readable
    // Steps 3 to 9 of an activation: the filters, the lists, the row that was selected (its
    // position from 1 and its key) selected again.
    void ActivateLists(int position, const QString& selectedKey);
    // Reloads the lower list when the upper list's selected row is another one than it shows.
    void FollowSelectedRow();
    // The lower list put off by a long statement's tick or a call, read once that has ended.
    void LoadDetailListAfterTick();
    // A filter's entries read again; the chosen entry is kept. False when they were unchanged.
    bool RefreshFilterEntries(int index, int listKind);
    bool IsActiveChild() const;
    // Shows the status line of the list that commands act on, once the current events are done.
    void QueueListStatus();  // the entry of each filter that the list was last loaded for
    static std::map<QString, Command>& Commands();
};

}  // namespace refbook
