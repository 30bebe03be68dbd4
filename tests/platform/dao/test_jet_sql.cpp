// The Jet SQL translator against a small fixture database: the program's own SQL texts, run
// through Translate on a raw SQLite connection with the Jet functions registered.
#include "platform/dao/dao_error.h"
#include "platform/dao/database.h"
#include "platform/dao/jet_sql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using dao::jet::Translate;
using dao::jet::Translation;

// The fixture tables, declared as the layer declares Jet tables (see jet_sql.h).
const char* const kFixture = R"SQL(
CREATE TABLE SPGRUP (IDG INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(50) COLLATE RUNOCASE,
  NAIMKZ VARCHAR(50) COLLATE RUNOCASE, IDM INTEGER, IDF INTEGER, IDX INTEGER, IDO INTEGER,
  date_s DATETIME, date_po DATETIME, Dat DATETIME, DatMed DATETIME, DatGAKMed DATETIME,
  PRGAKMed VARCHAR(50) COLLATE RUNOCASE, PRIKAZNOM VARCHAR(20) COLLATE RUNOCASE, prikazdat DATETIME,
  SPEC TEXT COLLATE RUNOCASE, KVAL TEXT COLLATE RUNOCASE, frdo BOOLEAN DEFAULT 0);
INSERT INTO SPGRUP (IDG, NAIM, NAIMKZ, IDM, IDF, IDX, IDO, date_s, date_po, PRIKAZNOM, prikazdat, SPEC)
  VALUES (1, 'ПК-21', 'ПК-21к', 1, 1, 1, 1, '2024-01-10', NULL, '15', '2024-06-28', 'Информатика');
INSERT INTO SPGRUP (IDG, NAIM, NAIMKZ, IDM, IDF, IDX, IDO, date_s, date_po, PRIKAZNOM, prikazdat, SPEC)
  VALUES (2, 'Бух-22', NULL, NULL, 2, NULL, 2, NULL, NULL, '', NULL, 'Учет');
INSERT INTO SPGRUP (IDG, NAIM, NAIMKZ, IDM, date_s, date_po) VALUES (3, 'alpha', 'a', 1, '2023-09-01', '2024-02-01');

CREATE TABLE SPFORM (IDF INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(50) COLLATE RUNOCASE, NAIMKZ VARCHAR(50) COLLATE RUNOCASE);
INSERT INTO SPFORM VALUES (1, 'очная', 'күндізгі'), (2, 'заочная', NULL);
CREATE TABLE SPUR (IDX INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(50) COLLATE RUNOCASE, NAIMKZ VARCHAR(50) COLLATE RUNOCASE);
INSERT INTO SPUR VALUES (1, 'базовый', 'базалық');
CREATE TABLE SPOTD (IDO INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(100) COLLATE RUNOCASE, NAIMKZ VARCHAR(100) COLLATE RUNOCASE, NAIM2 VARCHAR(100) COLLATE RUNOCASE);
INSERT INTO SPOTD VALUES (1, '  Информатика ', 'Информатика', NULL), (2, 'учет', NULL, NULL);
CREATE TABLE SPMED (IDM INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(100) COLLATE RUNOCASE, NAIMKZ VARCHAR(100) COLLATE RUNOCASE, level2 INTEGER);
INSERT INTO SPMED VALUES (1, 'Сестринское дело', 'Мейірбике ісі', 1), (2, 'Лечебное дело', NULL, 2);
CREATE TABLE INF (IDT INTEGER, level2 INTEGER, reestr BOOLEAN DEFAULT 0);
INSERT INTO INF VALUES (1, 1, -1);

CREATE TABLE SPSTUD (ID INTEGER PRIMARY KEY AUTOINCREMENT, IDG INTEGER,
  FAM VARCHAR(50) COLLATE RUNOCASE, IM VARCHAR(50) COLLATE RUNOCASE, OTCH VARCHAR(50) COLLATE RUNOCASE,
  FAMKZ VARCHAR(50) COLLATE RUNOCASE, IMKZ VARCHAR(50) COLLATE RUNOCASE, OTCHKZ VARCHAR(50) COLLATE RUNOCASE,
  REGNOM VARCHAR(20) COLLATE RUNOCASE, REGNOMMED VARCHAR(20) COLLATE RUNOCASE, NOMMED VARCHAR(20) COLLATE RUNOCASE,
  otl BOOLEAN DEFAULT 0, typedoc SMALLINT, pol BOOLEAN DEFAULT 0, IDV INTEGER, ZavOU INTEGER, PosOU INTEGER,
  DIPL VARCHAR(30) COLLATE RUNOCASE, Dat DATETIME);
INSERT INTO SPSTUD VALUES (1, 1, 'Иванов', 'Иван', 'Иванович', 'Иванов', 'Иван', NULL, '12', '7', 'АБ 15', -1, 0, -1, 1, 1, NULL, '01 СПА 0000007', '2024-06-30');
INSERT INTO SPSTUD VALUES (2, 1, 'Ахметова', 'Әлия', NULL, NULL, NULL, NULL, '3', NULL, NULL, 0, 1, 0, NULL, NULL, 1, '01 СПА 0000012', NULL);
INSERT INTO SPSTUD VALUES (3, 1, 'борисов', 'Пётр', 'Ильич', NULL, NULL, NULL, NULL, '0', NULL, 0, NULL, -1, NULL, NULL, NULL, NULL, NULL);
INSERT INTO SPSTUD VALUES (4, 2, 'Ёлкин', 'Олег', NULL, NULL, NULL, NULL, '100', '', NULL, 0, 3, -1, NULL, NULL, NULL, NULL, NULL);

CREATE TABLE SPVDOC (IDV INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(100) COLLATE RUNOCASE);
INSERT INTO SPVDOC VALUES (1, 'Аттестат');
CREATE TABLE SPUCH (IDZ INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(100) COLLATE RUNOCASE, NAIMKZ VARCHAR(100) COLLATE RUNOCASE);
INSERT INTO SPUCH VALUES (1, 'Колледж №1', NULL);

CREATE TABLE SPPRED (IDD INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(255) COLLATE RUNOCASE, NAIMKZ VARCHAR(255) COLLATE RUNOCASE, isnotpred BOOLEAN DEFAULT 0);
INSERT INTO SPPRED VALUES (1, 'Математика', 'Математика', 0), (2, 'Физика', 'Физика', 0),
  (3, 'Раздел 1', NULL, -1), (4, 'в том числе аудиторных часов:', NULL, -1);
CREATE TABLE SPBALL (IDB INTEGER PRIMARY KEY AUTOINCREMENT, OCEN VARCHAR(1) COLLATE RUNOCASE, OCENKZ VARCHAR(1) COLLATE RUNOCASE,
  NAIM VARCHAR(100) COLLATE RUNOCASE, NAIMKZ VARCHAR(100) COLLATE RUNOCASE);
INSERT INTO SPBALL VALUES (1, 'х', NULL, 'х', NULL), (2, '5', NULL, 'отлично', 'өте жақсы'), (3, '4', NULL, 'хорошо', NULL),
  (4, '3', NULL, 'удовлетворительно', NULL);

CREATE TABLE EXAM (IDE INTEGER PRIMARY KEY AUTOINCREMENT, ID INTEGER, IDD INTEGER, IDB INTEGER, IDZ INTEGER,
  CH VARCHAR(20) COLLATE RUNOCASE, CHKZ VARCHAR(20) COLLATE RUNOCASE, NAIM VARCHAR(255) COLLATE RUNOCASE,
  NAIMKZ VARCHAR(255) COLLATE RUNOCASE, SORT INTEGER, VidDokum SMALLINT, OcPO SMALLINT, IzCHOr SMALLINT,
  kursovaya BOOLEAN DEFAULT 0, auto SMALLINT);
INSERT INTO EXAM (IDE, ID, IDD, IDB, CH, SORT, VidDokum, OcPO, IzCHOr) VALUES
  (1, 1, 1, 2, '72', 1, 0, 0, 0), (2, 1, 2, 3, '36', 2, 0, 2, 1), (3, 1, 3, 1, NULL, 3, 0, 0, 0),
  (4, 1, 1, 4, '72', 4, 0, 0, 0), (5, 2, 2, 2, '36', 1, 0, 0, 0), (6, 2, 1, 3, '72', 0, 1, 0, 0),
  (7, 4, 9, 2, '10', NULL, 0, 0, 0);

