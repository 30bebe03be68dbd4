// Dative proposals of the Russian name parts.
#include "card/dative.h"

#include <gtest/gtest.h>

using card::DeclineEnding;

namespace {

// Checks DeclineEnding against a table of word, mode and expected dative. The mode selects the
// endings: "Иванова" in mode 0 gives "Ивановой", while "Алла" in mode 1 gives "Алле". The added
// letter takes its case from the last character, so "ИВАН" becomes "ИВАНУ" but "иВАн" becomes
// "иВАну".
TEST(DeclineEnding, EndingTablesInOrderCapitalsAndShortWords)
{
    const struct {
        const char* word;
        int mode;
        const char* dative;
    } cases[] = {
        {"Иванов", 0, "Иванову"},     {"Иванова", 0, "Ивановой"},   {"Кисель", 0, "Киселю"},
        {"Бондаренко", 0, "Бондаренко"}, {"ИВАНОВА", 0, "ИВАНОВОЙ"}, {"Белый", 0, "Белыю"},
        {"Абел", 1, "Аблу"},          {"Дарья", 1, "Дарье"},        {"Лилия", 1, "Лилии"},
        {"Алла", 1, "Алле"},          {"Сергей", 1, "Сергею"},      {"Игорь", 1, "Игорю"},
        {"Иван", 1, "Ивану"},         {"ИВАН", 1, "ИВАНУ"},         {"Ия", 1, "Ияу"},
        {"ИЯ", 1, "ИЯУ"},             {" Иван ", 1, "Ивану"},       {"иВАн", 1, "иВАну"},
        {"Романовна", 2, "Романовне"}, {"Романович", 2, "Романовичу"}, {"Ильич", 2, "Ильичу"},
        {"", 0, ""},                  {"И", 1, ""},                 {" ", 2, ""},
        {"   ", 0, ""},               // blanks only
        {" И", 1, "ИУ"},              // two characters before trimming
        {"Петров7", 0, "Петров7У"},   // a last character without case counts as a capital
    };
    // EXPECT lets the remaining rows run after a mismatch, and the message names the word and mode
    // that failed.
    for (const auto& c : cases)
        EXPECT_EQ(DeclineEnding(QString::fromUtf8(c.word), c.mode), QString::fromUtf8(c.dative))
            << c.word << " mode " << c.mode;
}

}  // namespace
