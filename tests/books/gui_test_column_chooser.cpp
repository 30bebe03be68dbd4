// The column chooser: the ticks it starts from, its pages, its tick-all buttons, OK and Cancel.
#include "books/column_chooser.h"
#include "platform/settings/settings_store.h"
#include "shell/app_state.h"
#include "support/window_checks.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace books;

namespace {

// Builds a caption list of n + 1 entries: slot 0 is left empty for the numbering column, and
// "Графа 1" to "Графа n" follow. A test that wants 14 entries therefore asks for 13.
QStringList Captions(int n)
{
    QStringList sc{""};
    for (int i = 1; i <= n; ++i)
        sc << QStringLiteral("Графа %1").arg(i);
    return sc;
}

// Collects, in ascending order, the entries on the current page, walking until Ch1 returns null.
// It asks isVisibleTo and not isVisible, because most tests never show the dialog and isVisible
// would then be false for every box.
std::vector<int> Shown(const ColumnChooserDialog& d)
{
    std::vector<int> shown;
    for (int i = 0; d.Ch1(i); ++i)
        if (d.Ch1(i)->isVisibleTo(const_cast<ColumnChooserDialog*>(&d)))
            shown.push_back(i);
    return shown;
}

class ColumnChooserTest : public ::testing::Test {
protected:
    // Gives each run its own settings key and an empty result, so ticks saved by one run never
    // become the starting ticks of another.
    void SetUp() override
    {
        app::UrDialMode = 3;
        app::UrDialResult.clear();
        key = QStringLiteral("Test%1").arg(++counter);
    }
    QString key;
    // Static because a new fixture object is made for each test; a plain member would start from 0
    // again and the keys would repeat.
    static inline int counter = 0;
};

}  // namespace

TEST_F(ColumnChooserTest, PagesAndSizeByEntryCount)
{
    struct Case {
        int entries;        // offered, the numbering column included
        bool wide;
        bool paging;
        // The cases sit on both sides of each limit: 15 entries need the wide window, 31 need
        // paging. A page starts 15 entries after the one before, so 46 entries end on page 2,
        // which shows 30 to 45.
        int lastPage;
    } cases[] = {{14, false, false, 0}, {15, true, false, 0}, {30, true, false, 0}, {31, true, true, 1}, {46, true, true, 2}};
    // Set by the narrow case, which has to stay first in the table because the wide ones are
    // compared with it.
    int narrowWidth = 0;
    for (const Case& c : cases) {
        ColumnChooserDialog d;
        d.univers(Captions(c.entries - 1), key, 0, {}, 0, false, false);
        d.Form_Load();
        ASSERT_EQ(d.Names().size(), c.entries);
        if (!c.wide)
            narrowWidth = d.width();
        else
            EXPECT_GT(d.width(), narrowWidth) << c.entries;
        EXPECT_EQ(d.Cmd1[1]->isEnabled(), c.paging) << c.entries;
        const std::vector<int> first = Shown(d);
        EXPECT_EQ(int(first.size()), std::min(c.entries, 30)) << c.entries;
        // Five steps forward are more than any case has pages, so the dialog must stop at the last
        // page; the three steps back overshoot page 0 in the same way.
        for (int i = 0; i < 5; ++i)
            d.Cmd1_Click(1);
        EXPECT_EQ(d.Page(), c.lastPage) << c.entries;
        const std::vector<int> last = Shown(d);
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last.front(), 15 * c.lastPage);
        EXPECT_EQ(last.back(), c.entries - 1);
        d.Cmd1_Click(0);
        d.Cmd1_Click(0);
        d.Cmd1_Click(0);
        EXPECT_EQ(d.Page(), 0);
    }
}

// A page holds two columns of 15, yet one step moves by 15 entries only. The right column of one
// page thus becomes the left column of the next.
TEST_F(ColumnChooserTest, PagingMovesByOneColumn)
{
    ColumnChooserDialog d;
    d.univers(Captions(30), key, 0, {}, 0, false, false);   // 31 entries
    d.Form_Load();
    d.Cmd1_Click(1);
    const std::vector<int> shown = Shown(d);
    // Entries 15 to 30 are left, which makes 16.
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown.front(), 15);
    // Entry 15 now stands in the left column, at the top.
    EXPECT_EQ(d.Ch1(15)->x(), d.Ch1(0)->x());
    // Entry 30 opens the right column, level with entry 15.
    EXPECT_GT(d.Ch1(30)->x(), d.Ch1(29)->x());
    EXPECT_EQ(d.Ch1(30)->y(), d.Ch1(15)->y());
}

