/*
 * Carries out the row commands of a reference window's upper and lower lists: add, edit, copy,
 * print, status line, keys and column search. Toolbar handlers registered by key and an event
 * filter on both lists lead to the same row functions. These pass the record id, copy flag and
 * parent id to the modal card through shared app state, so the values must be set before
 * OpenRecordCard runs. After a save the list is loaded again, the filter is moved to the saved
 * row's group, and the row is found by its id and selected, in that order.
 */
#include "refbook/reference_book_menus.h"
#include "refbook/reference_commands.h"

#include "data/app_database.h"
#include "platform/dao/dao_error.h"
#include "platform/dao/jet_text.h"
#include "platform/ui/dialogs.h"
#include "refbook/combo_lists.h"
#include "refbook/list_view.h"
#include "refbook/reference_delete.h"
#include "refbook/reference_reorder.h"
#include "refbook/reference_search.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>

namespace refbook {

namespace {

void Warn(const QString& text) { ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning); }

// Without a selected row the id is 0, which callers treat as nothing chosen; it differs from the
// -1 that SetIds stores for an empty list.
int SelectedId(const ListView& list)
{
    const int r = list.SelectedRow();
    return r < 0 ? 0 : int(KeyToId(dao::FieldValue(list.Key(r))).toLong());
}

bool IsLower(const ReferenceWindow& w, const ListView& list) { return &list == w.Спр2; }

// The window's active control: the last of its controls that had the focus.
bool IsActiveControl(const ReferenceWindow& w, const QWidget* control)
{
    const QWidget* f = w.focusWidget();
    // Focus on a child of the control, such as a list's viewport, counts as focus on the control
    // itself.
    return f && control && (f == control || control->isAncestorOf(f));
}

int ReadInt(const QString& sql, const QString& field, int id)
{
    // The leading "0" makes an empty value read as 0, while "15" becomes "015" and still reads as
    // 15.
    return int(dao::VbVal(QStringLiteral("0") + GetSqlValue(sql, field, {dao::FieldValue(id)}).toString()));
}

// The group of the row the card saved, for the windows whose filter lists groups.
int SavedRowGroup(const ReferenceWindow& w, bool lower)
{
    // Read after the card has closed. AddRow starts the card with 0 here, so the row added can be
    // found only if the card has stored its new id.
    const int id = app::CurRecordId;
    switch (w.WindowKind) {
    case 0: {
        int s;
        if (lower) {
            // The document type searched for is one less than the window's family, with 0 as its
            // lowest value for family 0: family 3 looks for 2, families 0 and 1 both look for 0.
            const int v = w.WindowFamily == 0 ? 0 : w.WindowFamily - 1;
            s = int(dao::VbVal(QStringLiteral("0") +
                               GetSqlValue(QStringLiteral("SELECT * FROM EXAM WHERE ((EXAM.IDE)=?) and viddokum=?;"),
                                           QStringLiteral("ID"), {dao::FieldValue(id), dao::FieldValue(v)})
                                   .toString()));
        } else {
            // Reading ID by ID gives the same number when the student exists and 0 when no such
            // row is left, which the next test catches.
            s = ReadInt(QStringLiteral("SELECT * FROM SPSTUD WHERE ((ID)=?);"), QStringLiteral("ID"), id);
        }
        // The caller takes a group below 1 as unknown and leaves the filter where it is.
        if (s < 1)
            return 0;
        return ReadInt(QStringLiteral("SELECT * FROM SPSTUD WHERE ((SPSTUD.ID)=?);"), QStringLiteral("IDG"), s);
    }
    case 3:
        return ReadInt(QStringLiteral("SELECT * FROM SPSTUD WHERE ((SPSTUD.ID)=?);"), QStringLiteral("IDG"), id);
    case 5:
        return ReadInt(QStringLiteral("SELECT * FROM SPNAGR WHERE ((SPNAGR.IDN)=?);"), QStringLiteral("IDG"), id);
    default:
        return 0;
    }
}

// Selects one row in single-select mode, which drops a selection of several rows, and always
// leaves the list in multi-select mode, whatever mode it was in before.
void SelectSingle(ListView& list, int row)
{
    list.SetMultiSelect(false);
    list.SelectOnly(row);
    list.EnsureVisible(row);
    list.viewport()->update();
    list.SetMultiSelect(true);
}

// Runs the card for the record already named in CurRecordId, CopyRecordFlag and ParentRecordId,
// then brings the list up to date. The numbered steps depend on their order: loading the list or
// changing the filter can replace its rows, so the saved row is looked for after both.
void OpenRecordCard(ReferenceWindow& w, ListView& list)
{
    const bool lower = IsLower(w, list);
    // 2. Parameters of the card.
    const bool hasFilter = app::CatalogueFilterListKind(w.WindowKind) > 0;
    // With no filter list or no choice in it the index is -1 and CurGroupId keeps its earlier
    // value, which is 0 when the call comes from EditOrCopy.
    app::CurGroupListIndex = hasFilter ? w.Cm1[0]->currentIndex() : -1;
    if (app::CurGroupListIndex >= 0)
        app::CurGroupId = ComboItemData(w.Cm1[0], app::CurGroupListIndex);
    // The list's tag holds the card kind as text; an empty tag reads as 0.
    app::CurSpravKind = int(dao::VbVal(QStringLiteral("0") + list.Tag));
    if (w.WindowKind == 5) {
        // In this window the family comes from the second filter list; when nothing is chosen
        // there, CurDocFamily stays as it was.
        if (const auto docType = SelectedItemData(w.Cm1[1]))
            app::CurDocFamily = *docType;
    } else if (w.WindowKind == 0) {
        app::CurDocFamily = w.WindowFamily;
    } else {
        app::CurDocFamily = -1;
    }
    // 3.
    if (w.WindowKind == 21 && lower)
        app::CurSpravKind = 22;
    // 4. The card, modal.
    const auto& show = shell::Openers().ShowRecordCard;
    // Without a card nothing can have been saved, so the list is neither read again nor given
    // another selection.
    if (!show)
        return;
    // Cleared before the card opens, so that a true left by an earlier dialog is not taken for a
    // save. The test after show() relies on the call returning only once the card is closed.
    app::DialogResult = false;
    show();
    // 5. Not saved.
    if (!app::DialogResult) {
        list.setFocus();
        return;
    }
    // 6.
    if (lower)
        w.LoadDetailList();
    else
        w.Ref();
    // 7., 8. The saved row's group becomes the filter's choice.
    if (w.WindowKind == 0 || w.WindowKind == 3 || w.WindowKind == 5) {
        // The group is read from the database, not from the filter, because the card may have
        // saved the row under another group than the one on show.
        const int g = SavedRowGroup(w, lower);
        if (w.Cm1[0]->count() > 0 && g >= 1) {
            for (int i = 0; i < w.Cm1[0]->count(); ++i) {
                if (ComboItemData(w.Cm1[0], i) == g) {
                    // The filter is changed only when the saved group is not the one already
                    // chosen; either way the first matching entry ends the search.
                    if (i != w.Cm1[0]->currentIndex())
                        w.SelectFilter(0, i);
                    break;
                }
            }
        }
    }
    // 9. The saved row.
    const int row = list.Model()->FindKey(QStringLiteral("R") + QString::number(app::CurRecordId));
    // A saved row that the list does not hold gives a negative index, and the selection is then
    // left alone.
    if (row >= 0)
        SelectSingle(list, row);
    // 10.
    if (w.WindowKind == 21 && !lower)
        w.LoadDetailList();
}

void PrintCommand(ReferenceWindow& w)
{
    // The print button asks for kind 0, which replaces a kind left by an earlier document item of
    // the menu.
    app::CurPrintDocKind = 0;
    SetIds(w);
    if (app::CurRecordId > 0) {
        app::CurDocFamily = w.WindowFamily;
        if (const auto docType = SelectedItemData(w.Cm1[1]))
            app::CurStudentDocType = *docType;
        if (shell::Openers().ShowPrintParameters)
            shell::Openers().ShowPrintParameters();
    } else if (app::CurRecordId < 0) {
        // A list the database failed is not an empty one: its failure is told again.
        if (const QString failure = w.Спр->Model()->ReadFailure(); !failure.isEmpty())
            Warn(failure);
        else
            Warn(QStringLiteral("Список студентов пуст. Сначала заполните список студентов и введите оценки, после чего можно "
                                "будет распечатать документы."));
    } else {
        Warn(QStringLiteral("Сначала выберите студента, для которого необходимо печатать документы."));
    }
    // Reached after a warning as well as after printing, unlike the document items of the menu,
    // which activate the form only after the print branch.
    w.Form_Activate();
}

// VB's key codes of the keys the lists react to.
int VbKeyCode(const QKeyEvent* e)
{
    // The digits of the keypad and of the main row share one Qt key, and only this modifier tells
    // them apart: 3 gives 99 on the keypad and 51 on the main row. A plus that is not on the
    // keypad gives 0, the code for a key that is ignored.
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_3: return keypad ? 99 : 51;
    case Qt::Key_4: return keypad ? 100 : 52;
    case Qt::Key_5: return keypad ? 101 : 53;
    case Qt::Key_Plus: return keypad ? 107 : 0;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_F9: return 120;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Up: return 38;
    case Qt::Key_Down: return 40;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Home: return 36;
    case Qt::Key_End: return 35;
    default: return 0;
    }
}

