// A list paints its rows itself with the pixels QTreeView and the cells' delegate give, and sizes
// its cells as the style does.
#include "refbook/list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using refbook::ListView;

// A list of every kind of cell: Kazakh and Russian texts, numbers right-aligned, dates centred, a
// text too long for its column, one in another script, kerned pairs, empty cells, blanks.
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

QImage Painted(ListView& list, bool direct)
{
    list.SetDirectRowPainting(direct);
    list.viewport()->update();
    QApplication::processEvents();
    return list.viewport()->grab().toImage();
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
    struct Case {
        const char* name;
        int current;
        std::vector<int> selected;
        bool focus;
    };
    const Case cases[] = {
        {"nothing selected", -1, {}, false},
        {"the current row with the focus", 1, {1}, true},
        {"several rows, the focus elsewhere", 3, {0, 2, 3}, false},
        {"the current row not selected, with the focus", 2, {4}, true},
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
        const QImage direct = Painted(list, true);
        const QImage qt = Painted(list, false);
        EXPECT_TRUE(direct == qt);
        if (direct != qt && qEnvironmentVariableIsSet("BLANKOR_SHOTS")) {
            direct.save(qEnvironmentVariable("BLANKOR_SHOTS") + QStringLiteral("/rows-direct-%1.png").arg(c.name));
            qt.save(qEnvironmentVariable("BLANKOR_SHOTS") + QStringLiteral("/rows-qt-%1.png").arg(c.name));
        }
    }
    // Scrolled sideways: the columns cut at the left still look the same.
    list.header()->resizeSection(4, 400);
    QApplication::processEvents();
    list.horizontalScrollBar()->setValue(60);
    QApplication::processEvents();
    const QImage direct = Painted(list, true);
    const QImage qt = Painted(list, false);
    EXPECT_TRUE(direct == qt);
    if (direct != qt && qEnvironmentVariableIsSet("BLANKOR_SHOTS")) {
        direct.save(qEnvironmentVariable("BLANKOR_SHOTS") + QStringLiteral("/rows-direct-scrolled.png"));
        qt.save(qEnvironmentVariable("BLANKOR_SHOTS") + QStringLiteral("/rows-qt-scrolled.png"));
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
// rows as before (replaced where they stand, only they painted again) or not (read anew): the
// screen shows what a list that had only them shows.
TEST(ListPainting, AListReadAgainShowsOnlyItsNewRows)
{
    const std::vector<std::vector<QString>> before = {
        {"", "Әлиев", "1", "01.09.2023", "Да", "x"}, {"", "Ёлкина", "2", "", "", ""}, {"", "Ұлан", "3", "", "", ""}};
    const std::vector<std::vector<QString>> again[] = {
        {{"", "Бекова", "7", "02.02.2002", "Нет", "y"}, {"", "Жанов", "8", "", "", ""}, {"", "Іргебаев", "9", "", "", ""}},
        {{"", "Қасым", "10", "", "", ""}, {"", "Смағұл", "11", "", "", ""}},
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
    for (const auto& rows : again) {
        SCOPED_TRACE(rows.size());
        Load(list, before);
        list.SelectOnly(1);
        OnScreen(windows[0]);
        Load(list, rows);
        EXPECT_EQ(list.Count(), int(rows.size()));
        EXPECT_EQ(list.SelectedRow(), -1);
        EXPECT_FALSE(list.currentIndex().isValid());
        EXPECT_TRUE(list.selectionModel()->selection().isEmpty());
        Load(fresh, rows);
        const QImage a = OnScreen(windows[0]), b = OnScreen(windows[1]);
        EXPECT_TRUE(a == b);
        if (a != b && qEnvironmentVariableIsSet("BLANKOR_SHOTS")) {
            a.save(qEnvironmentVariable("BLANKOR_SHOTS") + QStringLiteral("/again-%1.png").arg(rows.size()));
            b.save(qEnvironmentVariable("BLANKOR_SHOTS") + QStringLiteral("/fresh-%1.png").arg(rows.size()));
        }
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
    QStyledItemDelegate plain;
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

}  // namespace
