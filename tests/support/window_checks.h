#pragma once
// Checks of a shown window as the user sees it: every caption whole in its control, no control
// standing over another, every control inside the window. Each returns what it found wrong, one
// text per fault, so that a test expects none and names the faults it finds.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QWidget>

#include <vector>

namespace blankor::test {

namespace window_checks_detail {

inline QString Name(const QWidget* w)
{
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return name + QStringLiteral(" \"") + l->text() + QStringLiteral("\"");
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return name + QStringLiteral(" \"") + b->text() + QStringLiteral("\"");
    return name;
}

// A button's caption as shown: "&" marks the shortcut letter, "&&" stands for "&".
inline QString Shown(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Widgets that hold other controls side by side (rather than being one control themselves).
inline bool IsContainer(const QWidget* w)
{
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return qobject_cast<const QGroupBox*>(w) || qobject_cast<const QStackedWidget*>(w) ||
           qobject_cast<const QTabWidget*>(w) || cls == QLatin1String("QFrame") || cls == QLatin1String("QWidget");
}

// A label without text or picture shows nothing.
inline bool ShowsNothing(const QWidget* w)
{
    const auto* l = qobject_cast<const QLabel*>(w);
    return l && l->text().isEmpty() && l->pixmap().isNull();
}

inline std::vector<QWidget*> VisibleChildren(const QWidget* parent)
{
    std::vector<QWidget*> out;
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && !w->isWindow() && !ShowsNothing(w))
            out.push_back(w);
    return out;
}

// Where a control draws, in its parent's coordinates: a label's text where its alignment puts it,
// any other control its whole rectangle.
inline QRect Drawn(const QWidget* w)
{
    const auto* l = qobject_cast<const QLabel*>(w);
    if (!l || !l->pixmap().isNull() || Qt::mightBeRichText(l->text()))
        return w->geometry();
    const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
    return QFontMetrics(l->font()).boundingRect(l->contentsRect(), flags, l->text()).translated(l->pos());
}

// Every visible control under `window`, not descending into a control's own parts.
inline void Controls(const QWidget* parent, std::vector<QWidget*>& out)
{
    for (QWidget* w : VisibleChildren(parent)) {
        out.push_back(w);
        if (IsContainer(w))
            Controls(w, out);
    }
}

}  // namespace window_checks_detail

// Visible labels, buttons, check boxes, radio buttons and group boxes whose caption does not fit
// the room their control gives it in their own font (wider, or with word wrap taller).
inline QStringList CutCaptions(const QWidget& window)
{
    using namespace window_checks_detail;
    std::vector<QWidget*> all;
    Controls(&window, all);
    QStringList cut;
    for (QWidget* w : all) {
        const QFontMetrics m(w->font());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const QString text = l->text();
            if (text.isEmpty() || Qt::mightBeRichText(text))
                continue;
            const QRect room = l->contentsRect();
            const QRect need = l->wordWrap()
                                   ? m.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text)
                                   : m.boundingRect(QRect(0, 0, 100000, 100000), 0, text);
            if (need.width() > room.width() || need.height() > room.height())
                cut << Name(w);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            const QString text = Shown(b->text());
            if (text.isEmpty())
                continue;
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            QStyle::SubElement element = QStyle::SE_PushButtonContents;
            if (qobject_cast<QCheckBox*>(b))
                element = QStyle::SE_CheckBoxContents;
            else if (qobject_cast<QRadioButton*>(b))
                element = QStyle::SE_RadioButtonContents;
            else if (!qobject_cast<QPushButton*>(b))
                continue;
            const QRect room = b->style()->subElementRect(element, &opt, b);
            const QRect need = m.boundingRect(QRect(0, 0, 100000, 100000), 0, text);
            if (need.width() > room.width() || need.height() > room.height())
                cut << Name(w);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (!g->title().isEmpty() && m.horizontalAdvance(Shown(g->title())) > g->width())
                cut << Name(w) + QStringLiteral(" \"") + g->title() + QStringLiteral("\"");
        }
    }
    return cut;
}

// Pairs of visible sibling controls that draw over each other ("a / b").
inline QStringList OverlappingControls(const QWidget& window)
{
    using namespace window_checks_detail;
    QStringList overlaps;
    std::vector<const QWidget*> parents{&window};
    std::vector<QWidget*> all;
    Controls(&window, all);
    for (QWidget* w : all)
        if (IsContainer(w))
            parents.push_back(w);
    for (const QWidget* parent : parents) {
        const std::vector<QWidget*> kids = VisibleChildren(parent);
        for (std::size_t i = 0; i < kids.size(); ++i)
            for (std::size_t j = i + 1; j < kids.size(); ++j)
                if (Drawn(kids[i]).intersects(Drawn(kids[j])))
                    overlaps << Name(kids[i]) + QStringLiteral(" / ") + Name(kids[j]);
    }
    return overlaps;
}

// Visible controls that draw (partly) outside the window's rectangle or their container's.
inline QStringList ControlsOutside(const QWidget& window)
{
    using namespace window_checks_detail;
    std::vector<QWidget*> all;
    Controls(&window, all);
    QStringList outside;
    for (QWidget* w : all)
        if (!w->parentWidget()->rect().contains(Drawn(w)))
            outside << Name(w);
    return outside;
}

}  // namespace blankor::test