int VbShift(Qt::KeyboardModifiers m)
{
    // The bits add up, so Shift with Ctrl gives 3. The keypad modifier is not counted, which lets
    // keypad digits pass HandleListKey's test for a shift of 0.
    int s = 0;
    if (m & Qt::ShiftModifier) s |= 1;
    if (m & Qt::ControlModifier) s |= 2;
    if (m & Qt::AltModifier) s |= 4;
    return s;
}

// The list events of one window.
class ListEvents : public QObject {
public:
    // The window is the parent and so owns the filter. Each list is watched twice, because mouse
    // events arrive at its viewport and key events at the list itself.
    explicit ListEvents(ReferenceWindow& w) : QObject(&w), w_(&w)
    {
        int i = 0;
        for (ListView* l : {w.Спр, w.Спр2}) {
            l->installEventFilter(this);
            l->viewport()->installEventFilter(this);
            lists_[i] = l;
            viewports_[i++] = l->viewport();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only mouse and key events are handled. The others also come while the window is being
        // destroyed, when it is no longer a ReferenceWindow and must not be looked at.
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            break;
        default:
            return false;
        }
        if (!w_)
            return false;
        ReferenceWindow& w = *w_;
        // Compared by address only: while the window is being destroyed its lists may be half gone.
        ListView* list = nullptr;
        for (int i = 0; i < 2; ++i)
            if (watched == lists_[i] || watched == viewports_[i])
                list = lists_[i];
        if (!list)
            return false;
        const int lower = list == w.Спр2 ? 1 : 0;
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            // The press has already changed the selection by the time the button is released, so
            // the status line shows the new row.
            if (watched == list->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                ShowListStatus(*list);
            break;
        case QEvent::MouseButtonDblClick:
            if (watched == list->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // When the selection could not be settled the double click is swallowed and no
                // card opens.
                if (!w.SettleSelection())
                    return true;
                if (list->Count() > 0)
                    EditRow(w, *list);
                else
                    AddRow(w, *list);
                // The event ends here, so the list does not handle the double click as well.
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (watched == list) {
                auto* ke = static_cast<QKeyEvent*>(event);
                // The filter sees the key before the list does, and the event is passed on
                // afterwards, so the list still gets the key once the command has run.
                if (const int code = VbKeyCode(ke))
                    HandleListKey(w, code, VbShift(ke->modifiers()), lower);
            }
            break;
        case QEvent::KeyRelease:
            if (watched == list) {
                switch (VbKeyCode(static_cast<QKeyEvent*>(event))) {
                // These are the arrow, page, Home and End keys. The status waits for the release
                // because at the press the list has not yet moved its current row.
                case 38: case 40: case 33: case 34: case 36: case 35:
                    ShowListStatus(*list);
                    break;
                default:
                    break;
                }
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<ReferenceWindow> w_;
    ListView* lists_[2] = {nullptr, nullptr};
    QWidget* viewports_[2] = {nullptr, nullptr};
};

}  // namespace

// ---- Add, edit, copy ----------------------------------------------------------------------------

void AddRow(ReferenceWindow& w, ListView& list)
{
    const bool lower = IsLower(w, list);
    if (w.WindowKind == 21 && lower) {
        Warn(QStringLiteral("Номер бланка можно добавить только с приходным документом. Для этого на панели инструментов "
                            "нажмите кнопку \"Новая строка\"."));
        return;
    }
    // The card cannot add every kind yet (a receipt needs its blank rows): the Insert key and a
    // double click on an empty list stay as idle as the disabled button.
    if (const auto& canAdd = shell::Openers().CardCanAdd; canAdd && !lower && !canAdd(w.WindowKind))
        return;
    // An id of 0 tells the card to start a new record; EditOrCopy therefore never passes 0 on.
    app::CurRecordId = 0;
    app::CopyRecordFlag = false;
    app::ParentRecordId = 0;
    if (w.WindowKind == 0 && lower) {
        // A row of the lower list belongs to the student selected in the upper one, so without
        // that student the card stays closed. The warnings tell an unselected student from an
        // empty list.
        app::ParentRecordId = SelectedId(*w.Спр);
        if (app::ParentRecordId != 0) {
            OpenRecordCard(w, list);
        } else if (w.Спр->Count() > 0) {
            Warn(QStringLiteral("Сначала выберите студента, для которого необходимо ввести отметки."));
        } else {
            Warn(QStringLiteral("Список студентов пуст. Сначала заполните список студентов, после чего можно будет вводить "
                                "итоговые оценки."));
        }
        return;
    }
    OpenRecordCard(w, list);
}

namespace {
void EditOrCopy(ReferenceWindow& w, ListView& list, bool copy)
{
    // Cleared before the checks below, so both values are 0 even when there is no row to open.
    app::CurGroupId = 0;
    app::ParentRecordId = 0;
    if (list.Count() == 0 || list.SelectedRow() < 0)
        return;
    app::CurRecordId = SelectedId(list);
    if (app::CurRecordId <= 0)
        return;
    // Editing and copying hand over the same record id; this flag alone tells the card which of
    // them is meant.
    app::CopyRecordFlag = copy;
    OpenRecordCard(w, list);
}
}  // namespace

void EditRow(ReferenceWindow& w, ListView& list) { EditOrCopy(w, list, false); }

void CopyRow(ReferenceWindow& w, ListView& list)
{
    // A copy in the blank register would repeat a strict-accountability number (a single
    // blank) or a whole receipt: new blanks come only with a new receipt.
    if (w.WindowKind == 21) {
        Warn(QStringLiteral("Функция копирования документа прихода бланков недоступна! Воспользуйтесь функцией добавления "
                            "новой записи."));
        return;
    }
    EditOrCopy(w, list, true);
}

// ---- Print, status, keys ------------------------------------------------------------------------

void SetIds(ReferenceWindow& w)
{
    // Takes the id from the upper list whichever list has the focus. The result is above 0 for a
    // selected row and 0 for none; -1 for an empty list is given only in windows of kind 0 and 3,
    // whose print commands then explain that there are no students.
    if ((w.WindowKind == 0 || w.WindowKind == 3) && w.Спр->Count() == 0) {
        app::CurRecordId = -1;
        return;
    }
    app::CurRecordId = SelectedId(*w.Спр);
}

QString ListStatusText(int position, int count, int selected, bool multiSelect)
{
    // Position 3 of 10 with 2 rows selected reads "Строка: 3. Всего строк: 10. Выделено строк:
    // 2."; without multi-select the last sentence is left out.
    QString s = QStringLiteral("Строка: ") + QString::number(position) + QStringLiteral(". ") +
                QStringLiteral("Всего строк: ") + QString::number(count) + QStringLiteral(". ");
    if (multiSelect)
        s += QStringLiteral("Выделено строк: ") + QString::number(selected) + QLatin1Char('.');
    return s;
}

void ShowListStatus(ListView& list)
{
    // An empty list reads 0, never the figures of an earlier list. A long list still being put in
    // order counts every row already.
    const int count = list.Model()->Count();
    if (count == 0) {
        shell::SetStatusText(ListStatusText(0, 0, 0, list.MultiSelect()));
        return;
    }
    // Rows without a selected one: the status line keeps what it says.
    const std::vector<int> selected = list.SelectedRows();
    if (selected.empty())
        return;
    // The current row when it is selected, else the first one selected.
    const int current = list.SelectedRow();
    const int row = current >= 0 ? current : selected.front();
    // Rows count from 0 in the list and from 1 on the status line, so row 4 is shown as 5.
    shell::SetStatusText(ListStatusText(row + 1, count, int(selected.size()), list.MultiSelect()));
}

void HandleListKey(ReferenceWindow& w, int keyCode, int shift, int lower)
{
    // Combinations with Shift, Ctrl or Alt are left to the list, for example to extend a
    // selection.
    if (shift != 0)
        return;
    ListView& list = lower ? *w.Спр2 : *w.Спр;
    const int kind = w.WindowKind;
    // The keys that act on the selected rows take them once the list stands in its order.
    switch (keyCode) {
    case 45: case 13: case 120: case 46:
    case 51: case 52: case 53: case 99: case 100: case 101: case 107:
        if (!w.SettleSelection())
            return;
        break;
    default:
        break;
    }
    switch (keyCode) {
    case 45:  // Insert
        if (kind == 21 && lower)
            w.Спр->setFocus();
        else
            AddRow(w, list);
        break;
    case 13:  // Enter
        // In a window of kind 21 Enter edits the upper row from either list. In kind 0 the first
        // Enter moves to the lower list and the next one edits there.
        if (kind == 21)
            EditRow(w, *w.Спр);
        else if (kind == 0 && !lower)
            w.Спр2->setFocus();
        else if (kind == 0)
            EditRow(w, *w.Спр2);
        else
            EditRow(w, *w.Спр);
        break;
    case 120:  // F9
        CopyRow(w, list);
        break;
    case 46:  // Delete
        if (kind == 21 && lower)
            Warn(QStringLiteral("Номер бланка можно удалить только с документом прихода. Для этого на панели инструментов "
                                "нажмите кнопку \"Удалить\"."));
        else
            DeleteSelectedRows(w, list);
        break;
    case 51: case 99:  // 3, 4, 5 and the keypad's "+" put a grade in the final-grades window
    case 52: case 100:
    case 53: case 101:
    case 107:
        if (kind == 0) {
            // Keypad 4 is 100 - 96 = 4 and main-row 4 is 52 - 48 = 4; the keypad's plus becomes 6.
            // Grades 3 to 5 then take entries 0 to 2 of the table and 6 takes entry 3.
            const int grade = keyCode == 107 ? 6 : keyCode >= 99 ? keyCode - 96 : keyCode - 48;
            const char* keys[] = {"keyBall3", "keyBall4", "keyBall5", "keyBallZ"};
            w.RunCommand(QString::fromLatin1(keys[grade == 6 ? 3 : grade - 3]));
        }
        break;
    case 27:  // Esc
        // Esc steps outwards: from the lower list to the upper one, and from there to the filter
        // list if the window has one.
        if (lower)
            w.Спр->setFocus();
        else if (app::CatalogueFilterListKind(kind) > 0)
            w.Cm1[0]->setFocus();
        break;
    default:
        break;
    }
}

// ---- Registration -------------------------------------------------------------------------------

void RegisterReferenceCommands()
{
    // The handlers are registered for the class and not for one window, so each gets its window as
    // an argument and asks it for the list to act on.
    ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyAdd"), [](ReferenceWindow& w) { AddRow(w, *w.CommandList()); });
    ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyEdit"), [](ReferenceWindow& w) { EditRow(w, *w.CommandList()); });
    ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyCopy"), [](ReferenceWindow& w) {
        // Only the upper list is refused here; the lower one goes on to CopyRow, which refuses it
        // with its own message, as it does for F9.
        if (w.WindowKind == 21 && w.CommandList() == w.Спр) {
            Warn(QStringLiteral("Копирование документа прихода бланков невозможно. Для добавления нового документа на "
                                "панели инструментов нажмите кнопку \"Новая строка\"."));
            return;
        }
        CopyRow(w, *w.CommandList());
    });
    ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyDel"), [](ReferenceWindow& w) {
        if (w.WindowKind == 21 && IsActiveControl(w, w.Спр2)) {
            Warn(QStringLiteral("Удалить номер бланка невозможно, воспользуйтесь удалением всего документа!"));
            return;
        }
        DeleteSelectedRows(w, *w.CommandList());
    });
    // The second argument is the direction: 0 moves the row up and 1 moves it down.
    ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyUp"), [](ReferenceWindow& w) { MoveRow(w, 0); });
    ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyDown"), [](ReferenceWindow& w) { MoveRow(w, 1); });
    ReferenceWindow::RegisterToolbarCommand(QStringLiteral("PrintV"), [](ReferenceWindow& w) { PrintCommand(w); });
    // The book button itself opens the education-documents book of kind 0.
    ReferenceWindow::RegisterToolbarCommand(QStringLiteral("keyBook"), [](ReferenceWindow& w) { OpenRegistrationBook(w, 0); });
}

