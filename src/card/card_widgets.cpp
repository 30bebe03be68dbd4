#include "card/card_widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace card {

CardLineEdit::CardLineEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.size() <= limit_ || limit_ <= 0 || t.size() <= last_.size())
            last_ = t;
    });
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { OnTextEdited(t); });
}

void CardLineEdit::OnTextEdited(const QString& text)
{
    if (limit_ <= 0 || text.size() <= limit_ || text.size() <= last_.size()) {
        last_ = text;
        return;
    }
    // Typing or pasting past the limit: keep what fits, or refuse when the old text was already longer.
    const int cursor = cursorPosition();
    const QString kept = last_.size() <= limit_ ? text.left(limit_) : last_;
    last_ = kept;
    setText(kept);
    setCursorPosition(std::min(cursor, int(kept.size())));
}

CardTextEdit::CardTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { OnChanged(); });
}

void CardTextEdit::SetText(const QString& text)
{
    setting_ = true;
    setPlainText(text);
    last_ = text;
    setting_ = false;
}

void CardTextEdit::OnChanged()
{
    const QString text = toPlainText();
    if (setting_ || limit_ <= 0 || text.size() <= limit_ || text.size() <= last_.size()) {
        last_ = text;
        return;
    }
    const QString kept = last_.size() <= limit_ ? text.left(limit_) : last_;
    setting_ = true;
    setPlainText(kept);
    moveCursor(QTextCursor::End);
    setting_ = false;
    last_ = kept;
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

}  // namespace card
