// A list's cells look as Qt's own item delegate draws them (each line break a blank, a text too
// long for its cell ending in "…" on the row's baseline), and the list sizes its cells as the
// style does.
#include "refbook/list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

using refbook::ListView;

// Texts with line breaks, and how the list is to show them: in one line, each break a blank (CR LF
// as one), as the card shows them.
const std::map<QString, QString>& ShownAs()
{
    static const std::map<QString, QString> shown = {
        {QStringLiteral("первая\nвторая"), QStringLiteral("первая вторая")},
        {QStringLiteral("12\r\n34"), QStringLiteral("12 34")},
        {QStringLiteral("01.09\u20282023"), QStringLiteral("01.09 2023")},
        {QStringLiteral("длинное\rпримечание\u2029с переносами, которое не помещается"),
         QStringLiteral("длинное примечание с переносами, которое не помещается")},
        {QStringLiteral("a\n"), QStringLiteral("a ")},
    };
    return shown;
}

// Qt's own painting of the list's cells: QStyledItemDelegate, each text as the list is to show it.
class QtCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        const auto it = ShownAs().find(value.toString());
        return it != ShownAs().end() ? it->second : QStyledItemDelegate::displayText(value, locale);
    }
};

// A list of every kind of cell: Kazakh and Russian texts, numbers right-aligned, dates centred, a
// text too long for its column, one in another script, kerned pairs, empty cells, blanks, line
// breaks.
void Fill(ListView& list)
{
    list.SetupColumns({QString(), QStringLiteral("Фамилия"), QStringLiteral("Номер"), QStringLiteral("Дата"),
                       QStringLiteral("Примечание"), QStringLiteral("Другое")},
                      {0, 0, 1, 2, 0, 0});
    const std::vector<std::vector<QString>> rows = {
        {"", "Әлиев Қанат", "12", "01.09.2023", "Да", "AVATAR Ту"},
        {"", "Ёлкина", "7", "15.06.2024", "Очень длинное примечание, которое не помещается в столбец", " "},
        {"", "Ұлан", "1234567", "", "مرحبا بالعالم", "fi fl"},
        {"", "Smith John", "0", "31.12.1999", "", "  пробелы  "},
        {"", "Іргебаев", "-5", "29.02.2000", "№ 5 «копия»", "Ае\u0301"},
        {"", "первая\nвторая", "12\r\n34", "01.09\u20282023", "длинное\rпримечание\u2029с переносами, которое не помещается", "a\n"},
    };
    list.Model()->BeginLoad();
    int key = 0;
    for (const auto& cells : rows)
        list.Model()->AppendRow(QStringLiteral("R%1").arg(++key), cells.data());
    list.Model()->EndLoad();
    const int widths[] = {0, 110, 70, 90, 150, 90};
    for (int c = 1; c < 6; ++c)
        list.header()->resizeSection(c, widths[c]);
    list.setVisible(true);
}

// The list's viewport painted by a delegate: the list's own, or another one.
QImage Painted(ListView& list, QAbstractItemDelegate* cells)
{
    list.setItemDelegate(cells);
    list.viewport()->update();
    QApplication::processEvents();
    return list.viewport()->grab().toImage();
}

void SaveShots(const QImage& ours, const QImage& qt, const QString& name)
{
    if (!qEnvironmentVariableIsSet("BLANKOR_SHOTS"))
        return;
    ours.save(qEnvironmentVariable("BLANKOR_SHOTS") + QStringLiteral("/ours-%1.png").arg(name));
    qt.save(qEnvironmentVariable("BLANKOR_SHOTS") + QStringLiteral("/qt-%1.png").arg(name));
}

