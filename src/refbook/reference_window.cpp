#include "refbook/reference_window.h"

#include "data/app_database.h"
#include "data/log.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "platform/ui/mdi.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/twips.h"
#include "refbook/combo_lists.h"
#include "refbook/combo_type_ahead.h"
#include "refbook/list_view.h"
#include "refbook/reference_book_menus.h"
#include "refbook/reference_commands.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/icons.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMdiArea>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <utility>

namespace refbook {

namespace {

// Widths of the filter controls, twips.
constexpr int kFilterComboWidth = 2800;
constexpr int kDatePickerWidth = 1500;
// The width of the separator in front of the filter frame once the document-type filter is shown:
// 6100 twips, the number itself whatever the user's decimal separator.
constexpr double kSecondFilterSeparatorWidth = 6100.0001;

QIcon LetterIcon(const QString& text)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(0, 0, 128));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    return QIcon(pm);
}

QIcon ButtonIcon(const QString& key)
{
    QStyle* st = QApplication::style();
    if (key == QLatin1String("keyAdd")) return st->standardIcon(QStyle::SP_FileIcon);
    if (key == QLatin1String("keyEdit")) return st->standardIcon(QStyle::SP_FileDialogDetailedView);
    if (key == QLatin1String("keyCopy")) return st->standardIcon(QStyle::SP_FileLinkIcon);
    if (key == QLatin1String("keyDel")) return st->standardIcon(QStyle::SP_TrashIcon);
    if (key == QLatin1String("keyImp") || key == QLatin1String("keyImpVed")) return st->standardIcon(QStyle::SP_DialogOpenButton);
    if (key == QLatin1String("keyCopyTo") || key == QLatin1String("keyCopItog")) return st->standardIcon(QStyle::SP_ArrowRight);
    if (key.startsWith(QLatin1String("PrintV"))) return shell::ToolbarIcon(QStringLiteral("Print"));
    if (key == QLatin1String("keyUp")) return st->standardIcon(QStyle::SP_ArrowUp);
    if (key == QLatin1String("keyDown")) return st->standardIcon(QStyle::SP_ArrowDown);
    if (key == QLatin1String("keyBall5")) return LetterIcon(QStringLiteral("5"));
    if (key == QLatin1String("keyBall4")) return LetterIcon(QStringLiteral("4"));
    if (key == QLatin1String("keyBall3")) return LetterIcon(QStringLiteral("3"));
    if (key == QLatin1String("keyBallZ")) return LetterIcon(QStringLiteral("зч"));
    if (key == QLatin1String("keyBallX")) return LetterIcon(QStringLiteral("Х"));
    if (key == QLatin1String("keyTotal")) return LetterIcon(QStringLiteral("Σ"));
    if (key == QLatin1String("keyBook")) return shell::ToolbarIcon(QStringLiteral("keyBook"));
    if (key == QLatin1String("keyFillFrdo")) return st->standardIcon(QStyle::SP_DriveNetIcon);
    return st->standardIcon(QStyle::SP_FileIcon);
}

// The busy cursor while a list is being sorted, given back when the sort ends or the list goes.
class SortCursor : public QObject {
public:
    SortCursor(ListModel* model, QObject* parent) : QObject(parent)
    {
        connect(model, &ListModel::busyChanged, this, [this](bool busy) { Set(busy); });
    }
    ~SortCursor() override { Set(false); }

private:
    void Set(bool busy)
    {
        if (busy == busy_)
            return;
        busy_ = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    bool busy_ = false;
};

// The dialog of a long list's sort.
const QString kSortingText = QStringLiteral("Идет сортировка...");

int Px(double twips) { return ui::TwipsToPixelsX(twips); }
int PxY(double twips) { return ui::TwipsToPixelsY(twips); }

}  // namespace

// ---- Caption and opening --------------------------------------------------------------------

QString ReferenceWindowCaption(int kind, int family)
{
    return kind == 0 ? app::FinalGradesWindowCaption(family) : app::CatalogueWindowCaption(kind);
}

void OpenReferenceWindow()
{
    const int k = app::CurSpravKind;
    const int f = app::CurDocFamily;
    const QString caption = ReferenceWindowCaption(k, f);
    if (k != 0)
        WriteLog(QStringLiteral("Открытие окна ") + app::CatalogueWindowCaption(k) + QStringLiteral(" (") +
                 QString::number(k) + QStringLiteral(")"));
    else
        WriteLog(QStringLiteral("Открытие окна ") + caption);

    shell::MainWindow* main = shell::TheMainWindow();
    bool found = false;
    if (main) {
        for (QMdiSubWindow* sub : main->ChildWindows()) {
            if (shell::WindowCaptionOf(sub) != caption)
                continue;
            found = true;
            // A minimized window comes back; a maximized one stays maximized.
            if (sub->isMinimized())
                sub->showNormal();
            sub->show();
            if (QMdiArea* area = main->MdiArea())
                area->setActiveSubWindow(sub);
            sub->setFocus();
        }
    }
    if (!found) {
        auto* w = new ReferenceWindow;
        if (main) {
            const QSize size(std::max(640, main->MdiArea()->width() * 9 / 10),
                             std::max(420, main->MdiArea()->height() * 9 / 10));
            main->AddChild(w, size);
        } else {
            w->resize(900, 560);
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->show();
        }
    }
    if (main) {
        main->EnableFindItems(true);
        main->ShowEditItems();
    }
}