CREATE TABLE SPNAGR (IDN INTEGER PRIMARY KEY AUTOINCREMENT, IDG INTEGER, IDD INTEGER, CH VARCHAR(20) COLLATE RUNOCASE,
  CHKZ VARCHAR(20) COLLATE RUNOCASE, NAIM VARCHAR(255) COLLATE RUNOCASE, NAIMKZ VARCHAR(255) COLLATE RUNOCASE, IDZ INTEGER,
  kursovaya BOOLEAN DEFAULT 0, VidDokum SMALLINT, SORT INTEGER, OcPONagr SMALLINT, auto SMALLINT);
INSERT INTO SPNAGR (IDN, IDG, IDD, CH, VidDokum, SORT, OcPONagr) VALUES
  (1, 1, 2, '36', 0, 2, 4), (2, 1, 1, '72', 0, 1, 0), (3, 1, 3, NULL, 0, 3, 0), (4, 1, 2, '40', 1, 1, 0);

CREATE TABLE BLANK_DOC (IDBD INTEGER PRIMARY KEY AUTOINCREMENT, dateDoc DATETIME, idt INTEGER, tipDoc SMALLINT, vidDoc SMALLINT);
INSERT INTO BLANK_DOC VALUES (1, '2024-03-01', 1, 1, 0), (2, '2024-03-31', 1, 1, 13), (3, '2024-04-01', 1, 1, 0),
  (4, '2024-02-29 23:59:00', 1, 1, 0);
CREATE TABLE BLANK (idbl INTEGER PRIMARY KEY AUTOINCREMENT, IDBD INTEGER, nomser VARCHAR(30) COLLATE RUNOCASE, status SMALLINT, dateVid DATETIME);
INSERT INTO BLANK VALUES (1, 1, 'АА 0000010', 0, NULL), (2, 1, 'АА 0000011', 1, NULL), (3, 1, 'АА 0000009', 2, NULL),
  (4, 2, 'ББ 0000001', 0, NULL);
CREATE TABLE SPTPGR (IDT INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(100) COLLATE RUNOCASE);
INSERT INTO SPTPGR VALUES (1, 'Типография');
CREATE TABLE USERS (IDU INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(50) COLLATE RUNOCASE, ROLE SMALLINT);
INSERT INTO USERS VALUES (1, 'оператор', 1), (2, 'Админ', 0), (3, 'гость', 2);
CREATE TABLE SPSHABLON (IDSH INTEGER PRIMARY KEY AUTOINCREMENT, CodNP VARCHAR(255) COLLATE RUNOCASE);
INSERT INTO SPSHABLON VALUES (1, ' 0101000 Информатика и ВТ '), (2, '0202000 Учет');
)SQL";

// Translates Jet SQL with the table columns of a small in-memory database and runs the result
// directly on SQLite. Tr produces the translation; Query runs it and returns rows as text, taking
// a second pass for crosstabs, while Action runs statements whose rows do not matter. SetUp
// rebuilds the database for each test, so a test may change tables and data freely. The tests at
// the end use no database: they feed damaged or unreadable texts to Translate and check the error
// numbers.
class JetSqlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        // Registration has to come before the fixture is loaded: its columns are declared COLLATE
        // RUNOCASE, which is not one of SQLite's built-in collations, and CREATE TABLE fails on a
        // collation the connection does not know.
        dao::jet::RegisterFunctions(db_);
        Exec(kFixture);
    }
    // The close succeeds only when no statement is left open, so the helpers finalize theirs on
    // the way out.
    void TearDown() override { sqlite3_close(db_); }

    // ASSERT_EQ leaves only this helper, not the test that called it. After a failed Exec the test
    // goes on, and later row checks may fail as a consequence; the first reported failure is the
    // one to read.
    void Exec(const std::string& sql)
    {
        char* msg = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
        // The message belongs to SQLite and is freed on the next line, so it is copied first.
        // Freeing it before the assertion matters too, because a failing ASSERT_EQ returns at once
        // and would leak it.
        const std::string text = msg ? msg : "";
        sqlite3_free(msg);
        ASSERT_EQ(rc, SQLITE_OK) << text << "\n" << sql;
    }

    // The columns of a table as the layer reports them to the translator.
    dao::jet::SchemaLookup Schema()
    {
        // The lookup captures this and queries db_ when it is called, so it must not outlive the
        // fixture. Because it keeps no copy of the columns, a table created or altered earlier in
        // the same test is seen in its current shape.
        return [this](const QString& table) -> std::optional<std::vector<dao::jet::SchemaColumn>> {
            sqlite3_stmt* st = nullptr;
            const std::string sql = "PRAGMA table_info(\"" + table.toStdString() + "\")";
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return std::nullopt;
            std::vector<dao::jet::SchemaColumn> cols;
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
                const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
                // The key flag is needed beside the type: a counter and an ordinary whole number
                // are both declared INTEGER here, and the key is what tells them apart.
                cols.push_back({name, dao::jet::FieldTypeFromDeclared(type, sqlite3_column_int(st, 5) != 0).type});
            }
            sqlite3_finalize(st);
            if (cols.empty()) return std::nullopt;
            return cols;
        };
    }

    // Runs a translated text; rows come back as "a|b|c", Null as "NULL".
    std::vector<std::string> Run(const std::string& sql, std::vector<std::string>* names = nullptr)
    {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db_) << "\n" << sql;
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded with EXPECT_EQ and the function leaves by hand. The marker row cannot be
        // mistaken for an empty result by the caller's comparison.
        if (rc != SQLITE_OK) return {"<prepare failed>"};
        std::vector<std::string> rows;
        if (names) {
            names->clear();
            // The names are taken before the first step, so they are filled in even when the query
            // returns no rows. The list is cleared first, which lets a test pass the same vector
            // to several queries.
            for (int c = 0; c < sqlite3_column_count(st); ++c) names->push_back(sqlite3_column_name(st, c));
        }
        int step;
        while ((step = sqlite3_step(st)) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (c) row += "|";
                // Null has to be recognised before the text is fetched, because
                // sqlite3_column_text gives a null pointer for it. A stored text "NULL" would look
                // the same in the joined row.
                row += sqlite3_column_type(st, c) == SQLITE_NULL
                           ? std::string("NULL")
                           : std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            }
            rows.push_back(row);
        }
        // The loop ends on an error as well as at the end of the rows. Without this check a query
        // that breaks off in the middle would look like one with fewer rows.
        EXPECT_EQ(step, SQLITE_DONE) << sqlite3_errmsg(db_) << "\n" << sql;
        sqlite3_finalize(st);
        return rows;
    }

    // The schema is passed so that column types are known during translation. For instance "&" has
    // to write a DATETIME column day first, and "+" has to join Text columns but add numbers.
    Translation Tr(const std::string& jet) { return Translate(QString::fromStdString(jet), Schema()); }

    std::vector<std::string> Query(const std::string& jet, std::vector<std::string>* names = nullptr)
    {
        const Translation t = Tr(jet);
        // An ordinary statement is ready to run as translated. A crosstab is not, since its
        // columns depend on the data: its headings are read first and the final SQL is built from
        // them.
        if (t.kind != dao::jet::StatementKind::Crosstab) return Run(t.sql, names);
        std::vector<std::string> headings;
        // Run joins the columns of a row with "|", and the heading is the part before the first
        // one. With a single column there is no "|", find returns npos and substr keeps the whole
        // text. A heading that contains "|" itself would be cut, so the test data has none.
        for (const std::string& row : Run(t.pivotValuesSql)) headings.push_back(row.substr(0, row.find('|')));
        return Run(t.buildCrosstab(headings), names);
    }

    // Translation errors leave as DaoError, while SQLite errors are reported by Exec. Parameters
    // cannot be bound this way, so the values have to stand in the text.
    void Action(const std::string& jet) { Exec(Tr(jet).sql); }

    sqlite3* db_ = nullptr;
};

