/*
 * Adapts Qt's editors to the card's input rules and feeds its lists. The two text boxes let Qt
 * apply an edit first, then compare the text before and after it and put back what may stay. The
 * date edit runs its own typing state over QDateEdit: a digit starts it, sections fill in turn,
 * and FinishTyping turns them into a date or restores the earlier one; while typing_ is set, Qt's
 * own validation is held off. YearUpDown steps the number in another box, and CardLists caches one
 * model for each pair of list kind and group.
 */
#include "card/card_widgets.h"

#include "platform/ui/dialogs.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace card {

CardLineEdit::CardLineEdit(QWidget* parent) : QLineEdit(parent) {}

void CardLineEdit::Enforce(const QString& before)
{
    const QString after = text();
    // An edit that does not lengthen the text passes even above the limit, so an overlong stored
    // text can still be shortened: with limit 5, going from 8 characters to 7 is accepted.
    if (limit_ <= 0 || after.size() <= limit_ || after.size() <= before.size())
        return;
    const int cursor = cursorPosition();
    // With limit 5, "abcd" that became "XYZabcd" is cut at its end to "XYZab"; a text that already
    // had 8 characters and grew to 9 goes back to its 8.
    const QString kept = before.size() <= limit_ ? after.left(limit_) : before;
    setText(kept);
    // setText leaves the cursor at the end, so the user's position is put back, held within the
    // shortened text.
    setCursorPosition(std::min(cursor, int(kept.size())));
}

void CardLineEdit::keyPressEvent(QKeyEvent* event)
{
    const QString before = text();
    QLineEdit::keyPressEvent(event);
    Enforce(before);
}

void CardLineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString before = text();
    QLineEdit::inputMethodEvent(event);
    Enforce(before);
}

void CardLineEdit::dropEvent(QDropEvent* event)
{
    const QString before = text();
    QLineEdit::dropEvent(event);
    Enforce(before);
}

CardTextEdit::CardTextEdit(QWidget* parent) : ui::PlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

QString CardTextEdit::Text() const
{
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void CardTextEdit::SetText(const QString& text)
{
    setPlainText(text);
}

void CardTextEdit::Enforce(const QString& before)
{
    // Counted as stored: a line break is two characters.
    const QString after = Text();
    if (limit_ <= 0 || after.size() <= limit_ || after.size() <= before.size())
        return;
    QString kept = before;
    if (before.size() <= limit_) {
        kept = after.left(limit_);
        // The cut may fall inside a line break: with limit 5, "abcd" plus CR LF is cut to "abcd"
        // and a lone CR, which is dropped.
        if (kept.endsWith(QLatin1Char('\r')))
            kept.chop(1);
    }
    setPlainText(kept);
    moveCursor(QTextCursor::End);
}

void CardTextEdit::keyPressEvent(QKeyEvent* event)
{
    const QString before = Text();
    QPlainTextEdit::keyPressEvent(event);
    Enforce(before);
}

void CardTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString before = Text();
    QPlainTextEdit::inputMethodEvent(event);
    Enforce(before);
}

void CardTextEdit::insertFromMimeData(const QMimeData* source)
{
    // A keyboard paste arrives here from inside keyPressEvent, so Enforce runs twice for it; the
    // outer run finds the text already settled.
    const QString before = Text();
    ui::PlainTextEdit::insertFromMimeData(source);
    Enforce(before);
}

QDate NullableDateEdit::NullDate()
{
    // One day below the first real date. As the minimum of the range it is the value for which
    // QDateEdit shows the special text, which is how "no date" is displayed.
    return QDate(1600, 12, 31);
}

NullableDateEdit::NullableDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setDateRange(NullDate(), QDate(9999, 12, 31));
    // A blank and not an empty string, since Qt takes an empty special text as having none.
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    setDate(QDate::currentDate());
    // calendarWidget() gives a calendar only once the popup is enabled, so this must follow
    // setCalendarPopup.
    if (QCalendarWidget* calendar = calendarWidget())
        calendar->installEventFilter(this);
}

