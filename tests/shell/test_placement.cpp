/*
 * Checks how a main window placement is worked out from stored texts and work areas, and which
 * rectangles count as lying inside an area. The stored values and the monitor lookup are handed in
 * as lambdas, so no real settings store or screen takes part. The table test feeds one stored map
 * per case through the computation and compares the whole result. The other two tests look at the
 * default texts passed to the reader and at the edge tolerance by itself.
 */
#include "shell/placement.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

using shell::Placement;

// Positions and sizes in `stored` and `expected` are in twips, while `monitorPixels` is in pixels;
// at 15 twips a pixel, 40 pixels make 600 twips.
struct Case {
    const char* name;
    QMap<QString, QString> stored;
    ui::Rect monitorPixels;   // the work area of the monitor the window lands on
    Placement expected;
};

Placement P(float l, float t, float w, float h, int state = 0, bool fallback = false)
{
    Placement p;
    p.left = l;
    p.top = t;
    p.width = w;
    p.height = h;
    p.state = state;
    p.fallback = fallback;
    return p;
}

// Without `s` the MainState key is missing altogether, so the reader answers with the caller's
// default, which differs from storing an empty text.
QMap<QString, QString> Stored(const char* l, const char* t, const char* w, const char* h, const char* s = nullptr)
{
    QMap<QString, QString> m{{"MainLeft", l}, {"MainTop", t}, {"MainWidth", w}, {"MainHeight", h}};
    if (s)
        m.insert("MainState", s);
    return m;
}

}  // namespace

TEST(Placement, CasesOnAPrimaryWorkAreaOf600By300Twips)
{
    const ui::Rect primary{0, 0, 40, 20};   // pixels, 15 twips each
    // Rectangles are given by their edges, so this one is 40 pixels wide and starts at 600 twips.
    // The default left there is 600 + 10 % of 600 = 660.
    const ui::Rect second{40, 0, 80, 20};
    // Three outcomes are told apart. A usable placement is kept, one more than 120 twips outside
    // the work area is replaced by the 80 % default on the monitor found, with state 0 even if 2
    // was stored, and an unusable text gives the fixed fallback with its flag set.
    const Case cases[] = {
        {"first start: 80 % placed 10 % in", {}, primary, P(60, 30, 480, 240)},
        {"stored placement kept", Stored("100", "50", "300", "200"), primary, P(100, 50, 300, 200)},
        {"stored maximized", Stored("100", "50", "300", "200", "2"), primary, P(100, 50, 300, 200, 2)},
        {"stored minimized opens normal", Stored("100", "50", "300", "200", "1"), primary, P(100, 50, 300, 200, 0)},
        {"decimal comma as the store keeps it", Stored("100,5", "50", "300", "200"), primary, P(100.5f, 50, 300, 200)},
        {"120 twips over on the right stays", Stored("0", "0", "720", "300"), primary, P(0, 0, 720, 300)},
        {"121 twips over on the right moves", Stored("0", "0", "721", "300"), primary, P(60, 30, 480, 240)},
        {"120 twips off the top-left stays", Stored("-120", "-120", "300", "200"), primary, P(-120, -120, 300, 200)},
        {"121 twips off the left moves", Stored("-121", "0", "300", "200"), primary, P(60, 30, 480, 240)},
        {"121 twips below moves", Stored("0", "0", "300", "421"), primary, P(60, 30, 480, 240)},
        {"placed on the monitor it lands on", Stored("5000", "0", "300", "200", "2"), second, P(660, 30, 480, 240)},
        {"left not a number", Stored("abc", "50", "300", "200"), primary, P(1000, 1000, 10000, 7000, 0, true)},
        {"empty height", Stored("100", "50", "300", ""), primary, P(1000, 1000, 10000, 7000, 0, true)},
        {"state not a number", Stored("100", "50", "300", "200", "x"), primary, P(1000, 1000, 10000, 7000, 0, true)},
        {"negative width refused", Stored("100", "50", "-300", "200"), primary, P(1000, 1000, 10000, 7000, 0, true)},
        {"overflow", Stored("1e40", "50", "300", "200"), primary, P(1000, 1000, 10000, 7000, 0, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QMap::value gives `def` only for a missing key. The empty height therefore arrives as an
        // empty text and leads to the fallback, while the empty map of the first case gets the
        // defaults.
        const auto read = [&](const QString& key, const QString& def) { return c.stored.value(key, def); };
        // The rectangle asked about is ignored, so the cases fix which monitor is found, not what
        // is passed to the lookup.
        const auto monitor = [&](const ui::Rect&) { return c.monitorPixels; };
        const Placement p = shell::ComputeMainWindowPlacement(primary, 15, 15, read, monitor);
        EXPECT_EQ(p, c.expected) << p.left << " " << p.top << " " << p.width << " " << p.height << " " << p.state;
    }
}

TEST(Placement, DefaultsReachTheStoreAsTexts)
{
    // Records the default offered for each key; handing it straight back acts as a store with
    // nothing in it.
    QMap<QString, QString> asked;
    const auto read = [&](const QString& key, const QString& def) {
        asked.insert(key, def);
        return def;
    };
    // Odd pixel sizes make the tenths fractional: 1001 * 15 = 15015 twips, a tenth of which is
    // 1501.5, and 21 * 15 = 315 gives 31.5. The texts must carry a decimal comma, and 80 % of
    // 15015 is the whole number 12012, written without one.
    shell::ComputeMainWindowPlacement(ui::Rect{0, 0, 1001, 21}, 15, 15, read, nullptr);
    EXPECT_EQ(asked.value("MainLeft"), QStringLiteral("1501,5"));
    EXPECT_EQ(asked.value("MainTop"), QStringLiteral("31,5"));
    EXPECT_EQ(asked.value("MainWidth"), QStringLiteral("12012"));
    EXPECT_EQ(asked.value("MainState"), QStringLiteral("0"));
}

TEST(Placement, InsideAreaTestsEveryEdge)
{
    const ui::Rect area{0, 0, 600, 300};
    // All four edges sit exactly at the tolerance, 600 + 120 = 720 and 300 + 120 = 420. Each check
    // below pushes a single edge one twip further, so a failure points to that edge.
    EXPECT_TRUE(shell::IsRectInsideArea({-120, -120, 720, 420}, area));
    EXPECT_FALSE(shell::IsRectInsideArea({-121, 0, 100, 100}, area));
    EXPECT_FALSE(shell::IsRectInsideArea({0, -121, 100, 100}, area));
    EXPECT_FALSE(shell::IsRectInsideArea({0, 0, 721, 100}, area));
    EXPECT_FALSE(shell::IsRectInsideArea({0, 0, 100, 421}, area));
}
