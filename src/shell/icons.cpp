/*
 * Draws the program's icons in code and selects them by a text key, with a few taken from the
 * current Qt style. Each drawing function paints on a Canvas in units of a 16 x 16 grid and takes
 * the pixmap from Finish, and TwoSizes calls it once for each size of the icon. Fonts and style
 * come from QApplication, so the application object must exist before an icon is asked for.
 */
#include "shell/icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace shell {

namespace {

// A transparent square pixmap of the given size, with a painter that draws on a 16 x 16 grid.
struct Canvas {
    // The order of these two members matters: the pixmap has to be constructed before the painter
    // that opens on it, and the painter is destroyed first.
    QPixmap pixmap;
    QPainter painter;
    explicit Canvas(int size) : pixmap(Blank(size)), painter(&pixmap)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        // At size 32 the factor is 2, so a pen 0.8 wide covers 1.6 pixels. Dividing by 16.0 keeps
        // fractions for sizes that are no multiple of 16.
        painter.scale(size / 16.0, size / 16.0);
    }
    QPixmap Finish()
    {
        // Painting has to end before the pixmap is handed out, so nothing more can be drawn on
        // this Canvas afterwards.
        painter.end();
        return pixmap;
    }
    static QPixmap Blank(int size)
    {
        QPixmap pm(size, size);
        // A new QPixmap has undefined contents until it is filled.
        pm.fill(Qt::transparent);
        return pm;
    }
};

// The same drawing at toolbar size and at twice that.
template <class Draw>
QIcon TwoSizes(Draw draw)
{
    QIcon icon;
    icon.addPixmap(draw(16));
    icon.addPixmap(draw(32));
    return icon;
}

// A sheet of paper with a coloured band and a letter: the grade books and reference books.
QPixmap Sheet(const QColor& band, const QString& letter, int size)
{
    Canvas c(size);
    QPainter& p = c.painter;
    p.setPen(QPen(QColor(80, 80, 80), 0.8));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1, 1);
    // Without a pen the band from x 3 to 13 stays inside the sheet's outline at 2.5 and 13.5.
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRect(QRectF(3, 2, 10, 4));
    QFont f = QApplication::font();
    // The font size is scaled like the shapes: 8 units give 16 pixels in the 32-pixel drawing.
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(band.darker(160));
    // The text area begins at y 6, where the band ends. An empty letter leaves a plain sheet.
    p.drawText(QRectF(2.5, 6, 11, 8.5), Qt::AlignCenter, letter);
    return c.Finish();
}

// Figures of people: the students book.
QPixmap People(int size)
{
    Canvas c(size);
    QPainter& p = c.painter;
    p.setPen(QPen(QColor(30, 70, 130), 0.8));
    p.setBrush(QColor(90, 150, 220));
    p.drawEllipse(QPointF(5.5, 5), 2.3, 2.3);
    p.drawRoundedRect(QRectF(2, 8, 7, 6), 2, 2);
    // Painted second, so this figure covers the first one where their bodies overlap, from x 7.5
    // to 9.
    p.setBrush(QColor(120, 190, 120));
    p.setPen(QPen(QColor(40, 110, 40), 0.8));
    p.drawEllipse(QPointF(11, 5.5), 2.3, 2.3);
    p.drawRoundedRect(QRectF(7.5, 8.5, 7, 6), 2, 2);
    return c.Finish();
}

// A building: the organisation.
QPixmap Building(int size)
{
    Canvas c(size);
    QPainter& p = c.painter;
    p.setPen(QPen(QColor(90, 60, 30), 0.8));
    p.setBrush(QColor(220, 190, 140));
    QPainterPath roof;
    roof.moveTo(1.5, 6);
    roof.lineTo(8, 1.5);
    roof.lineTo(14.5, 6);
    roof.closeSubpath();
    p.drawPath(roof);
    p.setBrush(QColor(240, 225, 195));
    p.drawRect(QRectF(2.5, 6, 11, 8));
    p.setBrush(QColor(110, 80, 50));
    // Windows 1.6 wide at steps of 3.2 leave equal gaps, and the last ends at 12, as far from the
    // wall's edge as the first.
    for (double x : {4.0, 7.2, 10.4})
        p.drawRect(QRectF(x, 7.5, 1.6, 5));
    return c.Finish();
}