TEST_F(ColumnChooserTest, TicksFromTheStoreAndOk)
{
    struct Case {
        const char* stored;   // nullptr: nothing stored
        const char* shown;
    } cases[] = {{nullptr, "1111"}, {"10", "1111"}, {"0110", "0110"}, {"011011", "0110"}, {"0z11", "0011"}};
    for (const Case& c : cases) {
        // A fresh key for each case: the OK at the end of the loop stores a full string, which
        // would otherwise be read by the case with nothing stored.
        SetUp();
        if (c.stored)
            platform::WriteSetting("User", key, c.stored);
        ColumnChooserDialog d;
        d.univers(Captions(3), key, 0, {}, 0, false, false);
        d.Form_Load();
        QString ticks;
        for (int i = 0; i < 4; ++i)
            ticks += d.Ch1(i)->isChecked() ? '1' : '0';
        EXPECT_EQ(ticks, QString::fromUtf8(c.shown)) << (c.stored ? c.stored : "-");
        d.OKButton_Click();
        EXPECT_TRUE(app::DialogResult);
        // OK hands back and stores the ticks as shown, not the string that was read: "011011" is
        // replaced by "0110".
        EXPECT_EQ(app::UrDialResult, QString::fromUtf8(c.shown));
        EXPECT_EQ(platform::ReadSetting("User", key), QString::fromUtf8(c.shown));
    }
}

TEST_F(ColumnChooserTest, TickAllAndCancel)
{
    platform::WriteSetting("User", key, "0000000000");
    ColumnChooserDialog d;
    d.univers(Captions(40), key, 0, {}, 0, false, false);
    d.Form_Load();
    EXPECT_EQ(d.Отметить[0]->toolTip(), QStringLiteral("Отметить все"));
    d.Отметить_Click(1);   // "+"
    d.Cmd1_Click(1);       // the hidden entries keep their ticks
    d.OKButton_Click();
    EXPECT_EQ(app::UrDialResult, QString(41, '1'));

    ColumnChooserDialog again;
    again.univers(Captions(40), key, 0, {}, 0, false, false);
    again.Form_Load();
    again.Отметить_Click(0);   // "--"
    // A marker value, to prove that Cancel leaves the previous result alone. The store must
    // likewise keep the 41 ones written by the first dialog.
    app::UrDialResult = QStringLiteral("kept");
    again.CancelButton_Click();
    EXPECT_FALSE(app::DialogResult);
    EXPECT_EQ(app::UrDialResult, QStringLiteral("kept"));
    EXPECT_EQ(platform::ReadSetting("User", key), QString(41, '1'));

    ColumnChooserDialog third;
    third.univers(Captions(40), key, 0, {}, 0, false, false);
    third.Form_Load();
    // The same button followed by OK does reach the store, so it was Cancel that held the change
    // back before.
    third.Отметить_Click(0);
    third.OKButton_Click();
    EXPECT_EQ(platform::ReadSetting("User", key), QString(41, '0'));
}

// Digit i of the result belongs to entry i. Entry 2 has no caption but still has a box, ticked by
// default, so unticking entry 3 gives "1110"; skipping the blank one would shift the digits after
// it.
TEST_F(ColumnChooserTest, EmptyCaptionKeepsItsDigit)
{
    ColumnChooserDialog d;
    d.univers({"", "A", "", "C"}, key, 0, {}, 0, false, false);
    d.Form_Load();
    ASSERT_NE(d.Ch1(2), nullptr);
    d.Ch1(3)->setChecked(false);
    d.OKButton_Click();
    EXPECT_EQ(app::UrDialResult, QStringLiteral("1110"));
}

// As the user sees it, on one page and on several: every caption whole, no control over another,
// every control inside the window. BLANKOR_SHOTS=<folder> keeps a picture of each.
TEST_F(ColumnChooserTest, CaptionsWholeAndNoControlOverAnother)
{
    // One size for each form of the window: narrow, wide on one page, and wide with paging, of
    // which the first page is examined.
    for (int entries : {14, 30, 46}) {
        ColumnChooserDialog d;
        d.univers(Captions(entries - 1), key, 0, {}, 0, false, false);
        d.Form_Load();
        d.show();
        // The findings are joined and compared with an empty text, so a failure prints the
        // captions or controls concerned.
        EXPECT_EQ(blankor::test::CutCaptions(d).join(QStringLiteral("; ")).toStdString(), "") << entries;
        EXPECT_EQ(blankor::test::OverlappingControls(d).join(QStringLiteral("; ")).toStdString(), "") << entries;
        EXPECT_EQ(blankor::test::ControlsOutside(d).join(QStringLiteral("; ")).toStdString(), "") << entries;
        if (!qEnvironmentVariableIsEmpty("BLANKOR_SHOTS"))
            d.grab().save(qEnvironmentVariable("BLANKOR_SHOTS") + QStringLiteral("/chooser_%1.png").arg(entries));
    }
}