void RegisterReferenceWindowOpeners()
{
    shell::Openers().OpenReferenceWindow = &OpenReferenceWindow;
    RegisterReferenceCommands();
}

// ---- Commands ---------------------------------------------------------------------------------

std::map<QString, ReferenceWindow::Command>& ReferenceWindow::Commands()
{
    static std::map<QString, Command> commands;
    return commands;
}

void ReferenceWindow::RegisterToolbarCommand(const QString& key, Command command)
{
    Commands()[key] = std::move(command);
}

bool ReferenceWindow::RunCommand(const QString& key)
{
    auto it = Commands().find(key);
    if (it == Commands().end())
        return false;
    if (SettleSelection())
        it->second(*this);
    return true;
}

bool ReferenceWindow::SettleSelection()
{
    return Спр->SettleSelection() && Спр2->SettleSelection();
}

bool ReferenceWindow::Toolbar1_ButtonClick(const QString& buttonKey)
{
    QAction* button = ToolbarButton(buttonKey);
    if (!button)
        return false;
    auto it = Commands().find(buttonKey);
    // A hidden button reports itself disabled; one marked "runsWhenHidden" still runs when the
    // main window's menu presses it.
    const bool runs = button->isEnabled() || (!button->isVisible() && button->property("runsWhenHidden").toBool());
    if (it == Commands().end() || !runs)
        return true;
    // The buttons show pictures only: their caption text is empty, and the line names none.
    const QString name = button->property("caption").toString();
    WriteLog(QStringLiteral("Кнопка тулбара ") + (name.isEmpty() ? QString() : name + QLatin1Char(' ')) +
             QStringLiteral("(") + Caption() + QStringLiteral(")"));
    if (SettleSelection())
        it->second(*this);
    return true;
}

// ---- Set-up -----------------------------------------------------------------------------------

ReferenceWindow::ReferenceWindow(QWidget* parent) : QWidget(parent)
{
    // 1. The base grade kinds, whatever the table.
    EnsureBaseGrades();
    // 2. Shares of the list area.
    for (int k = 0; k <= 21; ++k) {
        UpperListPercent[k] = 100;
        LowerListPercent[k] = 0;
    }
    UpperListPercent[0] = UpperListPercent[21] = 40;
    LowerListPercent[0] = LowerListPercent[21] = 60;
    UpperListPercent[20] = 0;
    // 3.-6.
    FirstActivation = true;
    WindowKind = static_cast<std::uint8_t>(app::CurSpravKind);
    WindowFamily = WindowKind == 3 ? -1 : app::CurDocFamily;

    BuildControls();
    // The window fills its own background (the colour its frame would paint behind it): a change
    // inside it, a group chosen in the filter, a list read again, then repaints the window alone,
    // not the frame and title of its subwindow and the area beneath as well.
    setAutoFillBackground(true);
    // 7. Caption.
    setWindowTitle(ReferenceWindowCaption(WindowKind, app::CurDocFamily));
    setWindowIcon(shell::ProgramIcon());
    // 8. Tags.
    Спр->Tag = Спр2->Tag = QString::number(WindowKind);
    // 9. Descriptor.
    ListFromDescriptor();
    // 10. Columns.
    Спр->SetupColumns(ColumnCaptions(Descriptor.columns), ColumnAlignments(Descriptor.columns));
    if (WindowKind == 0 || WindowKind == 21)
        Спр2->SetupColumns(ColumnCaptions(Descriptor.detailColumns), ColumnAlignments(Descriptor.detailColumns));
    // 11. Toolbar.
    BuildToolbar();
    ApplyToolbarLayout();
    // 12. Filter frame.
    PlaceFilterFrame();
    // 13. Date pickers of the blank register: the last seven days.
    {
        const QSignalBlocker b2(DTPicker2), b3(DTPicker3);
        DTPicker2->setDate(QDate::currentDate().addDays(-7));
        DTPicker3->setDate(QDate::currentDate());
    }
    DTPicker2->setVisible(WindowKind == 21);
    DTPicker3->setVisible(WindowKind == 21);
    Спр->setVisible(true);
    Спр2->setVisible(WindowKind == 0 || WindowKind == 21);
    installEventFilter(this);
    Form_Resize();
    InstallReferenceCommands(*this);
    InstallBookMenus(*this);
    for (ListView* l : {Спр, Спр2})
        l->installEventFilter(this);
    // 14. The first activation: filters and lists.
    Form_Activate();
    // The area activates the sub-window it is given next: that activation is this one.
    loadedOnOpen_ = true;
    QTimer::singleShot(0, this, [this] { loadedOnOpen_ = false; });
}

ReferenceWindow::~ReferenceWindow()
{
    if (!unloaded_)
        Form_Unload();
}

void ReferenceWindow::ListFromDescriptor()
{
    Descriptor = FillTableDescriptor(WindowKind, WindowFamily, app::UseOpenOffice);
    if (!Descriptor.upperListTag.isEmpty())
        Спр->Tag = Descriptor.upperListTag;
    if (Descriptor.upperMultiSelectOff)
        Спр->SetMultiSelect(false);
    ListSource = ListStatement{Descriptor.listSource, {}};
}

