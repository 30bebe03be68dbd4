// The change-tracking tests of the card's field events and the small text edits.
#include "card/field_text_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace card;

// Checks the functions that compare a control's present value with the tag kept from loading, and
// the small text edits, on plain values without widgets. A marks function takes the tag first and
// the present value second, and is true when they differ. The edits return their result, so
// nothing is shared between the tests.
TEST(CardMarks, ValueAgainstItsTag)
{
    struct Case {
        const char* name;
        bool marks;
        bool expected;
    };
    const QDate d(2024, 6, 30);
    // An empty box tag counts as clear, so state 0 is no change and state 2 is one. A list's "-1"
    // means no entry and must stay apart from entry 0.
    const std::vector<Case> cases = {
        {"box as loaded", CheckMarks(QStringLiteral("1"), 1), false},
        {"box cleared", CheckMarks(QStringLiteral("1"), 0), true},
        {"box grey against empty tag", CheckMarks(QString(), 2), true},
        {"box clear against empty tag", CheckMarks(QString(), 0), false},
        {"list as loaded", ListMarks(QStringLiteral("3"), 3), false},
        {"list other entry", ListMarks(QStringLiteral("3"), 4), true},
        {"list none loaded none chosen", ListMarks(QStringLiteral("-1"), -1), false},
        {"list none loaded, entry 0 chosen", ListMarks(QStringLiteral("-1"), 0), true},
        {"text case changed", TextMarks(QStringLiteral("Иванов"), QStringLiteral("иванов")), true},
        {"text blank added", TextMarks(QStringLiteral("Иванов"), QStringLiteral("Иванов ")), true},
        {"text same", TextMarks(QStringLiteral("Иванов"), QStringLiteral("Иванов")), false},
        {"date same", DateMarks(DateTag(d), d), false},
        {"date other", DateMarks(DateTag(d), d.addDays(1)), true},
        {"date in ISO tag same", DateMarks(QStringLiteral("2024-06-30"), d), false},
        {"date cleared", DateMarks(DateTag(d), std::nullopt), true},
        {"date set on empty tag", DateMarks(QString(), d), true},
        {"no date either side", DateMarks(QString(), std::nullopt), false},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(tc.marks, tc.expected) << tc.name;
}

TEST(CardEdits, PaddingSplicingAndPastedDates)
{
    EXPECT_EQ(PadReceiptNumber(QStringLiteral("123"), 7), QStringLiteral("0000123"));
    // An empty number stays empty; padding it would make a number of seven zeros out of nothing.
    EXPECT_EQ(PadReceiptNumber(QString(), 7), QString());
    EXPECT_EQ(PadReceiptNumber(QStringLiteral("1234567"), 7), QStringLiteral("1234567"));
    EXPECT_EQ(PadReceiptNumber(QStringLiteral("АБ"), 4), QStringLiteral("00АБ"));

    // The two characters from position 8, "№1", give way to five, so the caret lands behind them
    // at 8 + 5 = 13.
    const Splice s = SpliceText(QStringLiteral("Колледж №1"), 8, 2, QStringLiteral("«Мед»"));
    EXPECT_EQ(s.text, QStringLiteral("Колледж «Мед»"));
    EXPECT_EQ(s.caret, 13);
    // A start past the end is pulled back to it, so the text is appended.
    EXPECT_EQ(SpliceText(QStringLiteral("ab"), 5, 3, QStringLiteral("x")).text, QStringLiteral("abx"));

    // A CR LF pair counts as one break and gives one blank, not two.
    EXPECT_EQ(OneLine(QStringLiteral("a\r\nb\nc")), QStringLiteral("a b c"));
    EXPECT_EQ(PastedDate(QStringLiteral(" 30.06.2024 ")), QDate(2024, 6, 30));
    EXPECT_EQ(PastedDate(QStringLiteral("1.7.2024")), QDate(2024, 7, 1));
    EXPECT_EQ(PastedDate(QStringLiteral("вчера")), std::nullopt);
}

}  // namespace