struct QueryCase {
    // The texts serve twice: ProgramQueriesGiveTheirRows runs them, and DamagedTextNeverCrashes
    // cuts them at character boundaries. A new entry lengthens both tests.
    const char* jet;
    // The comparison is by position, so the rows have to be listed in the order the query returns
    // them, also where the SQL has no ORDER BY.
    std::vector<std::string> rows;
};

// SQL texts of the program, with the values its code puts in filled in.
const QueryCase kQueries[] = {
    {"SELECT INF.IDT FROM INF;", {"1"}},
    {"SELECT * FROM SPSTUD WHERE ((SPSTUD.ID)=2);",
     {"2|1|Ахметова|Әлия|NULL|NULL|NULL|NULL|3|NULL|NULL|0|1|0|NULL|NULL|1|01 СПА 0000012|NULL"}},
    {"SELECT * FROM EXAM WHERE ((EXAM.IDE)=5) and viddokum=0;", {"5|2|2|2|NULL|36|NULL|NULL|NULL|1|0|0|0|0|NULL"}},
    {"SELECT Count(IDE) AS [CountID] From EXAM WHERE (((IDB)=2));", {"3"}},
    {"select count(idbl) as d from blank where idbd = 1 and status<>0;", {"2"}},
    {"SELECT USERS.*, IIF(USERS.ROLE=0,\"Администратор\",IIF(USERS.ROLE=1,\"Оператор\",\"Пользователь\")) AS ROL FROM USERS ORDER BY USERS.NAIM;",
     {"2|Админ|0|Администратор", "3|гость|2|Пользователь", "1|оператор|1|Оператор"}},
    {"SELECT SPSHABLON.*, mid(trim(SPSHABLON.CodNP),1,instr(1,Trim(SPSHABLON.CodNP),\" \")-1) as code, mid(trim(SPSHABLON.CodNP),instr(1,Trim(SPSHABLON.CodNP),\" \"))  as naim FROM SPSHABLON ;",
     {"1| 0101000 Информатика и ВТ |0101000| Информатика и ВТ", "2|0202000 Учет|0202000| Учет"}},
    // Booleans as conditions, nested IIf, redundant parentheses, "is null" under Not.
    {"SELECT SPSTUD.*, IIf([otl],\"Да\",\"\") AS otls,iif(typedoc=0 or isnull(typedoc),\"Диплом о тех и проф. образовании\",iif(typedoc=1,\"Диплом НПО\",iif(typedoc=2,\"Диплом ОСО\",iif(typedoc=3,\"Аттестат\",\"Свидетельство об обучении\")))) as typedocum  FROM SPSTUD WHERE ((SPSTUD.IDG)=1) and   not SPSTUD.regnom is null and typedoc=0  ORDER BY Fam, Im, Otch;",
     {"1|1|Иванов|Иван|Иванович|Иванов|Иван|NULL|12|7|АБ 15|-1|0|-1|1|1|NULL|01 СПА 0000007|2024-06-30|Да|Диплом о тех и проф. образовании"}},
    {"SELECT iif(typedoc=0 or isnull(typedoc),\"Диплом о тех и проф. образовании\",iif(typedoc=1,\"Диплом НПО\", iif(typedoc=2,\"Диплом ОСО\",iif(typedoc=3,\"Аттестат\",\"Свидетельство об обучении\")))) as typedoct, SPSTUD.ID, SPVDOC.NAIM AS NaimDoc, IIf([OTL],\"Да\",\"\") AS OTLS, IIf([pol],\"Мужской\",\"Женский\") AS spol, SPUCH.NAIM AS PosOUS, SPUCH_1.NAIM AS ZavOUS FROM ((SPSTUD LEFT JOIN SPVDOC ON SPSTUD.IDV = SPVDOC.IDV) LEFT JOIN SPUCH AS SPUCH_1 ON SPSTUD.ZavOU = SPUCH_1.IDZ) LEFT JOIN SPUCH ON SPSTUD.PosOU = SPUCH.IDZ Where (((SPSTUD.idg) = 1)) ORDER BY SPSTUD.FAM, SPSTUD.IM, SPSTUD.OTCH;",
     {"Диплом НПО|2|NULL||Женский|Колледж №1|NULL",
      "Диплом о тех и проф. образовании|3|NULL||Мужской|NULL|NULL",
      "Диплом о тех и проф. образовании|1|Аттестат|Да|Мужской|NULL|Колледж №1"}},
    // The groups list: "&" with Null, a four-way nested join.
    {"SELECT SPMED.NAIM & iif(SPMED.NAIMKZ is null,\"\",\"(\" & SPMED.NAIMKZ & \")\")  as IDMNaim,SPGRUP.IDG, SPFORM.NAIM & iif(SPFORM.NAIMKZ is null,\"\",\"(\" & SPFORM.NAIMKZ & \")\") AS IDFN, SPUR.NAIM & iif(SPUR.NAIMKZ is null,\"\",\"(\" & SPUR.NAIMKZ & \")\") AS IDXN, SPOTD.NAIM & iif(SPOTD.NAIMKZ is null,\"\",\"(\" & SPOTD.NAIMKZ & \")\") AS SPECOTD FROM (((SPGRUP LEFT JOIN SPFORM ON SPGRUP.IDF = SPFORM.IDF) LEFT JOIN SPUR ON SPGRUP.IDX = SPUR.IDX) LEFT JOIN SPOTD ON SPGRUP.IDO = SPOTD.IDO) left join SPMED on SPMED.IDM=SPGRUP.IDM;",
     {"Сестринское дело(Мейірбике ісі)|1|очная(күндізгі)|базовый(базалық)|  Информатика (Информатика)",
      "|2|заочная||учет", "Сестринское дело(Мейірбике ісі)|3|||"}},
    {"SELECT SPOTD.*, naim & \" (\" & naimkz & \")\" as naimk From SPOTD ORDER BY SPOTD.NAIM;",
     {"1|  Информатика |Информатика|NULL|  Информатика  (Информатика)", "2|учет|NULL|NULL|учет ()"}},
    {"SELECT distinct SPGRUP.IDG, SPGRUP.NAIM & \"(\" & SPGRUP.naimKZ & \")\" as naimm  FROM SPGRUP INNER JOIN SPMED ON SPGRUP.IDM=SPMED.IDM ORDER BY SPGRUP.NAIM & \"(\" & SPGRUP.naimKZ & \")\";",
     {"3|alpha(a)", "1|ПК-21(ПК-21к)"}},
    {"SELECT SPMED.*,SPMED.NAIM & \"(\" & SPMED.naimKZ & \")\" as naimm FROM SPMED inner join inf on spmed.level2=inf.level2   ORDER BY SPMED.NAIM & \"(\" & SPMED.naimKZ & \")\";",
     {"1|Сестринское дело|Мейірбике ісі|1|Сестринское дело(Мейірбике ісі)"}},
    {"SELECT distinct SPGRUP.IDG, SPGRUP.NAIM & \"(\" & SPGRUP.naimKZ & \")\" as naimm FROM SPGRUP where not date_po is null and not date_s is null  ORDER BY SPGRUP.NAIM & \"(\" & SPGRUP.naimKZ & \")\";",
     {"3|alpha(a)"}},
    // "+" between texts, nested Trim, "&" after it.
    {"SELECT SPSTUD.ID, Trim(Trim(iif(SPSTUD.FAM is Null,\"\",SPSTUD.FAM))+\" \"+Trim(iif(SPSTUD.IM is Null,\"\",SPSTUD.IM))+\" \"+Trim(iif(SPSTUD.OTCH is Null,\"\",SPSTUD.OTCH))) & \"(\" & Trim(Trim(iif(SPSTUD.FAMKZ is Null,\"\",SPSTUD.FAMKZ))+\" \"+Trim(iif(SPSTUD.IMKZ is Null,\"\",SPSTUD.IMKZ))+\" \"+Trim(iif(SPSTUD.OTCHKZ is Null,\"\",SPSTUD.OTCHKZ))) & \")\" AS FAMIO From SPSTUD WHERE ((SPSTUD.IDG)=1) ORDER BY SPSTUD.FAM, SPSTUD.IM, SPSTUD.OTCH;",
     {"2|Ахметова Әлия()", "3|борисов Пётр Ильич()", "1|Иванов Иван Иванович(Иванов Иван)"}},
    // VAL(0 & column): numbers in text, Null as "".
    {"SELECT iif(not (SPSTUD.REGNOM) is null,SPSTUD.REGNOM,\" \") as p From SPSTUD Where id<>0 ORDER BY VAL(0 & SPSTUD.REGNOM) DESC;",
     {"100", "12", "3", " "}},
    {"SELECT SPSTUD.DIPL, SPSTUD.IDG From SPSTUD Where (((SPSTUD.IDG) = 1)) ORDER BY SPSTUD.DIPL DESC;",
     {"01 СПА 0000012|1", "01 СПА 0000007|1", "NULL|1"}},
    {"SELECT min(mid(nomser,instr(nomser,\" \")+1))  as minn, max(mid(nomser,instr(nomser,\" \")+1)) as maxn ,  left(nomser,instr(1,nomser,\" \")-1) as seria from blank, blank_doc where blank.idbd=blank_doc.idbd  and blank_doc.idbd=1 group by  left(nomser,instr(1,nomser,\" \")-1)",
     {"0000009|0000011|АА"}},
    {"SELECT * FROM EXAM WHERE (((EXAM.ID)=1) AND ((EXAM.IDD)=1) AND ((EXAM.IDE)<>4)) and viddokum=0;",
     {"1|1|1|2|NULL|72|NULL|NULL|NULL|1|0|0|0|0|NULL"}},
    {"SELECT sppred.naim from exam left join sppred on sppred.idd=exam.idd where sort>1 and id=1 order by sort;",
     {"Физика", "Раздел 1", "Математика"}},
    {"SELECT count(*) as d from sppred where isnotpred=true and sppred.naim=\"в том числе аудиторных часов:\"", {"1"}},
    {"select count(*) as d from sppred where naim=\"МАТЕМАТИКА\" and isnotpred=false;", {"1"}},
    // Right joins inside parentheses, a left join after them.
    {"SELECT SPPRED.NAIM AS NAIMD, EXAM.NAIM AS NAIMN, SPBALL.NAIM AS NAIMOC, EXAM.IDE, EXAM.CH AS CH, SPUCH.NAIM AS IDZN,  iif(isnotpred, \"Заголовок раздела (Бөлім тақырып)\", iif(OcPO=2,\"Курсовая работа (проект)\",iif (OcPO=3,\"Практика\",iif(OcPO=4,\"Экзамен\",iif(OcPO=5,\"Выпускная квалификационная работа\",\"Дисциплина\")))))  as kurs, iif(IzCHOr>0,\"Да\",\"Нет\") as drVuZ FROM (SPPRED RIGHT JOIN (SPBALL RIGHT JOIN EXAM ON SPBALL.IDB = EXAM.IDB) ON SPPRED.IDD = EXAM.IDD) LEFT JOIN SPUCH ON EXAM.IDZ = SPUCH.IDZ WHERE ((EXAM.ID)=1) and VidDokum=0 ORDER BY EXAM.SORT;",
     {"Математика|NULL|отлично|1|72|NULL|Дисциплина|Нет",
      "Физика|NULL|хорошо|2|36|NULL|Курсовая работа (проект)|Да",
      "Раздел 1|NULL|х|3|NULL|NULL|Заголовок раздела (Бөлім тақырып)|Нет",
      "Математика|NULL|удовлетворительно|4|72|NULL|Дисциплина|Нет"}},
    {"SELECT SPPRED.NAIM AS NAIMD, EXAM.IDE FROM (SPPRED RIGHT JOIN (SPBALL RIGHT JOIN EXAM ON SPBALL.IDB = EXAM.IDB) ON SPPRED.IDD = EXAM.IDD) LEFT JOIN SPUCH ON EXAM.IDZ = SPUCH.IDZ WHERE ((EXAM.ID)=4) and VidDokum=0 ORDER BY EXAM.SORT;",
     {"NULL|7"}},
    {"SELECT SPNAGR.IDN, SPUCH.NAIM AS IDZN, SPPRED.NAIM AS NAIMD, SPNAGR.NAIM AS NAIMN , iif(isnotpred, \"Заголовок раздела (Бөлім тақырып)\", iif(OcPONagr=2,\"Курсовая работа (проект)\",iif (OcPONagr=3,\"Практика\",iif(OcPONagr=4,\"Экзамен\",iif(OcPONagr=5,\"Выпускная квалификационная работа\",\"Дисциплина\")))))   as OcPONagrR FROM (SPNAGR LEFT JOIN SPPRED ON SPNAGR.IDD = SPPRED.IDD) LEFT JOIN SPUCH ON SPNAGR.IDZ = SPUCH.IDZ WHERE ((SPNAGR.IDG)=1) and VidDokum=0 ORDER BY SPNAGR.SORT;",
     {"2|NULL|Математика|NULL|Дисциплина", "1|NULL|Физика|NULL|Экзамен",
      "3|NULL|Раздел 1|NULL|Заголовок раздела (Бөлім тақырып)"}},
    {"SELECT *,iif(status=0,\"Не выдан\",iif(status=1,\"Выдан\",\"Списан\")) as st FROM BLANK  WHERE IDBD=1 ;",
     {"1|1|АА 0000010|0|NULL|Не выдан", "2|1|АА 0000011|1|NULL|Выдан", "3|1|АА 0000009|2|NULL|Списан"}},
    // A date inside "&" reads dd.MM.yyyy; an empty text and a Null both count as no order number.
    {"SELECT SPGRUP.IDG, trim(iif(SPGRUP.PRIKAZNOM<>\"\",\"№\" & SPGRUP.PRIKAZNOM,\"\") & iif(isnull(spgrup.prikazdat),\"\",\" от \" & spgrup.prikazdat & \" г.\") )  as PROTCHVIP FROM SPGRUP ORDER BY SPGRUP.IDG;",
     {"1|№15 от 28.06.2024 г.", "2|", "3|"}},
    {"select iif(not (date_S & date_Po) is null, 1,0)  as d from spgrup order by idg", {"1", "0", "1"}},
    {"select count(id) as d from spstud inner join spgrup on spgrup.idg=spstud.idg where \"\" & regnommed<>\"\" and \"\" & regnommed<>\"0\" and spgrup.idg=1;",
     {"1"}},
    {"select trim(fam  & iif(im<>\"\",\" \" & im,\"\") & iif(otch<>\"\",\" \" & otch,\"\")) as st from spstud where id<>0 and regnom=\"12\";",
     {"Иванов Иван Иванович"}},
    // Dates between # marks, month first, both ends included.
    {"select BLANK_DOC.IDBD, naim as tiprg, iif(vidDoc=0,\"Диплом о тех и проф. образовании\",iif(vidDoc=1,\"Диплом о тех и проф. образовании с отличием\",iif(vidDoc=2,\"Академическая справка\",iif(vidDoc=3,\"Медицинский сертификат\",iif(vidDoc=4,\"Свидетельство\",iif(vidDoc=5,\"Диплом ПК\",iif(vidDoc=6,\"Удостоверение\",iif(vidDoc=7,\"Свидетельство об обучении\",iif(viddoc=8,\"Диплом НПО с отличием\",iif(viddoc=9,\"Диплом ОСО\",iif(viddoc=10,\"Диплом ОСО с отличием\",iif(viddoc=12,\"Аттестат\",iif(viddoc=13,\"Аттестат с отличием\",\"Свидетельство об обучении\"))))))))))))) as vidblank from BLANK_DOC, sptpgr where BLANK_DOC.idt=sptpgr.idt and   tipDoc=1 and dateDoc between #03/01/2024# and #03/31/2024#",
     {"1|Типография|Диплом о тех и проф. образовании", "2|Типография|Аттестат с отличием"}},
    {"select * from blank, blank_doc where blank.idbd= blank_doc.idbd and idt=1 and tipdoc=1 and vidDoc=0 and status = 0 order by val(mid(nomser,instr(nomser,\" \")+1))  asc ;",
     {"1|1|АА 0000010|0|NULL|1|2024-03-01|1|1|0"}},
    {"select val(mid(nomser,instr(nomser,\" \")+1)) as nomer from blank,blank_doc where  blank.idbd=blank_doc.idbd  and  idt =1 and viddoc=0 and tipdoc=1 and left(nomser,instr(1,nomser,\" \")-1) =\"аа\" ",
     {"10", "11", "9"}},
    {"select exam.ide from exam left join sppred on sppred.idd=exam.idd where exam.id=1 and exam.sort<4 and (not isnotpred=true or exam.idd=0) and viddokum=0;",
     {"1", "2"}},
    {"select count(ide) as d from exam where id=1 and viddokum=0 and idd=1 and ch=\"72\" and ocpo=0  and naim is null;", {"2"}},
    {"select max(sort) as d from exam", {"4"}},
    {"select * from spball where (naim=\"x\" or naim=\"х\") and (ocen=\"x\" or ocen=\"х\");", {"1|х|NULL|х|NULL"}},
    {"select count(*) as d from spball where ocen=\"х\" or ocen=\"x\";", {"1"}},
    {"select * from exam where isnull(viddokum);", {}},
    {"select ide from exam where sort is null", {"7"}},
    {"select reestr from inf", {"-1"}},
    {"SELECT * FROM SPOTD WHERE (UCASE(SPOTD.NAIM)=\"УЧЕТ\");", {"2|учет|NULL|NULL"}},
    {"SELECT SPSTUD.ID FROM SPSTUD WHERE (UCASE(SPSTUD.FAM) & \"(\" & UCASE(SPSTUD.FAMKZ) & \")\"=\"ИВАНОВ(ИВАНОВ)\");", {"1"}},
    {"SELECT distinct  SPSTUD.ID FROM (exam inner join SPSTUD on spstud.id=exam.id ) Inner JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG  where spgrup.idg=1;",
     {"1", "2"}},
    {"SELECT Count(EXAM.IDE) AS IDE FROM SPSTUD INNER JOIN EXAM ON SPSTUD.ID = EXAM.ID WHERE (((SPSTUD.id)= 1)) and viddokum=0;", {"4"}},
    {"SELECT Count(SPNAGR.IDG) AS [CIDG] From SPNAGR WHERE (((SPNAGR.IDG)=1));", {"4"}},
    {"SELECT SPNAGR.IDN From SPNAGR WHERE (((SPNAGR.IDG)=1)) ORDER BY SPNAGR.SORT;", {"2", "4", "1", "3"}},
    {"SELECT * FROM EXAM WHERE ((EXAM.ID)=1) ORDER BY EXAM.IDB DESC;",
     {"4|1|1|4|NULL|72|NULL|NULL|NULL|4|0|0|0|0|NULL", "2|1|2|3|NULL|36|NULL|NULL|NULL|2|0|2|1|0|NULL",
      "1|1|1|2|NULL|72|NULL|NULL|NULL|1|0|0|0|0|NULL", "3|1|3|1|NULL|NULL|NULL|NULL|NULL|3|0|0|0|0|NULL"}},
    {"SELECT SPGRUP.NAIM AS GR, SPSTUD.ID, SPSTUD.REGNOMMED, SPMED.NAIM as NAIMMED  FROM (SPSTUD LEFT JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG) left join SPMED on SPMED.idm=spgrup.idm WHERE  not  SPSTUD.REGNOMMED is null and SPSTUD.REGNOMMED<>\"\" and  SPSTUD.REGNOMMED<>\"0\" and (((SPSTUD.ID)=1)) order by fam, im,otch;",
     {"ПК-21|1|7|Сестринское дело"}},
    {"SELECT SPSTUD.ID FROM (SPSTUD  INNER JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG)   Where (((SPGRUP.idg) = 1))  and SPSTUD.ID not in (SELECT distinct SPSTUD.ID FROM (((EXAM INNER JOIN SPSTUD ON EXAM.ID = SPSTUD.ID) INNER JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG) INNER JOIN SPBALL ON EXAM.IDB = SPBALL.IDB) INNER JOIN SPPRED ON EXAM.IDD = SPPRED.IDD Where (((SPGRUP.idg) = 1))  and viddokum = 0 )",
     {"3"}},
    // Only SELECT *, an expression after it, TOP, UNION ALL, a subquery in FROM.
    {"SELECT TOP 2 SPSTUD.ID FROM SPSTUD ORDER BY SPSTUD.ID DESC;", {"4", "3"}},
    {"SELECT DISTINCTROW SPBALL.OCEN FROM SPBALL WHERE SPBALL.IDB BETWEEN 2 AND 3;", {"5", "4"}},
    {"SELECT IDB FROM SPBALL WHERE OCEN=\"5\" UNION ALL SELECT IDB FROM SPBALL WHERE OCEN=\"4\";", {"2", "3"}},
    {"select sum(d) as sd from (select count(idbl) as d from blank where  10 in (select val(mid(nomser,instr(nomser,\" \")+1)) as nomer from blank) union all select count(idbl) as d from blank where  12 in (select val(mid(nomser,instr(nomser,\" \")+1)) as nomer from blank))",
     {"4"}},
    // Like with Jet's patterns, case ignored in every script.
    {"SELECT ID FROM SPSTUD WHERE FAM Like \"и*\";", {"1"}},
    {"SELECT ID FROM SPSTUD WHERE FAM Like \"[А-Б]*\" ORDER BY ID;", {"2", "3"}},
    {"SELECT ID FROM SPSTUD WHERE FAM Not Like \"*ов*\" ORDER BY ID;", {"4"}},
    {"SELECT IDB FROM SPBALL WHERE OCEN Like \"#\" ORDER BY IDB;", {"2", "3", "4"}},
    {"SELECT ID FROM SPSTUD WHERE DIPL Like \"?? СПА ???????\" AND DIPL Like \"*[!0-6]\";", {"1"}},
    // Aliases keep the name without brackets.
    {"SELECT Count(SPSTUD.ID) AS [CountID], [SPSTUD]![IDG] From SPSTUD GROUP BY SPSTUD.IDG ORDER BY [SPSTUD].[IDG];",
     {"3|1", "1|2"}},
};

