// The upper list reads only the fields it shows: the narrowed statement gives the same rows, in
// the same order, with the same values as the list source itself, for every table kind.
#include "refbook/list_read.h"

#include "refbook/list_model.h"
#include "refbook_fixture.h"

using namespace refbook;
using dao::FieldValue;

namespace {

class UpperListStatementTest : public test::DatabaseFixture {};

// Every row of a recordset as the texts of the fields, with the value type of each.
QStringList Rows(dao::Recordset& rs, const QStringList& fields)
{
    QStringList out;
    while (!rs.Eof()) {
        QString row;
        for (const QString& f : fields) {
            const FieldValue v = rs.Fields(f).Value();
            row += QString::number(int(v.type())) + QLatin1Char(':') + v.toString() + QLatin1Char('|');
        }
        out << row;
        rs.MoveNext();
    }
    return out;
}

TEST_F(UpperListStatementTest, SameCellsAsTheSourceForEveryKind)
{
    OpenNew(0);
    // A group whose students fill every list of the final grades (two share a surname, one has
    // no data beyond its name), its curriculum, and receipts of blanks with the group's number
    // as their part: one from a print shop, one whose print shop is gone.
    Exec("INSERT INTO SPGRUP (NAIM) VALUES (?)", {FieldValue("Я-99")});
    const int group = LastId("SPGRUP", "IDG");
    const QString studentCols = "IDG, FAM, IM, OTCH, REGNOM, typeDoc, REGNOMDOC, regnomSvid, spravser, PosYr, D_R, "
                                "MEMO, OTL, pol, DocYr";
    const QString studentMarks = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";
    const auto addStudent = [&](const char* fam, const char* im, const FieldValue& regnom, const FieldValue& date) {
        Exec("INSERT INTO SPSTUD (" + studentCols + ") VALUES (" + studentMarks + ")",
             {FieldValue(group), FieldValue(fam), FieldValue(im), FieldValue("Отч"), regnom, FieldValue(0), regnom,
              regnom, FieldValue("СП 1"), FieldValue(2020), date, FieldValue("строка\r\nвторая"), FieldValue(true),
              FieldValue(false), FieldValue(2019)});
    };
    addStudent("ёжиков", "Борис", FieldValue("12"), FieldValue(QDate(2001, 2, 3)));
    addStudent("Ежиков", "Алексей", FieldValue("7"), FieldValue(QDate(1999, 12, 31)));
    addStudent("Аров", "Я", FieldValue("100"), FieldValue::Null());
    Exec("INSERT INTO SPSTUD (IDG, FAM) VALUES (?, ?)", {FieldValue(group), FieldValue("Бе")});
    Exec("INSERT INTO SPNAGR (IDG, SORT, NAIM, CH, VidDokum, OcPONagr, IDD) VALUES (?, ?, ?, ?, ?, ?, ?)",
         {FieldValue(group), FieldValue(2), FieldValue("Физика"), FieldValue("72"), FieldValue(0), FieldValue(4),
          FieldValue(LastId("SPPRED", "IDD"))});
    Exec("INSERT INTO SPNAGR (IDG, SORT, NAIM, VidDokum) VALUES (?, ?, ?, ?)",
         {FieldValue(group), FieldValue(1), FieldValue("Практика"), FieldValue(0)});
    for (int printShop : {LastId("SPTPGR", "IDT"), 99999})
        Exec("INSERT INTO BLANK_DOC (dateDoc, idt, vidDoc, tipDoc, nom_doc) VALUES (?, ?, ?, ?, ?)",
             {FieldValue(QDate::currentDate()), FieldValue(printShop), FieldValue(1), FieldValue(group),
              FieldValue("А-" + QString::number(printShop))});

    ListFilters filters;
    filters.group = group;
    filters.docType = 0;
    filters.periodFrom = QDate(2000, 1, 1);
    filters.periodTo = QDate::currentDate().addDays(1);
    int narrowedKinds = 0;
    int listsWithRows = 0;
    for (int kind = 0; kind <= 21; ++kind) {
        for (int family : {0, 2, 3, 4}) {
            if (kind != 0 && family != 0)
                continue;
            const TableDescriptor d = FillTableDescriptor(kind, family, false);
            if (!d.hasColumns())
                continue;
            const QString keyField = app::CatalogueKeyField(kind);
            const ListStatement plain = WorkingStatement(
                RebuildListSource(kind, family, {d.listSource, {}}, filters), true, filters.group);
            if (plain.sql.isEmpty())
                continue;
            const ListStatement narrowed = UpperListStatement(plain, d.columns, keyField);
            SCOPED_TRACE(testing::Message() << "kind " << kind << " family " << family << ": " << narrowed.sql.toStdString());
            const bool isSelect = plain.sql.trimmed().startsWith("SELECT", Qt::CaseInsensitive);
            EXPECT_EQ(narrowed.sql != plain.sql, isSelect);
            if (!isSelect)
                continue;
            ++narrowedKinds;
            QStringList fields{keyField};
            for (size_t i = 1; i < d.columns.size(); ++i)
                fields << d.columns[i].field;
            std::unique_ptr<dao::Recordset> a, b;
            ASSERT_NO_THROW(a = AppDatabase->OpenRecordset(plain.sql, dao::dbOpenSnapshot, plain.params));
            try {
                b = AppDatabase->OpenRecordset(narrowed.sql, dao::dbOpenSnapshot, narrowed.params);
            } catch (const std::exception& e) {
                FAIL() << e.what();
            }
            const QStringList expected = Rows(*a, fields);
            EXPECT_EQ(Rows(*b, fields), expected);
            if (!expected.isEmpty())
                ++listsWithRows;
        }
    }
    EXPECT_GT(narrowedKinds, 10);
    EXPECT_GT(listsWithRows, 10);
}

}  // namespace

