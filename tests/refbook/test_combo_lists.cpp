/*
 * Fills combo boxes and a two-column tree by numeric list kind and compares the texts shown with
 * the values stored behind them. The lists come from fixed tables, from one string with
 * separators, from a text file in the program folder or from a database query. Tests of the first
 * three sources need no database, while the others open a new one through the fixture and add
 * their own rows. The last test runs the queries themselves, with the filters a window would pass,
 * and checks that the columns the lists read are in the results.
 */
#include "refbook/combo_lists.h"

#include "refbook/descriptors.h"
#include "refbook/list_model.h"
#include "refbook/list_read.h"
#include "refbook_fixture.h"

#include "platform/settings/program_folder.h"

#include <QComboBox>
#include <QFile>
#include <QTreeWidget>

using namespace refbook;
using dao::FieldValue;

namespace {

// Entries come back in list order, so comparing them with a literal list checks the order and the
// count as well as the words.
QStringList Texts(const QComboBox& c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

// An entry without stored data reads as 0 here, because toInt on an empty QVariant gives 0.
QList<int> Data(const QComboBox& c)
{
    QList<int> out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemData(i).toInt();
    return out;
}

class ListKinds : public test::DatabaseFixture {};

}  // namespace

TEST(ListKindsFixed, FixedAndValueLists)
{
    QComboBox c;
    FillCombo(&c, 152);
    EXPECT_EQ(Texts(c), (QStringList{"Женский", "Мужской"}));
    EXPECT_EQ(Data(c), (QList<int>{0, -1}));
    // Qt selects the first entry by itself when an empty box gets one, so the fill has to reset
    // the index to -1 for nothing to look chosen.
    EXPECT_EQ(c.currentIndex(), -1);
    // The box is not cleared between these calls: without the append flag a fill replaces the
    // entries of the one before.
    FillCombo(&c, 153);
    EXPECT_EQ(Data(c), (QList<int>{0, 1}));  // "Дубликат" stores 1 here ...
    FillCombo(&c, 232);
    EXPECT_EQ(Texts(c), (QStringList{"Оригинал", "Дубликат"}));
    EXPECT_EQ(Data(c), (QList<int>{1, 2}));  // ... and its position 2 in the value list
    FillCombo(&c, 244);
    EXPECT_EQ(Data(c).last(), 13);
    // Values here are positions counted from 1, so the entry at index 17 stores 18.
    FillCombo(&c, 242);
    EXPECT_EQ(c.itemText(17), "B1");
    EXPECT_EQ(c.itemData(17).toInt(), 18);
    FillCombo(&c, 246);
    EXPECT_EQ(c.count(), 251);
    // The stored number is not the number shown: the text "398" stores 113. A missing text would
    // fail too, since findText gives -1 and the data of index -1 reads as 0.
    EXPECT_EQ(c.itemData(c.findText("398")).toInt(), 113);

    // The separator is the three characters slash, star, slash. Two in a row leave an empty second
    // part, which gets no entry but still uses up its position, so "b" stores 3 and not 2.
    c.clear();
    FillComboFromList(&c, QStringLiteral("a/*//*/b"));
    EXPECT_EQ(Texts(c), (QStringList{"a", "b"}));
    EXPECT_EQ(Data(c), (QList<int>{1, 3}));

    // Kinds without a list must still empty the box, or the entries of the previous kind would
    // stay; the added item stands for such a leftover.
    for (int kind : {5, 13, 500}) {
        c.addItem(QStringLiteral("старое"), 7);
        FillCombo(&c, kind);
        EXPECT_EQ(c.count(), 0) << kind;
    }
    // Part 0 is the query, parts 1 and 2 are names of its result columns. A known kind may answer
    // with an empty string, while a number outside 0 to 23 gives no value at all.
    EXPECT_EQ(GetSprSql(12, 1, 0).value(), "IDU");
    EXPECT_EQ(GetSprSql(4, 3, 0).value(), "");
    EXPECT_FALSE(GetSprSql(24, 0, 0).has_value());
    EXPECT_FALSE(GetSprSql(-1, 0, 0).has_value());
}

TEST(ListKindsFixed, SpecTxtEntriesByPosition)
{
    // The list is read from the program folder, so the test writes the file there. WriteOnly
    // truncates, which leaves just these two entries, and the file is removed at the end.
    const QString path = platform::ProgramPath(QStringLiteral("spec.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("Токарь/*/Слесарь").toUtf8());
    f.close();
    QComboBox c;
    FillCombo(&c, 241);
    EXPECT_EQ(Texts(c), (QStringList{"Токарь", "Слесарь"}));
    EXPECT_EQ(Data(c), (QList<int>{1, 2}));
    QFile::remove(path);
}

TEST_F(ListKinds, DatabaseListsOnAFixture)
{
    OpenNew(1);
    // Emptied so that kind 22 below has no rows and shows its single "Нет" entry with the value 0.
    Exec("DELETE FROM REZVISP");
    Exec("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, Null)", {FieldValue("Г-1")});
    const int g1 = LastId("SPGRUP", "IDG");
    Exec("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)", {FieldValue("Г-2"), FieldValue("Г-2 каз")});
    const int g2 = LastId("SPGRUP", "IDG");
    // Any row of that name goes first, so the text searched for below can only come from the row
    // inserted without a second name.
    Exec("DELETE FROM SPOTD WHERE NAIM=?", {FieldValue("Ф")});
    Exec("INSERT INTO SPOTD (NAIM, NAIMKZ) VALUES (?, Null)", {FieldValue("Ф")});
    // Яковлев is stored before Абаев, so the alphabetical order expected below cannot be mere
    // insertion order.
    Exec("INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, FAMKZ) VALUES (?, ?, ?, Null, ?)",
         {FieldValue(g1), FieldValue("Яковлев"), FieldValue("Иван"), FieldValue("Яковлев")});
    Exec("INSERT INTO SPSTUD (IDG, FAM, IM, OTCH) VALUES (?, ?, ?, ?)",
         {FieldValue(g1), FieldValue("Абаев"), FieldValue("Марат"), FieldValue("Ержанович")});
    Exec("INSERT INTO SPSTUD (IDG, FAM, IM) VALUES (?, ?, ?)", {FieldValue(g2), FieldValue("Борисов"), FieldValue("Олег")});

    QComboBox c;
    FillCombo(&c, 4);
    // The entry is looked up by key, not by position, because the new database may hold groups of
    // its own.
    const int i1 = c.findData(g1);
    ASSERT_GE(i1, 0);
    // A Null second name leaves the brackets empty. Kind 4 joins them directly to the name, kind 1
    // puts a blank before them, hence "Ф ()".
    EXPECT_EQ(c.itemText(i1), "Г-1()");
    EXPECT_EQ(c.itemText(c.findData(g2)), "Г-2(Г-2 каз)");
    FillCombo(&c, 1);
    EXPECT_GE(c.findText("Ф ()"), 0);

    FillCombo(&c, 22);
    EXPECT_EQ(Texts(c), (QStringList{"Нет"}));
    EXPECT_EQ(Data(c), (QList<int>{0}));

    // The last argument limits the students to one group, and 0 lifts the limit: two students of
    // the first group and one of the second make 3. A missing patronymic leaves no blank before
    // the bracket.
    FillCombo(&c, 3, false, g1);
    EXPECT_EQ(Texts(c), (QStringList{"Абаев Марат Ержанович()", "Яковлев Иван(Яковлев)"}));
    FillCombo(&c, 3, false, 0);
    EXPECT_EQ(c.count(), 3);

    // Appending keeps the caller's own first entry.
    c.clear();
    c.addItem(QStringLiteral("Все группы"), 0);
    FillCombo(&c, 4, true);
    EXPECT_EQ(c.itemText(0), "Все группы");
    EXPECT_GT(c.count(), 2);

    // The tree shows the text in column 0 and the key in column 1, so both columns must exist.
    QTreeWidget tree;
    tree.setColumnCount(2);
    FillListViewFromSpr(&tree, 4);
    ASSERT_GE(tree.topLevelItemCount(), 2);
    bool found = false;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (tree.topLevelItem(i)->text(0) == "Г-1()")
            found = tree.topLevelItem(i)->text(1) == QString::number(g1);
    EXPECT_TRUE(found);
}

TEST_F(ListKinds, BaseGradesAreEnsuredOnce)
{
    OpenNew(1);
    Exec("DELETE FROM EXAM");
    Exec("DELETE FROM SPBALL");
    Exec("INSERT INTO SPBALL (OCEN, NAIM) VALUES (?, ?)", {FieldValue("x"), FieldValue("латинский икс")});
    // Called twice on purpose: the second call must find all the codes present and add nothing.
    EnsureBaseGrades();
    EnsureBaseGrades();
    // The Latin x counts as the Cyrillic one; the other four are added once each.
    EXPECT_EQ(GetRecordCount("SELECT * FROM SPBALL"), 5);
    EXPECT_EQ(GetSqlValue("SELECT NAIM FROM SPBALL WHERE OCEN=?", "NAIM", {FieldValue("+")}).toString(), "зачтено");
    EXPECT_EQ(GetRecordCount("SELECT * FROM SPBALL WHERE OCEN=?", {FieldValue("х")}), 0);
}

TEST_F(ListKinds, BaseGradesFillAnEmptyTableInOrderAndComeBackAfterAnEdit)
{
    OpenNew(1);
    Exec("DELETE FROM EXAM");
    Exec("DELETE FROM SPBALL");
    EnsureBaseGrades();
    // Lists the grades by key, so rows added later stand later, and checks on the way that the
    // second name is empty.
    auto codes = [] {
        QStringList out;
        auto rs = AppDatabase->OpenRecordset("SELECT OCEN, NAIM, NAIMKZ FROM SPBALL ORDER BY IDB", dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            out << rs->Fields(0).Value().toString() + "/" + rs->Fields(1).Value().toString();
            EXPECT_TRUE(rs->Fields(2).Value().toString().isEmpty());
        }
        return out;
    };
    EXPECT_EQ(codes(), (QStringList{"х/х", "5/отлично", "4/хорошо", "3/удовлетворительно", "+/зачтено"}));
    // An edited code stays; its base row comes back; two rows of one code both stay.
    Exec("UPDATE SPBALL SET OCEN='6' WHERE OCEN='5'");
    Exec("INSERT INTO SPBALL (OCEN, NAIM) VALUES ('4', 'ещё четыре')");
    EnsureBaseGrades();
    EXPECT_EQ(codes(), (QStringList{"х/х", "6/отлично", "4/хорошо", "3/удовлетворительно", "+/зачтено", "4/ещё четыре",
                                    "5/отлично"}));
}

TEST_F(ListKinds, EveryQueryRunsOnTheSeededDatabase)
{
    OpenNew(0);
    // An empty query marks a kind without a database list. A kind with no answer would make
    // value() throw, so each number in this range must be known.
    for (int kind = 0; kind <= 23; ++kind) {
        const QString sql = GetSprSql(kind, 0, 1).value();
        if (sql.isEmpty())
            continue;
        // The first opening names the kind if its query fails; the second keeps the result for the
        // column checks.
        EXPECT_NO_THROW(AppDatabase->OpenRecordset(sql, dao::dbOpenSnapshot)) << "list kind " << kind;
        auto rs = AppDatabase->OpenRecordset(sql, dao::dbOpenSnapshot);
        EXPECT_TRUE(rs->FieldIndex(GetSprSql(kind, 1, 1).value()).has_value()) << kind;
        EXPECT_TRUE(rs->FieldIndex(GetSprSql(kind, 2, 1).value()).has_value()) << kind;
    }
    // Every descriptor's list source, with its filters as a window builds them.
    ListFilters filters;
    filters.group = 1;
    filters.docType = 0;
    filters.periodFrom = QDate::currentDate().addDays(-7);
    filters.periodTo = QDate::currentDate();
    for (int kind = 0; kind <= 21; ++kind) {
        // The document family matters to kind 0 alone here, so the other kinds run once, with
        // family 0.
        for (int family : {0, 2, 3, 4}) {
            if (kind != 0 && family != 0)
                continue;
            const TableDescriptor d = FillTableDescriptor(kind, family, false);
            if (!d.hasColumns())
                continue;
            // Same order as for a window: the source is rebuilt for the filters first, then the
            // group is put into the finished statement.
            const ListStatement s = WorkingStatement(
                RebuildListSource(kind, family, {d.listSource, {}}, filters), true, filters.group);
            SCOPED_TRACE(testing::Message() << "kind " << kind << " family " << family << ": " << s.sql.toStdString());
            std::unique_ptr<dao::Recordset> rs;
            ASSERT_NO_THROW(rs = AppDatabase->OpenRecordset(s.sql, dao::dbOpenSnapshot, s.params));
            // Column 0 is the hidden key column and names no field, so the check starts at 1.
            for (size_t i = 1; i < d.columns.size(); ++i)
                EXPECT_TRUE(rs->FieldIndex(d.columns[i].field).has_value()) << d.columns[i].field.toStdString();
            if (auto detail = DetailStatement(kind, family, 1)) {
                std::unique_ptr<dao::Recordset> drs;
                ASSERT_NO_THROW(drs = AppDatabase->OpenRecordset(detail->sql, dao::dbOpenSnapshot, detail->params));
                for (size_t i = 1; i < d.detailColumns.size(); ++i)
                    EXPECT_TRUE(drs->FieldIndex(d.detailColumns[i].field).has_value())
                        << d.detailColumns[i].field.toStdString();
            }
        }
    }
}
