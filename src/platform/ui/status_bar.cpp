/*
 * Fills a status bar with a stretching text label and two permanent labels, date and time, that a
 * one-second timer rewrites. The labels and the timer are children of the bar, which deletes them.
 * The timer's callback uses the StatusPanels object, so that object must stay alive while the bar
 * does.
 */
#include "platform/ui/status_bar.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTimer>

namespace ui {

StatusPanels::StatusPanels(QStatusBar* bar) : bar_(bar)
{
    QFont font = bar->font();
    font.setPointSizeF(8.25);
    bar->setFont(font);
    text_ = new QLabel(bar);
    text_->setObjectName(QStringLiteral("sbPanel1"));
    text_->setTextFormat(Qt::PlainText);
    // Lets the label shrink below its text's width, so a long text does not force the window
    // wider.
    text_->setMinimumWidth(1);
    date_ = new QLabel(bar);
    date_->setObjectName(QStringLiteral("sbPanel2"));
    time_ = new QLabel(bar);
    time_->setObjectName(QStringLiteral("sbPanel3"));
    for (QLabel* l : {text_, date_, time_}) {
        l->setFont(font);
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
    }
    bar->addWidget(text_, 1);
    bar->addPermanentWidget(date_);
    bar->addPermanentWidget(time_);
    timer_ = new QTimer(bar);
    timer_->setInterval(1000);
    QObject::connect(timer_, &QTimer::timeout, bar, [this] { Refresh(); });
    timer_->start();
    // The first timeout comes only after a second; this fills the panels until then.
    Refresh();
}

void StatusPanels::SetText(const QString& text)
{
    text_->setText(text);
}

QString StatusPanels::Text() const
{
    return text_->text();
}

QLabel* StatusPanels::Panel(int index) const
{
    switch (index) {
    case 1: return text_;
    case 2: return date_;
    case 3: return time_;
    }
    return nullptr;
}

void StatusPanels::Refresh()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    date_->setText(locale.toString(now.date(), QLocale::ShortFormat));
    // Fixed 24-hour form, such as 09:05, whereas the date follows the default locale.
    time_->setText(locale.toString(now.time(), QStringLiteral("HH:mm")));
}

}  // namespace ui