TEST(ListPainting, RowsLookAsQtPaintsThem)
{
    QWidget window;
    window.resize(560, 200);
    ListView list(&window);
    list.setGeometry(0, 0, 560, 200);
    Fill(list);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QAbstractItemDelegate* ours = list.itemDelegate();
    QtCells qtCells;
    struct Case {
        const char* name;
        int current;
        std::vector<int> selected;
        bool focus;
    };
    const Case cases[] = {
        {"nothing selected", -1, {}, false},
        {"the current row with the focus", 1, {1}, true},
        {"several rows, the focus elsewhere", 3, {0, 2, 5}, false},
        {"the current row not selected, with the focus", 2, {4}, true},
        {"the row of line breaks current, with the focus", 5, {5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.selectionModel()->clear();
        if (c.current >= 0)
            list.selectionModel()->setCurrentIndex(list.Model()->index(c.current, 1), QItemSelectionModel::NoUpdate);
        for (int r : c.selected)
            list.selectionModel()->select(list.Model()->index(r, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (c.focus)
            list.setFocus();
        else
            window.setFocus();
        QApplication::processEvents();
        ASSERT_EQ(list.hasFocus(), c.focus);
        const QImage mine = Painted(list, ours);
        const QImage qt = Painted(list, &qtCells);
        EXPECT_TRUE(mine == qt);
        if (mine != qt)
            SaveShots(mine, qt, QString::fromLatin1(c.name));
        // The rows painted through the list's delegate, cell by cell: the same.
        list.SetDirectRowPainting(false);
        const QImage through = Painted(list, ours);
        list.SetDirectRowPainting(true);
        EXPECT_TRUE(through == qt);
        if (through != qt)
            SaveShots(through, qt, QStringLiteral("through the delegate, ") + QString::fromLatin1(c.name));
    }
    // Scrolled sideways: the columns cut at the left still look the same.
    list.header()->resizeSection(4, 400);
    QApplication::processEvents();
    list.horizontalScrollBar()->setValue(60);
    QApplication::processEvents();
    const QImage mine = Painted(list, ours);
    const QImage qt = Painted(list, &qtCells);
    EXPECT_TRUE(mine == qt);
    if (mine != qt)
        SaveShots(mine, qt, QStringLiteral("scrolled"));
    list.setItemDelegate(ours);
}

// A tree view in report form over the list's rows and selection, as the lists were once made:
// whole rows selected, the focus frame over the whole row, the key column hidden, the columns of
// the list's widths.
void SetUpTree(QTreeView& tree, ListView& list, QAbstractItemDelegate* cells)
{
    tree.setRootIsDecorated(false);
    tree.setItemsExpandable(false);
    tree.setUniformRowHeights(true);
    tree.setAllColumnsShowFocus(true);
    tree.setSelectionBehavior(QAbstractItemView::SelectRows);
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree.setModel(list.Model());
    tree.setSelectionModel(list.selectionModel());
    tree.setItemDelegate(cells);
    tree.header()->setStretchLastSection(false);
    tree.header()->setMinimumSectionSize(0);
    for (int c = 0; c < list.Model()->columnCount(); ++c)
        tree.header()->resizeSection(c, list.header()->sectionSize(c));
    tree.header()->setSectionHidden(0, true);
}

// The list looks as a tree view in report form painting the same rows through Qt's delegate, in
// each state of the selection, the current row and the focus, and scrolled sideways.
TEST(ListPainting, RowsLookAsATreeViewPaintsThem)
{
    QWidget window;
    window.resize(560, 420);
    ListView list(&window);
    list.setGeometry(0, 0, 560, 200);
    Fill(list);
    QtCells qtCells;
    QTreeView tree(&window);
    tree.setGeometry(0, 210, 560, 200);
    SetUpTree(tree, list, &qtCells);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(list.viewport()->size(), tree.viewport()->size());
    struct Case {
        const char* name;
        int current;
        std::vector<int> selected;
        bool focus;
    };
    const Case cases[] = {
        {"nothing selected", -1, {}, false},
        {"the current row with the focus", 1, {1}, true},
        {"several rows, the focus elsewhere", 3, {0, 2, 5}, false},
        {"the current row not selected, with the focus", 2, {4}, true},
        {"the row of line breaks current, with the focus", 5, {5}, true},
    };
    for (const bool sideways : {false, true}) {
        if (sideways) {
            for (QHeaderView* h : {list.header(), tree.header()})
                h->resizeSection(4, 400);
            QApplication::processEvents();
            list.horizontalScrollBar()->setValue(60);
            tree.horizontalScrollBar()->setValue(60);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (sideways ? ", scrolled" : ""));
            list.selectionModel()->clear();
            if (c.current >= 0)
                list.selectionModel()->setCurrentIndex(list.Model()->index(c.current, 1), QItemSelectionModel::NoUpdate);
            for (int r : c.selected)
                list.selectionModel()->select(list.Model()->index(r, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QImage shown[2];
            for (int i = 0; i < 2; ++i) {
                QAbstractItemView& view = i == 0 ? static_cast<QAbstractItemView&>(list) : tree;
                if (c.focus)
                    view.setFocus();
                else
                    window.setFocus();
                QApplication::processEvents();
                ASSERT_EQ(view.hasFocus(), c.focus);
                // A current row brings a tree view back to its column; the list stays sideways.
                // Both are looked at from the same place.
                if (sideways) {
                    view.horizontalScrollBar()->setValue(60);
                    QApplication::processEvents();
                }
                if (i == 0)
                    shown[i] = Painted(list, list.itemDelegate());
                view.viewport()->update();
                QApplication::processEvents();
                if (i == 1)
                    shown[i] = tree.viewport()->grab().toImage();
            }
            // The list painted directly, then through Qt's delegate as the tree is.
            EXPECT_TRUE(shown[0] == shown[1]);
            if (shown[0] != shown[1])
                SaveShots(shown[0], shown[1], QStringLiteral("tree, ") + QString::fromLatin1(c.name));
            QAbstractItemDelegate* ours = list.itemDelegate();
            if (c.focus)
                list.setFocus();
            QApplication::processEvents();
            const QImage through = Painted(list, &qtCells);
            list.setItemDelegate(ours);
            EXPECT_TRUE(through == shown[1]);
            if (through != shown[1])
                SaveShots(through, shown[1], QStringLiteral("tree through Qt's delegate, ") + QString::fromLatin1(c.name));
        }
    }
}

void Load(ListView& list, const std::vector<std::vector<QString>>& rows)
{
    list.Model()->BeginLoad();
    int key = 0;
    for (const auto& cells : rows)
        list.Model()->AppendRow(QStringLiteral("R%1").arg(++key), cells.data());
    list.Model()->EndLoad();
}

// What the screen shows of a window (its backing store): the paints it had so far, not a new one.
QImage OnScreen(QWidget& window)
{
    // The platform paints a window a few milliseconds after it is asked to.
    QTest::qWait(50);
    return window.screen()->grabWindow(window.winId()).toImage();
}

// A list read again shows the new rows, nothing of the old ones selected, whether it has as many
// rows as before (replaced where they stand, only the columns that changed and the row that was
// selected painted again) or not (read anew): the screen shows what a list that had only them
// shows.
TEST(ListPainting, AListReadAgainShowsOnlyItsNewRows)
{
    const std::vector<std::vector<QString>> before = {
        {"", "Әлиев", "1", "01.09.2023", "Да", "x"}, {"", "Ёлкина", "2", "", "", ""}, {"", "Ұлан", "3", "", "", ""}};
    const std::vector<std::vector<QString>> again[] = {
        {{"", "Бекова", "7", "02.02.2002", "Нет", "y"}, {"", "Жанов", "8", "", "", ""}, {"", "Іргебаев", "9", "", "", ""}},
        {{"", "Қасым", "10", "", "", ""}, {"", "Смағұл", "11", "", "", ""}},
        // One column changed (only it is painted again, and the row that was selected), and none.
        {{"", "Әлиев", "1", "01.09.2023", "Нет", "x"}, {"", "Ёлкина", "2", "", "Да", ""}, {"", "Ұлан", "3", "", "", ""}},
        before,
    };
    QWidget windows[2];
    ListView* lists[2];
    for (int i = 0; i < 2; ++i) {
        windows[i].resize(560, 200);
        lists[i] = new ListView(&windows[i]);
        lists[i]->setGeometry(0, 0, 560, 200);
        Fill(*lists[i]);
        windows[i].show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows[i]));
    }
    ListView& list = *lists[0];
    ListView& fresh = *lists[1];
    const std::vector<int> changedColumns[] = {{1, 2, 3, 4, 5}, {}, {4}, {}};
    for (size_t i = 0; i < std::size(again); ++i) {
        const auto& rows = again[i];
        SCOPED_TRACE(i);
        Load(list, before);
        list.SelectOnly(1);
        OnScreen(windows[0]);
        Load(list, rows);
        EXPECT_EQ(list.Count(), int(rows.size()));
        if (rows.size() == before.size()) {
            EXPECT_EQ(list.Model()->ReplacedColumns(), changedColumns[i]);
        }
        EXPECT_EQ(list.SelectedRow(), -1);
        EXPECT_FALSE(list.currentIndex().isValid());
        EXPECT_TRUE(list.selectionModel()->selection().isEmpty());
        Load(fresh, rows);
        const QImage a = OnScreen(windows[0]), b = OnScreen(windows[1]);
        EXPECT_TRUE(a == b);
        if (a != b && qEnvironmentVariableIsSet("BLANKOR_SHOTS")) {
            a.save(qEnvironmentVariable("BLANKOR_SHOTS") + QStringLiteral("/again-%1.png").arg(i));
            b.save(qEnvironmentVariable("BLANKOR_SHOTS") + QStringLiteral("/fresh-%1.png").arg(i));
        }
    }
}

// The current row moved by keys and clicks paints again only the rows it left and reached, the
// current one with the style's focus frame: the screen shows what it shows of the same list whose
// cells Qt's own delegate paints, moved the same way (also scrolled sideways, where the frame
// starts left of the viewport).
TEST(ListPainting, TheCurrentRowMovedLooksAsQtPaintsIt)
{
    QWidget windows[2];
    ListView* lists[2];
    QtCells qtCells;
    for (int i = 0; i < 2; ++i) {
        windows[i].resize(560, 200);
        lists[i] = new ListView(&windows[i]);
        lists[i]->setGeometry(0, 0, 560, 200);
        Fill(*lists[i]);
        windows[i].show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows[i]));
    }
    lists[1]->setItemDelegate(&qtCells);
    ListView& qt = *lists[1];
    // The same action on both lists, each the focus of its active window; then their screens.
    auto onBoth = [&](const std::function<void(ListView&)>& act, const QString& name) {
        QImage shown[2];
        for (int i = 0; i < 2; ++i) {
            windows[i].activateWindow();
            lists[i]->setFocus();
            OnScreen(windows[i]);
            ASSERT_TRUE(lists[i]->hasFocus());
            act(*lists[i]);
            shown[i] = OnScreen(windows[i]);
        }
        EXPECT_EQ(lists[0]->SelectedRows(), qt.SelectedRows());
        EXPECT_EQ(lists[0]->currentIndex().row(), qt.currentIndex().row());
        const QImage& a = shown[0];
        const QImage& b = shown[1];
        EXPECT_TRUE(a == b);
        if (a != b)
            SaveShots(a, b, name);
    };
    const QPoint cell = qt.visualRect(qt.Model()->index(0, 1)).center();
    const int rowHeight = qt.visualRect(qt.Model()->index(0, 1)).height();
    for (const bool sideways : {false, true}) {
        SCOPED_TRACE(sideways ? "scrolled sideways" : "not scrolled");
        const QString suffix = sideways ? QStringLiteral(", scrolled") : QString();
        if (sideways) {
            onBoth([](ListView& l) {
                l.header()->resizeSection(4, 400);
                QApplication::processEvents();
                l.horizontalScrollBar()->setValue(60);
            }, QStringLiteral("scrolled"));
        }
        onBoth([](ListView& l) { l.SelectOnly(0); }, QStringLiteral("first") + suffix);
        onBoth([](ListView& l) { QTest::keyClick(&l, Qt::Key_Down); }, QStringLiteral("down") + suffix);
        onBoth([](ListView& l) { QTest::keyClick(&l, Qt::Key_Down); }, QStringLiteral("down again") + suffix);
        onBoth([&](ListView& l) { QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, cell + QPoint(0, 4 * rowHeight)); },
               QStringLiteral("click") + suffix);
        EXPECT_EQ(lists[0]->SelectedRow(), 4);
        onBoth([](ListView& l) { QTest::keyClick(&l, Qt::Key_Up, Qt::ControlModifier); },
               QStringLiteral("current moved off the selection") + suffix);
        onBoth([](ListView& l) { QTest::keyClick(&l, Qt::Key_Home); }, QStringLiteral("home") + suffix);
    }
}

