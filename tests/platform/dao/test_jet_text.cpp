// The text rules shared by SQL and the windows: RUNOCASE order, Like, Val, UCase/LCase.
#include "platform/dao/jet_sql.h"
#include "platform/dao/jet_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// The list is written in ascending order, reversed, and must come back through CompareText alone,
// so each neighbouring pair is checked from the unfavourable side.
TEST(JetText, CompareTextOrdersDigitsLatinCyrillicKazakh)
{
    // Digits compare character by character, not as numbers, so "12" precedes "9". The "а" after
    // "Z" is Cyrillic, not a repeat of the Latin "a". "ёлка" standing between "елка" and "ель"
    // shows that ё counts as е until the rest of the word ties: in the third letter к comes before
    // ь, which puts both words ahead of "ель".
    const QStringList expected = {
        "1", "12", "9", "a", "Z", "а", "Ә", "ә", "б", "г", "ғ", "Дом", "елка", "ёлка", "ель", "и", "і", "к", "қ",
        "н", "ң", "о", "ө", "у", "ұ", "ү", "х", "һ", "я"};
    QStringList sorted = expected;
    std::reverse(sorted.begin(), sorted.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return dao::CompareText(a, b) < 0; });
    // "Ә"/"ә" are equal (case ignored): the stable sort keeps them in reversed order.
    QStringList want = expected;
    // 6 and 7 are the positions of the "Ә"/"ә" pair in the list above; adding a text before them
    // shifts these indexes.
    std::swap(want[6], want[7]);
    EXPECT_EQ(sorted, want);

    EXPECT_EQ(dao::CompareText("Иванов", "ИВАНОВ"), 0);
    EXPECT_EQ(dao::CompareText("ҚАЗАҚ", "қазақ"), 0);
    EXPECT_LT(dao::CompareText("", "a"), 0);
}

// Every word meets every other in both directions and also itself, so equality and the reversed
// sign are covered along with the order.
TEST(JetText, CollationKeysSortLikeCompareText)
{
    const QStringList words = {"ёлка", "Елка", "ель", "Ivanov", "ivanov", "12", "9", "Әлия", "ахмет", "Ұлан", "Үміт",
                               "уа", "", "х", "x", "Һ", "ПК-21", "пк-2"};
    for (const QString& a : words)
        for (const QString& b : words) {
            const int byCompare = dao::CompareText(a, b);
            const QByteArray ka = dao::CollationKey(a), kb = dao::CollationKey(b);
            // Keys are compared as raw bytes. Both results are reduced to -1, 0 or 1 because only
            // the sign of CompareText matters here.
            const int byKey = ka < kb ? -1 : (kb < ka ? 1 : 0);
            EXPECT_EQ(byKey, byCompare < 0 ? -1 : (byCompare > 0 ? 1 : 0)) << a.toStdString() << " / " << b.toStdString();
        }
}

