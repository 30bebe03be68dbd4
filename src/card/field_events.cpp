/*
 * Turns the signals and events of a loaded card into the modified mark, the dependent-field rules
 * and focus moves. Attach records the field controls in fields_ and connects their change signals;
 * the handlers judge a new value by the tag the loader left and do not mark the card while it is
 * loading. Keys and focus changes come through eventFilter instead, where FieldOf climbs from the
 * watched object to its registered field. On a kFindCardKind card, list changes reset the shared
 * search state in app rather than mark the card.
 */
#include "card/field_events.h"

#include "card/card_dialog.h"
#include "card/card_widgets.h"
#include "card/dependent_fields.h"
#include "card/field_control_factory.h"
#include "card/field_edit_commands.h"
#include "card/field_tables.h"
#include "card/field_text_rules.h"
#include "refbook/combo_type_ahead.h"
#include "shell/app_state.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace card {
namespace {

bool TextKind(int kind) { return kind == kText || kind == kFile || kind == 5 || kind == kMemo || kind == kYear; }

QString ControlText(QWidget* control)
{
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line->text();
    if (auto* memo = dynamic_cast<CardTextEdit*>(control))
        return memo->Text();
    return {};
}

}  // namespace

// The card is the QObject parent and destroys this object with itself, so card_ does not outlive
// its target.
FieldEvents::FieldEvents(CardDialog& card) : QObject(&card), card_(card) {}

// Needs the card's controls to be built. A second call would connect the signals again and run the
// handlers twice per change.
void FieldEvents::Attach()
{
    for (int page : kPageCodes) {
        const PageControls* pc = card_.Controls(page);
        if (!pc)
            continue;
        for (int row = 0; row < int(pc->table.size()); ++row) {
            const int kind = pc->table[std::size_t(row)].kind;
            if (kind == kHeading)
                continue;
            if (QWidget* control = card_.GetFieldControl(page, row))
                ConnectField(page, row, kind, control);
        }
    }
    // Inner widgets, such as the edit part of a combo, are watched too, since they can be the ones
    // that receive events. Widgets created after this call are not watched.
    card_.installEventFilter(this);
    for (QWidget* w : card_.findChildren<QWidget*>())
        w->installEventFilter(this);
}

std::optional<FieldEvents::FieldRef> FieldEvents::FieldOf(const QObject* control) const
{
    // The edit part of a combo is not in fields_ but its parent is, so the climb finds the combo's
    // row. It stops at the card, which is why the card itself yields nullopt.
    for (const QObject* o = control; o && o != &card_; o = o->parent()) {
        auto it = fields_.find(o);
        if (it != fields_.end())
            return it->second;
    }
    return std::nullopt;
}

void FieldEvents::ConnectField(int page, int row, int kind, QWidget* control)
{
    fields_[control] = {page, row, kind};
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        connect(line, &QLineEdit::textChanged, this,
                [this, line](const QString& text) { TextChanged(line, text); });
    } else if (auto* memo = dynamic_cast<CardTextEdit*>(control)) {
        connect(memo, &QPlainTextEdit::textChanged, this,
                [this, memo] { TextChanged(memo, memo->Text()); });
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        connect(box, &QCheckBox::stateChanged, this, [this, page, row, box] {
            // The numbers agree with the tags LoadCheck writes, 1 for ticked and 0 for clear; 2
            // stands for the partial state.
            CheckClicked(page, row, box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0);
        });
    } else if (auto* date = dynamic_cast<NullableDateEdit*>(control)) {
        connect(date, &QDateEdit::dateChanged, this, [this, date] {
            if (!card_.Loading() && DateMarks(ControlTag(date), date->Value()))
                card_.SetModified();
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (kind == kList) {
            connect(combo, &QComboBox::currentIndexChanged, this, [this, page, row, combo] { ListClicked(page, row, combo); });
            if (QLineEdit* edit = combo->lineEdit())
                connect(edit, &QLineEdit::textEdited, this, [this, page] { ListTyped(page); });
        } else {  // unit list
            // A unit list is judged by its text, a kList by its index, matching the tags
            // LoadUnitList and LoadList leave.
            connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] {
                if (!card_.Loading() && TextMarks(ControlTag(combo), combo->currentText()))
                    card_.SetModified();
            });
            if (QLineEdit* edit = combo->lineEdit())
                connect(edit, &QLineEdit::textEdited, this, [this] {
                    if (!card_.Loading())
                        card_.SetModified();
                });
        }
    }
}

void FieldEvents::TextChanged(QWidget* control, const QString& text)
{
    // Values written by the loader raise textChanged as well; without this test loading would
    // count as editing.
    if (card_.Loading())
        return;
    if (TextMarks(ControlTag(control), text))
        card_.SetModified();
}