bool NullableDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The calendar of an empty date opens on the current month.
    if (event->type() == QEvent::Show && watched == calendarWidget() && !Value()) {
        const QDate today = QDate::currentDate();
        // Only the page shown changes; the date stays empty until the user picks one. Otherwise
        // the calendar would open on December 1600.
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

std::optional<QDate> NullableDateEdit::Value() const
{
    if (date() <= NullDate())
        return std::nullopt;
    return date();
}

void NullableDateEdit::SetValue(std::optional<QDate> value)
{
    // Typing is dropped first, so that a later FinishTyping cannot overwrite the new value with
    // half-typed sections.
    typing_ = false;
    digits_.clear();
    if (!value || !value->isValid() || *value <= NullDate() || *value > QDate(9999, 12, 31))
        setDate(NullDate());
    else
        setDate(*value);
}

namespace {

constexpr int kSectionWidth[3] = {2, 2, 4};

}  // namespace

QValidator::State NullableDateEdit::validate(QString& text, int& pos) const
{
    // A date being typed is taken as a whole at its end, never corrected on the way.
    if (typing_)
        return QValidator::Intermediate;
    return QDateEdit::validate(text, pos);
}

void NullableDateEdit::fixup(QString& text) const
{
    if (!typing_)
        QDateEdit::fixup(text);
}

void NullableDateEdit::StartTyping()
{
    // Must be read before an empty field is set to today, or a refused date would leave today
    // behind instead of the empty field.
    beforeTyping_ = Value();
    int section = 0;
    if (!beforeTyping_) {
        setDate(QDate::currentDate());  // an empty field starts from today, at the day
    } else {
        // The section the caret (or the selection) is in: "dd.MM.yyyy".
        const QLineEdit* edit = lineEdit();
        const int at = edit->hasSelectedText() ? int(edit->selectionStart()) : edit->cursorPosition();
        // Positions 0 to 2 belong to the day, 3 to 5 to the month, the rest to the year.
        section = at <= 2 ? 0 : at <= 5 ? 1 : 2;
    }
    const QDate d = date();
    // Sections start from the current date, so those not typed keep their value: typing 15 over
    // the day of 03.04.2021 and leaving the field gives 15.04.2021.
    sections_[0] = QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
    sections_[1] = QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
    sections_[2] = QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
    typedSection_ = section;
    digits_.clear();
    typing_ = true;
}

// Typing 4 as the day completes it at once as "04" and moves to the month, while 3 waits for a
// second digit, as 30 and 31 are possible.
void NullableDateEdit::TypeDigit(QChar digit)
{
    digits_ += digit;
    sections_[typedSection_] = digits_;
    // A day above 3 or a month above 1 cannot take a second digit.
    const bool whole = digits_.size() == kSectionWidth[typedSection_] ||
                       (digits_.size() == 1 && ((typedSection_ == 0 && digit > QLatin1Char('3')) ||
                                                (typedSection_ == 1 && digit > QLatin1Char('1'))));
    if (whole)
        EndSection();
    else
        ShowTyped();
}

void NullableDateEdit::EndSection()
{
    // Short input is padded on the left, also in the year: "21" becomes 0021, which lies before
    // 1601 and is refused.
    if (!digits_.isEmpty())
        sections_[typedSection_] = digits_.rightJustified(kSectionWidth[typedSection_], QLatin1Char('0'));
    digits_.clear();
    if (typedSection_ == 2) {
        FinishTyping();
        return;
    }
    ++typedSection_;
    ShowTyped();
}

void NullableDateEdit::ShowTyped()
{
    QLineEdit* edit = lineEdit();
    // The date box answers a change of its text or of the caret's part by putting its own date
    // back into the text: what is typed is shown as typed, and taken when the typing ends.
    const QSignalBlocker quiet(edit);
    edit->setText(sections_[0] + QLatin1Char('.') + sections_[1] + QLatin1Char('.') + sections_[2]);
    // Each earlier section adds its length and one for the dot: the month starts at 3, the year at
    // 6.
    int start = 0;
    for (int k = 0; k < typedSection_; ++k)
        start += int(sections_[k].size()) + 1;
    if (digits_.isEmpty())
        edit->setSelection(start, int(sections_[typedSection_].size()));  // the next digit replaces it
    else
        edit->setCursorPosition(start + int(digits_.size()));
}

bool NullableDateEdit::FinishTyping()
{
    if (!typing_)
        return true;
    if (!digits_.isEmpty())
        sections_[typedSection_] = digits_.rightJustified(kSectionWidth[typedSection_], QLatin1Char('0'));
    digits_.clear();
    // Cleared before setDate so that normal validation is back, and before the message: if the
    // field loses focus to the message box, the nested FinishTyping returns at once and no second
    // message appears.
    typing_ = false;
    const QString typed = sections_[0] + QLatin1Char('.') + sections_[1] + QLatin1Char('.') + sections_[2];
    const QDate d = QDate::fromString(typed, QStringLiteral("dd.MM.yyyy"));
    if (d.isValid() && d > NullDate() && d <= QDate(9999, 12, 31)) {
        setDate(d);
        return true;
    }
    SetValue(beforeTyping_);
    ui::Dialogs::Message(d.isValid() ? QStringLiteral("Дата ") + typed +
                                           QStringLiteral(" вне допустимых пределов (с 01.01.1601 по 31.12.9999). "
                                                          "Введите правильную дату.")
                                     : QStringLiteral("Даты ") + typed +
                                           QStringLiteral(" не существует. Введите правильную дату."),
                         ui::Buttons::OK, ui::Icon::Warning, {}, window());
    return false;
}

void NullableDateEdit::focusOutEvent(QFocusEvent* event)
{
    FinishTyping();
    QDateEdit::focusOutEvent(event);
}

void NullableDateEdit::mousePressEvent(QMouseEvent* event)
{
    // A refused date also swallows the click, so it does not act on the date just restored.
    if (!FinishTyping())
        return;
    QDateEdit::mousePressEvent(event);
}

void NullableDateEdit::wheelEvent(QWheelEvent* event)
{
    if (!FinishTyping())
        return;
    QDateEdit::wheelEvent(event);
}

void NullableDateEdit::keyPressEvent(QKeyEvent* event)
{
    const QString t = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && t.size() == 1 && t.at(0).isDigit() && !isReadOnly()) {
        if (!typing_)
            StartTyping();
        TypeDigit(t.at(0));
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        event->ignore();  // a modifier alone ends nothing
        return;
    default:
        break;
    }
    if (typing_) {
        if (plain && t.size() == 1 && QStringLiteral("./,- ").contains(t.at(0))) {
            // A separator with no digits pending is swallowed without skipping a section. In
            // "1.2.2021" the first dot ends the day as 01, the 2 completes the month by itself,
            // and the second dot then changes nothing.
            if (!digits_.isEmpty())
                EndSection();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Backspace && !digits_.isEmpty()) {
            digits_.chop(1);
            sections_[typedSection_] = digits_;
            ShowTyped();
            event->accept();
            return;
        }
        // Any other key takes the typed date first and then acts on it; when the date is refused,
        // the key is dropped.
        if (!FinishTyping()) {
            event->accept();
            return;
        }
    }
    // Stepping from the hidden minimum date would lead to 1601, so the arrow only brings in today.
    if (!Value() && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        setDate(QDate::currentDate());
        return;
    }
    QDateEdit::keyPressEvent(event);
}