// An open book: the registration books.
QPixmap Book(int size)
{
    Canvas c(size);
    QPainter& p = c.painter;
    p.setPen(QPen(QColor(120, 40, 30), 0.8));
    p.setBrush(QColor(200, 70, 50));
    p.drawRoundedRect(QRectF(2, 2, 12, 12), 1, 1);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 3, 9, 10));
    p.setPen(QPen(QColor(150, 150, 150), 0.7));
    for (double y : {5.5, 7.5, 9.5, 11.5})
        p.drawLine(QPointF(5, y), QPointF(12, y));
    return c.Finish();
}

// A printer.
QPixmap Printer(int size)
{
    Canvas c(size);
    QPainter& p = c.painter;
    p.setPen(QPen(QColor(60, 60, 60), 0.8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    // The order makes the picture: the body hides the foot of the upper sheet, and the lower sheet
    // is then painted over the body.
    p.setBrush(QColor(170, 170, 175));
    p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1, 1);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10, 7, 4.5));
    p.setBrush(QColor(60, 180, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(12.5, 8), 0.8, 0.8);
    return c.Finish();
}

// A round badge with a sign: help ("?") and the assistant ("i").
QPixmap Badge(const QColor& colour, const QString& sign, int size)
{
    Canvas c(size);
    QPainter& p = c.painter;
    p.setPen(QPen(colour.darker(140), 0.8));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont f = QApplication::font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, sign);
    return c.Finish();
}

QIcon BadgeIcon(const QColor& colour, const QString& sign)
{
    // Capturing by reference is enough because TwoSizes calls the drawing before it returns and
    // keeps no copy.
    return TwoSizes([&](int size) { return Badge(colour, sign, size); });
}

QIcon Both(QPixmap (*draw)(int)) { return TwoSizes(draw); }

QIcon SheetIcon(const QColor& band, const QString& letter)
{
    return TwoSizes([&](int size) { return Sheet(band, letter, size); });
}

}  // namespace

// Keys are matched exactly, including case. Some letters occur twice, such as "Д" for "New" and
// "SpravDisc", and only the band colour tells those icons apart.
QIcon ToolbarIcon(const QString& key)
{
    QStyle* style = QApplication::style();
    if (key == u"New")
        return SheetIcon(QColor(60, 120, 200), QStringLiteral("Д"));
    if (key == u"NewPer")
        return SheetIcon(QColor(150, 90, 200), QStringLiteral("П"));
    if (key == u"NewSvid")
        return SheetIcon(QColor(40, 160, 120), QStringLiteral("С"));
    if (key == u"NewAkadem")
        return SheetIcon(QColor(210, 140, 40), QStringLiteral("А"));
    if (key == u"keyNew")
        return style->standardIcon(QStyle::SP_FileIcon);
    if (key == u"Open")
        return style->standardIcon(QStyle::SP_DialogOpenButton);
    if (key == u"Save")
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    if (key == u"Print")
        return Both(Printer);
    if (key == u"SpravMe")
        return Both(Building);
    if (key == u"SpravSpec")
        return SheetIcon(QColor(90, 110, 130), QStringLiteral("С"));
    if (key == u"SpravGrup")
        return SheetIcon(QColor(40, 140, 170), QStringLiteral("Г"));
    if (key == u"SpravStud")
        return Both(People);
    if (key == u"SpravDisc")
        return SheetIcon(QColor(180, 80, 80), QStringLiteral("Д"));
    if (key == u"SpravPlan")
        return SheetIcon(QColor(110, 150, 60), QStringLiteral("У"));
    if (key == u"keyBook" || key == u"keyBookMed")
        return Both(Book);
    if (key == u"keyHelp")
        return BadgeIcon(QColor(40, 110, 200), QStringLiteral("?"));
    if (key == u"keyStart")
        return BadgeIcon(QColor(40, 160, 90), QStringLiteral("i"));
    // An unknown key gets a grey sheet without a letter, so its button still shows a picture.
    return SheetIcon(QColor(128, 128, 128), QString());
}

QIcon ProgramIcon()
{
    // Shares its blue band with the "New" icon and differs from it by the letter.
    return SheetIcon(QColor(60, 120, 200), QStringLiteral("Б"));
}

}  // namespace shell
