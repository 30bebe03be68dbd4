/*
 * Shows one registration book, chosen by the kind in Med, as a toolbar, a group combo and a list,
 * and starts printing, export and filtering from it. Activation, a new group or a changed filter
 * leads to Ref, which has RebuildBook fill the list and Table for the group and then renews the
 * caption from the kind's filter bounds. Print commands put the selected student, the document
 * kind and the book kind into app:: variables before calling the print opener, so those must be
 * set first. The exporter and the openers are installed from outside and are tested before use.
 */
#include "books/registration_book_window.h"

#include "books/book_builder.h"
#include "books/book_queries.h"
#include "books/book_refresh.h"
#include "books/filter_dialog.h"
#include "books/registration_book_layout.h"
#include "data/app_database.h"
#include "data/log.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mdi.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/twips.h"
#include "refbook/combo_lists.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"
#include "shell/app_state.h"
#include "shell/icons.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>

namespace books {

namespace {

// One exporter serves the windows of all kinds. As a function-local static it is built on first
// use, so SetExporter may be called during start-up without depending on the order in which other
// statics are initialised.
RegistrationBookWindow::Exporter& TheExporter()
{
    static RegistrationBookWindow::Exporter e;
    return e;
}

// Rows are matched to menu actions by position, so BuildToolbar has to add exactly one action per
// row, separators included. `shown` is indexed by kind + 1 and needs all eight characters, since
// kind 6 reads the last one.
struct MenuRow {
    const char* key;   // empty: separator
    const char* text;
    const char* shown; // initial, then kinds 0..6: '+' shown, '-' hidden
};

// The document menu of PrintV.
const MenuRow kMenu[] = {
    {"keyDp", "Титул диплома", "+++---++"},
    {"keyPr", "Приложение к диплому", "+++---++"},
    {"keyAk", "Академическая справка", "+++---++"},
    {"keyMed", "Медицинский сертификат", "-++---+-"},
    {"keyDokPer", "Титул диплома ПК", "+--+---+"},
    {"keyPrilPK", "Приложение диплома ПК", "+--+---+"},
    {"keyUdov", "Удостоверение", "+--+---+"},
    {"keySvidetel", "Титул свидетельства", "----++--"},
    {"keySvidetelPril", "Приложение к свидетельству", "+---++-+"},
    {"keySvidetelAuto", "Свидетельство автошколы", "+---++-+"},
    {"keyTitAt", "Титул аттестата", "-+----+-"},
    {"keyPrilAt", "Приложение к аттестату", "-+----+-"},
    {"keyTitSvi", "Титул свидетельства РК", "-+----+-"},
    {"keyPrilSvi", "Приложение к свидетельству РК", "-+----+-"},
    {"", "", "++++++++"},
    {"keyDr", "Другой документ", "++++++++"},
    {"", "", "++++++++"},
    {"keyBook", "Книга регистрации выдаваемых документов", "+++++-++"},
    {"keyBookMed", "Книга учета выданных сертификатов", "--------"},
    {"keyBookAkad", "Книга выданных академических справок", "-----+--"},
};

// Document items: the print kind and whether the student's document type becomes 0.
struct DocItem {
    const char* key;
    // Goes to app::CurPrintDocKind when the item is chosen; the toolbar button, Enter and a double
    // click use 0 there instead, which no row of the table has.
    int kind;
    bool resetType;
};
const DocItem kDocItems[] = {
    {"keyDp", 1, true},      {"keyPr", 2, true},         {"keyAk", 3, true},         {"keyDr", 4, true},
    {"keyMed", 5, true},     {"keyDokPer", 6, false},    {"keyPrilPK", 7, false},    {"keyUdov", 8, false},
    {"keySvidetel", 9, false}, {"keySvidetelPril", 10, false}, {"keyTitAt", 12, false}, {"keyPrilAt", 13, false},
    {"keyTitSvi", 14, false}, {"keyPrilSvi", 15, false}, {"keySvidetelAuto", 16, false},
};

// Kinds 0 and 5 take the default text. For kind 4 this text lasts until UpdateBookCaption puts a
// shorter one in its place.
QString PrintTooltip(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("Печать книги выданных сертификатов");
    case 2: return QStringLiteral("Печать книги выданных документов переподготовки");
    case 3: return QStringLiteral("Печать книги выданных свидетельств");
    case 4: return QStringLiteral("Печать книги выданных академических справок");
    case 6: return QStringLiteral("Печать");
    default: return QStringLiteral("Печать книги выданных документов");
    }
}

void Warn(const QString& text, QWidget* parent)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning, {}, parent);
}

}  // namespace

