#include "platform/dao/database.h"
#include "refbook/descriptors.h"
#include "refbook/list_model.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace refbook;

namespace {

// A one-column list holding the cells in this order; keys "R1", "R2", ... by position.
ListModel& Fill(ListModel& m, const QStringList& cells, int columns = 1)
{
    QStringList caps{QString()};
    for (int i = 0; i < columns; ++i)
        caps << QStringLiteral("c%1").arg(i + 1);
    m.SetColumns(caps, std::vector<int>(size_t(columns + 1), 0));
    for (int i = 0; i < cells.size(); ++i) {
        const int r = m.AddItem(QStringLiteral("R%1").arg(i + 1));
        m.SetSubItem(r, 1, cells.at(i));
        if (columns > 1)
            m.SetSubItem(r, 2, QStringLiteral("x"));
    }
    return m;
}

QStringList Column(const ListModel& m, int column = 1)
{
    QStringList out;
    for (int r = 0; r < m.Count(); ++r)
        out << m.Text(r, column);
    return out;
}

}  // namespace

TEST(SortKeys, OrdersEachKind)
{
    struct Case {
        int kind;
        bool descending;
        QStringList cells;
        QStringList sorted;
    };
    const Case cases[] = {
        // Numbers with a decimal comma; an empty cell counts as 0; texts that are no number
        // come after every number, ordered by their text.
        {SortNumber, false, {"10", "-5", " ", "2,5", "х", "1.5", "абв"}, {"-5", " ", "1.5", "2,5", "10", "абв", "х"}},
        {SortNumber, true, {"10", "-5", " ", "2,5", "х"}, {"х", "10", "2,5", " ", "-5"}},
        // Dates by day, an empty date first, a text that is no date after every date.
        {SortDate, false, {"15.01.2011", "Нед. 3", "01.02.2010", " ", "03.01.2011"},
         {" ", "01.02.2010", "03.01.2011", "15.01.2011", "Нед. 3"}},
        // Days of the week Monday first; a day in lower case is no day.
        {SortWeekday, false, {"Ср", "пн", "Пн", "Вс"}, {"Пн", "Ср", "Вс", "пн"}},
        // Text in the database's order: digits, Latin, Cyrillic; case and ё ignored.
        {SortText, false, {"Ёлкин", "abc", "Егоров", "10", "ёж", "Жуков"}, {"10", "abc", "Егоров", "ёж", "Ёлкин", "Жуков"}},
    };
    for (const auto& c : cases) {
        ListModel m;
        Fill(m, c.cells).SortByColumn(2, c.descending, c.kind);
        EXPECT_EQ(Column(m), c.sorted) << "kind " << c.kind << (c.descending ? " desc" : " asc");
    }
}