TEST_F(JetSqlTest, ProgramQueriesGiveTheirRows)
{
    // The expected rows follow from the fixture. Sorting by VAL(0 & REGNOM) descending reads "12"
    // as 012, that is 12, and a Null as 0, which gives 100, 12, 3 and then the student without a
    // number. In the date range, 2024-03-31 is inside and 2024-02-29 23:59 is not, so only
    // documents 1 and 2 remain.
    for (const QueryCase& c : kQueries) {
        SCOPED_TRACE(c.jet);
        std::vector<std::string> got;
        // A translation error is turned into a failure of this one query. Uncaught, it would end
        // the test and hide the results of the queries after it.
        try {
            got = Query(c.jet);
        } catch (const dao::DaoError& e) {
            ADD_FAILURE() << e.number() << " " << e.description().toStdString();
            continue;
        }
        // The translated SQL after << is only worked out when the comparison fails, so a passing
        // query is not translated a second time.
        EXPECT_EQ(got, c.rows) << Tr(c.jet).sql;
    }
}

TEST_F(JetSqlTest, ResultColumnsAreNamedWithoutBrackets)
{
    std::vector<std::string> names;
    // Only the names matter here and the rows are dropped. A bracketed alias loses its brackets,
    // and a column written with "!" is named by its last part, so [SPNAGR]![SORT] becomes SORT.
    Query("SELECT Count(SPNAGR.IDG) AS [CIDG], SPNAGR.IDG, [SPNAGR]![SORT] From SPNAGR GROUP BY SPNAGR.IDG, SPNAGR.SORT;", &names);
    EXPECT_EQ(names, (std::vector<std::string>{"CIDG", "IDG", "SORT"}));
    Query("SELECT *, iif(status=0,\"Не выдан\",\"Выдан\") as st FROM BLANK;", &names);
    // The star expands to the table's columns in their declared order and spelling, and the
    // computed column comes after them.
    EXPECT_EQ(names, (std::vector<std::string>{"idbl", "IDBD", "nomser", "status", "dateVid", "st"}));
}