void FieldEvents::CheckClicked(int page, int row, int state)
{
    // The rules below are skipped during loading too, so the loader sets dependent state itself,
    // for example in LoadDate and ApplyNewRowDefaults.
    if (card_.Loading())
        return;
    const int kind = card_.Kind();
    if (CheckMarks(ControlTag(card_.GetFieldControl(page, row)), state))
        card_.SetModified();
    if (page == 0 && kind == kGroupKind)
        ApplyRetrainingRule(card_);
    if (page == 0 && kind == kFindCardKind)
        RestartSearch();
    if (page == 2 && kind == kStudentKind)
        ApplyDuplicateRule(card_);
}

void FieldEvents::ListClicked(int page, int row, QComboBox* combo)
{
    const int kind = card_.Kind();
    // Stands before the loading test, so the medical rule follows selections made by the loader as
    // well as those made by the user.
    if (page == 0 && kind == kGroupKind)
        ApplyMedicalRule(card_);
    if (kind == kFindCardKind) {
        RestartSearch();
    } else {
        if (card_.Loading())
            return;
        if (ListMarks(ControlTag(combo), combo->currentIndex()))
            card_.SetModified();
        if (page == 0 && kind == kGroupKind && combo->currentIndex() >= 0) {
            const PageTable table = card_.Page(0);
            if (QString::fromUtf8(table[std::size_t(row)].field).compare(QLatin1String("IDO"), Qt::CaseInsensitive) == 0 &&
                Hooks().specialityChosen)
                Hooks().specialityChosen(card_, row);
        }
    }
    if (card_.Loading())
        return;
    // These are the discipline rows. The type list that LoadList enables sits right below: row 2
    // under row 1 for kind 0, row 3 under row 2 for a curriculum.
    if (page == 0 && ((kind == 0 && row == 1) || (kind == kCurriculumKind && row == 2)))
        ApplyRowTypeRule(card_, page, row);
}

void FieldEvents::ListTyped(int page)
{
    if (page == 0 && card_.Kind() == kGroupKind)
        ApplyMedicalRule(card_);
    if (card_.Kind() == kFindCardKind) {
        RestartSearch();
        return;
    }
    if (!card_.Loading())
        card_.SetModified();
}

void FieldEvents::ListLeft(int page, int row)
{
    const int kind = card_.Kind();
    if (kind == kFindCardKind)
        RestartSearch();
    if (kind == kReceiptKind && !card_.EditingStoredReceipt() && page == 0 && row == 4 && Hooks().blankKindLeft)
        Hooks().blankKindLeft(card_, row);
}

// Makes the next search start afresh after its conditions change. The start row is taken from the
// current position, so the search goes on from there rather than from row 0.
void FieldEvents::RestartSearch()
{
    app::SearchMatchCount = 0;
    app::SearchRestart = true;
    app::SearchColumn = -1;
    app::SearchWrapped = false;
    app::SearchStartRow = app::SearchPosition;
}

void FieldEvents::TextGotFocus(const FieldRef& f, QWidget* control)
{
    // Fills an empty field of a new student from the row 8 above it: row 10 takes row 2 with part
    // 0, row 11 row 3 with part 1, row 12 row 4 with part 2. Text already present is kept.
    if (f.page == 0 && card_.Kind() == kStudentKind && card_.RecordId() == 0 && !card_.IsCopy() &&
        (f.row == 10 || f.row == 11 || f.row == 12) && card_.Text(0, f.row).trimmed().isEmpty() &&
        Hooks().declineEnding) {
        card_.SetText(0, f.row, Hooks().declineEnding(card_.Text(0, f.row - 8), f.row - 10));
    }
    // The selection is queued because the mouse click that brought the focus is still to be
    // handled and would place the caret and drop it. The box is the context object, so the call is
    // discarded if the box is destroyed first.
    if (auto* line = qobject_cast<QLineEdit*>(control))
        QMetaObject::invokeMethod(line, [line] { line->selectAll(); }, Qt::QueuedConnection);
    else if (auto* memo = dynamic_cast<CardTextEdit*>(control))
        QMetaObject::invokeMethod(memo, [memo] { memo->selectAll(); }, Qt::QueuedConnection);
}

void FieldEvents::TextLostFocus(const FieldRef& f, QWidget* control)
{
    if (card_.Kind() != kReceiptKind || card_.EditingStoredReceipt() || f.page != 0)
        return;
    if (f.row != 7 && f.row != 8 && f.row != 11 && f.row != 12)
        return;
    // Without a positive limit there is no width to pad to.
    auto* line = dynamic_cast<CardLineEdit*>(control);
    if (!line || line->Limit() <= 0)
        return;
    // setText() raises textChanged, so a padded number goes through TextChanged like a typed one.
    // An unchanged text is not written back, as that would clear the undo history.
    const QString padded = PadReceiptNumber(line->text(), line->Limit());
    if (padded != line->text())
        line->setText(padded);
}