void ReferenceWindow::BuildControls()
{
    Toolbar1 = new QToolBar(this);
    Toolbar1->setMovable(false);
    Toolbar1->setIconSize(QSize(16, 16));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);

    Рамка4 = new QFrame;
    auto* row = new QHBoxLayout(Рамка4);
    row->setContentsMargins(Px(10), 0, 0, 0);
    row->setSpacing(Px(50));
    DTPicker2 = new QDateEdit(Рамка4);
    DTPicker3 = new QDateEdit(Рамка4);
    for (QDateEdit* d : {DTPicker2, DTPicker3}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setFixedWidth(Px(kDatePickerWidth));
        row->addWidget(d);
        connect(d, &QDateEdit::dateChanged, this, [this] { DTPicker_Change(); });
    }
    for (int i = 0; i < 2; ++i) {
        Cm1[i] = new QComboBox(Рамка4);
        Cm1[i]->setFixedWidth(Px(kFilterComboWidth + (i == 1 ? 70 : 0)));
        Cm1[i]->setMaxVisibleItems(20);
        auto* typeAhead = new ComboTypeAhead(Cm1[i]);
        connect(typeAhead, &ComboTypeAhead::validated, this, [this, i] { Cm1_LostFocus(i); });
        row->addWidget(Cm1[i]);
        connect(Cm1[i], QOverload<int>::of(&QComboBox::activated), this, [this, i](int) { Cm1_Click(i); });
        // Keys reach the combo box itself while it has the focus, and its edit field otherwise.
        Cm1[i]->installEventFilter(this);
        Cm1[i]->lineEdit()->installEventFilter(this);
        Cm1[i]->setVisible(false);
    }
    row->addStretch(1);

    Спр = new ListView(this);
    Спр2 = new ListView(this);
    Спр->setObjectName(QStringLiteral("Спр"));
    Спр2->setObjectName(QStringLiteral("Спр2"));
    for (ListView* l : {Спр, Спр2})
        l->viewport()->installEventFilter(this);
    for (ListView* l : {Спр, Спр2}) {
        // A sorted list shows the selected row where it now stands.
        connect(l->Model(), &ListModel::sortedBy, l, [l] {
            const int row = l->SelectedRow();
            if (row >= 0)
                l->EnsureVisible(row);
        });
        new SortCursor(l->Model(), this);
        // The database failed the list: the user is told, once for each failure (the list shows
        // no rows, or those read, as the message says).
        connect(l->Model(), &ListModel::readFailed, this, [this](const QString& message) {
            ui::Dialogs::Message(message, ui::Buttons::OK, ui::Icon::Warning, {}, this);
        });
    }
    connect(Спр->header(), &QHeaderView::sectionClicked, this, [this](int logical) { Спр_ColumnClick(logical + 1); });
    connect(Спр2->header(), &QHeaderView::sectionClicked, this, [this](int logical) { Спр2_ColumnClick(logical + 1); });
    // The lower list follows the selected row, whatever selected it. A key and the code select
    // the row first; a click makes it current before it selects it: the lower list is read once
    // the click has selected it (not emptied for the moment between, which read and laid the
    // list out twice and painted it a turn of the event loop later).
    connect(Спр->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!Спр->HandlingPress())
            FollowSelectedRow();
    });
    connect(Спр->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { FollowSelectedRow(); });
    connect(Спр, &QAbstractItemView::pressed, this, [this] { FollowSelectedRow(); });
    // A list loaded in an order of its own takes it once it is made, its selected place staying.
    connect(Спр->Model(), &QAbstractItemModel::layoutChanged, this, [this] { FollowSelectedRow(); });
    // The status line follows the current row and the list: a new filter, a jump, a sort.
    for (ListView* l : {Спр, Спр2}) {
        connect(l->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { QueueListStatus(); });
        connect(l->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { QueueListStatus(); });
        connect(l->Model(), &QAbstractItemModel::modelReset, this, [this] { QueueListStatus(); });
        connect(l->Model(), &ListModel::rowsReplaced, this, [this] { QueueListStatus(); });
        connect(l->Model(), &QAbstractItemModel::layoutChanged, this, [this] { QueueListStatus(); });
        connect(l->Model(), &QAbstractItemModel::rowsInserted, this, [this] { QueueListStatus(); });
        connect(l->Model(), &QAbstractItemModel::rowsRemoved, this, [this] { QueueListStatus(); });
    }
}

bool ReferenceWindow::IsActiveChild() const
{
    QMdiSubWindow* sub = ui::SubWindowOf(const_cast<ReferenceWindow*>(this));
    if (!sub)
        return isActiveWindow();
    QMdiArea* area = sub->mdiArea();
    return area && area->activeSubWindow() == sub;
}

void ReferenceWindow::QueueListStatus()
{
    if (statusQueued_ || statusHeld_)
        return;
    statusQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        statusQueued_ = false;
        if (!unloaded_ && !statusHeld_ && IsActiveChild())
            ShowListStatus(*CommandList());
    });
}

void ReferenceWindow::ShowResultStatus(const QString& text)
{
    statusHeld_ = true;
    shell::SetStatusText(text);
}