TEST_F(JetSqlTest, CrosstabHasOneColumnPerHeadingAndTheFirstRowsMark)
{
    // Two conditions in the Where shape the result. Not isnotpred drops EXAM row 3, a section
    // title, and viddokum = 0 drops row 6, so student 2 keeps only row 5 and has nothing under
    // "Математика (72)". Student 4 belongs to group 2 and does not appear at all.
    const std::string jet =
        "TRANSFORM First(SPBALL.OCEN) AS [FOCEN] SELECT SPSTUD.ID FROM (((EXAM INNER JOIN SPSTUD ON EXAM.ID = SPSTUD.ID) "
        "INNER JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG) INNER JOIN SPBALL ON EXAM.IDB = SPBALL.IDB) INNER JOIN SPPRED ON "
        "EXAM.IDD = SPPRED.IDD  Where (((SPGRUP.idg) = 1))  and  not SPSTUD.REGNOM is null  and Not sppred.isnotpred  and "
        "viddokum = 0 GROUP BY SPSTUD.ID, SPSTUD.FAM, SPSTUD.IM, SPSTUD.OTCH ORDER BY SPSTUD.FAM, SPSTUD.IM, SPSTUD.OTCH, "
        "cstr([SPPRED].[NAIM] & \" (\" & EXAM.ch & \")\") PIVOT cstr([SPPRED].[NAIM] & \" (\" & EXAM.ch & \")\");";
    const Translation t = Tr(jet);
    // Query decides by this kind whether to collect headings, so it is checked on its own before
    // the rows.
    EXPECT_EQ(t.kind, dao::jet::StatementKind::Crosstab);
    std::vector<std::string> names;
    // Student 1 has two rows for "Математика (72)": the first one (mark 5) counts.
    EXPECT_EQ(Query(jet, &names), (std::vector<std::string>{"2|NULL|5", "1|5|4"}));
    // The row field comes first, then the headings in ascending order. Student 2 stands above
    // student 1 in the rows because they are sorted by FAM, not by ID.
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "Математика (72)", "Физика (36)"}));
}