namespace {

// Cell texts of dates are the values' own texts, with or without a time of day.
TEST(UpperListCells, DatesReadAsTheValueWritesThem)
{
    const QDate days[] = {QDate(2001, 2, 3), QDate(1999, 12, 31), QDate(999, 1, 1), QDate(1000, 1, 1),
                          QDate(9999, 12, 31), QDate(1899, 12, 30)};
    for (const QDate& d : days) {
        for (const QTime& t : {QTime(0, 0), QTime(10, 11, 12), QTime(0, 0, 1)}) {
            const FieldValue v(QDateTime(d, t, Qt::UTC));
            EXPECT_EQ(CellText(v), v.toString()) << d.toString(Qt::ISODate).toStdString();
        }
    }
    EXPECT_EQ(CellText(FieldValue(QDate(2001, 2, 3))), "03.02.2001");
    EXPECT_EQ(CellText(FieldValue("а\r\nб\r\nв")), "а б в");
}

}  // namespace

namespace {

// Rows of any length keep their key and cells, through loading, editing a cell and sorting.
TEST(UpperListCells, LongAndShortRowsKeepTheirTexts)
{
    ListModel m;
    m.SetColumns({"", "А", "Б"}, {0, 0, 0});
    const QString longText(70000, QChar(u'ж'));
    const QString rows[][3] = {{"R1", "в", longText}, {"R22", "", "б"}, {"R333", "а", " "}};
    m.BeginLoad(3);
    for (const auto& r : rows)
        m.AppendRow(r[0], r);
    m.EndLoad();
    m.SetSubItem(1, 1, QString(66000, QChar(u'я')));
    m.SortByColumn(2, false, SortText);
    EXPECT_EQ(m.Key(0), "R333");
    EXPECT_EQ(m.Text(0, 2), " ");
    EXPECT_EQ(m.Key(1), "R1");
    EXPECT_EQ(m.Text(1, 1), "в");
    EXPECT_EQ(m.Text(1, 2), longText);
    EXPECT_EQ(m.Key(2), "R22");
    EXPECT_EQ(m.Text(2, 1).size(), 66000);
    EXPECT_EQ(m.Text(2, 2), "б");
    EXPECT_EQ(m.FindKey("R22"), 2);
    EXPECT_EQ(m.Text(2, 0), "");
}

}  // namespace