void ReferenceWindow::BuildToolbar()
{
    ToolbarLayout = LayoutToolbar(WindowKind, WindowFamily, app::DocTemplateName(4), Descriptor);
    for (const auto& b : ToolbarLayout.buttons) {
        QAction* a = nullptr;
        switch (b.style) {
        case ButtonStyle::Button:
            a = ui::AddToolButton(Toolbar1, b.key, ButtonIcon(b.key), b.tooltip);
            a->setText(b.tooltip);
            connect(a, &QAction::triggered, this, [this, key = b.key] { Toolbar1_ButtonClick(key); });
            break;
        case ButtonStyle::DropDown: {
            a = ui::AddDropDownButton(Toolbar1, b.key, ButtonIcon(b.key), b.tooltip);
            a->setText(b.tooltip);
            // The face of a drop-down button is a button of its own; its menu items are not.
            connect(a, &QAction::triggered, this, [this, key = b.key] { Toolbar1_ButtonClick(key); });
            for (const auto& item : b.menu) {
                if (item.text == QLatin1String("-")) {
                    QAction* sep = ui::ButtonMenu(a)->addSeparator();
                    sep->setObjectName(item.key);
                } else {
                    ui::AddButtonMenuItem(a, item.key, item.text);
                }
            }
            if (QMenu* m = ui::ButtonMenu(a))
                connect(m, &QMenu::aboutToShow, this, [this] { Toolbar1_ButtonDropDown(); });
            break;
        }
        case ButtonStyle::Separator:
            a = ui::AddToolSeparator(Toolbar1, b.key);
            break;
        case ButtonStyle::Placeholder: {
            auto* wa = new QWidgetAction(Toolbar1);
            wa->setObjectName(b.key);
            wa->setDefaultWidget(Рамка4);
            Toolbar1->addAction(wa);
            a = wa;
            break;
        }
        }
        a->setProperty("position", b.position);
    }
}

QAction* ReferenceWindow::ToolbarButton(const QString& key) const
{
    if (!Toolbar1 || key.isEmpty())
        return nullptr;
    return ui::ToolButtonByKey(Toolbar1, key);
}

QAction* ReferenceWindow::ToolbarMenuItem(const QString& buttonKey, const QString& itemKey) const
{
    QAction* b = ToolbarButton(buttonKey);
    return b ? ui::ButtonMenuItemByKey(b, itemKey) : nullptr;
}

void ReferenceWindow::ApplyToolbarLayout()
{
    const QList<QAction*> actions = Toolbar1->actions();
    for (QAction* a : actions) {
        const int pos = a->property("position").toInt();
        if (pos < 1 || pos > int(ToolbarLayout.buttons.size()))
            continue;
        const auto& b = ToolbarLayout.At(pos);
        a->setVisible(b.visible);
        a->setToolTip(b.tooltip);
        bool enabled = b.enabled;
        if (b.style == ButtonStyle::Button || b.style == ButtonStyle::DropDown) {
            // A command whose window is not part of this build stays disabled.
            if (!Commands().count(b.key) && b.key != QLatin1String("keyFillFrdo"))
                enabled = false;
        }
        if (b.style != ButtonStyle::Placeholder)
            a->setEnabled(enabled);
        if (QMenu* m = ui::ButtonMenu(a)) {
            const QList<QAction*> items = m->actions();
            for (int i = 0; i < items.size() && i < int(b.menu.size()); ++i) {
                items[i]->setVisible(b.menu[size_t(i)].visible);
                if (!items[i]->isSeparator())
                    items[i]->setText(b.menu[size_t(i)].text);
            }
        }
    }
}

void ReferenceWindow::PlaceFilterFrame()
{
    // The frame takes the placeholder's stretch of the toolbar; the filters are laid out in it
    // from the left, so the separator in front of it needs no room of its own here.
    const auto* keyli = ToolbarLayout.Button(QStringLiteral("keyli"));
    double content = 10 + kFilterComboWidth + 50;
    if (WindowKind == 21)
        content += 2 * (kDatePickerWidth + 50);
    if ((WindowKind == 0 && WindowFamily == 0) || WindowKind == 5)
        content += kFilterComboWidth + 70 + 50;
    Рамка4->setFixedWidth(Px(std::max<double>(keyli ? keyli->width : 2980, content)));
}

// ---- Activation, deactivation, unload, resize ----------------------------------------------

void ReferenceWindow::ShowActivationMenus()
{
    if (shell::MainWindow* main = shell::TheMainWindow()) {
        main->ShowActionsMenu(true);
        main->EnableFindItems(true);
        main->ShowEditItems();
    }
}

void ReferenceWindow::Form_Activate()
{
    // 1. Menus of the main window, at every activation.
    ShowActivationMenus();
    // 2. Within the same second as the previous activation: nothing more.
    const QTime now = QTime::currentTime();
    const QTime t(now.hour(), now.minute(), now.second());
    if (LastActivationTime && *LastActivationTime == t)
        return;
    statusHeld_ = false;
    // 10. (at once: an activation put off below counts as made now)
    LastActivationTime = t;
    // 6. (taken first) The selected position, from 1, and its row: the row selected when the
    // window is activated.
    const int position = Спр->SelectedRow() + 1;
    const QString selectedKey = position >= 1 ? Спр->Key(position - 1) : QString();
    if (!LazyRows::MayRead()) {
        // Inside a statement's tick, or while a call works on the file: the filters and lists are
        // read, and that row selected by its key, once they may be.
        if (!activationDue_) {
            activationDue_ = true;
            LazyRows::WhenMayRead(this, [this, position, selectedKey] {
                activationDue_ = false;
                if (!unloaded_)
                    ActivateLists(position, selectedKey);
            });
        }
        return;
    }
    ActivateLists(position, selectedKey);
}