TEST_F(JetSqlTest, CrosstabCountsAndFixedHeadings)
{
    std::vector<std::string> names;
    // The headings are the values found in VidDokum, 0 and 1. Student 1 has four rows with 0 and
    // none with 1. The empty cell is Null even though the aggregate is Count, which would give 0
    // over an empty set.
    EXPECT_EQ(Query("TRANSFORM Count(EXAM.IDE) AS n SELECT EXAM.ID FROM EXAM GROUP BY EXAM.ID ORDER BY EXAM.ID PIVOT EXAM.VidDokum;", &names),
              (std::vector<std::string>{"1|4|NULL", "2|1|1", "4|1|NULL"}));
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "0", "1"}));
    // With an IN list the headings are fixed: they keep the order written, and 5 gets a column
    // though no row has that value. For student 1 the marks under 0 add up to 2 + 3 + 1 + 4 = 10.
    // For student 2 row 6 gives 3 under heading 1 and row 5 gives 2 under heading 0.
    EXPECT_EQ(Query("TRANSFORM Sum(EXAM.IDB) SELECT EXAM.ID FROM EXAM WHERE EXAM.ID < 3 GROUP BY EXAM.ID PIVOT EXAM.VidDokum IN (1, 0, 5);", &names),
              (std::vector<std::string>{"1|NULL|10|NULL", "2|3|2|NULL"}));
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "1", "0", "5"}));
}

TEST_F(JetSqlTest, ConcatenationFollowsJet)
{
    // The pairs with "+" show that the operand types decide: two texts are joined, "1" + "2"
    // giving 12, but one number is enough to add, 1 + "2" giving 3. A Null operand makes "+" Null,
    // whereas "&" reads it as an empty text unless both sides are Null. Nz with one argument gives
    // an empty text.
    const struct {
        const char* expr;
        const char* value;
    } cases[] = {
        {"NAIM & NAIMKZ", "NULL"},                   // both Null: Null
        {"NAIM & \"x\"", "x"},                       // one Null: ""
        {"\"a\" & 1 + 2 & \"b\"", "a3b"},            // "+" binds tighter than "&"
        {"\"a\" & 1 = \"a1\"", "-1"},                // "=" looser than "&"; True is -1
        {"\"\" & frdo", "0"},                        // a Boolean: -1/0
        {"\"\" & (1=1)", "-1"},
        {"\"\" & #3/1/2024#", "01.03.2024"},          // a date: dd.MM.yyyy
        {"\"\" & date_po", "01.02.2024"},
        {"\"\" & 2.5", "2,5"},
        {"\"1\" + \"2\"", "12"},                      // "+" between texts concatenates
        {"\"1\" + NAIM", "NULL"},                     // ... with Null propagating
        {"1 + \"2\"", "3"},
        {"True", "-1"},
        {"Not True", "0"},
        {"IsNull(NAIM)", "-1"},
        {"7 / 2", "3.5"},
        {"7 \\ 2", "3"},
        {"7 Mod 4", "3"},
        {"2 ^ 3", "8"},
        {"-2 + 1", "-1"},
        {"Nz(NAIM, \"нет\")", "нет"},
        {"Nz(NAIM)", ""},
        {"iif(1, iif(0, 1, iif(1, iif(1, iif(1, iif(1, iif(1, iif(1, iif(1, iif(1, iif(1, iif(1, iif(1, \"13\", 0), 0), 0), 0), 0), 0), 0), 0), 0), 0), 0)), 0)", "13"},
    };
    // The expressions run over a subquery, so the types of frdo and date_po have to be carried out
    // of it for "&" to write them properly. NAIM2 is Null throughout the fixture. The Where picks
    // one row of SPOTD and one of SPGRUP, so the join without a condition gives exactly one row.
    for (const auto& c : cases) {
        // NAIM and NAIMKZ are Null texts here, frdo a Boolean, date_po a date.
        const std::string jet = std::string("SELECT ") + c.expr +
                                " AS v FROM (SELECT NAIM2 AS NAIM, NAIM2 AS NAIMKZ, frdo, date_po FROM SPOTD, SPGRUP "
                                "WHERE SPOTD.IDO=1 AND SPGRUP.IDG=3)";
        SCOPED_TRACE(jet);
        const std::vector<std::string> rows = Query(jet);
        // This has to stop the test when there is no row, because rows[0] is read next. A failed
        // prepare still returns one marker row, which the comparison below rejects.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], c.value);
    }
}

