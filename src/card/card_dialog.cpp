/*
 * Shows one catalogue row, or the find form, as a dialog of generated field controls and carries
 * it through loading, editing, saving and closing. Load opens the record, has the page builder
 * create the controls from the field tables, applies defaults and enable rules, and connects the
 * field events last. Rules outside the dialog reach a field by page code and row through the
 * access methods, which look up the control on each call and give a neutral result when there is
 * none. cardModified_ ties the commands together: edits set it, a save or dropped edits clear it,
 * and closing asks the user while it is set. OK does nothing until Load has created the event
 * object.
 */
#include "card/card_dialog.h"

#include "card/card_messages.h"
#include "card/card_save.h"
#include "card/card_widgets.h"
#include "card/dependent_fields.h"
#include "card/field_edit_commands.h"
#include "card/field_events.h"
#include "card/field_loader.h"
#include "card/field_tables.h"
#include "card/quote_chooser.h"
#include "data/log.h"
#include "platform/ui/close_deferral.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolBar>

#include <exception>

namespace card {
namespace {

// Kinds whose control shows the row's name, for the caption.
bool ShowsName(int kind)
{
    return kind == kText || kind == kFile || kind == kList || kind == kMemo || kind == kUnitList || kind == kYear;
}

}  // namespace

CardDialog::CardDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSD1"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The application's font at the card's size, so that two-line captions fit their rows.
    QFont cardFont = QApplication::font();
    cardFont.setPointSizeF(8.25);
    setFont(cardFont);
    // The buttons must exist before ConnectButtons, which uses their pointers. The field pages are
    // not built here but in Load, once the kind of the card is known.
    CardPageBuilder(*this, pages_, buttons_).BuildButtons();
    ConnectButtons();
}

CardDialog::~CardDialog()
{
    // The field events go first: hiding the dialog below raises focus events they must not see.
    delete events_;
    events_ = nullptr;
}

void CardDialog::ConnectButtons()
{
    connect(buttons_.ok, &QPushButton::clicked, this, [this] { Ok_Click(); });
    connect(buttons_.cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });
    connect(buttons_.help, &QPushButton::clicked, this, [this] { Комманда2_Click(); });
    connect(buttons_.tabs, &QTabBar::currentChanged, this, [this](int) { TbS_Click(); });
    const CardHooks& hooks = Hooks();
    const auto bind = [this](QPushButton* b, const std::function<void(CardFields&)>& slot) {
        // A button without a rule behind it is disabled once, at construction, so the hooks have
        // to be installed before the dialog is created. The click handler keeps a reference to the
        // hook, not a copy; the hooks must outlive the dialog.
        b->setEnabled(bool(slot));
        connect(b, &QPushButton::clicked, this, [this, &slot] {
            if (slot)
                slot(*this);
        });
    };
    bind(buttons_.command1, hooks.fillButton);
    bind(buttons_.med, hooks.certificateButton);
    bind(buttons_.svid, hooks.svidButton);
    bind(buttons_.dokPk, hooks.dokPkButton);
}

// Runs near the end of Load, so the texts and defaults put into the controls do not reach the
// field events as if the user had typed them. The event object is created once; a repeated Load
// attaches it again.
void CardDialog::ConnectFieldEvents()
{
    if (!events_)
        events_ = new FieldEvents(*this);
    events_->Attach();
    if (QToolBar* bar = buttons_.toolbar) {
        FillCardToolbar(bar, [this](const QString& key) { Toolbar1_ButtonClick(key); });
        bar->setEnabled(true);
    }
    buttons_.ok->setEnabled(true);
}