void InstallReferenceCommands(ReferenceWindow& w)
{
    // No pointer is kept because the window, as parent, deletes the object.
    new ListEvents(w);
    const shell::WindowOpeners& o = shell::Openers();
    auto off = [&w](const char* key) {
        if (QAction* a = w.ToolbarButton(QString::fromLatin1(key)))
            a->setEnabled(false);
    };
    if (!o.ShowRecordCard) {
        off("keyAdd");
        off("keyEdit");
        off("keyCopy");
    } else if (o.CardCanAdd && !o.CardCanAdd(w.WindowKind)) {
        // A missing CardCanAdd puts no limit on adding. When it refuses the window's kind, only
        // the add button is disabled, and edit and copy stay as they are.
        off("keyAdd");
    }
    if (!o.ShowPrintParameters)
        off("PrintV");
    if (!o.OpenRegistrationBookWindow)
        off("keyBook");
    // The blank register hides its copy button, but the main menu's copy must still be refused.
    if (w.WindowKind == 21)
        if (QAction* a = w.ToolbarButton(QStringLiteral("keyCopy")))
            a->setProperty("runsWhenHidden", true);
}

// ---- Find-next ----------------------------------------------------------------------------------

namespace {

// Adapts the upper list to SearchNext. The search counts rows from 1 and the list from 0, so row
// numbers are shifted by one in both directions here; a FindKey result of -1 becomes 0, which is
// no row of the search.
class WindowSearch : public SearchTarget {
public:
    explicit WindowSearch(ReferenceWindow& w) : w_(w) {}
    int Count() const override { return w_.Спр->Count(); }
    QString Cell(int row, int column) const override
    {
        // A long list read lazily reads the searched column whole, once per load.
        w_.Спр->Model()->PrefetchColumn(column);
        return w_.Спр->SubItem(row - 1, column);
    }
    QStringView CellView(int row, int column, QString& holder) const override
    {
        w_.Спр->Model()->PrefetchColumn(column);
        return w_.Спр->Model()->TextView(row - 1, column, holder);
    }
    void DeselectAll() override { w_.Спр->SelectOnly(-1); }
    void ShowMatch(int row) override
    {
        w_.Спр->SelectOnly(row - 1);
        w_.Спр->EnsureVisible(row - 1);
        w_.Спр->viewport()->update();
        w_.Спр->setFocus();
    }
    int GroupCount() const override { return w_.Cm1[0]->count(); }
    int GroupIndex() const override { return w_.Cm1[0]->currentIndex(); }
    void ChooseGroup(int index) override { w_.SelectFilter(0, index); }
    void ShowFindCard() override
    {
        if (shell::Openers().ShowFindCard)
            shell::Openers().ShowFindCard();
    }
    bool PrepareColumn(int column, const std::function<bool()>& step) override
    {
        // Positions are those of the order the list is being put in: a match selected at its
        // place in the old order would be another row once the sort lands.
        ListModel& m = *w_.Спр->Model();
        // The order is completed before the column is read; if the first is stopped, the second is
        // not started and the result is false.
        return m.FinishSort(step) && m.PrefetchColumn(column, step);
    }
    int ReadFailures() const override { return w_.Спр->Model()->ReadFailures(); }
    QString ReadFailure() const override { return w_.Спр->Model()->ReadFailure(); }
    QString KeyAt(int row) const override { return w_.Спр->Key(row - 1); }
    int RowOfKey(const QString& key) override { return w_.Спр->Model()->FindKey(key) + 1; }

private:
    ReferenceWindow& w_;
};

}  // namespace