TEST(JetText, UniqueTextSetHoldsWhatTheUpperCasedKeysHold)
{
    // Texts the set keeps as they are, and texts it has to compare by the order: other case,
    // letters with marks, characters that weigh nothing, compatibility forms, contractions.
    const std::vector<std::pair<QString, QString>> same = {
        {"История", "ИСТОРИЯ"}, {"Тарих", "тАРИХ"}, {"Физика 10-А", "физика 10-а"}, {"Қазақ тілі", "ҚАЗАҚ ТІЛІ"},
        {"Ұлан", "ұлан"}, {"Үміт", "ҮМІТ"}, {"Ёлка", "ёлка"}, {"Й", "И\u0306"}, {"йод", "И\u0306ОД"},
        {"AB", "ＡＢ"}, {"STRASSE", "straße"}, {"ab", "a\u00ADb"}, {"ab", "a\u200Bb"}, {"L·L", "l·l"},
    };
    // Near misses that must stay apart: a mark that makes another letter, a hyphen against a dash,
    // and a space, which has weight of its own, so " " is not the empty text.
    const std::vector<std::pair<QString, QString>> different = {
        {"Елка", "Ёлка"}, {"Ұлан", "Үлан"}, {"И", "Й"}, {"ab", "a b"}, {"A-B", "A–B"}, {"l", "ı"}, {"", " "},
    };
    // The reference the set is measured against: two texts count as one exactly when these bytes
    // are equal.
    auto key = [](const QString& t) { return dao::CollationKey(dao::VbUCase(t)); };
    for (const auto& [a, b] : same) {
        // Checks the table entry itself first; a failure here points to the order or the
        // upper-casing, not to the set.
        ASSERT_EQ(key(a), key(b)) << a.toStdString() << " / " << b.toStdString();
        dao::UniqueTextSet set;
        set.Insert(a);
        EXPECT_TRUE(set.Contains(b)) << a.toStdString() << " / " << b.toStdString();
        // The reverse direction matters because the stored text and the text asked for may need
        // different treatment: here the unusual form is inserted and the plain one is looked up.
        dao::UniqueTextSet back;
        back.Insert(b);
        EXPECT_TRUE(back.Contains(a)) << b.toStdString() << " / " << a.toStdString();
    }
    for (const auto& [a, b] : different) {
        ASSERT_NE(key(a), key(b)) << a.toStdString() << " / " << b.toStdString();
        dao::UniqueTextSet set;
        set.Insert(a);
        EXPECT_FALSE(set.Contains(b)) << a.toStdString() << " / " << b.toStdString();
    }

    // Short texts over a mixed alphabet, so that many of them are equal in the order: the set
    // answers as the keys of the upper-cased texts do.
    const QString alphabet = QStringLiteral("аАбИиЙйеЁёұҰүҮәӘіaAlL1 -·\u0306\u0308\u00AD\u200BＡßıİ");
    std::vector<QString> texts;
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    quint32 seed = 12345;
    // The multiplication wraps modulo 2^32, which is well defined for unsigned values. The high
    // half is returned because the low bits of such a generator repeat after short periods.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 3000; ++i) {
        QString t;
        // Lengths run from 0 to 3. Picking single UTF-16 units is fine because no character of the
        // alphabet needs a surrogate pair.
        for (int n = int(next() % 4); n > 0; --n) t += alphabet[int(next() % quint32(alphabet.size()))];
        texts.push_back(t);
    }
    dao::UniqueTextSet set;
    QSet<QByteArray> keys;
    int found = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        const QByteArray k = key(texts[i]);
        // Asked before the insertion below, so a hit can only come from an earlier text.
        ASSERT_EQ(set.Contains(texts[i]), keys.contains(k)) << texts[i].toStdString();
        found += keys.contains(k) ? 1 : 0;
        // Half of the texts are only looked up, and set and keys must be filled in step or the
        // comparison loses its meaning.
        if (i % 2 == 0) {
            set.Insert(texts[i]);
            keys.insert(k);
        }
    }
    // Guards against a run in which nearly all answers are "not there" and the equal case goes
    // untested.
    EXPECT_GT(found, 500);
}

TEST(JetText, SqliteSortsWithTheSameOrder)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Must come before the table is created: SQLite knows collations per connection and rejects
    // RUNOCASE until it is registered.
    dao::jet::RegisterFunctions(db);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE T (N VARCHAR(20) COLLATE RUNOCASE);"
                           "INSERT INTO T VALUES ('Ёлкин'), ('борисов'), ('Ахметова'), ('иванов'), ('Ivanov'), ('2'), "
                           "('Әлиев'), ('Ерлан'), ('Ахмет');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // No COLLATE is given here; ORDER BY takes the collation from the column's declaration.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT N FROM T ORDER BY N", -1, &st, nullptr), SQLITE_OK);
    QStringList got;
    while (sqlite3_step(st) == SQLITE_ROW) got << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // An unfinalized statement would make sqlite3_close return SQLITE_BUSY and leave the
    // connection open.
    sqlite3_finalize(st);
    // "Ёлкин" precedes "Ерлан" because ё counts as е and л comes before р.
    EXPECT_EQ(got, QStringList({"2", "Ivanov", "Ахмет", "Ахметова", "Әлиев", "борисов", "Ёлкин", "Ерлан", "иванов"}));
    // Equality ignores case, so a unique index refuses "ИВАНОВ" next to "иванов".
    ASSERT_EQ(sqlite3_exec(db, "CREATE UNIQUE INDEX TN ON T (N)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO T VALUES ('ИВАНОВ')", nullptr, nullptr, nullptr), SQLITE_CONSTRAINT);
    sqlite3_close(db);
}

TEST(JetText, LikeUsesJetPatterns)
{
    // Brackets make a wildcard literal, as in "a[*]b". An unclosed "[" stands for itself, and "[]"
    // matches no characters, so "[]x" accepts "x". In "*bc*bc" the second star has to stretch over
    // the "a" of "abcabc"; "abcab" has no second "bc" to reach.
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "a*", true},        {"ABC", "a?c", true},       {"a1c", "a#c", true},      {"abc", "a#c", false},
        {"b", "[abc]", true},       {"d", "[!abc]", true},      {"a", "[!abc]", false},    {"m", "[a-z]", true},
        {"М", "[а-я]", true},       {"Ёлка", "ё*", true},       {"ӘЛИЯ", "әлия", true},    {"[x", "[x", true},
        {"a*b", "a[*]b", true},     {"axb", "a[*]b", false},    {"", "*", true},           {"", "", true},
        {"abc", "", false},         {"abcabc", "*bc*bc", true}, {"abcab", "*bc*bc", false}, {"a?", "a[?]", true},
        {"Иванов", "*ОВ", true},    {"01 СПА 0000007", "## СПА #######", true},             {"x", "[]x", true},
    };
    for (int round = 0; round < 2; ++round)  // the second round meets each pattern again
        for (const auto& c : cases)
            EXPECT_EQ(dao::JetLike(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.match)
                << c.text << " Like " << c.pattern;
}