// The caption without filter text. UpdateBookCaption starts from it again each time, so filter
// texts do not pile up in the title.
QString BookCaption(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("Книга выданных сертификатов");
    case 2: return QStringLiteral("Книга выданных документов переподготовки");
    case 3: return QStringLiteral("Книга выданных свидетельств");
    case 4: return QStringLiteral("Книга выданных академических справок");
    case 6: return QStringLiteral("Книга выданных свидетельств автошколы");
    default: return QStringLiteral("Книга выданных документов");
    }
}

// Has to run before a window is built: the constructor looks once whether an exporter exists and
// enables the export commands by that, so one installed later leaves the buttons of an open window
// disabled.
void RegistrationBookWindow::SetExporter(Exporter exporter) { TheExporter() = std::move(exporter); }

RegistrationBookWindow::RegistrationBookWindow(int med, QWidget* parent) : QWidget(parent), Med(med)
{
    setObjectName(QStringLiteral("frmPFM"));
    // Placed by hand, in twips (Form_Resize): the toolbar across the top, the group frame in the
    // toolbar's row right of the buttons of the kind, the list below.
    Toolbar1 = new QToolBar(this);
    // The frame is a child of the toolbar but is not added to it as an action, so the toolbar does
    // not lay it out and its position is set by hand further down.
    Рамка4 = new QFrame(Toolbar1);
    Cm1 = new QComboBox(Рамка4);
    Cm1->setMinimumWidth(260);
    auto* frameLayout = new QHBoxLayout(Рамка4);
    frameLayout->setContentsMargins(4, 0, 0, 0);
    frameLayout->addWidget(new QLabel(QStringLiteral("Группа:"), Рамка4));
    frameLayout->addWidget(Cm1);
    Лист = new refbook::ListView(this);
    Лист->SetMultiSelect(true);
    BuildToolbar();

    // 1, 2: caption, tooltip, log line.
    setWindowTitle(BookCaption(Med));
    if (QAction* p = ToolbarButton(QStringLiteral("Print"))) p->setToolTip(PrintTooltip(Med));
    WriteLog(QStringLiteral("Открытие окна ") + windowTitle());
    // Until the constructor ends, Cm1_Click does nothing; a group change let through while the
    // first Ref runs therefore starts no rebuild.
    BookLoaded = false;
    // 4, 5: buttons and the document menu of the kind.
    for (const char* k : {"PrintV", "Print", "keySep", "keySep2"})
        ToolbarButton(QString::fromLatin1(k))->setVisible(true);
    // BuildToolbar left every action hidden. These two conditions have to agree with
    // GroupFrameLeftTwips: kind 2 shows only the number filter and gets 1550, kind 4 shows neither
    // and gets 1050.
    ToolbarButton(QStringLiteral("keyFREGNOM"))->setVisible(Med != 4);
    ToolbarButton(QStringLiteral("keyFDate"))->setVisible(Med == 0 || Med == 1);
    if (QMenu* m = ui::ButtonMenu(ToolbarButton(QStringLiteral("PrintV")))) {
        const QList<QAction*> items = m->actions();
        for (int i = 0; i < items.size() && i < int(std::size(kMenu)); ++i) {
            // Kind 4 reads column 5, where keyBook has '-' and keyBookAkad has '+', so that book
            // offers only the second. A kind outside 0..6 falls back to column 0.
            const int column = (Med >= 0 && Med <= 6) ? Med + 1 : 0;
            items[i]->setVisible(kMenu[i].shown[column] == '+');
        }
    }
    // The item is named after what it leads to. For kind 1 that is book 0, which
    // Toolbar1_ButtonMenuClick opens, hence the same text as for kind 0.
    if (QAction* book = MenuItem(QStringLiteral("keyBook"))) {
        if (Med == 0 || Med == 1 || Med == 5) book->setText(QStringLiteral("Книга выданных документов"));
        else if (Med == 2) book->setText(QStringLiteral("Книга выданных документов переподготовки"));
        else if (Med == 3) book->setText(QStringLiteral("Книга выданных свидетельств"));
    }
    // Commands whose windows are not part of the program yet stay disabled.
    const bool canPrint = bool(shell::Openers().ShowPrintParameters);
    const bool canExport = bool(TheExporter());
    ToolbarButton(QStringLiteral("Print"))->setEnabled(canExport);
    for (const DocItem& d : kDocItems)
        if (QAction* a = MenuItem(QString::fromLatin1(d.key))) a->setEnabled(canPrint);
    // In the book of kind 1 this item opens another window and needs no exporter; in the other
    // kinds it exports the book itself.
    if (QAction* a = MenuItem(QStringLiteral("keyBook"))) a->setEnabled(Med == 1 || canExport);
    if (QAction* a = MenuItem(QStringLiteral("keyBookAkad"))) a->setEnabled(canExport);
    // 6: the group frame follows the visible buttons, centred in the toolbar's row.
    Toolbar1->setGeometry(0, 0, width(), Toolbar1->sizeHint().height());
    // The frame takes its final size first, because centring it in the toolbar's row uses its
    // height. Form_Resize does not move it again: its place depends on the kind and not on the
    // window's width.
    Рамка4->resize(Рамка4->sizeHint());
    Рамка4->move(ui::TwipsToPixelsX(GroupFrameLeftTwips(Med)), std::max(0, (Toolbar1->height() - Рамка4->height()) / 2));
    // 7: sort column.
    BookSortColumn = Med == 1 ? 4 : 2;
    // 8: groups.
    {
        // Filling the combo and choosing the first group send no signals, so the book is built
        // once, by the Ref at the end.
        const QSignalBlocker block(Cm1);
        Cm1->addItem(QStringLiteral("Все группы"), 0);
        refbook::FillCombo(Cm1, Med == 2 ? 20 : Med == 1 ? 18 : 4, true);
        // No selection marks "not found yet": the test after the search picks a fallback only
        // while the index is still negative.
        Cm1->setCurrentIndex(-1);
        // 9 - 12: the group to select.
        if (app::PfmPreselectGroupId == 0) {
            bool ok = false;
            const int saved = platform::ReadSetting(QStringLiteral("User"), SettingsKey(), QStringLiteral("0")).trimmed().toInt(&ok);
            // A group passed in by OpenOtherBook has priority; 0 means none was passed, and the
            // saved one is read. A setting that is not a number also becomes 0, and the search is
            // then skipped.
            app::PfmPreselectGroupId = ok ? saved : 0;
        }
        if (app::PfmPreselectGroupId > 0)
            for (int i = 0; i < Cm1->count(); ++i)
                if (refbook::ComboItemData(Cm1, i) == app::PfmPreselectGroupId) {
                    Cm1->setCurrentIndex(i);
                    break;
                }
        // The request is used up here; left standing, it would choose the group of the next book
        // window as well.
        app::PfmPreselectGroupId = 0;
        // Index 0 is "Все группы", so the fallback is the first entry after it, or index 0 itself
        // when the combo holds nothing else.
        if (Cm1->currentIndex() < 0) Cm1->setCurrentIndex(Cm1->count() > 1 ? 1 : 0);
    }
    connect(Cm1, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { Cm1_Click(); });
    // Qt counts header sections from 0, while SortListByColumn and the list model count columns
    // from 1.
    connect(Лист->header(), &QHeaderView::sectionClicked, this, [this](int logical) { SortListByColumn(logical + 1); });
    connect(Лист, &QAbstractItemView::doubleClicked, this, [this] { PrintSelectedStudent(); });
    Cm1->installEventFilter(this);
    Лист->installEventFilter(this);
    // The window filters its own events to notice when it is shown or gets a new parent, which is
    // when its MDI subwindow can be found.
    installEventFilter(this);
    // 13, 14.
    Ref();
    BookLoaded = true;
}

