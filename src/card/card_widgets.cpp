#include "card/card_widgets.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace card {

CardLineEdit::CardLineEdit(QWidget* parent) : QLineEdit(parent) {}

void CardLineEdit::Enforce(const QString& before)
{
    const QString after = text();
    if (limit_ <= 0 || after.size() <= limit_ || after.size() <= before.size())
        return;
    const int cursor = cursorPosition();
    const QString kept = before.size() <= limit_ ? after.left(limit_) : before;
    setText(kept);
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

CardTextEdit::CardTextEdit(QWidget* parent) : QPlainTextEdit(parent)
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
    const QString before = Text();
    QPlainTextEdit::insertFromMimeData(source);
    Enforce(before);
}

QDate NullableDateEdit::NullDate()
{
    return QDate(1600, 12, 31);
}

NullableDateEdit::NullableDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setDateRange(NullDate(), QDate(9999, 12, 31));
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    setDate(QDate::currentDate());
    if (QCalendarWidget* calendar = calendarWidget())
        calendar->installEventFilter(this);
}

bool NullableDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The calendar of an empty date opens on the current month.
    if (event->type() == QEvent::Show && watched == calendarWidget() && !Value()) {
        const QDate today = QDate::currentDate();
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
    if (!value || !value->isValid() || *value <= NullDate() || *value > QDate(9999, 12, 31))
        setDate(NullDate());
    else
        setDate(*value);
}

void NullableDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (!Value()) {
        const QString t = event->text();
        const bool digit = t.size() == 1 && t.at(0).isDigit();
        if (digit || event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            setDate(QDate::currentDate());
            if (!digit)
                return;
            setCurrentSection(QDateTimeEdit::DaySection);
        }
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
    auto* model = new ListEntriesModel(refbook::ReadListEntries(listKind, groupId), owner_);
    models_.emplace(key, model);
    return model;
}

}  // namespace card