TEST_F(JetSqlTest, ActionQueries)
{
    // The steps of this test build on each other and on the counters reached so far, so they
    // cannot be reordered freely. Student 2 owns EXAM rows 5 and 6, and both get the new mark.
    Action("UPDATE EXAM SET EXAM.IDB=3 WHERE ((EXAM.ID)=2);");
    EXPECT_EQ(Query("SELECT IDB FROM EXAM WHERE ID=2 ORDER BY IDE"), (std::vector<std::string>{"3", "3"}));

    Action("UPDATE EXAM SET EXAM.CH = \"90\" WHERE (((EXAM.IDE)=5));");
    EXPECT_EQ(Query("SELECT CH FROM EXAM WHERE IDE=5"), (std::vector<std::string>{"90"}));

    // A column of the row itself serves as the new value, written with "!". Row 6 has SORT 0 and
    // row 7 has Null, so these two receive their own IDE, and the rows already numbered keep their
    // place.
    Action("UPDATE EXAM SET EXAM.SORT = [Exam]![IDE] WHERE (((EXAM.SORT)=0 Or (EXAM.SORT) Is Null));");
    EXPECT_EQ(Query("SELECT IDE, SORT FROM EXAM WHERE IDE IN (6, 7) ORDER BY IDE"), (std::vector<std::string>{"6|6", "7|7"}));

    // No Where, so the statement covers the whole table. The spaces around "Информатика" in row 1
    // are what Trim has to remove.
    Action("UPDATE SPOTD SET  SPOTD.NAIM2 = Trim([SPOTD]![NAIM]);");
    EXPECT_EQ(Query("SELECT NAIM2 FROM SPOTD ORDER BY IDO"), (std::vector<std::string>{"Информатика", "учет"}));
    // The column was filled and read just above, so it can only go now. The star in the next query
    // must then yield three columns, which also shows that the schema is read afresh for each
    // translation.
    Action("ALTER TABLE SPOTD DROP COLUMN NAIM2;");
    EXPECT_EQ(Query("SELECT * FROM SPOTD WHERE IDO=2"), (std::vector<std::string>{"2|учет|NULL"}));

    // Keys in the order of the SELECT.
    Action("INSERT INTO EXAM ( IDD, ID, CH,CHKZ, NAIM,NAIMKZ, IDZ, kursovaya,viddokum ) SELECT SPNAGR.IDD, SPSTUD.ID, "
           "SPNAGR.CH,SPNAGR.CHKZ, SPNAGR.NAIM,SPNAGR.NAIMKZ, SPNAGR.IDZ, SPNAGR.kursovaya,2 as viddokum FROM (SPGRUP "
           "INNER JOIN SPNAGR ON SPGRUP.IDG = SPNAGR.IDG) INNER JOIN SPSTUD ON SPGRUP.IDG = SPSTUD.IDG WHERE "
           "(((SPSTUD.ID)=3)) and SPNAGR.viddokum=0 ORDER BY SPNAGR.SORT;");
    // EXAM ended at key 7, so the new rows get 8, 9 and 10. They are numbered in the order of
    // SPNAGR.SORT, which puts IDD 1 first although its source row was entered second. The SPNAGR
    // row with VidDokum 1 is filtered out, and the constant 2 fills VidDokum.
    EXPECT_EQ(Query("SELECT IDE, IDD, CH, VidDokum FROM EXAM WHERE ID=3 ORDER BY IDE"),
              (std::vector<std::string>{"8|1|72|2", "9|2|36|2", "10|3|NULL|2"}));

    // Jet allows a star between DELETE and FROM, which SQLite does not, so it has to disappear in
    // translation. Only blank 1 meets both conditions: blank 4 also has status 0 but belongs to
    // document 2.
    Action("DELETE * From blank WHERE idbd =1 and status=0;");
    // This removes the three rows inserted above, so the count for student 3 is back to 0.
    Action("delete * from exam where id=3 and viddokum=2;");
    EXPECT_EQ(Query("SELECT count(*) AS n FROM EXAM WHERE ID=3"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(Query("SELECT idbl FROM BLANK ORDER BY idbl"), (std::vector<std::string>{"2", "3", "4"}));

    // A doubled quote inside a text stands for one quote. True is stored as -1 even though ROLE is
    // a SMALLINT and not a Boolean column. The fixture has three users, so the new one gets key 4.
    Action("INSERT INTO USERS (NAIM, ROLE) VALUES (\"Новый \"\"пользователь\"\"\", True);");
    EXPECT_EQ(Query("SELECT NAIM, ROLE FROM USERS WHERE IDU=4"), (std::vector<std::string>{"Новый \"пользователь\"|-1"}));
}

TEST_F(JetSqlTest, ParametersAreCounted)
{
    // A parameter counts wherever it stands, here once alone and once as part of a pattern that
    // gets its * from "&".
    const Translation t = Tr("SELECT * FROM SPSTUD WHERE FAM = ? AND IM Like ? & \"*\";");
    EXPECT_EQ(t.parameterCount, 2);
    // The name is given for a star over one table. It stays empty in the next two cases: for a
    // join, even when just one table's columns are selected, and for an aggregate, whose result
    // row is no row of the table.
    EXPECT_EQ(t.singleTable, QStringLiteral("SPSTUD"));
    EXPECT_TRUE(Tr("SELECT SPSTUD.* FROM SPSTUD INNER JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG").singleTable.isEmpty());
    EXPECT_TRUE(Tr("SELECT count(*) AS n FROM SPSTUD").singleTable.isEmpty());
}

TEST_F(JetSqlTest, JetDdlFollowsTheStorageConventions)
{
    Action("CREATE TABLE SPTEST ([IDB] COUNTER, [OCEN] STRING(1), [NAIM] STRING(100), [MEMO] MEMO, [FL] BIT, "
           "[B] BYTE, [S] SMALLINT, [L] INTEGER, [F] SINGLE, [D] DOUBLE, [DT] DATETIME);");
    // In SQLite an index name is unique in the whole database, while Jet only asks for uniqueness
    // within a table. The table name therefore has to go into the stored name, or the second
    // PrimaryKey would be refused.
    Action("CREATE INDEX PrimaryKey ON SPTEST (IDB) WITH PRIMARY;");
    Action("CREATE INDEX PrimaryKey ON SPBALL (IDB) WITH PRIMARY;");  // the same Jet name on another table
    EXPECT_EQ(Run("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE '%PrimaryKey' ORDER BY name"),
              (std::vector<std::string>{dao::jet::SqliteIndexName("SPBALL", "PrimaryKey").toStdString(),
                                        dao::jet::SqliteIndexName("SPTEST", "PrimaryKey").toStdString()}));
    // The stored name has to lead back to the Jet name, given the table it belongs to.
    EXPECT_EQ(dao::jet::JetIndexName("SPTEST", dao::jet::SqliteIndexName("SPTEST", "PrimaryKey")), "PrimaryKey");

    Action("INSERT INTO SPTEST (OCEN, NAIM) VALUES (\"5\", \"00123\");");
    // The leading zeros and typeof show that the value stayed a text. SQLite gives a column
    // declared STRING numeric affinity, which would turn "00123" into 123, so Jet's type name must
    // not be passed through. FL was not given a value and reads 0, not Null.
    EXPECT_EQ(Query("SELECT IDB, OCEN, NAIM, FL, typeof(NAIM) FROM SPTEST"), (std::vector<std::string>{"1|5|00123|0|text"}));
    // Case is ignored in a Text column: "А" and "а" are the same letter.
    EXPECT_EQ(Query("SELECT count(*) AS n FROM SPTEST WHERE NAIM=\"00123\""), (std::vector<std::string>{"1"}));

    // A text longer than its field is refused by a check the layer recognises.
    const std::string tooLong = Tr("INSERT INTO SPTEST (OCEN) VALUES (\"55\")").sql;
    char* msg = nullptr;
    // The statement is run directly and not through Action, because here the failure is expected
    // and its message is needed.
    EXPECT_NE(sqlite3_exec(db_, tooLong.c_str(), nullptr, nullptr, &msg), SQLITE_OK);
    // The text is copied into the QString before sqlite3_free releases it, and a missing message
    // becomes an empty text.
    const QString message = QString::fromUtf8(msg ? msg : "");
    sqlite3_free(msg);
    EXPECT_EQ(dao::jet::FieldTooSmallColumn(message), std::optional<QString>(QStringLiteral("OCEN"))) << message.toStdString();
    // Another kind of constraint failure must not be taken for a text that is too long, even
    // though it names a column too.
    EXPECT_EQ(dao::jet::FieldTooSmallColumn(QStringLiteral("UNIQUE constraint failed: SPTEST.IDB")), std::nullopt);

    // A column with a length is added and dropped again, so the length check that comes with it
    // must not block the drop. NAIM goes as well, which is why the list below goes from OCEN
    // straight to MEMO.
    Action("ALTER TABLE SPTEST ADD COLUMN [NOTE] TEXT(10);");
    Action("ALTER TABLE SPTEST DROP COLUMN [NOTE];");
    Action("ALTER TABLE SPTEST DROP COLUMN NAIM;");

    // What PRAGMA table_info reports maps back to DAO's type, size and attributes.
    const struct {
        const char* column;
        // The entries follow the column order of the table. IDB and L share type 4 and size 4 and
        // differ only in the attributes, 17 against 1, which is how a counter is told from a plain
        // INTEGER. For a Text column the size is the declared length, 1 for OCEN, and a MEMO has
        // size 0.
        int type, size, attributes;
    } expected[] = {{"IDB", 4, 4, 17}, {"OCEN", 10, 1, 2}, {"MEMO", 12, 0, 2}, {"FL", 1, 1, 1}, {"B", 2, 1, 1},
                    {"S", 3, 2, 1},    {"L", 4, 4, 1},     {"F", 6, 4, 1},     {"D", 7, 8, 1},  {"DT", 8, 8, 1}};
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "PRAGMA table_info(SPTEST)", -1, &st, nullptr), SQLITE_OK);
    size_t k = 0;
    // The second condition keeps k inside the expected array.
    while (sqlite3_step(st) == SQLITE_ROW && k < std::size(expected)) {
        const auto& e = expected[k++];
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), e.column);
        // The declared type and the key flag are the same two inputs that Schema passes, so this
        // also covers what the translator learns about columns.
        const auto f = dao::jet::FieldTypeFromDeclared(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))), sqlite3_column_int(st, 5) != 0);
        EXPECT_EQ(f.type, e.type) << e.column;
        EXPECT_EQ(f.size, e.size) << e.column;
        EXPECT_EQ(f.attributes, e.attributes) << e.column;
    }
    // The statement has to be closed before the table is dropped: SQLite refuses to drop a table
    // that a running query still reads.
    sqlite3_finalize(st);
    // Fewer columns than expected would leave the loop early without failing any comparison, so
    // the count is checked as well.
    EXPECT_EQ(k, std::size(expected));

    // The table after ON decides which index is meant, since SPBALL has a PrimaryKey of its own at
    // this point.
    Action("DROP INDEX PrimaryKey ON SPTEST;");
    Action("DROP TABLE SPTEST;");
}