TEST(SortKeys, KeyColumnAndUnknownKindKeepOrder)
{
    ListModel m;
    Fill(m, {"b", "a", "c"});
    m.SortByColumn(1, false, SortText);
    EXPECT_EQ(Column(m), (QStringList{"b", "a", "c"}));
    m.SortByColumn(2, false, 7);
    EXPECT_EQ(Column(m), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(m.Key(0), "R1");
}

TEST(SortKeys, TotalRowStaysLast)
{
    ListModel m;
    // Column 1 sorted, column 2 marks the total row.
    m.SetColumns({"", "Часы", "Дисциплина"}, {0, 0, 0});
    const QStringList hours{"30", "120", "10"};
    const QStringList names{"Физика", "итого:", "Химия"};
    for (int i = 0; i < 3; ++i) {
        const int r = m.AddItem(QStringLiteral("R%1").arg(i + 1));
        m.SetSubItem(r, 1, hours.at(i));
        m.SetSubItem(r, 2, names.at(i));
    }
    m.SortByColumn(2, false, SortNumber, 2);
    EXPECT_EQ(Column(m, 2), (QStringList{"Химия", "Физика", "итого:"}));
    m.SortByColumn(2, true, SortNumber, 2);
    EXPECT_EQ(Column(m, 2), (QStringList{"Физика", "Химия", "итого:"}));
    m.SortByColumn(3, true, SortText, 2);
    EXPECT_EQ(Column(m, 2), (QStringList{"Химия", "Физика", "итого:"}));
}

TEST(SortKeys, DescriptorKindsFitTheirData)
{
    // Blank numbers are texts, dates sort as dates, the curriculum's row type is a text.
    struct Case {
        int kind;
        int family;
        const char* field;
        int sortKind;
    };
    const Case cases[] = {
        {3, -1, "DIPL", SortText},        {3, -1, "PRIL", SortText},       {3, -1, "datePostA", SortDate},
        {3, -1, "dateZavA", SortDate},    {3, -1, "dsSvid", SortDate},     {3, -1, "dpoSvid", SortDate},
        {3, -1, "DUBLMEDS", SortText},    {3, -1, "REGNOM", SortNumber},   {3, -1, "D_R", SortDate},
        {4, 0, "PRIKAZDAT", SortDate},    {4, 0, "DatMed", SortDate},      {4, 0, "DatGAKMed", SortDate},
        {4, 0, "date_S", SortDate},       {4, 0, "date_Po", SortDate},     {5, 0, "OcPONagrR", SortText},
        {21, 0, "dateDoc", SortDate},     {0, 0, "DIPL", SortText},        {0, 0, "REGNOM", SortNumber},
    };
    for (const auto& c : cases) {
        const TableDescriptor d = FillTableDescriptor(c.kind, c.family, false);
        const QStringList fields = ColumnFields(d.columns);
        const int i = int(fields.indexOf(QString::fromLatin1(c.field)));
        ASSERT_GT(i, 0) << c.field;
        EXPECT_EQ(d.columns[size_t(i)].sortKind, c.sortKind) << c.kind << " " << c.field;
    }
}

// Keys made once per row order the rows as comparing each row's key does: rows with equal keys
// in the order they were given, total rows last in both directions; also for a list long enough
// to be sorted on several threads.
TEST(SortKeys, KeysMadeOnceOrderAsTheKeysCompare)
{
    const QStringList cells = {"10", "-5", " ", "", "2,5", "х", "1.5", "абв", "Ёлкин", "ёж", "Елкин", "елкин", "abc",
                               "ABC", "15.01.2011", "Нед. 3", "01.02.2010", "03.01.2011", "1.2.2010", "Ср", "Пн", "пн",
                               "Вс", "Құлов", "Кулов", "Ұлан", "Үлкен", "\t", "0", "00", "1e3", "Mc Kay", "McKay"};
    for (const int rows : {400, 60000}) {
        for (const int kind : {SortText, SortNumber, SortDate, SortWeekday}) {
            if (rows > 400 && kind != SortText)
                continue;
            for (const bool descending : {false, true}) {
                SCOPED_TRACE(testing::Message() << rows << " rows, kind " << kind << (descending ? " desc" : " asc"));
                auto cellOf = [&](size_t r) { return cells.at(int((r * 7) % size_t(cells.size()))); };
                auto total = [](size_t r) { return r % 97 == 5; };
                std::vector<SortKey> keys;
                for (size_t r = 0; r < size_t(rows); ++r)
                    keys.push_back(*MakeSortKey(cellOf(r), kind, total(r)));
                std::vector<int> expected(static_cast<size_t>(rows));
                std::iota(expected.begin(), expected.end(), 0);
                std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                    const SortKey& ka = keys[size_t(a)];
                    const SortKey& kb = keys[size_t(b)];
                    if ((ka.band == 3) != (kb.band == 3))
                        return kb.band == 3;
                    const int c = CompareSortKeys(ka, kb);
                    return descending ? c > 0 : c < 0;
                });
                std::vector<QString> texts;
                for (size_t r = 0; r < size_t(rows); ++r)
                    texts.push_back(cellOf(r));
                const auto made = ColumnSortKeys::Make(
                    size_t(rows), [&texts](size_t r) { return QStringView(texts[r]); }, kind, total);
                ASSERT_TRUE(made.has_value());
                std::vector<int> all(static_cast<size_t>(rows));
                std::iota(all.begin(), all.end(), 0);
                EXPECT_EQ(SortRowsByKeys(all, *made, descending), expected);
            }
        }
    }
}

// A column of mostly distinct texts (surnames), some given twice, some only collating alike ("ё"
// and "е", letter case), total rows among them: ordered as comparing each row's key does, in both
// directions, rows with equal keys in the order of the ranks given.
TEST(SortKeys, KeysOfMostlyDistinctTextsOrderAsTheKeysCompare)
{
    constexpr int rows = 20000;
    auto cellOf = [](size_t r) {
        const QString base = QString("Фамилия%1").arg((r * 7919) % 15000);
        return r % 11 == 0 ? base.toUpper() : (r % 13 == 0 ? QString(base).replace("а", "А") : base);
    };
    auto total = [](size_t r) { return r % 997 == 3; };
    std::vector<QString> texts;
    for (size_t r = 0; r < size_t(rows); ++r)
        texts.push_back(cellOf(r));
    // Rows of equal keys keep the order of these ranks (the rows backwards).
    std::vector<int> rank(static_cast<size_t>(rows));
    for (size_t r = 0; r < size_t(rows); ++r)
        rank[r] = rows - 1 - int(r);
    const auto made = ColumnSortKeys::Make(size_t(rows), [&texts](size_t r) { return QStringView(texts[r]); }, SortText, total);
    ASSERT_TRUE(made.has_value());
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending);
        std::vector<int> expected(static_cast<size_t>(rows));
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            if (total(size_t(a)) != total(size_t(b)))
                return total(size_t(b));
            const int c = total(size_t(a)) ? 0 : CompareSortKeys(*MakeSortKey(texts[size_t(a)], SortText, false),
                                                                  *MakeSortKey(texts[size_t(b)], SortText, false));
            if (c != 0)
                return descending ? c > 0 : c < 0;
            return rank[size_t(a)] < rank[size_t(b)];
        });
        std::vector<int> all(static_cast<size_t>(rows));
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(SortRowsByKeys(all, *made, descending, rank), expected);
    }
}