void ReferenceWindow::ActivateLists(int position, const QString& selectedKey)
{
    const bool opening = FirstActivation;
    // 3. The filters, once; later the groups added or removed meanwhile.
    const int filterKind = app::CatalogueFilterListKind(WindowKind);
    if (!FirstActivation && filterKind > 0)
        RefreshFilterEntries(0, filterKind);
    if (FirstActivation) {
        FirstActivation = false;
        if (filterKind > 0) {
            filling_ = true;
            FillCombo(Cm1[0], filterKind, false, 0);
            SelectFilter(0, RestoreFilterPosition(0));
            Cm1[0]->setVisible(true);
            if ((WindowKind == 0 && WindowFamily == 0) || WindowKind == 5) {
                FillCombo(Cm1[1], 151, false, 0);
                SelectFilter(1, RestoreFilterPosition(1));
                Cm1[1]->setVisible(true);
                ToolbarSeparatorWidth = kSecondFilterSeparatorWidth;
                PlaceFilterFrame();
            }
            filling_ = false;
        } else {
            Cm1[0]->setVisible(false);
        }
    }
    // 4. Date pickers: the blank register's period.
    DTPicker2->setVisible(WindowKind == 21);
    DTPicker3->setVisible(WindowKind == 21);
    // 5.
    if (WindowKind == 3 && Cm1[0]->currentIndex() >= 0)
        UpdateFrdoMenu(0);
    // 7.
    Ref();
    // 8. The row selected before stays selected wherever the list now has it (rows written in
    // another window meanwhile may have moved it); a row gone leaves its place selected.
    if (!selectedKey.isEmpty() && Спр->SelectKey(selectedKey)) {
    } else if (position >= 1 && Спр->Model()->HasRow(position - 1)) {
        Спр->SelectPlace(position - 1);
        Спр->EnsureVisible(position - 1);
    } else if (opening && Спр->Model()->HasRow(0)) {
        // A window opens ready for the next click: its first row selected and the lower list
        // showing that row's lines, as a click on it would leave them.
        Спр->SelectPlace(0);
        Спр->EnsureVisible(0);
    } else {
        Спр->SelectOnly(-1);
    }
    // 9.
    Спр->setFocus();
    QueueListStatus();
}

void ReferenceWindow::Form_Deactivate()
{
    if (shell::MainWindow* main = shell::TheMainWindow())
        main->ShowActionsMenu(false);
}

void ReferenceWindow::Form_Unload()
{
    SavePendingFilters();
    unloaded_ = true;
    if (shell::MainWindow* main = shell::TheMainWindow()) {
        main->ShowActionsMenu(false);
        main->EnableFindItems(false);
        // The position and count of a list no longer shown do not stay on the status line.
        main->SetStatusText(QStringLiteral("Готово"));
    }
}

void ReferenceWindow::Form_Resize()
{
    if (!Спр || !Toolbar1)
        return;
    const int p = UpperListPercent[std::clamp(WindowKind, 0, 21)];
    const double W = ui::PixelsToTwipsX(width());
    const double H = ui::PixelsToTwipsY(height());
    const double TH = ui::PixelsToTwipsY(Toolbar1->sizeHint().height());
    Toolbar1->setGeometry(0, 0, width(), Toolbar1->sizeHint().height());
    const double G = p == 100 ? 0 : 50;
    const double F = H - TH - 100 - G;
    const double upperWidth = W - 100;
    const double upperHeight = F * p / 100;
    if (F < 0 || upperWidth < 0)
        return;  // too small: the lists stay where they were
    auto sizeColumns = [](ListView* list, const std::vector<ColumnDef>& cols, double listWidth) {
        for (int i = 1; i < int(cols.size()); ++i) {
            double w = cols[size_t(i)].divisor > 0 ? listWidth / cols[size_t(i)].divisor : 0;
            if (w < cols[size_t(i)].minWidth)
                w = cols[size_t(i)].minWidth;
            list->SetColumnWidthTwips(i, w);
        }
    };
    Спр->setGeometry(Px(50), PxY(TH + 50), Px(upperWidth), PxY(upperHeight));
    sizeColumns(Спр, Descriptor.columns, upperWidth);
    if (WindowKind == 0 || WindowKind == 21) {
        const double top = TH + 50 + upperHeight + 50;
        const double h = H - (TH + 50) - upperHeight - 50;
        if (h >= 0) {
            Спр2->setGeometry(Px(50), PxY(top), Px(upperWidth), PxY(h));
            sizeColumns(Спр2, Descriptor.detailColumns, upperWidth);
        }
    }
}

void ReferenceWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void ReferenceWindow::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QWidget::closeEvent(event);
}