// Creates the buttons and menu items for all kinds and hides every button; the constructor then
// shows those of its own kind. A button added here stays invisible until the constructor shows it
// too.
void RegistrationBookWindow::BuildToolbar()
{
    Toolbar1->setIconSize(QSize(16, 16));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setContentsMargins(0, 0, 0, 0);
    if (QLayout* l = Toolbar1->layout()) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    QAction* printV = ui::AddDropDownButton(Toolbar1, QStringLiteral("PrintV"), shell::ToolbarIcon(QStringLiteral("Print")),
                                            QStringLiteral("Печать документов"));
    for (const MenuRow& r : kMenu) {
        // A separator also becomes an action in the menu, which keeps the action positions equal
        // to the row numbers of kMenu.
        if (!*r.key) {
            ui::ButtonMenu(printV)->addSeparator();
            continue;
        }
        QAction* item = ui::AddButtonMenuItem(printV, QString::fromLatin1(r.key), QString::fromUtf8(r.text));
        // The key is copied into the lambda, so each item passes its own key to the common
        // handler.
        connect(item, &QAction::triggered, this, [this, key = QString::fromLatin1(r.key)] { Toolbar1_ButtonMenuClick(key); });
    }
    connect(printV, &QAction::triggered, this, [this] { ToolbarButton_Click(QStringLiteral("PrintV")); });
    QAction* print = ui::AddToolButton(Toolbar1, QStringLiteral("Print"), shell::ToolbarIcon(QStringLiteral("keyBook")),
                                       QStringLiteral("Печать"));
    connect(print, &QAction::triggered, this, [this] { ToolbarButton_Click(QStringLiteral("Print")); });
    ui::AddToolSeparator(Toolbar1, QStringLiteral("keySep"));
    QAction* fReg = ui::AddToolButton(Toolbar1, QStringLiteral("keyFREGNOM"),
                                      style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                      QStringLiteral("Фильтр по Регистрационному номеру"));
    connect(fReg, &QAction::triggered, this, [this] { ToolbarButton_Click(QStringLiteral("keyFREGNOM")); });
    QAction* fDate = ui::AddToolButton(Toolbar1, QStringLiteral("keyFDate"),
                                       style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                       QStringLiteral("Фильтр по Дате Выдачи"));
    connect(fDate, &QAction::triggered, this, [this] { ToolbarButton_Click(QStringLiteral("keyFDate")); });
    ui::AddToolSeparator(Toolbar1, QStringLiteral("keySep2"));
    for (QAction* a : Toolbar1->actions()) a->setVisible(false);
}