// The cells' size: the style's for a line of the text; the row as high as the style makes a line
// of one digit, whatever the text.
TEST(ListPainting, CellsMeasureAsTheStyleMeasuresThem)
{
    ListView list;
    list.resize(500, 200);
    Fill(list);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QtCells plain;
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.widget = &list;
    option.font = list.font();
    for (int r = 0; r < list.Model()->rowCount(); ++r) {
        for (int c = 1; c < list.Model()->columnCount(); ++c) {
            const QModelIndex i = list.Model()->index(r, c);
            SCOPED_TRACE(i.data().toString().toStdString());
            const QSize ours = list.itemDelegate()->sizeHint(option, i);
            const QSize style = plain.sizeHint(option, i);
            EXPECT_EQ(ours.width(), style.width());
            EXPECT_EQ(ours.height(), plain.sizeHint(option, list.Model()->index(0, 2)).height());
        }
    }
}


// The list painted into an image of a device pixel ratio, by a delegate.
QImage Rendered(ListView& list, QAbstractItemDelegate* cells, qreal ratio)
{
    list.setItemDelegate(cells);
    QImage image(list.viewport()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    list.viewport()->render(&image);
    return image;
}

// The height of the middle of the ink in a part of an image (device pixels), weighed by how dark
// each pixel is; -1 where there is no ink.
double InkMiddle(const QImage& image, const QRect& area)
{
    double weight = 0, sum = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const int dark = 255 - qGray(line[x]);
            weight += dark;
            sum += double(dark) * y;
        }
    }
    return weight > 0 ? sum / weight : -1;
}