bool ReferenceWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == Спр->viewport() || watched == Спр2->viewport())) {
        // The user acts on the list: its own status line comes back.
        statusHeld_ = false;
        ShowActionMenu(static_cast<QMouseEvent*>(event)->button());
    } else if (event->type() == QEvent::KeyPress && (watched == Спр || watched == Спр2)) {
        // Seen before the list's commands run (the filter is installed after theirs).
        statusHeld_ = false;
    } else if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        for (int i = 0; i < 2; ++i)
            if ((watched == Cm1[i] || watched == Cm1[i]->lineEdit()) &&
                (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
                (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                // Leaving the box applies what was typed (Cm1_LostFocus).
                Спр->setFocus(Qt::OtherFocusReason);
                return true;
            }
    } else if (watched == this && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        // Activation events of the MDI sub-window the window lives in.
        QMdiSubWindow* sub = ui::SubWindowOf(this);
        if (sub && sub != subWindow_) {
            subWindow_ = sub;
            connect(sub, &QMdiSubWindow::windowStateChanged, this,
                    [this](Qt::WindowStates o, Qt::WindowStates n) { OnSubWindowStateChanged(o, n); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ReferenceWindow::OnSubWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    const bool was = oldState.testFlag(Qt::WindowActive);
    const bool is = newState.testFlag(Qt::WindowActive);
    if (is && !was) {
        // Activated by code while long work runs: the lists are not read from a file that the work
        // is changing or replacing.
        if (ui::LongWork::Running() || ui::LongWork::CallUnderWay())
            return;
        if (std::exchange(loadedOnOpen_, false)) {
            // The window was opened with its lists loaded a moment ago: the menus and the focus only.
            ShowActivationMenus();
            Спр->setFocus();
            QueueListStatus();
        } else {
            Form_Activate();
        }
    } else if (was && !is) {
        Form_Deactivate();
    }
}

// ---- Lists ----------------------------------------------------------------------------------

ListFilters ReferenceWindow::CurrentFilters() const
{
    ListFilters f;
    f.group = SelectedItemData(Cm1[0]);
    f.docType = SelectedItemData(Cm1[1]);
    f.periodFrom = DTPicker2->date();
    f.periodTo = DTPicker3->date();
    return f;
}

bool ReferenceWindow::Ref()
{
    // A long list (100 000 students) takes a moment: the busy cursor says so.
    struct BusyCursor {
        BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    } busy;
    const ListFilters filters = CurrentFilters();
    ListSource = RebuildListSource(WindowKind, WindowFamily, ListSource, filters);
    const bool hasFilter = app::CatalogueFilterListKind(WindowKind) > 0;
    const ListStatement working = WorkingStatement(ListSource, hasFilter, filters.group);
    const bool wasFilling = filling_;
    filling_ = true;
    // A long list shows its first rows at once and reads the others as they come into view.
    ListSort sort;
    const int sc = Descriptor.sortColumn;
    if (sc >= 2 && sc - 1 < int(Descriptor.columns.size()))
        sort = ListSort{sc, Descriptor.sortDescending, Descriptor.columns[size_t(sc - 1)].sortKind};
    // A list the database failed is empty, or shows the rows read: its model tells the user (readFailed).
    LoadUpperList(*Спр->Model(), Descriptor.columns, app::CatalogueKeyField(WindowKind), working, sort);
    // The first row is the selected one after a load, as the list view leaves it (the first of
    // the list's order, also when a sort of the load is still being made).
    if (Спр->Model()->HasRow(0))
        Спр->SelectPlace(0);
    filling_ = wasFilling;
    if (WindowKind == 0 || WindowKind == 1 || WindowKind == 21)
        LoadDetailList();
    return true;
}

void ReferenceWindow::FollowSelectedRow()
{
    if (filling_ || (WindowKind != 0 && WindowKind != 21))
        return;
    const int row = Спр->SelectedRow();
    if ((row < 0 ? QString() : Спр->Key(row)) != detailKey_)
        LoadDetailList();
}

void ReferenceWindow::LoadDetailList()
{
    if (!LazyRows::MayRead()) {
        // Asked for inside the tick of a long statement (a sort that lands while long work paints
        // the windows moves the selection), or while a call works on the file off this thread:
        // the lower list is read for the row selected by then, once that has ended.
        if (!std::exchange(detailAfterTick_, true))
            LazyRows::WhenMayRead(this, [this] { LoadDetailListAfterTick(); });
        return;
    }
    detailAfterTick_ = false;
    ListModel& detail = *Спр2->Model();
    detailKey_.clear();
    const int row = Спр->Model()->HasRow(0) ? Спр->SelectedRow() : -1;
    if (row >= 0)
        detailKey_ = Спр->Key(row);
    const int id = row < 0 ? 0 : KeyToId(dao::FieldValue(detailKey_)).toLong();
    // The rows of the row selected in place of those of the row before (none for no row).
    LoadDetailRows(detail, Descriptor.detailColumns, WindowKind, WindowFamily, id);
    if (id == 0)
        return;
    const int sc = Descriptor.detailSortColumn;
    if (sc >= 2 && sc - 1 < int(Descriptor.detailColumns.size()))
        detail.SortByColumn(sc, Descriptor.detailSortDescending, Descriptor.detailColumns[size_t(sc - 1)].sortKind, 0);
}

void ReferenceWindow::LoadDetailListAfterTick()
{
    if (!detailAfterTick_ || unloaded_)
        return;
    if (!LazyRows::MayRead()) {
        LazyRows::WhenMayRead(this, [this] { LoadDetailListAfterTick(); });
        return;
    }
    LoadDetailList();
}

void ReferenceWindow::Спр2_ColumnClick(int column)
{
    statusHeld_ = false;
    if (WindowKind == 0 || column < 2)
        return;
    if (column == Descriptor.detailSortColumn)
        Descriptor.detailSortDescending = !Descriptor.detailSortDescending;
    Descriptor.detailSortColumn = column;
    if (column - 1 < int(Descriptor.detailColumns.size()))
        Спр2->Model()->SortByColumn(column, Descriptor.detailSortDescending,
                                    Descriptor.detailColumns[size_t(column - 1)].sortKind, 0);
}

void ReferenceWindow::Спр_ColumnClick(int column)
{
    statusHeld_ = false;
    if (WindowKind == 5 || column < 2)
        return;
    const int previousColumn = Descriptor.sortColumn;
    const bool previousDescending = Descriptor.sortDescending;
    if (column == Descriptor.sortColumn)
        Descriptor.sortDescending = !Descriptor.sortDescending;
    Descriptor.sortColumn = column;
    if (column - 1 >= int(Descriptor.columns.size()))
        return;
    ListModel& model = *Спр->Model();
    model.SortByColumn(column, Descriptor.sortDescending, Descriptor.columns[size_t(column - 1)].sortKind, 0);
    // A long list is sorted by a job of its own (its column read first): the click waits for it as
    // long work, its dialog with "Отмена" up once it takes a while. Inside other long work, or
    // while the list may not be read, the sort lands when it is made.
    if (!model.Sorting() || ui::LongWork::Running() || !LazyRows::MayRead())
        return;
    bool landed = false;
    const QMetaObject::Connection watch = connect(&model, &ListModel::sortedBy, this, [&landed] { landed = true; });
    {
        ui::LongWork work(kSortingText, 0, true, this);
        if (!model.FinishSort([&work] { return work.Step(0); }, &work) && !landed) {
            // "Отмена", or the window closed: the rows keep their order, and the list its sort
            // (the header had turned its arrow to the column clicked).
            model.CancelSort();
            Descriptor.sortColumn = previousColumn;
            Descriptor.sortDescending = previousDescending;
            Спр->header()->setSortIndicator(previousColumn - 1, previousDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
    }
    disconnect(watch);
}

void ReferenceWindow::DTPicker_Change()
{
    if (WindowKind == 21)
        Ref();
}

ListView* ReferenceWindow::CommandList() const
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == Спр2 || Спр2->isAncestorOf(focus)))
        return Спр2;
    return Спр;
}

// ---- Filters ----------------------------------------------------------------------------------

int ReferenceWindow::RestoreFilterPosition(int index)
{
    const QString key = index == 0 ? QStringLiteral("DG") + QString::number(WindowKind)
                                   : QStringLiteral("DG") + QString::number(WindowKind) + QString::number(WindowFamily);
    bool ok = false;
    const int pos = platform::ReadSetting(QStringLiteral("User"), key, QStringLiteral("0")).trimmed().toInt(&ok);
    if (!ok || pos < 0 || pos >= Cm1[index]->count())
        return 0;
    return pos;
}

void ReferenceWindow::SaveFilterPosition(int index)
{
    const QString key = index == 0 ? QStringLiteral("DG") + QString::number(WindowKind)
                                   : QStringLiteral("DG") + QString::number(WindowKind) + QString::number(WindowFamily);
    // The entry the list was last filtered by.
    const int position = chosen_[index] >= 0 ? chosen_[index] : Cm1[index]->currentIndex();
    if (!platform::WriteSetting(QStringLiteral("User"), key, QString::number(position)))
        WriteLog(QStringLiteral("Не удалось сохранить выбор фильтра ") + key + QStringLiteral(" в файле настроек ") +
                 platform::SettingsFilePath());
}

namespace {
// Posted with a low priority: handled after the repaint the list's new rows asked for.
const QEvent::Type kSaveFiltersEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

void ReferenceWindow::QueueFilterSave(int index)
{
    filterSavePending_[index] = true;
    if (std::exchange(filterSavePosted_, true))
        return;
    QCoreApplication::postEvent(this, new QEvent(kSaveFiltersEvent), Qt::LowEventPriority);
}

void ReferenceWindow::SavePendingFilters()
{
    filterSavePosted_ = false;
    for (int i = 0; i < 2; ++i)
        if (std::exchange(filterSavePending_[i], false))
            SaveFilterPosition(i);
}

void ReferenceWindow::customEvent(QEvent* event)
{
    if (event->type() == kSaveFiltersEvent) {
        SavePendingFilters();
        return;
    }
    QWidget::customEvent(event);
}

bool ReferenceWindow::RefreshFilterEntries(int index, int listKind)
{
    QComboBox* combo = Cm1[index];
    bool ok = true;
    const std::vector<ListEntry> entries = ReadListEntries(listKind, 0, &ok);
    if (!ok)
        return false;  // logged; the entries shown stay
    bool same = int(entries.size()) == combo->count();
    for (int i = 0; same && i < combo->count(); ++i)
        same = combo->itemText(i) == entries[size_t(i)].text && ComboItemData(combo, i) == entries[size_t(i)].data;
    if (same)
        return false;
    // The entry the list is filtered by stays chosen wherever it now stands; when it is gone, the
    // entry at its place (or the first) is chosen, as a remembered position is restored.
    const int chosen = chosen_[index];
    const std::optional<int> chosenData =
        chosen >= 0 && chosen < combo->count() ? std::optional<int>(ComboItemData(combo, chosen)) : std::nullopt;
    int position = -1;
    for (int i = 0; chosenData && i < int(entries.size()) && position < 0; ++i)
        if (entries[size_t(i)].data == *chosenData)
            position = i;
    if (position < 0)
        position = chosen >= 0 && chosen < int(entries.size()) ? chosen : 0;
    {
        const QSignalBlocker b(combo);
        combo->clear();
        for (const ListEntry& e : entries)
            combo->addItem(e.text, e.data);
        combo->setCurrentIndex(entries.empty() ? -1 : position);
        if (combo->lineEdit())
            combo->lineEdit()->setCursorPosition(0);
    }
    chosen_[index] = combo->currentIndex();
    if (chosen_[index] != chosen)
        SaveFilterPosition(index);
    combo->setToolTip(combo->currentText());
    return true;
}

void ReferenceWindow::SelectFilter(int index, int position)
{
    if (index < 0 || index > 1 || position < 0 || position >= Cm1[index]->count())
        return;
    {
        const QSignalBlocker b(Cm1[index]);
        Cm1[index]->setCurrentIndex(position);
    }
    Cm1_Click(index);
}

void ReferenceWindow::Cm1_Click(int index)
{
    statusHeld_ = false;
    chosen_[index] = Cm1[index]->currentIndex();
    Cm1[index]->lineEdit()->setCursorPosition(0);
    // 1. Remember the choice (once the list shows it).
    QueueFilterSave(index);
    // 2. Reload (during the first activation the activation reloads once, after both filters).
    if (!filling_)
        Ref();
    // 3. A new filter starts find-next from the first row, unless the search itself changed it.
    if (!app::SearchKeepGroup) {
        app::SearchStartRow = 1;
        app::SearchMatchCount = 0;
        app::SearchWrapped = false;
        app::SearchColumn = -1;
        app::SearchPosition = app::SearchStartRow;
    }
    // 4.
    Cm1[index]->setToolTip(Cm1[index]->currentText());
    // 5.
    if (WindowKind == 3)
        UpdateFrdoMenu(index);
}

void ReferenceWindow::Cm1_LostFocus(int index)
{
    QComboBox* combo = Cm1[index];
    // The check on leaving may have settled the typed text on another entry: that is a choice.
    if (combo->currentIndex() >= 0 && combo->currentIndex() != chosen_[index]) {
        Cm1_Click(index);
        return;
    }
    // A text that names no entry gives way to the entry the list was filtered by, so that the
    // box always names what the list shows.
    if (combo->currentIndex() < 0 || combo->currentText() != combo->itemText(combo->currentIndex())) {
        if (chosen_[index] >= 0 && chosen_[index] < combo->count()) {
            const QSignalBlocker b(combo);
            combo->setCurrentIndex(chosen_[index]);
            combo->setEditText(combo->itemText(chosen_[index]));
            if (combo->lineEdit())
                combo->lineEdit()->setCursorPosition(0);
        }
    }
    if (WindowKind == 3)
        UpdateFrdoMenu(index);
}

void ReferenceWindow::ShowActionMenu(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    if (shell::MainWindow* main = shell::TheMainWindow())
        if (QMenu* menu = main->ActionsMenu())
            menu->popup(QCursor::pos());
}

void ReferenceWindow::Toolbar1_ButtonDropDown()
{
    if (WindowKind == 3 && Cm1[0]->currentIndex() >= 0)
        UpdateFrdoMenu(0);
}

void ReferenceWindow::UpdateFrdoMenu(int index)
{
    if (WindowKind != 3 || index < 0 || index > 1)
        return;
    const auto g = SelectedItemData(Cm1[index]);
    if (!g)
        return;
    QAction* button = ToolbarButton(QStringLiteral("keyFillFrdo"));
    auto item = [&](const char* key) { return ToolbarMenuItem(QStringLiteral("keyFillFrdo"), QString::fromLatin1(key)); };
    auto enable = [](QAction* a, bool on) {
        if (!a)
            return;
        // A hidden action reports itself disabled; the state it was given is kept apart.
        a->setProperty("enabledState", on);
        a->setEnabled(on);
    };
    // The group is bound: the statements are prepared once, whatever group is chosen.
    const dao::Params group{dao::FieldValue(*g)};
    const dao::FieldValue frdo =
        GetSqlValue(QStringLiteral("select * from spgrup where idg=?"), QStringLiteral("frdo"), group);
    if (frdo.isNull() || frdo.isEmpty() || (frdo.isText() && frdo.toString().isEmpty()) || !frdo.toBool()) {
        enable(item("keyAddFrdo"), false);
        enable(item("keyAddFrdoDpo"), false);
        enable(item("keyAddFrdopo"), false);
        enable(button, false);
        return;
    }
    enable(button, true);
    enable(item("keyAddFrdopo"), true);
    const dao::FieldValue d = GetSqlValue(
        QStringLiteral("select iif(not (date_S & date_Po) is null, 1,0)  as d from spgrup where idg=?"), QStringLiteral("d"),
        group);
    const bool period = d.toLong() == 1;
    enable(item("keyAddFrdo"), !period);
    enable(item("keyAddFrdoDpo"), period);
}

namespace {
ReferenceWindow::Exporter& TheListExporter()
{
    static ReferenceWindow::Exporter exporter;
    return exporter;
}
}  // namespace

void ReferenceWindow::SetExporter(Exporter exporter) { TheListExporter() = std::move(exporter); }

bool ReferenceWindow::bPrint_click()
{
    if (!TheListExporter())
        return false;
    // The rows exported are those selected (or all): taken once the list stands in its order.
    if (!SettleSelection())
        return true;
    return TheListExporter()(*this, false);
}

bool ReferenceWindow::bPrintOOo()
{
    if (!TheListExporter())
        return false;
    if (!SettleSelection())
        return true;
    return TheListExporter()(*this, true);
}

}  // namespace refbook