// A pattern matched against many texts gives what JetLike gives each text lower-cased: for the
// Like cases above, for every character of the Basic Multilingual Plane alone and between others,
// and for texts whose characters lower-case to more than one ("İ") or stand in two units.
TEST(JetText, LowerLikeMatcherMatchesAsLikeOfTheLowerCasedText)
{
    const char* patterns[] = {"a*", "a?c", "*ов*", "иванов", "[а-я]*", "*#*", "", "*", "i*", "*i\u0307*"};
    // Includes a lone surrogate, a character of two units and a zero character in the middle, so
    // lengths and positions can't be taken for granted.
    const QString texts[] = {QStringLiteral("abc"), QStringLiteral("ИВАНОВ"), QStringLiteral("Иванова"),
                             QStringLiteral("ӘЛИЯ ёж"), QStringLiteral("a1c"), QString(), QStringLiteral("İstanbul"),
                             QStringLiteral("i\u0307x"), QStringLiteral("x\U0001D400y"), QString(QChar(0xD800)),
                             QStringLiteral("a") + QChar(0) + QStringLiteral("c"), QStringLiteral("ẞ groß ΣΑΣ")};
    for (const char* p : patterns) {
        const QString pattern = QString::fromUtf8(p);
        // One matcher serves all the texts, so nothing from one call may affect the next.
        dao::LowerLikeMatcher matcher(pattern);
        for (const QString& text : texts)
            EXPECT_EQ(matcher.Matches(text), dao::JetLike(dao::VbLCase(text), pattern))
                << text.toStdString() << " Like " << p;
    }
    // Every character alone, and between two others, against a pattern of that character lower-cased.
    for (char32_t u = 1; u < 0x10000; ++u) {
        // Half of a surrogate pair is not a character by itself.
        if (QChar::isSurrogate(u))
            continue;
        const QString one{QChar(char16_t(u))};
        // For characters such as "#" or "[" this pattern holds a wildcard, so the expected answer
        // is taken from JetLike instead of being assumed true: "*#*" asks for a digit and does not
        // match "#".
        const QString pattern = QStringLiteral("*") + dao::VbLCase(one) + QStringLiteral("*");
        dao::LowerLikeMatcher matcher(pattern);
        // "?" takes exactly one character, which exposes a wrong count when lower-casing lengthens
        // the text.
        dao::LowerLikeMatcher any(QStringLiteral("?"));
        for (const QString& text : {one, QStringLiteral("x") + one + QStringLiteral("y")}) {
            ASSERT_EQ(matcher.Matches(text), dao::JetLike(dao::VbLCase(text), pattern)) << "U+" << std::hex << unsigned(u);
            ASSERT_EQ(any.Matches(text), dao::JetLike(dao::VbLCase(text), QStringLiteral("?"))) << "U+" << std::hex << unsigned(u);
        }
    }
}

TEST(JetText, ValReadsLikeVisualBasic)
{
    // Reading skips blanks, even between digits, and stops at the first character that doesn't
    // fit: " 1 2 3" gives 123, "1,5" gives 1. D works as an exponent mark like E, so "1D2" is 100,
    // while an exponent without digits is dropped. "&HFFFF" is read as a signed 16-bit number,
    // hence -1.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"  12abc", 12}, {"1.5", 1.5},   {"1,5", 1},     {" 1 2 3", 123}, {"&H10", 16},  {"&HFFFF", -1},
        {"&O17", 15},    {"-3.5e2", -350}, {"1e", 1},    {"abc", 0},      {"", 0},       {"\t\n7", 7},
        {"1D2", 100},    {".5", 0.5},    {"--1", 0},     {"0012", 12},    {"0 & 5", 0},  {"+4", 4},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(dao::VbVal(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(JetText, CaseConversionCoversEveryScript)
{
    // The distance between the cases is not constant: 32 code points for а, 80 for ё, 1 for ә. A
    // fixed offset would therefore fail on this text.
    EXPECT_EQ(dao::VbUCase("әлия ёж ғқңөұүһі abc"), QStringLiteral("ӘЛИЯ ЁЖ ҒҚҢӨҰҮҺІ ABC"));
    EXPECT_EQ(dao::VbLCase("ӘЛИЯ ЁЖ ABC"), QStringLiteral("әлия ёж abc"));
}

}  // namespace