// The combo is read into a ComboState, the validation may alter that state, and the result is
// written back. A combo without a type-ahead is left as it is.
void FieldEvents::ValidateList(QComboBox* combo)
{
    if (auto* typeAhead = combo->findChild<refbook::ComboTypeAhead*>()) {
        refbook::ComboState s = typeAhead->Read();
        refbook::ComboAutoCompleteValidate(s);
        typeAhead->Write(s);
    }
}

bool FieldEvents::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the first receiver of a key handles it: a key that a control passes up to its
        // parent comes through here again.
        if (watched != QApplication::focusWidget() && watched != &card_)
            return false;
        // On the card itself this is nullopt, so a key that climbs up to it can still act as a
        // shortcut but does not repeat the steps tied to a field.
        const std::optional<FieldRef> field = FieldOf(watched);
        switch (ClassifyKey(key->key(), key->modifiers())) {
        case CardKey::Enter:
            if (field && EnterMovesFrom(field->kind)) {
                if (auto* combo = qobject_cast<QComboBox*>(card_.GetFieldControl(field->page, field->row));
                    combo && combo->view() && combo->view()->isVisible())
                    return false;  // the open drop-down takes its Enter
                // Enter is consumed even when the next field cannot take the focus.
                FocusNextField(field->page, field->row);
                return true;
            }
            return false;
        case CardKey::CtrlEnter:
            // Ctrl+Enter leaves the focus in the list, so the check made on leaving has not run
            // yet; it has to come before OK.
            if (field && field->kind == kList)
                if (auto* combo = qobject_cast<QComboBox*>(card_.GetFieldControl(field->page, field->row)))
                    ValidateList(combo);
            card_.Ok_Click();
            return true;
        case CardKey::Escape:
            card_.Cancel_Click();
            return true;
        case CardKey::None:
            break;
        }
        if (key->key() == Qt::Key_S && key->modifiers() == Qt::ControlModifier) {
            card_.Toolbar1_ButtonClick(QStringLiteral("Save"));
            return true;
        }
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            card_.Toolbar1_ButtonClick(QStringLiteral("Help"));
            return true;
        }
        if (field && field->kind == kList && field->page == 0 && card_.Kind() == kFindCardKind)
            RestartSearch();
        // The filter sees the key before the control does, so the text judged here is the one
        // before the deletion. The deletion itself arrives afterwards through textChanged.
        if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) && field &&
            (field->kind == kText || field->kind == kFile || field->kind == 5 || field->kind == kMemo)) {
            QWidget* control = card_.GetFieldControl(field->page, field->row);
            TextChanged(control, ControlText(control));
        }
        return false;
    }
    case QEvent::FocusIn:
        // Looking up watched itself keeps inner widgets out, so the casts here and under FocusOut
        // meet a registered control and not a part of one.
        if (const auto field = FieldOf(watched); field && fields_.count(watched)) {
            // Returning to the card from a message box or the chooser is no entering.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (TextKind(field->kind) && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                TextGotFocus(*field, static_cast<QWidget*>(watched));
            // The sex of a new student guessed from the names.
            if (field->kind == kList && field->page == 0 && card_.Kind() == kStudentKind && card_.RecordId() == 0 &&
                !card_.IsCopy() && QString::fromUtf8(card_.Page(0)[std::size_t(field->row)].caption) == QStringLiteral("Пол") &&
                Hooks().sexListEntered)
                Hooks().sexListEntered(card_, field->row);
        }
        return false;
    case QEvent::FocusOut:
        if (const auto field = FieldOf(watched); field && fields_.count(watched)) {
            if (field->kind == kText)
                TextLostFocus(*field, static_cast<QWidget*>(watched));
            // Leaving a list (not for its own drop-down): its text checked against the entries
            // first, as the combo's focus-out does not reach the type-ahead of its edit part.
            if (field->kind == kList && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                ValidateList(static_cast<QComboBox*>(watched));
                ListLeft(field->page, field->row);
            }
        }
        return false;
    case QEvent::WindowActivate:
        // Qt passes WindowActivate on to the window's children, which are watched too; without
        // this test Form_Activate would run for them as well.
        if (watched == &card_)
            card_.Form_Activate();
        return false;
    default:
        return false;
    }
}

void FieldEvents::FocusNextField(int page, int row)
{
    const int next = NextFieldRow(card_.Page(page), row);
    if (next < 0) {
        card_.OkButton()->setFocus();
        return;
    }
    QWidget* w = card_.GetFieldControl(page, next);
    // No further row is tried: if the next field is disabled, hidden or missing, the focus stays
    // where it is.
    if (w && w->isEnabled() && w->isVisible())
        w->setFocus();
}

}  // namespace card