// The constructor uses the result for several keys without a null test, so those keys must have
// been added in BuildToolbar under the same spelling.
QAction* RegistrationBookWindow::ToolbarButton(const QString& key) const { return ui::ToolButtonByKey(Toolbar1, key); }

// Null when the PrintV button or the key is not found; the callers test for it.
QAction* RegistrationBookWindow::MenuItem(const QString& key) const
{
    QAction* printV = ToolbarButton(QStringLiteral("PrintV"));
    return printV ? ui::ButtonMenuItemByKey(printV, key) : nullptr;
}

// Names the setting that holds the last group. Kinds 1, 2 and 3 have their own; the others share
// the last one, which 0, 4 and 6 only read, as Form_Deactivate returns early for them.
QString RegistrationBookWindow::SettingsKey() const
{
    switch (Med) {
    case 1: return QStringLiteral("ListIndexPFMMed");
    case 2: return QStringLiteral("ListIndexPFMPer");
    case 3: return QStringLiteral("ListIndexPFMSvid");
    default: return QStringLiteral("ListIndexPFM");
    }
}

// ---- Rebuild ---------------------------------------------------------------------------------

bool RegistrationBookWindow::Ref()
{
    // Without a group nothing is rebuilt and the old rows stay. The result is true on every path,
    // so callers learn of a failure only through the status bar and the log, not from the return
    // value.
    if (Cm1->currentIndex() < 0) {
        shell::SetStatusText(QStringLiteral("Не выбрана группа."));
        return true;
    }
    // The progress dialog of a long rebuild lets events through: an activation or a group
    // chosen meanwhile does not start a second rebuild inside the first.
    if (rebuilding_)
        return true;
    // Set before RebuildBook and cleared right after it, so a nested call made from within the
    // rebuild returns at the test above and leaves the list and Table to the outer one.
    rebuilding_ = true;
    shell::SetStatusText(kBookFillingText);
    // The entry "Все группы" carries 0, which is passed on as "no particular group".
    const int group = refbook::ComboItemData(Cm1, Cm1->currentIndex());
    const BookBuildResult r = RebuildBook(Med, group, *Лист, Table);
    rebuilding_ = false;
    if (r.outcome == BookBuildOutcome::Cancelled) {
        shell::SetStatusText(QStringLiteral("Отменено пользователем."));
    } else if (r.outcome == BookBuildOutcome::Failed) {
        const QString text = QStringLiteral("Книга не сформирована. Ошибка: ") + QString::number(r.errorNumber) +
                             QLatin1Char(' ') + r.errorText;
        shell::SetStatusText(text);
        WriteLog(text);
    } else {
        shell::SetStatusText(QStringLiteral("Готово."));
    }
    // Runs after a cancelled or failed rebuild too, because the bounds may have changed before it
    // and the caption shows the bounds, not the outcome.
    UpdateBookCaption();
    return true;
}