YearUpDown::YearUpDown(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        // The arrows take no focus, so clicking them leaves it in the year box.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void YearUpDown::Step(int delta)
{
    if (!buddy_ || buddy_->isReadOnly())
        return;
    bool ok = false;
    int year = buddy_->text().trimmed().toInt(&ok);
    // Text that is not a number becomes the current year with no step applied. A number is stepped
    // and then clamped: 2100 stays 2100 on a step up, and 1800 becomes 1950.
    if (!ok)
        year = QDate::currentDate().year();
    else
        year += delta;
    year = std::clamp(year, 1950, 2100);
    buddy_->setText(QString::number(year));
}

ListEntriesModel::ListEntriesModel(std::vector<refbook::ListEntry> entries, QObject* parent)
    : QAbstractListModel(parent), entries_(std::move(entries))
{
}

int ListEntriesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant ListEntriesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(entries_.size()))
        return {};
    const refbook::ListEntry& e = entries_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return e.text;
    case Qt::UserRole:
        return e.data;
    default:
        return {};
    }
}

ListEntriesModel* CardLists::Model(int listKind, int groupId)
{
    const auto key = std::make_pair(listKind, groupId);
    auto it = models_.find(key);
    if (it != models_.end())
        return it->second;
    bool cancelled = false;
    std::vector<refbook::ListEntry> entries;
    // After one cancelled read no further list is read. An empty model is still created and
    // cached, so callers get a valid pointer; lists loaded earlier keep their entries.
    if (!cancelled_)
        entries = refbook::ReadListEntries(listKind, groupId, nullptr, &cancelled);
    if (cancelled) {
        cancelled_ = true;
        entries.clear();
    }
    // The owner deletes the models as its children; the map only points to them, so Model must not
    // be called after the owner is gone.
    auto* model = new ListEntriesModel(std::move(entries), owner_);
    models_.emplace(key, model);
    return model;
}

}  // namespace card
