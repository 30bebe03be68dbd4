/*
 * Checks the layout ComputePrintLayout returns for a document family, document type and honours
 * flag, with no window opened. One case compares positions and heights with a table of expected
 * numbers, the other compares the button captions. Both address a kind button by its index in
 * `kinds`, so the order of that array is part of what they fix.
 */
#include "print/print_layout.h"
#include "shell/catalogue.h"

#include <gtest/gtest.h>

namespace print {
namespace {

// Marks an expected button as absent; no real position in the table is negative, so it can't be
// mistaken for one.
constexpr int H = -1;  // hidden

// One expected layout. `tops` is indexed like `kinds`, so the place of a number in the row
// matters: in family 1 the position 540 belongs to button 1 for type 1, button 12 for type 3 and
// button 14 for type 4.
struct Column {
    const char* name;
    int family, docType;
    int tops[16];
    // The first two each stand for a pair of controls on one line: `command54` for command5Top and
    // command4Top, `combo3` for combo1Top and command3Top.
    int command54, combo3, label1, frame, outer;
};

// Every column of the result table: Top of each kind button (hidden: -1) and of the controls below.
const Column kColumns[] = {
    {"-1", -1, 0, {240, 540, 840, 4440, 1440, 1740, 2040, 2340, 2640, 2940, 1140, 3240, 3540, 3840, 4140, H},
     4745, 5110, 6480, 5600, 6800},
    {"0", 0, 0, {240, 540, 840, 4440, 1440, 1740, 2040, 2340, 2640, 2940, 1140, 3240, 3540, 3840, 4140, H},
     4745, 5110, 6480, 5600, 6800},
    {"1/type 0-2", 1, 1, {240, 540, H, 1495, 1140, H, H, H, H, H, H, H, H, H, H, H}, 1870, 2230, 2710, 3015, 3975},
    {"1/type 3", 1, 3, {240, H, H, 1495, 1140, H, H, H, H, H, H, H, 540, H, H, H}, 1870, 2230, 2710, 3015, 3975},
    {"1/type 4", 1, 4, {240, H, H, 1495, 1140, H, H, H, H, H, H, H, H, H, 540, H}, 1870, 2230, 2710, 3015, 3975},
    {"2", 2, 0, {H, H, H, 1195, H, 240, 540, 840, H, H, H, H, H, H, H, H}, 1570, 1930, 2410, 2715, 3675},
    {"3", 3, 0, {H, H, H, 895, H, H, H, H, 240, 540, H, H, H, H, H, H}, 1270, 1630, 2110, 2415, 3375},
    {"4", 4, 0, {H, H, 240, 750, H, H, H, H, H, H, 495, H, H, H, H, H}, 1125, 1485, 1965, 2270, 3230},
    {"5", 5, 0, {240, 495, 900, 3405, 1680, H, H, H, H, H, 1275, 2085, 2340, 2745, 3000, H}, 3780, 4140, 4620, 4925, 5885},
    {"6", 6, 0, {240, 540, 840, 3240, 1440, 2040, 2340, 2640, H, H, H, H, H, H, H, H}, 5640, 6000, 6480, 6855,
     kDesignOuterHeight},
    {"other", 9, 0, {240, 540, 840, 3240, 1440, 2040, 2340, 2640, H, H, H, H, H, H, H, H}, 5640, 6000, 6480, 6855,
     kDesignOuterHeight},
};

TEST(PrintLayout, EveryColumnOfTheResultTable)
{
    app::BuildDocTemplateNames();
    for (const Column& c : kColumns) {
        // The same numbers are expected with and without honours: the flag may change a caption
        // but must not move anything.
        for (bool honours : {false, true}) {
            const PrintLayout l = ComputePrintLayout(c.family, c.docType, honours);
            for (int i = 0; i < 16; ++i) {
                const KindButton& b = l.kinds[std::size_t(i)];
                // For a hidden button only the visibility is compared, so its position may hold
                // any value.
                if (c.tops[i] == H) {
                    EXPECT_FALSE(b.visible) << c.name << " button " << i;
                } else {
                    EXPECT_TRUE(b.visible) << c.name << " button " << i;
                    EXPECT_EQ(b.top, c.tops[i]) << c.name << " button " << i;
                }
            }
            EXPECT_EQ(l.command5Top, c.command54) << c.name;
            EXPECT_EQ(l.command4Top, c.command54) << c.name;
            EXPECT_EQ(l.combo1Top, c.combo3) << c.name;
            EXPECT_EQ(l.command3Top, c.combo3) << c.name;
            EXPECT_EQ(l.label1Top, c.label1) << c.name;
            EXPECT_EQ(l.frameHeight, c.frame) << c.name;
            EXPECT_EQ(l.outerHeight, c.outer) << c.name;
        }
    }
    // The type-0..2 column of family 1 holds for type 2 as for type 1.
    EXPECT_EQ(ComputePrintLayout(1, 2, false).kinds[1].top, 540);
}

TEST(PrintLayout, Captions)
{
    // Built here as well as in the case above, so that either case can run alone under a filter.
    app::BuildDocTemplateNames();
    struct Case {
        // Honours alters the title caption only for some inputs: 1/0 gets "с отличием", while 1/4
        // and the unlisted family 42 keep their plain captions.
        int family, docType;
        bool honours;
        int index;
        const char* caption;
    } cases[] = {
        {0, 0, false, 0, "Титул диплома"},
        {0, 0, true, 0, "Титул диплома с отличием"},
        {-1, 0, false, 1, "Приложение к диплому"},
        {5, 0, true, 0, "Титул диплома с отличием"},
        {5, 0, false, 2, "Титул академической справки"},
        {0, 0, false, 4, "Медицинский сертификат"},
        {1, 0, true, 0, "Титул диплома с отличием"},
        {1, 2, false, 1, "Приложение к диплому"},
        {1, 3, false, 0, "Титул аттестата"},
        {1, 3, false, 12, "Приложение к аттестату"},
        {1, 4, true, 0, "Титул свидетельства РК"},
        {1, 4, false, 14, "Приложение к свидетельству РК"},
        {4, 0, false, 2, "Титул академической справки"},
        {4, 0, false, 10, "Приложение академической справки"},
        {6, 0, false, 0, "Вкладыш в диплом"},
        {6, 0, false, 2, "Академическая справка"},
        {42, 0, true, 0, "Вкладыш в диплом"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputePrintLayout(c.family, c.docType, c.honours).kinds[std::size_t(c.index)].caption,
                  QString::fromUtf8(c.caption))
            << c.family << "/" << c.docType << " " << c.index;
    // Button 3 is the one visible in every column of the table, so its caption is checked across
    // all families, including 7, which has no column of its own.
    for (int family = -1; family <= 7; ++family)
        EXPECT_EQ(ComputePrintLayout(family, 0, false).kinds[3].caption, "Другой документ") << family;
}

}  // namespace
}  // namespace print