// Puts the filter in force into the title. With kind 0 and numbers 10 to 20 it reads "Книга
// выданных документов - Фильтр по рег.номеру: 10-20". Kind 4 gets the plain caption whatever its
// bounds are.
void RegistrationBookWindow::UpdateBookCaption()
{
    QString caption = BookCaption(Med);
    if (Med >= 1 && Med <= 5)
        if (QAction* p = ToolbarButton(QStringLiteral("Print")))
            p->setToolTip(Med == 4 ? QStringLiteral("Печать книги академических справок") : PrintTooltip(Med));
    const BookBounds b = BoundsOf(Med);
    // A range is named only when both its ends are filled in; with just one end the title shows no
    // filter. If numbers and dates are both complete, the numbers are named and the dates left
    // out.
    const bool numbers = !b.regFrom.isEmpty() && !b.regTo.isEmpty();
    const bool dates = !b.dateFrom.isEmpty() && !b.dateTo.isEmpty();
    switch (Med) {
    case 0:
    case 1:
    case 5:
    case 6:
        if (numbers)
            caption += QStringLiteral(" - Фильтр по рег.номеру: ") + b.regFrom + QLatin1Char('-') + b.regTo;
        else if (dates)
            caption += QStringLiteral(" - Фильтр по дате выдачи: ") + b.dateFrom + QLatin1Char('-') + b.dateTo;
        break;
    case 2:
    case 3:
        if (numbers)
            caption += QStringLiteral(" - Фильтр по рег.номеру") +
                       (Med == 2 ? QStringLiteral(" док. переподготовки") : QString()) + QStringLiteral(": ") +
                       b.regFrom + QLatin1Char('-') + b.regTo;
        break;
    default:
        break;
    }
    setWindowTitle(caption);
}

// ---- Activation, layout ------------------------------------------------------------------------

void RegistrationBookWindow::Form_Activate()
{
    // Each activation reads the book again, so a long book costs a full rebuild every time the
    // user comes back to the window.
    Ref();
    Лист->setFocus();
}

void RegistrationBookWindow::Form_Deactivate()
{
    // For these kinds the group is not remembered when the window loses activation. The others
    // store the group's id rather than its position, so the choice survives a change in the
    // combo's order.
    if (Med == 0 || Med == 4 || Med == 6) return;
    if (Cm1->currentIndex() < 0) return;
    platform::WriteSetting(QStringLiteral("User"), SettingsKey(), QString::number(refbook::ComboItemData(Cm1, Cm1->currentIndex())));
}

void RegistrationBookWindow::Form_Resize()
{
    Toolbar1->setGeometry(0, 0, width(), Toolbar1->sizeHint().height());
    // The layout function works in twips, so pixels are converted on the way in and back on the
    // way out. The toolbar gets its geometry first because its height is part of the calculation.
    const std::optional<BookTwipRect> list =
        BookListPlacement(qRound(ui::PixelsToTwipsX(width())), qRound(ui::PixelsToTwipsY(height())),
                          qRound(ui::PixelsToTwipsY(Toolbar1->height())));
    if (list)
        Лист->setGeometry(ui::TwipsToPixelsX(list->left), ui::TwipsToPixelsY(list->top), ui::TwipsToPixelsX(list->width),
                          ui::TwipsToPixelsY(list->height));
    // Column widths are fitted only when the model shows the columns Table describes. Before the
    // first rebuild there are no entries, and a resize then stops here.
    if (Table.entries.empty() || Лист->Model()->ColumnCount() != Table.ColumnCount()) return;
    ResizeListViewColumns(*Лист, Table);
}

void RegistrationBookWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

