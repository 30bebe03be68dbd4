// A failed check that compares Qt's texts shows the texts themselves.
#include <QStringList>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

namespace {

TEST(QtPrinters, TextsPrintAsText)
{
    const struct {
        QString text;
        const char* printed;
    } cases[] = {
        {QStringLiteral("Фамилия"), "\"Фамилия\""},
        {QStringLiteral("Қазақ Ұлы 中文"), "\"Қазақ Ұлы 中文\""},
        {QString(), "\"\""},
        {QStringLiteral("a b"), "\"a b\""},
        // What looks like nothing or like a blank is told by its number.
        {QStringLiteral("a\u00A0b"), "\"a\\u00a0b\""},
        {QStringLiteral("a\u200Bb\u00ADc"), "\"a\\u200bb\\u00adc\""},
        {QStringLiteral("первая\nвторая\t"), "\"первая\\u000aвторая\\u0009\""},
        {QStringLiteral("«в \"кавычках\"» \\"), "\"«в \\\"кавычках\\\"» \\\\\""},
        {QStringLiteral("smile \U0001F600"), "\"smile \U0001F600\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testing::PrintToString(c.text), c.printed);
        EXPECT_EQ(testing::PrintToString(QStringView(c.text)), c.printed);
    }
    EXPECT_EQ(testing::PrintToString(QStringList{QStringLiteral("Иванов"), QStringLiteral("Петров")}),
              "{ \"Иванов\", \"Петров\" }");
}

// The message of a failed comparison of two texts names both as text.
TEST(QtPrinters, AFailedComparisonShowsBothTexts)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("Иванов"), QStringLiteral("Иванoв")), "\"Иванoв\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QStringLiteral("Иванов"), QStringLiteral("Петров")), "\"Иванов\"");
}

}  // namespace