// The keys order a column's texts as the database orders them (a text column's RUNOCASE order, as
// an ORDER BY of a list's statement reads them): surnames of Cyrillic, Kazakh and Latin letters,
// digits, blanks and signs, in either letter case and with "ё" or "е", mostly distinct, some given
// twice or only collating alike. Rows whose texts the database holds equal keep their order, in
// both directions; and comparing two keys says what the database's order says.
TEST(SortKeys, TextKeysOrderAsTheDatabasesCollation)
{
    const QStringList heads = {"Иван", "ИВАН", "иван", "Ёлк", "Елк", "ёлк", "Әли", "әлі", "Ғали", "Қожа", "қожа", "Кожа",
                               "Ңа",   "Өмір", "Ұлан", "Үлкен", "Һади", "Іле",  "Ivan", "ivan", "Mc Kay", "McKay",
                               "O'Neil", "12",  "9",    "",     "Ä",   "Ж-",   "Ж.",  "жа",  "Я"};
    const QStringList tails = {"ов", "ова", "ОВ", "ев", "ёв", "ұлы", "қызы", " ", "-Ли", "1", "10", "2", "", "ь", "ъ"};
    constexpr int rows = 20000;
    std::vector<QString> texts;
    for (int r = 0; r < rows; ++r) {
        const int i = int((size_t(r) * 7919) % 12000);
        QString text = heads.at(i % heads.size()) + tails.at((i / heads.size()) % tails.size());
        if (i / (heads.size() * tails.size()) > 0)
            text += QString::number(i / (heads.size() * tails.size()));
        texts.push_back(text.isEmpty() ? QStringLiteral(" ") : text);
    }

    const QString path = QDir(blankor::test::NewTempDir("collation")).filePath("order.db");
    auto db = dao::Database::Create(path);
    dao::TableDef table;
    table.name = "T";
    table.fields = {{"ID", dao::dbLong, 4, dao::dbFixedField}, {"S", dao::dbText, 100, dao::dbVariableField}};
    table.indexes = {{"PrimaryKey", "+ID", true, true}};
    db->CreateTable(table);
    db->BeginTrans();
    for (int r = 0; r < rows; ++r)
        db->Execute("INSERT INTO T (ID, S) VALUES (?, ?)", {dao::FieldValue(r), dao::FieldValue(texts[size_t(r)])});
    db->CommitTrans();
    auto byDatabase = [&](const char* order) {
        std::vector<int> out;
        auto rs = db->OpenRecordset(QStringLiteral("SELECT ID FROM T ORDER BY ") + order, dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            out.push_back(int(rs->Fields("ID").Value().toLong()));
        rs->Close();
        return out;
    };

    const auto made = ColumnSortKeys::Make(size_t(rows), [&texts](size_t r) { return QStringView(texts[r]); }, SortText, {});
    ASSERT_TRUE(made.has_value());
    std::vector<int> all(static_cast<size_t>(rows));
    std::iota(all.begin(), all.end(), 0);
    const std::vector<int> ascending = byDatabase("S, ID");
    ASSERT_EQ(ascending.size(), size_t(rows));
    EXPECT_EQ(SortRowsByKeys(all, *made, false), ascending);
    EXPECT_EQ(SortRowsByKeys(all, *made, true), byDatabase("S DESC, ID"));

    // Neighbours in the database's order compare as the database compares them.
    for (size_t i = 1; i < ascending.size(); ++i) {
        const QString& a = texts[size_t(ascending[i - 1])];
        const QString& b = texts[size_t(ascending[i])];
        const int c = CompareSortKeys(*MakeSortKey(a, SortText, false), *MakeSortKey(b, SortText, false));
        const bool equal = made->Rank(size_t(ascending[i - 1])) == made->Rank(size_t(ascending[i]));
        EXPECT_EQ(c == 0, equal) << a.toStdString() << " / " << b.toStdString();
        EXPECT_LE(c, 0) << a.toStdString() << " / " << b.toStdString();
    }
}