// Where the ink of a cell's text starts (device pixels), or -1.
int InkStart(const QImage& image, const QRect& area)
{
    const QRect inside = area.intersected(image.rect());
    int start = -1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = inside.left(); x <= inside.right() && (start < 0 || x < start); ++x) {
            if (qGray(line[x]) < 160) {
                start = x;
                break;
            }
        }
    }
    return start;
}

// In every font and size the program may be given, at every device pixel ratio: the cells look
// as Qt's delegate draws them (line breaks as blanks, long texts ending in "…"), and a cell whose
// text ends in "…" stands on its row's baseline, left, centred or right.
TEST(ListPainting, CellsLookAsQtDrawsThemInEveryFontAndScale)
{
    const QString families[] = {QStringLiteral("DejaVu Sans"),     QStringLiteral("DejaVu Serif"),
                                QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Liberation Serif"), QStringLiteral("Liberation Mono"),
                                QStringLiteral("Lato")};
    QWidget window;
    window.resize(900, 160);
    ListView list(&window);
    list.setGeometry(0, 0, 900, 160);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A scaled screen (QT_SCALE_FACTOR) is painted at its own ratio; otherwise at each of these.
    std::vector<qreal> ratios = {1, 1.25, 1.5, 1.75, 2};
    if (window.devicePixelRatioF() != 1)
        ratios = {window.devicePixelRatioF()};
    const QString h = QStringLiteral("Н");
    const QString longH = h.repeated(60);
    list.SetupColumns({QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                       QStringLiteral("5"), QStringLiteral("6")},
                      {0, 0, 0, 2, 2, 1, 1});
    // The first row stands on its baseline: short and long texts of one letter in each
    // alignment; the others are every kind of cell.
    const std::vector<std::vector<QString>> rows = {
        {"", h.repeated(3), longH, h.repeated(3), longH, longH, h.repeated(3)},
        {"", "Әлиев Қанат", "Очень длинное примечание, которое не помещается", "01.09.2023", "1234567", "ННН", "  пробелы  "},
        {"", "первая\nвторая", "длинное\rпримечание\u2029с переносами, которое не помещается", "01.09\u20282023", "12\r\n34",
         "Нұрмағамбетова Айгерім", "a\n"},
    };
    list.Model()->BeginLoad();
    int key = 0;
    for (const auto& cells : rows)
        list.Model()->AppendRow(QStringLiteral("R%1").arg(++key), cells.data());
    list.Model()->EndLoad();
    const int widths[] = {0, 130, 150, 130, 150, 150, 130};
    for (int c = 1; c < 7; ++c)
        list.header()->resizeSection(c, widths[c]);
    list.setVisible(true);
    list.selectionModel()->select(list.Model()->index(2, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QAbstractItemDelegate* ours = list.itemDelegate();
    QtCells qtCells;
    int cases = 0, unlike = 0, offBaseline = 0;
    for (const QString& family : families) {
        for (int size = 6; size < 26; ++size) {
            QFont font(family);
            font.setPointSize(size);
            list.setFont(font);
            QApplication::processEvents();
            // Just the rows, to paint no more than they need.
            const int rowHeight = list.visualRect(list.Model()->index(0, 1)).height();
            list.resize(list.width(), list.height() - list.viewport()->height() + 3 * rowHeight);
            QApplication::processEvents();
            for (const qreal ratio : ratios) {
                const QString name = QStringLiteral("%1 %2pt at %3").arg(family).arg(size).arg(ratio);
                SCOPED_TRACE(name.toStdString());
                ++cases;
                const QImage mine = Rendered(list, ours, ratio);
                const QImage qt = Rendered(list, &qtCells, ratio);
                if (mine != qt) {
                    ++unlike;
                    ADD_FAILURE() << "the cells differ from Qt's";
                    SaveShots(mine, qt, name);
                }
                // The first row's cells: the middle of the ink of their first letter.
                const QFontMetrics metrics(font);
                const int letter = int(std::ceil(metrics.horizontalAdvance(h) * ratio));
                std::vector<double> middles;
                for (int c = 1; c < 7; ++c) {
                    const QRect cell = list.visualRect(list.Model()->index(0, c));
                    const QRect band(int(cell.left() * ratio), int(cell.top() * ratio), int(cell.width() * ratio),
                                     int(std::ceil(cell.height() * ratio)));
                    const int start = InkStart(mine, band);
                    ASSERT_GE(start, 0) << "column " << c;
                    middles.push_back(InkMiddle(mine, QRect(start, band.top(), letter, band.height())));
                }
                for (size_t c = 1; c < middles.size(); ++c) {
                    if (std::abs(middles[c] - middles[0]) >= 0.5) {
                        ++offBaseline;
                        ADD_FAILURE() << "column " << c + 1 << " stands " << middles[c] - middles[0]
                                      << " device pixels off the row's baseline";
                        break;
                    }
                }
            }
        }
    }
    list.setItemDelegate(ours);
    EXPECT_EQ(unlike, 0) << "of " << cases;
    EXPECT_EQ(offBaseline, 0) << "of " << cases;
}

}  // namespace