// The overlap check of a blank range: one branch per number of the range, however long.
TEST_F(JetSqlTest, LongUnionOfRangeBranches)
{
    Exec(Tr("CREATE TABLE CC (nomer INTEGER)").sql);
    // CREATE VIEW is written for SQLite directly and only the query inside it is translated. The
    // view stores that translated text, so it can be read only on a connection where the Jet
    // functions are registered.
    Exec("CREATE VIEW cc2 AS " + Tr("SELECT val(nomer) AS nomer FROM CC").sql);
    Exec("INSERT INTO CC VALUES (950)");
    std::string branches;
    // SQLite by default accepts no more than 500 terms in one compound SELECT, so 1200 branches
    // carried over one for one would be refused. The translation has to keep each branch's count
    // while staying under that limit.
    for (int n = 1; n <= 1200; ++n) {
        if (n > 1) branches += " union all ";
        branches += "select count(idbl) as d from blank where  " + std::to_string(n) + " in (select * from cc2)";
    }
    // The view holds only 950, so that one branch counts all four blanks and the others add 0. A
    // lost or repeated branch at that place would change the sum.
    EXPECT_EQ(Query("select sum(d) as sd from (" + branches + ")"), (std::vector<std::string>{"4"}));
}

TEST_F(JetSqlTest, UpdateWithAJoin)
{
    // The new value comes from the joined table, so each EXAM row has to find its own student.
    // Rows 1 to 4 take "12" from student 1 and rows 5 and 6 take "3" from student 2. Row 7 belongs
    // to a student of group 2 and stays Null, and student 3 has no EXAM rows to change.
    Action("UPDATE EXAM INNER JOIN SPSTUD ON EXAM.ID = SPSTUD.ID SET EXAM.CHKZ = SPSTUD.REGNOM WHERE SPSTUD.IDG = 1;");
    EXPECT_EQ(Query("SELECT IDE, CHKZ FROM EXAM WHERE CHKZ Is Not Null ORDER BY IDE"),
              (std::vector<std::string>{"1|12", "2|12", "3|12", "4|12", "5|3", "6|3"}));
}

// Cut or damaged texts either translate or fail with a Jet error; nothing else escapes.
TEST(JetSqlErrors, DamagedTextNeverCrashes)
{
    // Counts the texts that were refused, so that the test can prove at the end that the error
    // path was reached.
    int failures = 0;
    for (const QueryCase& c : kQueries) {
        const std::string text = c.jet;
        // The range includes the full length, so the complete text is tried as well, both
        // unchanged and with something added at its end.
        for (size_t n = 0; n <= text.size(); ++n) {
            // A cut inside a UTF-8 character is skipped: continuation bytes have the form
            // 10xxxxxx. "Д" is D0 94, and since 94 & C0 is 80, there is no cut between its two
            // bytes. The length test comes first because n may equal the size.
            if (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) continue;
            // The empty entry is a plain cut. The others add one character after the cut, among
            // them brackets and quotes that open something the text never closes.
            for (const char* insert : {"", "(", ")", "\"", "[", "#", ",", "'", "&"}) {
                const std::string damaged = text.substr(0, n) + insert;
                try {
                    // No schema is passed, so this tests reading the text and not the tables. Only
                    // DaoError is caught, and any other exception fails the test.
                    Translate(QString::fromStdString(damaged));
                } catch (const dao::DaoError& e) {
                    ++failures;
                    EXPECT_TRUE(e.number() == 3075 || e.number() == 3000) << damaged;
                }
            }
        }
    }
    // If no text were refused, the check inside the catch block would never have run and the test
    // would prove nothing.
    EXPECT_GT(failures, 0);
    try {
        // The parentheses are balanced, so only the depth is at fault. A reader that calls itself
        // for each level needs a limit here, as running out of stack could not be caught as an
        // error.
        Translate(QString::fromStdString("SELECT " + std::string(5000, '(') + "1" + std::string(5000, ')') + " AS x"));
        ADD_FAILURE() << "translated";
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.number(), 3075);
    }
}

TEST(JetSqlErrors, UnreadableTextIsSyntaxError3075)
{
    // The list covers different stages of reading: missing parts, literals and brackets left open,
    // a date with month 13, too few arguments for iif and mid, a second statement after the
    // semicolon, an unknown column type and a control character. The two long numbers differ in
    // kind: the TOP count exceeds 64 bits, while the TEXT length fits 64 bits but not 32.
    const char* const bad[] = {
        "SELECT FROM SPSTUD",
        "SELECT * FROM SPSTUD WHERE",
        "SELECT * FROM SPSTUD WHERE ID = (1",
        "SELECT * FROM SPSTUD WHERE FAM = \"Иванов",
        "SELECT * FROM [SPSTUD WHERE ID=1",
        "SELECT * FROM SPSTUD WHERE Dat = #13/45/2024#",
        "SELECT iif(1,2) AS x FROM SPSTUD",
        "SELECT mid(\"a\") AS x FROM SPSTUD",
        "SELECT * FROM SPSTUD; DROP TABLE SPSTUD",
        "SELECT * FROM SPSTUD WHERE ID = 1 1",
        "UPDATE SPSTUD SET WHERE ID=1",
        "DELETE * FROM",
        "CREATE TABLE T ([A] WIDGET)",
        "SELECT * FROM SPSTUD WHERE FAM = 'x' \x01",
        "TRANSFORM First(x) SELECT a FROM t PIVOT b",
        // A crosstab's parameters stand in its FROM and WHERE only: its headings are read with those.
        "TRANSFORM First(SPSTUD.FAM) SELECT SPSTUD.ID, ? AS P FROM SPSTUD WHERE SPSTUD.ID = ? GROUP BY SPSTUD.ID PIVOT SPSTUD.IM",
        "TRANSFORM First(SPSTUD.FAM) SELECT SPSTUD.ID FROM SPSTUD WHERE SPSTUD.ID = ? GROUP BY SPSTUD.ID ORDER BY SPSTUD.ID + ? PIVOT SPSTUD.IM",
        "TRANSFORM First(SPSTUD.FAM) SELECT SPSTUD.ID FROM SPSTUD GROUP BY SPSTUD.ID HAVING Count(*) > ? PIVOT SPSTUD.IM",
        "TRANSFORM First(SPSTUD.FAM) & ? SELECT SPSTUD.ID FROM SPSTUD GROUP BY SPSTUD.ID PIVOT SPSTUD.IM",
        "TRANSFORM First(SPSTUD.FAM) SELECT SPSTUD.ID FROM SPSTUD GROUP BY SPSTUD.ID PIVOT SPSTUD.IM & ?",
        "SELECT TOP 10 PERCENT * FROM SPSTUD",
        "SELECT TOP 99999999999999999999 * FROM SPSTUD",
        "CREATE TABLE T ([A] TEXT(99999999999999))",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            Translate(QString::fromUtf8(text));
            ADD_FAILURE() << "translated";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), 3075);
            // The number alone is not enough, since the description is checked to begin with the
            // Russian words for a syntax error.
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Синтаксическая ошибка"))) << e.description().toStdString();
        }
    }
    try {
        Translate(QStringLiteral("EXECUTE something"));
        ADD_FAILURE() << "translated";
    } catch (const dao::DaoError& e) {
        // A text that starts with an unknown statement word gets 3000 and not 3075, which is why
        // the test with damaged texts accepts both numbers.
        EXPECT_EQ(e.number(), 3000);
    }
}

}  // namespace