void CardDialog::closeEvent(QCloseEvent* event)
{
    // Without the event object the card was not loaded and has nothing to lose, so it closes
    // without a question. Otherwise Form_QueryUnload decides, and a refusal keeps the window open.
    if (events_ && !Form_QueryUnload()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- Load ------------------------------------------------------------------------------------

bool CardDialog::Load()
{
    // 1. Reset.
    row_.Reset();
    cardLoading_ = true;
    app::DialogResult = false;
    const int kind = row_.Kind();
    const bool find = kind == kFindCardKind;
    const int rowsPerColumn = RowsPerColumn(kind);

    // 2.-3. The record query; the row must still exist.
    if (!row_.Open(this))
        return false;

    // 5.-7. Tables and pages.
    if (!lists_)
        lists_ = std::make_unique<CardLists>(this);
    // The same choice is used for all pages of the card. A stored receipt being edited and a new
    // receipt may thus get different field tables.
    const TableChoice choice{app::UseOpenOffice, row_.EditingStoredReceipt()};
    // Kind 0 alone passes the current group to the factory; other kinds pass 0.
    const FieldControlFactory factory(*this, *lists_, kind == 0 ? app::CurGroupId : 0, !row_.ReadOnly());
    const FieldLoader loader(*this, row_);
    CardPageBuilder builder(*this, pages_, buttons_);
    PageLayout layout = builder.BuildPage(0, FieldTable(kind, 0, choice), rowsPerColumn, factory, loader);
    int maxRow = layout.cardRow;
    int maxColumn = layout.cardColumn;
    const int nameIndex = app::CatalogueNameFieldIndex(kind);
    const PageTable page0 = Page(0);
    // The index comes from the catalogue, not from this table, so it is checked against the page
    // size before use. The name is read from the control just filled, which works for the kinds
    // that show it as text. A blank gets its caption separately below.
    if (kind != kBlankKind && nameIndex >= 0 && nameIndex < int(page0.size()) &&
        ShowsName(page0[std::size_t(nameIndex)].kind))
        recordTitle_ = Text(0, nameIndex);
    builder.ArrangePage(0, true);
    if (kind == kStudentKind) {
        // The extra pages are all built before any is arranged. The largest row and column over
        // all pages set the size of the card, so it fits every tab: pages that end in rows 18 and
        // 24 give 24.
        for (int code : {2, 3, 4, 5, 6}) {
            layout = builder.BuildPage(code, FieldTable(kind, code, choice), rowsPerColumn, factory, loader);
            maxRow = std::max(maxRow, layout.cardRow);
            maxColumn = std::max(maxColumn, layout.cardColumn);
        }
        for (int code : {2, 3, 4, 5, 6})
            builder.ArrangePage(code, false);
    }

    // A long list stopped with "Отмена": the card stays closed.
    if (lists_->Cancelled()) {
        // Tested once the pages are built, because the lists are filled while that happens. The
        // caller sees false, as it does for a row that could not be opened.
        cardLoading_ = false;
        return false;
    }

    // 8. Size. 9. Find card. 10. Blank. 11. "Заполнить".
    builder.SizeCard(kind == kStudentKind, maxRow, maxColumn);
    if (find) {
        setWindowTitle(QStringLiteral("Найти: ") + app::SearchCaption);
        buttons_.ok->setText(QStringLiteral("Найти далее"));
        buttons_.ok->setEnabled(bool(Hooks().findNext));
        builder.LayOutFindCard();
    }
    if (kind == kBlankKind)
        setWindowTitle(QStringLiteral("Бланк: ") + Text(0, 0));
    // These are the two kinds that FillCardFromReferences works on.
    buttons_.command1->setVisible(kind == kStudentKind || kind == kGroupKind);

    // 12.-16. Defaults of new rows, the duplicate rule.
    if (PageControls* p0 = Controls(0))
        loader.ApplyNewRowDefaults(*p0);

    // 17. Numbering buttons; the group card's enable rules.
    if (kind == kStudentKind)
        builder.PlaceNumberingButtons();
    // Applied after the defaults of a new row, so that the rules judge the values the user will
    // see.
    if (kind == kGroupKind) {
        ApplyMedicalRule(*this);
        ApplyRetrainingRule(*this);
    }

    // 18. Caption.
    FinishCaption();
    // A copy counts as modified from the start, so closing it asks even when nothing was typed.
    // The assignment comes after the controls are filled and overrides any mark set meanwhile.
    cardModified_ = row_.SaveAsNew();
    builder.ShowStartOfTexts();
    ConnectFieldEvents();
    // Called directly because the tab bar signals changes alone: if the current tab stays the
    // same, nothing else would show its page.
    if (kind == kStudentKind)
        TbS_Click();
    // 19.
    cardLoading_ = false;
    return true;
}

// The find card and the blank keep the captions that Load gave them. Other kinds show the record's
// name; one of 55 characters is cut to its first 40 and "...". New rows and copies show "Новый"
// instead, since the loaded name is not yet that of a stored row.
void CardDialog::FinishCaption()
{
    const int kind = row_.Kind();
    if (kind == kFindCardKind || kind == kBlankKind)
        return;
    QString title;
    if (row_.RecordId() == 0 || row_.IsCopy())
        title = QStringLiteral("Новый");
    else
        title = recordTitle_.size() > 40 ? recordTitle_.left(40) + QStringLiteral("...") : recordTitle_;
    setWindowTitle(app::CatalogueItemCaption(kind) + QStringLiteral(": ") + title);
}

void CardDialog::SetModified()
{
    // Both conditions are needed. An asterisk in the record's own name is not taken for the mark
    // while the card is unmodified, and a copy, which Load flags as modified without a mark, still
    // gets one at its first edit.
    if ((QStringLiteral(" ") + windowTitle()).contains(QLatin1Char('*')) && cardModified_)
        return;
    setWindowTitle(windowTitle() + QStringLiteral(" *"));
    cardModified_ = true;
}

// Shows the page of the chosen tab and then gives the focus that Focus could not set while that
// page was hidden. Cards of other kinds have one page and need neither.
void CardDialog::TbS_Click()
{
    if (row_.Kind() != kStudentKind)
        return;
    const int tab = buttons_.tabs->currentIndex();
    CardPageBuilder(*this, pages_, buttons_).ShowTab(tab);
    if (tab < 0 || tab >= 6)
        return;
    const int code = kPageCodes[tab];
    auto it = pendingFocus_.find(code);
    if (it != pendingFocus_.end()) {
        const int row = it->second;
        // Removed before the focus is set, so the request is used once and a later return to the
        // tab leaves the focus alone.
        pendingFocus_.erase(it);
        if (QWidget* w = GetFieldControl(code, row))
            w->setFocus();
    }
}

// ---- Commands ----------------------------------------------------------------------------------

void CardDialog::Ok_Click()
{
    if (!events_)
        return;  // not loaded
    // A date still being typed is taken (or refused) before anything is checked.
    for (NullableDateEdit* date : findChildren<NullableDateEdit*>()) {
        if (!date->FinishTyping()) {
            date->setFocus();
            return;
        }
    }
    // The state goes in as a copy and is changed by SaveCard; the dialog takes back the modified
    // flag afterwards, also when the save threw.
    CardSaveState state;
    state.modified = cardModified_;
    state.readOnly = row_.ReadOnly();
    state.batchRowLoaded = row_.EditingStoredReceipt();
    // Stay is the starting value so that an exception falls through to the branch that keeps the
    // card open.
    SaveOutcome outcome = SaveOutcome::Stay;
    try {
        outcome = SaveCard(*this, state);
    } catch (const std::exception& e) {
        // A rule that failed before the row was written: the card stays open with its input.
        ShowSaveError(*this, 0, QString::fromLocal8Bit(e.what()));
    }
    // Taken back before the dialog closes. Form_QueryUnload also reads this flag after Ok_Click to
    // learn whether the save went through.
    cardModified_ = state.modified;
    // Saved ends the dialog as accepted, and Close ends it as rejected. After a stopped save or a
    // search the card remains on screen.
    switch (outcome) {
    case SaveOutcome::Saved:
        accept();
        break;
    case SaveOutcome::Close:
        reject();
        break;
    case SaveOutcome::Stay:
    case SaveOutcome::Searched:
        break;
    }
}

// With "yes" the closing is left to Ok_Click, which ends the dialog if the save allows it; a
// failed check leaves the card open. With "no" the edits are dropped first, so the flag is clear
// when the dialog ends and the question is not asked twice.
void CardDialog::Cancel_Click()
{
    if (!cardModified_) {
        reject();
        return;
    }
    switch (AskSaveChanges(this)) {
    case CloseAnswer::Yes:
        Ok_Click();
        break;
    case CloseAnswer::No:
        DropEdits();
        reject();
        break;
    case CloseAnswer::Cancel:
        break;
    }
}

// Decides whether the window may close: true lets it go. The find card holds search input, not a
// record, so it closes without asking. An answer other than yes or no keeps the card open.
bool CardDialog::Form_QueryUnload()
{
    if (row_.Kind() == kFindCardKind || !cardModified_)
        return true;
    switch (AskSaveChanges(this)) {
    case CloseAnswer::Yes:
        Ok_Click();
        // A save that a check stopped keeps the card open with the input.
        return !cardModified_;
    case CloseAnswer::No:
        DropEdits();
        return true;
    case CloseAnswer::Cancel:
    default:
        return false;
    }
}

void CardDialog::DropEdits()
{
    // Edits given up because the session is ending are written to the log; an ordinary "no" from
    // the user is not. The test has to come before the flag is cleared below.
    if (cardModified_ && ui::work::SessionEnding()) {
        QString title = windowTitle();
        // The mark added by SetModified is two characters, a blank and the asterisk, and is cut
        // off so that the log shows the plain caption.
        if (title.endsWith(QStringLiteral(" *")))
            title.chop(2);
        WriteLog(QStringLiteral("Завершение сеанса: изменения карточки \"") + title +
                 QStringLiteral("\" не сохранены (таблица ") + CardTableName(row_.Kind()) +
                 (row_.RecordId() == 0 || row_.IsCopy() ? QStringLiteral(", новая запись)")
                                                        : QStringLiteral(", запись ") +
                                                              QString::number(row_.RecordId()) + QLatin1Char(')')));
    }
    cardModified_ = false;
}

// The find card returns to its first field at each activation and is never left flagged as
// modified by it. For other cards the starting field is set on the first activation alone.
// SkipActivateFocus suppresses one activation and is then reset; since activated_ is set
// regardless, a suppressed first activation is not made up for later.
void CardDialog::Form_Activate()
{
    const int kind = row_.Kind();
    if (kind == kFindCardKind) {
        cardModified_ = false;
        Focus(0, 0);
        SkipActivateFocus = false;
        return;
    }
    // The starting field on the first showing; later activations (after a message box or the
    // chooser) leave the focus where it was.
    if (!activated_ && !SkipActivateFocus) {
        if (kind == kStudentKind) {
            Focus(0, 2);
        } else if (kind == kCurriculumKind) {
            Focus(0, 2);
        } else if (kind == 0) {
            // Kind 0 starts in row 1 while nothing is chosen there or the row is a copy. Otherwise
            // it goes to the final grade, and if the page lacks that caption the focus is not
            // moved.
            if (ListIndex(0, 1) < 0 || row_.IsCopy())
                Focus(0, 1);
            else if (const auto row = FindCaption(QStringLiteral("Итоговая оценка"), Page(0)))
                Focus(0, *row);
        }
    }
    activated_ = true;
    SkipActivateFocus = false;
}

// Gives null when the focus is in another window or on the dialog itself, because a widget is not
// its own ancestor. Commands thus do not act on fields of other windows.
QWidget* CardDialog::ActiveControl() const
{
    QWidget* w = QApplication::focusWidget();
    return w && isAncestorOf(w) ? w : nullptr;
}

void CardDialog::Toolbar1_ButtonClick(const QString& key)
{
    // The command applies to the field that has the focus, so it relies on a click on the toolbar
    // leaving the focus where it was. Copy and paste do nothing outside a field, while undo falls
    // back to the focused widget.
    QWidget* active = ActiveControl();
    const auto field = events_ ? events_->FieldOf(active) : std::nullopt;
    QWidget* control = field ? GetFieldControl(field->page, field->row) : nullptr;
    if (key == QLatin1String("Save")) {
        Ok_Click();
    } else if (key == QLatin1String("Copy")) {
        if (field)
            QApplication::clipboard()->setText(CopyFieldSelection(*this, field->page, field->row, control));
    } else if (key == QLatin1String("Paste")) {
        if (field)
            PasteIntoField(*this, field->page, field->row, control, QApplication::clipboard()->text());
    } else if (key == QLatin1String("Undo")) {
        EditUndo(control ? control : active);
    } else if (key == QLatin1String("keySim")) {
        InsertQuotationMarks();
    } else if (key == QLatin1String("Help")) {
        Комманда2_Click();
    }
}

void CardDialog::InsertQuotationMarks()
{
    // Field, control and selection are all taken before the chooser opens, because afterwards the
    // focus no longer tells which field was meant.
    QWidget* active = ActiveControl();
    const auto field = events_ ? events_->FieldOf(active) : std::nullopt;
    QWidget* control = field ? GetFieldControl(field->page, field->row) : nullptr;
    // The caret and selection as they were before the chooser took the focus.
    const std::pair<int, int> saved = SelectionOf(control);
    const std::optional<QString> mark = QuoteChooserDialog::Choose(this);
    // Nothing is inserted without a field or when the chooser returned no mark. The year field is
    // left out as well, since quotation marks have no place in it.
    if (!field || field->kind == kYear || !mark)
        return;
    if (qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) || dynamic_cast<CardTextEdit*>(control))
        InsertTextAtCaret(control, *mark, saved.first, saved.second);
}

void CardDialog::Комманда2_Click()
{
    if (shell::MainWindow* main = shell::MainWindow::Instance())
        main->mnuHelpManual_Click();
    else
        OpenUserManual();
}

// ---- Field access ------------------------------------------------------------------------------

PageTable CardDialog::Page(int pageCode) const
{
    const PageControls* pc = Controls(pageCode);
    return pc ? pc->table : PageTable{};
}

QWidget* CardDialog::GetFieldControl(int pageCode, int index) const
{
    const PageControls* pc = pages_.InSlotOf(pageCode);
    return pc ? FieldControl(*pc, index) : nullptr;
}

// A missing page gives an empty text, which a caller cannot tell from an empty field. Use Page or
// FindCaption when the difference matters.
QString CardDialog::Text(int page, int row) const
{
    const PageControls* pc = Controls(page);
    return pc ? FieldText(*pc, row) : QString();
}

void CardDialog::SetText(int page, int row, const QString& text)
{
    if (const PageControls* pc = Controls(page))
        SetFieldText(*pc, row, text);
}

std::optional<dao::FieldValue> CardDialog::UntouchedValue(int page, int row) const
{
    const PageControls* pc = Controls(page);
    const QWidget* control = pc ? InputOf(*pc, row) : nullptr;
    return control ? row_.UntouchedValue(control, Text(page, row)) : std::nullopt;
}

// In an editable list the index can remain on an item after its text was deleted; the text is then
// compared with the item and the result is -1. ListData builds on this, so ValidateBlankBatch sees
// an emptied print shop as not chosen.
int CardDialog::ListIndex(int page, int row) const
{
    const QComboBox* c = ListOf(Controls(page), row);
    if (!c)
        return -1;
    // A text typed over the choice (emptied, say) is no choice, as the list box of old reported it.
    const int i = c->currentIndex();
    if (i >= 0 && c->isEditable() && c->currentText() != c->itemText(i))
        return -1;
    return i;
}

// An index outside the list clears the choice. Signals are not blocked here, so a change is seen
// by whatever is connected to the list.
void CardDialog::SetListIndex(int page, int row, int index)
{
    if (QComboBox* c = ListOf(Controls(page), row))
        c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

// nullopt means that nothing is chosen. An item without usable data gives 0, so callers must keep
// the two cases apart.
std::optional<qint64> CardDialog::ListData(int page, int row) const
{
    const QComboBox* c = ListOf(Controls(page), row);
    const int i = ListIndex(page, row);
    if (!c || i < 0)
        return std::nullopt;
    return c->itemData(i, Qt::UserRole).toLongLong();
}

// A value that is not in the list leaves the present choice as it was and returns false.
bool CardDialog::SelectListData(int page, int row, qint64 data)
{
    QComboBox* c = ListOf(Controls(page), row);
    if (!c)
        return false;
    const int k = FindListData(c, data);
    if (k < 0)
        return false;
    c->setCurrentIndex(k);
    return true;
}

int CardDialog::ListCount(int page, int row) const
{
    const QComboBox* c = ListOf(Controls(page), row);
    return c ? c->count() : 0;
}

void CardDialog::AddListItem(int page, int row, const QString& text, qint64 data)
{
    QComboBox* c = ListOf(Controls(page), row);
    if (!c)
        return;
    const int index = c->currentIndex();
    const QString shown = c->currentText();
    // Adding the first item to an empty list makes Qt select it, moving the index from -1 to 0.
    // The index and any typed text are put back with the signals blocked, so extending a list does
    // not count as a choice by the user.
    const QSignalBlocker block(c);
    c->addItem(text, QVariant::fromValue(data));
    if (c->currentIndex() != index)
        c->setCurrentIndex(index);
    // Restoring the index can replace the text in the edit line, so what the user had typed is
    // written back last.
    if (c->isEditable() && c->currentText() != shown)
        c->setEditText(shown);
}

QString CardDialog::ListItemText(int page, int row, int index) const
{
    const QComboBox* c = ListOf(Controls(page), row);
    return c && index >= 0 && index < c->count() ? c->itemText(index) : QString();
}

// An index outside the list gives 0, the same as an item whose data is 0; compare with ListCount
// first if that matters.
qint64 CardDialog::ListItemData(int page, int row, int index) const
{
    const QComboBox* c = ListOf(Controls(page), row);
    return c && index >= 0 && index < c->count() ? c->itemData(index, Qt::UserRole).toLongLong() : 0;
}

// The states are 0 unchecked, 1 checked and 2 undetermined. A row without a check box also reads
// as 0.
int CardDialog::Checked(int page, int row) const
{
    const PageControls* pc = Controls(page);
    const QCheckBox* b = pc ? ControlAt(pc->ch1, row) : nullptr;
    if (!b)
        return 0;
    switch (b->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void CardDialog::SetChecked(int page, int row, int value)
{
    const PageControls* pc = Controls(page);
    if (QCheckBox* b = pc ? ControlAt(pc->ch1, row) : nullptr) {
        // Once the third state has been set, the box keeps offering it to the user; later values
        // do not switch it off again. Values other than 1 and 2 uncheck the box.
        if (value == 2)
            b->setTristate(true);
        b->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    }
}

// An empty date and a row without a date field both give nullopt.
std::optional<QDate> CardDialog::Date(int page, int row) const
{
    const PageControls* pc = Controls(page);
    const NullableDateEdit* d = pc ? ControlAt(pc->dt1, row) : nullptr;
    return d ? d->Value() : std::nullopt;
}

void CardDialog::SetDate(int page, int row, std::optional<QDate> date)
{
    const PageControls* pc = Controls(page);
    if (NullableDateEdit* d = pc ? ControlAt(pc->dt1, row) : nullptr)
        d->SetValue(date);
}

// The input control decides. A row that has none, such as a heading, is judged by its label.
bool CardDialog::Enabled(int page, int row) const
{
    const PageControls* pc = Controls(page);
    if (!pc)
        return false;
    if (const QWidget* w = InputOf(*pc, row))
        return w->isEnabled();
    const QLabel* l = ControlAt(pc->label1, row);
    return l && l->isEnabled();
}

// The whole row is switched together: input, up-down buttons, browse button and label.
void CardDialog::SetEnabled(int page, int row, bool enabled)
{
    const PageControls* pc = Controls(page);
    if (!pc)
        return;
    if (QWidget* w = InputOf(*pc, row))
        w->setEnabled(enabled);
    if (QWidget* u = ControlAt(pc->upDn1, row))
        u->setEnabled(enabled);
    // The browse button stays disabled while no browse rule is installed, even in an enabled row.
    if (QWidget* b = ControlAt(pc->cmd, row))
        b->setEnabled(enabled && bool(Hooks().browseTemplate));
    if (QLabel* l = ControlAt(pc->label1, row))
        l->setEnabled(enabled);
}

// Locked text can still be focused and copied, unlike a disabled field. In a list the lock covers
// the edit line, not the choice from the drop-down; a list without an edit line is unaffected.
void CardDialog::SetLocked(int page, int row, bool locked)
{
    const PageControls* pc = Controls(page);
    if (!pc)
        return;
    if (CardLineEdit* t = ControlAt(pc->text1, row))
        t->setReadOnly(locked);
    if (CardTextEdit* t = ControlAt(pc->text2, row))
        t->setReadOnly(locked);
    if (CardLineEdit* t = ControlAt(pc->text3, row))
        t->setReadOnly(locked);
    for (QComboBox* c : {ControlAt(pc->cm1, row), ControlAt(pc->cm2, row)})
        if (c && c->lineEdit())
            c->lineEdit()->setReadOnly(locked);
}

// The limit applies to the text fields; lists, dates and check boxes have none set here.
void CardDialog::SetMaxLength(int page, int row, int maxLength)
{
    const PageControls* pc = Controls(page);
    if (!pc)
        return;
    if (CardLineEdit* t = ControlAt(pc->text1, row))
        t->SetLimit(maxLength);
    if (CardTextEdit* t = ControlAt(pc->text2, row))
        t->SetLimit(maxLength);
    if (CardLineEdit* t = ControlAt(pc->text3, row))
        t->SetLimit(maxLength);
}

// A field on a hidden tab cannot take the focus yet, so its row is remembered and TbS_Click sets
// the focus when the tab is opened. One row is kept per page, the latest request replacing an
// earlier one.
void CardDialog::Focus(int page, int row)
{
    QWidget* w = GetFieldControl(page, row);
    if (!w)
        return;
    if (page == ShownPage()) {
        w->setFocus();
        // An older request for this page is dropped, or it would pull the focus away at the next
        // change of tab.
        pendingFocus_.erase(page);
    } else {
        pendingFocus_[page] = row;
    }
}

// Cards other than the student card have page 0 alone. On the student card a tab index outside 0
// to 5 also counts as page 0, which keeps the lookup inside kPageCodes.
int CardDialog::ShownPage() const
{
    if (row_.Kind() != kStudentKind)
        return 0;
    const int tab = buttons_.tabs->currentIndex();
    return tab >= 0 && tab < 6 ? kPageCodes[tab] : 0;
}

}  // namespace card