bool RegistrationBookWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // The Enter key of the numeric pad carries KeypadModifier; masking it out lets that key
        // count as pressed without modifiers, like the main one.
        const bool plain = (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (watched == Cm1 && enter && plain) {
            // Enter leads from the group to the list and, pressed there, on to printing; Escape
            // leads back to the group. Returning true keeps the widget from handling the key as
            // well.
            Лист->setFocus();
            return true;
        }
        if (watched == Лист && plain && enter) {
            PrintSelectedStudent();
            return true;
        }
        if (watched == Лист && plain && ke->key() == Qt::Key_Escape) {
            Cm1->setFocus();
            return true;
        }
    } else if (watched == this && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        QMdiSubWindow* sub = ui::SubWindowOf(this);
        // Show can arrive many times for the same subwindow. Comparing with the remembered one
        // keeps a single connection to it, where a second would run Form_Activate twice per
        // activation.
        if (sub && sub != subWindow_) {
            subWindow_ = sub;
            connect(sub, &QMdiSubWindow::windowStateChanged, this,
                    [this](Qt::WindowStates o, Qt::WindowStates n) { OnSubWindowStateChanged(o, n); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The signal also comes for maximising or minimising, so only a change of the active bit counts.
// Active to active-and-maximised, for example, has was and is both true and starts no rebuild.
void RegistrationBookWindow::OnSubWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    const bool was = oldState.testFlag(Qt::WindowActive);
    const bool is = newState.testFlag(Qt::WindowActive);
    if (is && !was) Form_Activate();
    else if (was && !is) Form_Deactivate();
}

void RegistrationBookWindow::Cm1_Click()
{
    if (BookLoaded) Ref();
}

// ---- Sorting ---------------------------------------------------------------------------------

void RegistrationBookWindow::SortListByColumn(int c)
{
    // Column 1 cannot be sorted; a click on its header changes neither the order nor the
    // remembered column.
    if (c < 2) return;
    // A click on the current column reverses the direction, while a click on another one keeps the
    // direction in force: after a descending sort by column 2, column 3 is sorted descending too.
    if (c == BookSortColumn) BookSortDescending = !BookSortDescending;
    BookSortColumn = c;
    // The kind of comparison comes from the column's header in Table, so Table and the model have
    // to describe the same columns here.
    Лист->Model()->SortByColumn(c, BookSortDescending, SortKindOfHeader(Table, c), 2);
}

// ---- Commands --------------------------------------------------------------------------------

void RegistrationBookWindow::SetIds()
{
    // Leaves one of three answers in app::CurRecordId for the print commands: -1 for an empty
    // list, 0 for no selected row, and otherwise the student's id. Both print methods choose their
    // message by the sign.
    if (Лист->Count() == 0) {
        app::CurRecordId = -1;
        return;
    }
    const int row = Лист->SelectedRow();
    // A key whose id part is not a number converts to 0 and is then treated like a missing
    // selection.
    app::CurRecordId = row < 0 ? 0 : KeyToId(Лист->Key(row)).toLong();
}

void RegistrationBookWindow::DocumentPrint()
{
    // The caller must already have set app::CurPrintDocKind; this method adds the student and the
    // book kind.
    SetIds();
    if (app::CurRecordId > 0) {
        app::CurDocFamily = Med;
        if (shell::Openers().ShowPrintParameters) shell::Openers().ShowPrintParameters();
    } else if (app::CurRecordId < 0) {
        Warn(QStringLiteral("Список студентов пуст. Сначала заполните список студентов, после чего можно будет "
                            "распечатать документы."),
             this);
    } else {
        Warn(QStringLiteral("Сначала выберите студента, для которого необходимо печатать документы."), this);
    }
    // Reached from all three branches, so the list is rebuilt and focused after a warning as well
    // as after printing.
    Form_Activate();
}

void RegistrationBookWindow::PrintSelectedStudent()
{
    // The path of Enter and double click in the list: no document was chosen from the menu, so the
    // kind is 0. Without a print opener nothing opens, yet the list is still rebuilt at the end.
    app::CurPrintDocKind = 0;
    SetIds();
    if (app::CurRecordId > 0) {
        app::CurDocFamily = Med;
        if (shell::Openers().ShowPrintParameters) shell::Openers().ShowPrintParameters();
    } else if (app::CurRecordId < 0) {
        Warn(QStringLiteral("Список студентов пуст. Сначала заполните список студентов и введите оценки, после чего "
                            "можно будет распечатать документы."),
             this);
    } else {
        Warn(QStringLiteral("Сначала выберите студента, для которого необходимо печатать документы."), this);
    }
    Form_Activate();
}

void RegistrationBookWindow::Export()
{
    // The two methods differ only in the flag they hand to the exporter, true for OpenOffice.org.
    // Their results are not used here.
    if (app::UseOpenOffice) bPrintOOo();
    else bPrint_click();
}

bool RegistrationBookWindow::bPrint_click()
{
    // An empty std::function throws when called, so the test has to come before the call.
    if (!TheExporter()) return false;
    return TheExporter()(*this, false);
}

bool RegistrationBookWindow::bPrintOOo()
{
    if (!TheExporter()) return false;
    return TheExporter()(*this, true);
}

void RegistrationBookWindow::ToolbarButton_Click(const QString& key)
{
    // The buttons carry no caption text: the log line names none.
    WriteLog(QStringLiteral("Кнопка тулбара (") + windowTitle() + QLatin1Char(')'));
    if (key == QLatin1String("PrintV")) {
        // The constructor disables the menu items when there is no print opener but not this
        // button, so the click is dropped here, before it can change the print kind.
        if (!shell::Openers().ShowPrintParameters) return;
        app::CurPrintDocKind = 0;
        DocumentPrint();
    } else if (key == QLatin1String("Print")) {
        Export();
    } else if (key == QLatin1String("keyFREGNOM")) {
        // Mode 0 filters by registration number and mode 1 by issue date; the dialog and the
        // questions after it use the same two values.
        SetBookFilter(0);
    } else if (key == QLatin1String("keyFDate")) {
        SetBookFilter(1);
    }
}

void RegistrationBookWindow::Toolbar1_ButtonMenuClick(const QString& key)
{
    const QAction* item = MenuItem(key);
    WriteLog(QStringLiteral("Кнопка тулбара ") + (item ? item->text() : QString()) + QStringLiteral(" (") + windowTitle() +
             QLatin1Char(')'));
    for (const DocItem& d : kDocItems)
        if (key == QLatin1String(d.key)) {
            // Tested before the assignments, so a command that cannot run leaves the shared print
            // state as it was.
            if (!shell::Openers().ShowPrintParameters) return;
            app::CurPrintDocKind = d.kind;
            // Has to happen before DocumentPrint, which opens the print parameters. The other
            // items keep the student's document type as it stands.
            if (d.resetType) app::CurStudentDocType = 0;
            DocumentPrint();
            return;
        }
    if (key == QLatin1String("keyBook")) {
        if (Med == 1) OpenOtherBook(0);
        else Export();
    } else if (key == QLatin1String("keyBookMed")) {
        OpenOtherBook(1);
    } else if (key == QLatin1String("keyBookAkad")) {
        Export();
    }
}

void RegistrationBookWindow::OpenOtherBook(int bookKind)
{
    // Hands the current group to the window about to open, whose constructor takes it. With "Все
    // группы" chosen the value is 0, and the new window falls back to its saved group.
    app::PfmPreselectGroupId = 0;
    if (Cm1->currentIndex() >= 0) app::PfmPreselectGroupId = refbook::ComboItemData(Cm1, Cm1->currentIndex());
    OpenRegistrationBookWindow(bookKind);
}

// ---- Filter ----------------------------------------------------------------------------------

namespace {

bool AllBoundsEmpty(int med)
{
    const BookBounds b = BoundsOf(med);
    return b.regFrom.isEmpty() && b.regTo.isEmpty() && b.dateFrom.isEmpty() && b.dateTo.isEmpty();
}

// Whether the rebuild's students of the filter exist; nullopt when the query fails.
std::optional<bool> AnyStudent(int med, int groupId)
{
    // Counts the students that the kind's bounds leave in the group, without building the book;
    // group 0 stands for all groups. An unknown count is kept apart from zero, so a database
    // failure is not presented to the user as an empty result.
    BookFilter f;
    try {
        f = MakeBookFilter(med, groupId, BoundsOf(med));
    } catch (const dao::DaoError&) {
        return std::nullopt;  // the rebuild reports it
    }
    // The filter's condition is joined on together with its parameters, which travel beside the
    // text in q.params and must stay in the order of the condition.
    const BoundSql q = QStringLiteral("SELECT SPSTUD.ID AS id FROM (SPSTUD  INNER JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG)  ") +
                       f.student;
    const auto n = TryGetRecordCount(q.sql, q.params);
    if (!n) return std::nullopt;
    return *n > 0;
}

// The plural form that follows "не найдено"; SingularWord gives the form that follows "ни одного".
// The two are not interchangeable in the questions.
QString PluralWord(int med)
{
    switch (med) {
    case 1: return QStringLiteral("сертификатов");
    case 0: return QStringLiteral("дипломов");
    case 2: return QStringLiteral("дипломов переподготовки");
    default: return QStringLiteral("свидетельств");
    }
}

QString SingularWord(int med)
{
    switch (med) {
    case 1: return QStringLiteral("сертификата");
    case 0: return QStringLiteral("диплома");
    case 2: return QStringLiteral("диплома переподготовки");
    default: return QStringLiteral("свидетельства");
    }
}

}  // namespace

// The text tells the user what each of the three buttons does, so it has to change together with
// the cases of the switch in SetBookFilter.
QString OtherGroupsQuestion(int med, int mode, const QString& group)
{
    const QString a = mode == 0 ? QStringLiteral("В выбранных границах номеров") : QStringLiteral("В выбранном периоде");
    return a + QStringLiteral(" не найдено ") + PluralWord(med) + QStringLiteral(" в данной группе \"") + group +
           QStringLiteral("\", установить фильтр по всем имеющимся группам? \"Да\" - выбрать из всех групп, \"Нет\" - "
                          "выбрать другой ") +
           (mode == 0 ? QStringLiteral("интервал") : QStringLiteral("период")) +
           QStringLiteral(", \"Отмена\" - оставить фильтр без изменений.");
}

// Asked when the filter finds no student in any group. "Нет" means something else here than in
// OtherGroupsQuestion: it drops the filter instead of reopening the dialog.
QString EmptyResultQuestion(int med, int mode)
{
    const QString a = mode == 0 ? QStringLiteral("В выбранных границах номеров") : QStringLiteral("В выбранном периоде");
    return a + QStringLiteral(" не найдено ни одного ") + SingularWord(med) +
           QStringLiteral(". \"Да\" - выбрать другие границы ") +
           (mode == 0 ? QStringLiteral("интервала") : QStringLiteral("периода")) +
           QStringLiteral(", \"Нет\" - вывести все записи книги без фильтра, \"Отмена\" - оставить фильтр без изменений.");
}

void RegistrationBookWindow::SetBookFilter(int mode)
{
    // Cleared first, so a value left by an earlier dialog is not taken for a confirmation of this
    // one.
    app::DialogResult = false;
    ShowFilterDialog(Med, mode, this);
    if (!app::DialogResult) return;
    if (AllBoundsEmpty(Med)) {
        Ref();
        return;
    }
    const int index = Cm1->currentIndex();
    // Index 0 is "Все группы" and -1 is no selection; both give group 0, which searches all
    // groups.
    const int group = index > 0 ? refbook::ComboItemData(Cm1, index) : 0;
    const auto inGroup = AnyStudent(Med, group);
    if (!inGroup || *inGroup) {  // a failing probe: the rebuild reports the failure
        Ref();
        return;
    }
    // With a single group chosen, the same bounds are tried over all groups before the result is
    // called empty. With group 0 the first probe has already covered them.
    if (group != 0) {
        const auto anywhere = AnyStudent(Med, 0);
        if (!anywhere) {
            Ref();
            return;
        }
        if (*anywhere) {
            switch (ui::Dialogs::Message(OtherGroupsQuestion(Med, mode, Cm1->currentText()), ui::Buttons::YesNoCancel,
                                         ui::Icon::Question, {}, this, ui::Answer::OK,
                                         ui::SafeAnswer{ui::Answer::Cancel})) {
            case ui::Answer::Yes: {
                // The blocker keeps the index change from reaching Cm1_Click, so the Ref below is
                // the only rebuild.
                const QSignalBlocker block(Cm1);
                Cm1->setCurrentIndex(0);
                Ref();
                return;
            }
            case ui::Answer::No:
                // Starts over with the dialog. The nested call does its own rebuild, so this one
                // returns at once.
                SetBookFilter(mode);
                return;
            default:
                // The bounds stay as entered in the dialog, and the rebuild applies them to the
                // chosen group.
                Ref();
                return;
            }
        }
    }
    switch (ui::Dialogs::Message(EmptyResultQuestion(Med, mode), ui::Buttons::YesNoCancel, ui::Icon::Question, {}, this,
                                 ui::Answer::OK, ui::SafeAnswer{ui::Answer::Cancel})) {
    case ui::Answer::Yes:
        SetBookFilter(mode);
        return;
    case ui::Answer::No:
        // The bounds go before Ref, because the caption is made from them at the end of the
        // rebuild and would otherwise still name the filter.
        ClearBookFilter(Med);
        Ref();
        return;
    default:
        Ref();
        return;
    }
}

// ---- Opener ----------------------------------------------------------------------------------

void OpenRegistrationBookWindow(int bookKind)
{
    // Keeps one window per book kind: an open one is brought forward, and a new one is built only
    // when none is found.
    shell::MainWindow* main = shell::TheMainWindow();
    if (main) {
        for (QMdiSubWindow* sub : main->ChildWindows()) {
            auto* w = qobject_cast<QWidget*>(sub->widget());
            auto* book = dynamic_cast<RegistrationBookWindow*>(w);
            if (!book || book->Med != bookKind) continue;
            app::PfmPreselectGroupId = 0;  // the open window keeps its own group
            sub->showNormal();
            sub->show();
            if (QMdiArea* area = main->MdiArea()) area->setActiveSubWindow(sub);
            sub->setFocus();
            return;
        }
    }
    if (!main) {
        // Without a main window (tests, tools) the book windows are top-level windows.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* book = dynamic_cast<RegistrationBookWindow*>(top);
            // A window that is closed but not yet deleted is still among the top-level widgets;
            // the visibility test passes over it.
            if (!book || book->Med != bookKind || !book->isVisible()) continue;
            // No constructor runs on this path to use up the preselected group, so it is cleared
            // here.
            app::PfmPreselectGroupId = 0;
            book->raise();
            book->activateWindow();
            return;
        }
    }
    auto* w = new RegistrationBookWindow(bookKind);
    if (main) {
        // Nine tenths of the MDI area, but at least 700 x 420: an area of 1000 x 800 gives 900 x
        // 720, while 700 x 400 gives the minimum.
        const QSize size(std::max(700, main->MdiArea()->width() * 9 / 10), std::max(420, main->MdiArea()->height() * 9 / 10));
        main->AddChild(w, size);
    } else {
        w->resize(1000, 560);
        // No parent owns this window, and the pointer is not kept, so closing it has to delete it.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    }
}

// Lets other modules open the books through the shell's table of openers without including this
// window; it has to run before the first such call.
void RegisterBookOpeners() { shell::Openers().OpenRegistrationBookWindow = &OpenRegistrationBookWindow; }

}  // namespace books