// Finds the column for field number pol and lets SearchNext work on the upper list. It returns
// true even when there is nothing to search; a closed database is reported by an exception
// instead.
bool ReferenceWindow::поиск(QString& txt1, int& pol, int& nap, int& razd, int& zel, int& dal)
{
    // The column searched: the field's sub-item in the find table. A failure of the database is
    // the command's failure, told by its caller in the error's own words.
    if (!AppDatabase)
        throw dao::DaoError::Make(dao::err::ObjectClosed);
    const auto xpole = AppDatabase->FirstRowValue(QStringLiteral("select * from nametable where idnt=?;"),
                                                  QStringLiteral("xpole"), {dao::FieldValue(pol)});
    // A field with no row in the table, a null or a blank text has no column, so the search ends
    // quietly.
    if (!xpole || xpole->isNull() || (xpole->isText() && xpole->toString().trimmed().isEmpty()))
        return true;
    const int column = int(xpole->toLong());
    // Column 0 is the hidden key column and is not searched: with 6 columns, 1 to 5 are accepted.
    if (column < 1 || column >= Спр->Model()->ColumnCount())
        return true;
    WindowSearch target(*this);
    SearchNext(target, app::SearchSpravKind, column, txt1, nap, razd, zel, dal);
    return true;
}

}  // namespace refbook
