/*
 * Creates databases in a temporary folder named by BLANKOR_HOME and checks the rows written, the
 * dialogs shown and the files left behind. CreateNewDatabase takes a path, which it overwrites
 * with the name it chose, and a mode: 0 writes the full sample set, 1 the vocabulary alone. After
 * a success the new file stays open in the global AppDatabase, and the fixture's query helpers
 * read through it. Failures are provoked by a hook called during the seeding, by a blocked folder
 * or by a full disk. The race for names runs this same test program again as child processes.
 */
#include "data/app_database.h"
#include "data/create_database.h"
#include "data/template_set.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "support/scoped_mount.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <memory>
#include <set>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using dao::FieldValue;

// The environment variable, the dialog record, the row hook and AppDatabase are all shared by the
// whole process. SetUp gives each test a fresh folder and a clean record, and TearDown drops the
// hook and the open database.
class CreateDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = blankor::test::NewTempDir("home");
        qputenv("BLANKOR_HOME", home_.toUtf8());
        ui::Dialogs::ClearScript();
        create_database_testing::SetRowHook({});
    }
    void TearDown() override {
        create_database_testing::SetRowHook({});
        // A failed creation leaves AppDatabase empty, so it is tested before the call to Close.
        if (AppDatabase) AppDatabase->Close();
        AppDatabase.reset();
    }

    // The first column of the first row of a query on the new file.
    FieldValue Value(const QString& sql, const dao::Params& params = {}) {
        // No row and a NULL in the first column both come back as a null value. A test that must
        // tell them apart needs a count as well.
        auto rs = AppDatabase->OpenRecordset(sql, dao::dbOpenSnapshot, params);
        return rs->Eof() ? FieldValue() : rs->Fields(0).Value();
    }
    // The text is pasted in after FROM, so callers can pass joins and a WHERE clause along with
    // the table name.
    int Count(const QString& from) { return Value("SELECT Count(*) FROM " + from).toLong(); }
    QString Text(const QString& sql) { return Value(sql).toString(); }
    // A set drops order and duplicates, so comparing two results asks only which values occur.
    std::set<QString> Texts(const QString& sql) {
        std::set<QString> out;
        auto rs = AppDatabase->OpenRecordset(sql, dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) out.insert(rs->Fields(0).Value().toString());
        return out;
    }
    // Follows home_, not BLANKOR_HOME. A test that redirects just the variable must build its
    // paths itself.
    QString Path(const QString& name) const { return QDir(home_).filePath(name); }

    QString home_;
};

// The full count doubles as the highest key expected: SPBALL has 12 rows and its largest IDB is
// 12. A skipped or shifted key breaks that equality.
struct TableRows {
    const char* table;
    const char* key;
    int full;
    int vocabularyOnly;
};

// Tables with 0 in the last column hold sample data only. SPPRED is the one table split between
// the sets: 12 of its 174 subjects belong to the vocabulary.
const TableRows kTables[] = {
    {"SPBALL", "IDB", 12, 12},   {"SPFORM", "IDF", 4, 4},     {"SPUR", "IDX", 2, 2},
    {"SPVDOC", "IDV", 6, 6},     {"USERS", "IDU", 3, 3},      {"SPPRED", "IDD", 174, 12},
    {"SPTPGR", "IDT", 1, 1},     {"REZVISP", "IDRVI", 2, 2},  {"SPMED", "IDM", 35, 35},
    {"SPUCH", "IDZ", 3, 0},      {"INF", "IDLU", 1, 1},       {"SPOTD", "IDO", 7, 0},
    {"SPGRUP", "IDG", 7, 0},     {"SPSTUD", "ID", 9, 0},      {"SPNAGR", "IDN", 250, 0},
    {"EXAM", "IDE", 296, 0},     {"BLANK", "idbl", 18, 0},    {"BLANK_DOC", "IDBD", 6, 0},
};

TEST_F(CreateDatabase, FullSetHoldsExactlyTheSeedRowsWithKeysInOrder) {
    // A month-first locale must not swap day and month of the seeded dates.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The incoming value has no effect on the name; the call replaces it with the path of the file
    // it made.
    QString path = "ignored.mdb";
    const bool ok = CreateNewDatabase(path, 0);
    // Put back before the first ASSERT, which would otherwise leave the test with the foreign
    // locale still set for those that follow.
    QLocale::setDefault(saved);
    ASSERT_TRUE(ok) << (ui::Dialogs::LastShown() ? ui::Dialogs::LastShown()->text.toStdString() : "");
    EXPECT_EQ(path, Path("bkkaz0.mdb"));
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    ASSERT_TRUE(AppDatabase);
    // A level above 0 would mean the seeding returned with a transaction still open.
    EXPECT_EQ(AppDatabase->TransactionLevel(), 0);

    for (const TableRows& t : kTables) {
        SCOPED_TRACE(t.table);
        EXPECT_EQ(Count(t.table), t.full);
        // Checked for the full set only, where each table has rows; Max over an empty table gives
        // NULL.
        EXPECT_EQ(Value(QString("SELECT Max(%1) FROM %2").arg(t.key, t.table)).toLong(), t.full);
    }
    // Curriculum keys equal SORT; grade keys too, except 190-205 which repeat SORT 174-189.
    EXPECT_EQ(Count("SPNAGR WHERE IDN <> SORT"), 0);
    // Keys 190 to 205 are 16 rows, and 190 - 16 = 174 gives the SORT they repeat. Since both
    // counts are 16, no row outside that range is out of step.
    EXPECT_EQ(Count("EXAM WHERE IDE <> SORT"), 16);
    EXPECT_EQ(Count("EXAM WHERE IDE - 16 = SORT AND IDE BETWEEN 190 AND 205 AND ID = 1"), 16);

    // Vocabulary.
    EXPECT_EQ(Text("SELECT OCEN FROM SPBALL WHERE IDB = 10"), QString(QChar(0x0445)));
    // The code point pins the Cyrillic letter. A Latin o would look the same in the source but
    // compare unequal.
    EXPECT_EQ(Text("SELECT OCENKZ FROM SPBALL WHERE IDB = 8"), QString(QChar(0x043E)));
    // The hyphen inside the word is part of the stored text.
    EXPECT_EQ(Text("SELECT NAIM FROM SPBALL WHERE IDB = 3"), "удовлетво-рительно");
    EXPECT_EQ(Text("SELECT NAIM2KZ FROM SPFORM WHERE IDF = 4"), "сыртқы нысанына");
    EXPECT_EQ(Text("SELECT NAIM FROM SPUR WHERE IDX = 2"), "углубленной");
    EXPECT_EQ(Text("SELECT NAIMKZ FROM SPVDOC WHERE IDV = 2"), "(толық) жалпы орта білім туралы куәлік");
    // Is Null does not match an empty string, so the seeding must leave these two columns unset
    // instead of writing "".
    EXPECT_EQ(Count("USERS WHERE PSSW Is Null AND MEMO Is Null"), 3);
    EXPECT_EQ(Value("SELECT ROLE FROM USERS WHERE NAIM = 'Пользователь'").toLong(), 2);
    EXPECT_EQ(Text("SELECT NaimKZ FROM REZVISP WHERE IDRVI = 2"), "жоқ");
    EXPECT_EQ(Text("SELECT NAIM FROM SPMED WHERE IDM = 9"), "Гигиеническое воспитание");
    EXPECT_EQ(Text("SELECT NAIM FROM SPTPGR WHERE IDT = 1"), "Типография Rovaduzar");
    EXPECT_EQ(Text("SELECT Tmp5 FROM SPTPGR"), "Медицинский сертификат.dot");
    EXPECT_EQ(Text("SELECT oTmp12 FROM SPTPGR"), "Титул аттестата.ott");
    EXPECT_EQ(Text("SELECT oTmp21 FROM SPTPGR"), "Приложение к свидетельству об основном среднем образовании РК.ott");

    // Subjects: Yes/No stored as Jet's True.
    EXPECT_EQ(Text("SELECT NAIM FROM SPPRED WHERE IDD = 1"), "Курсовые проекты (работы)");
    EXPECT_EQ(Text("SELECT NAIM FROM SPPRED WHERE IDD = 81"),
              "Проведение бухгалтерских операций в организациях торговли и общественного питания");
    EXPECT_EQ(Text("SELECT NAIMKZ FROM SPPRED WHERE IDD = 174"), "Гол");
    EXPECT_EQ(Text("SELECT NAIMKZ FROM SPPRED WHERE IDD = 20"),
              "Компьютерлік жүйелер архитектурасы\r\nКомпьютерлік жүйелер архитектурасы");
    // The value ends in three quotation marks, which are part of the stored name.
    EXPECT_EQ(Text("SELECT NAIMKZ FROM SPPRED WHERE IDD = 158"), "Әлеуметтік-тұрмыстық бағдарлау\"\"\"");
    // 28 and 146 add up to the 174 subjects, so no row is left with a NULL flag.
    EXPECT_EQ(Count("SPPRED WHERE isNotPred = True"), 28);
    EXPECT_EQ(Count("SPPRED WHERE isNotPred = False"), 146);

    // Organisation, groups, students: dates stored as dates, day and month in place.
    EXPECT_EQ(Value("SELECT IDT FROM INF").toLong(), 1);
    EXPECT_EQ(Value("SELECT OOo FROM INF").toLong(), 1);
    EXPECT_TRUE(Value("SELECT reestr FROM INF").toBool());
    EXPECT_TRUE(Text("SELECT Change FROM INF").startsWith("Образовательное учреждение переименовано в 2011 году;\r\n"));
    EXPECT_EQ(Text("SELECT NAIM FROM SPUCH WHERE IDZ = 3"), "С филиалом");
    EXPECT_EQ(Text("SELECT NormTimeKZ FROM SPOTD WHERE IDO = 1"), "1 жыл 10 ай");
    EXPECT_EQ(Text("SELECT NAIM FROM SPGRUP WHERE IDG = 7"), "11 \"А\"");
    // 4 March is a date that still reads as valid with day and month swapped, so it catches the
    // mix-up the locale above could cause. The 31 January checked further down could not be
    // swapped unnoticed.
    EXPECT_EQ(Value("SELECT Dat FROM SPGRUP WHERE IDG = 2").toDate(), QDate(2018, 3, 4));
    EXPECT_EQ(Value("SELECT date_S FROM SPGRUP WHERE IDG = 5").toDate(), QDate(2020, 2, 1));
    EXPECT_EQ(Value("SELECT PRIKAZDAT FROM SPGRUP WHERE IDG = 1").toDate(), QDate(2020, 5, 17));
    EXPECT_EQ(Value("SELECT IDM FROM SPGRUP WHERE IDG = 1").toLong(), 9);
    EXPECT_EQ(Text("SELECT NormTime FROM SPGRUP WHERE IDG = 5"), "500 часов");
    EXPECT_EQ(Value("SELECT Dat FROM SPSTUD WHERE ID = 9").toDate(), QDate(2018, 1, 31));
    EXPECT_EQ(Count("SPSTUD WHERE DatGAK Is Null"), 9);
    // Two students share this number, so REGNOM cannot be treated as unique.
    EXPECT_EQ(Count("SPSTUD WHERE REGNOM = '17974'"), 2);
    // An inner join drops rows without a partner, so getting all 9 students back shows that each
    // one's group exists. The joins below use the same reasoning.
    EXPECT_EQ(Count("SPSTUD AS S INNER JOIN SPGRUP AS G ON S.IDG = G.IDG"), 9);
    EXPECT_EQ(Count("SPGRUP AS G INNER JOIN SPOTD AS O ON G.IDO = O.IDO"), 7);
    EXPECT_EQ(Count("SPSTUD WHERE typeDoc IN (3, 4) AND M_R Is Null AND DocS Is Null"), 4);

    // Curricula and grades.
    EXPECT_EQ(Text("SELECT CH FROM SPNAGR WHERE SORT = 162"), "3996");
    EXPECT_EQ(Text("SELECT CHKZ FROM SPNAGR WHERE SORT = 164"), "26 апта");
    EXPECT_EQ(Count("SPNAGR WHERE IDD = 8 AND CH Is Null AND CHKZ Is Null"), 23);
    EXPECT_EQ(Count("SPNAGR WHERE kursovaya = True AND OcPONagr = 2"), 4);
    // With OR, a single filled column in any row would be counted, so 0 means both are NULL
    // throughout.
    EXPECT_EQ(Count("SPNAGR WHERE NAIM Is Not Null OR NAIMKZ Is Not Null"), 0);
    EXPECT_EQ(Count("SPNAGR WHERE IDZ = 0"), 250);
    EXPECT_EQ(Count("EXAM WHERE IDB = 0"), 23);
    EXPECT_EQ(Count("EXAM WHERE OcPO = 1"), 296);
    EXPECT_EQ(Count("EXAM WHERE IDZ = 0 AND LINE = False AND IzCHOr = 0"), 296);
    EXPECT_EQ(Value("SELECT IDD FROM EXAM WHERE IDE = 296").toLong(), 168);
    EXPECT_EQ(Value("SELECT IDB FROM EXAM WHERE IDE = 296").toLong(), 4);
    EXPECT_EQ(Count("EXAM AS E INNER JOIN SPSTUD AS S ON E.ID = S.ID"), 296);
    // Student 1's certificate and transcript rows copy student 5's.
    EXPECT_EQ(Count("EXAM AS A INNER JOIN EXAM AS B ON A.SORT = B.SORT AND A.VidDokum = B.VidDokum "
                    "WHERE A.ID = 1 AND B.ID = 5 AND A.IDD = B.IDD AND A.IDB = B.IDB AND A.CH = B.CH"),
              16);

    // The register: six issued blanks, each a sample student's title blank; twelve free ones.
    EXPECT_EQ(Texts("SELECT nomser FROM BLANK WHERE status = 1"),
              Texts("SELECT DIPL FROM SPSTUD WHERE ID IN (1, 2, 3, 4, 6, 7)"));
    // Date literals between # signs are read month first, so this is 17 June 2021.
    EXPECT_EQ(Count("BLANK WHERE status = 1 AND dateVid = #6/17/2021#"), 6);
    // The 6 issued and 12 free blanks make up the 18 rows of the table.
    EXPECT_EQ(Count("BLANK WHERE status = 0 AND dateVid Is Null AND comment Is Null"), 12);
    EXPECT_EQ(Count("BLANK AS B INNER JOIN BLANK_DOC AS D ON B.IDBD = D.IDBD"), 18);
    EXPECT_EQ(Count("BLANK_DOC WHERE dateDoc = #6/17/2021# AND idt = 1 AND tipDoc = 1"), 6);
    EXPECT_EQ(Text("SELECT nom_act FROM BLANK_DOC WHERE IDBD = 6"), "6");
    EXPECT_EQ(Value("SELECT vidDoc FROM BLANK_DOC WHERE IDBD = 1").toLong(), 12);
}

TEST_F(CreateDatabase, VocabularyOnlyWritesNoSampleRows) {
    QString path;
    ASSERT_TRUE(CreateNewDatabase(path, 1));
    for (const TableRows& t : kTables) {
        SCOPED_TRACE(t.table);
        EXPECT_EQ(Count(t.table), t.vocabularyOnly);
    }
    EXPECT_EQ(Text("SELECT NAIMKZ FROM SPPRED WHERE IDD = 7"), "аудиториялық сағат, соның ішінде:");
    EXPECT_EQ(Text("SELECT NAIM FROM SPPRED WHERE IDD = 12"), "Государственная итоговая аттестация");
    // Seven of the 12 vocabulary subjects carry the flag, against 28 of 174 in the full set.
    EXPECT_EQ(Count("SPPRED WHERE isNotPred = True"), 7);
    auto shop = AppDatabase->OpenRecordset("SPTPGR", dao::dbOpenTable);
    const QStringList fields = GetTemplateSetFields();
    const QStringList defaults = GetDefaultTemplateSetRow();
    // The two lists run in parallel: fields[k] names the column that holds defaults[k]. The size
    // is asserted first because the next lines index into the list.
    ASSERT_EQ(fields.size(), 43);
    EXPECT_EQ(fields[10], "Tmp5");
    EXPECT_EQ(defaults[10], "Медицинский сертификат.dot");
    EXPECT_EQ(fields[9], "oTmp5");
    EXPECT_EQ(defaults[9], "Медицинский сертификат.ott");
    for (int k = 0; k < fields.size(); ++k) EXPECT_EQ(shop->Fields(fields[k]).Value().toString(), defaults[k]);
    // Null alone would also fit a missing row; the count of 1 for INF above shows that the row
    // exists with its name unset.
    EXPECT_TRUE(Value("SELECT NAIM FROM INF").isNull());
}

// A file that cannot be opened reads as empty. The callers compare with non-empty text, so a
// missing file fails their check.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT needs that. Opening for writing truncates, so the file ends up
// holding just these bytes.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST_F(CreateDatabase, TakesTheFirstFreeNameAndLeavesEarlierFilesAlone) {
    WriteAll(Path("bkkaz0.mdb"), "earlier file 0");
    WriteAll(Path("bkkaz1.mdb"), "earlier file 1");
    QString path = "/somewhere/else.mdb";
    ASSERT_TRUE(CreateNewDatabase(path, 1));
    EXPECT_EQ(path, Path("bkkaz2.mdb"));
    EXPECT_EQ(ReadAll(Path("bkkaz0.mdb")), "earlier file 0");
    EXPECT_EQ(ReadAll(Path("bkkaz1.mdb")), "earlier file 1");

    // The first database has to be let go before its file is removed and a second one is created.
    AppDatabase->Close();
    AppDatabase.reset();
    // With 0 and 2 gone and 1 still there, the next name must be 0: the search takes the lowest
    // gap, not the number after the highest in use.
    QFile::remove(Path("bkkaz0.mdb"));
    QFile::remove(Path("bkkaz2.mdb"));
    path.clear();
    ASSERT_TRUE(CreateNewDatabase(path, 1));
    EXPECT_EQ(path, Path("bkkaz0.mdb"));
    EXPECT_EQ(ReadAll(Path("bkkaz1.mdb")), "earlier file 1");
}

// A name whose data an interrupted replace left only in a copy beside it ("bkkaz0.old0.tmp") is
// not given to a new file.
TEST_F(CreateDatabase, ANameWhoseDataSitsBesideItIsNotTaken) {
    WriteAll(Path("bkkaz0.old0.tmp"), "the user's data");
    QString path;
    ASSERT_TRUE(CreateNewDatabase(path, 1));
    EXPECT_EQ(path, Path("bkkaz1.mdb"));
    // The name is passed over without even an empty file being created under it.
    EXPECT_FALSE(QFileInfo::exists(Path("bkkaz0.mdb")));
    EXPECT_EQ(ReadAll(Path("bkkaz0.old0.tmp")), "the user's data");
}

TEST_F(CreateDatabase, EveryNameTakenIsAnOverflowAndCreatesNothing) {
    // Names run from 0 to 32767, the largest signed 16-bit value, which makes 32768 files. Opening
    // for writing creates each one empty, and the QFile closes at the end of its turn, so handles
    // do not pile up.
    for (int n = 0; n <= 32767; ++n) {
        QFile f(Path(QString("bkkaz%1.mdb").arg(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString path;
    EXPECT_FALSE(CreateNewDatabase(path, 1));
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown().front().text,
              "Произошла ошибка при создании файла базы данных. Ошибка: 6 Переполнение.");
    EXPECT_EQ(QDir(home_).entryList({"bkkaz*"}, QDir::Files).size(), 32768);
    // Still empty, so the failed call did not fall back on writing into an existing name.
    EXPECT_EQ(QFileInfo(Path("bkkaz0.mdb")).size(), 0);
}

TEST_F(CreateDatabase, FailurePartWayShowsTheMessageAndLeavesNoFile) {
    // The hook is called with the step and row being written, and its exception takes the same way
    // out as a real write error. By step 19 earlier tables already hold rows, so there is a partly
    // filled file to clear away.
    create_database_testing::SetRowHook([](int step, int row) {
        if (step == 19 && row == 50) throw dao::DaoError(dao::err::FieldTooSmall, "Поле слишком мало");
    });
    QString path;
    EXPECT_FALSE(CreateNewDatabase(path, 0));
    // The path is set even though the call fails, which tells the caller which name was tried.
    EXPECT_EQ(path, Path("bkkaz0.mdb"));
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    const ui::ShownBox box = ui::Dialogs::Shown().front();
    EXPECT_EQ(box.text, "Произошла ошибка при создании файла базы данных. Ошибка: 3163 Поле слишком мало.");
    EXPECT_EQ(box.icon, ui::Icon::Warning);
    EXPECT_EQ(box.buttons, ui::Buttons::OK);
    EXPECT_EQ(box.caption, ui::kProgramTitle);
    EXPECT_FALSE(AppDatabase);
    // Hidden and system entries and folders are listed too, so a journal or temporary file beside
    // the database would also be found.
    EXPECT_EQ(QDir(home_).entryList({"bkkaz*"}, QDir::AllEntries | QDir::Hidden | QDir::System), QStringList());
}

TEST_F(CreateDatabase, SchemaStepFailureIsToldOnceByTheSchemaStep) {
    // A program folder that cannot hold files: a plain file stands where the folder should be.
    const QString blocked = QDir(home_).filePath("blocked");
    WriteAll(blocked, "not a folder");
    // Only the variable moves to the blocked path; home_ stays on the real folder.
    qputenv("BLANKOR_HOME", blocked.toUtf8());
    QString path;
    EXPECT_FALSE(CreateNewDatabase(path, 0));
    // The schema step's message says why; no second message without a number or a cause follows.
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    // Just the opening is compared, because the cause that follows depends on the system.
    EXPECT_TRUE(ui::Dialogs::Shown().front().text.startsWith(
        "Произошла непредвиденная ошибка при создании файла базы данных: "));
    EXPECT_FALSE(AppDatabase);
    EXPECT_EQ(ReadAll(blocked), "not a folder");
}

// A start on a nearly full disk names the full disk, wherever the space runs out: the schema
// step's own message or the seeding's, never a later step's complaint about a missing table.
TEST_F(CreateDatabase, FullDiskAtStartIsReportedAsAFullDisk) {
    // Growing amounts of free space make the disk fill up at different points, from before the
    // first write to well into the work.
    for (const long long spare : {0LL, 24LL * 1024, 64LL * 1024, 128LL * 1024, 192LL * 1024}) {
        SCOPED_TRACE(spare);
        blankor::test::ScopedTmpfs disk(2 * 1024 * 1024);
        BLANKOR_REQUIRE_MOUNT(disk);
        ASSERT_TRUE(disk.FillLeaving(spare));
        qputenv("BLANKOR_HOME", disk.path().toUtf8());
        ui::Dialogs::ClearScript();
        QString path;
        EXPECT_FALSE(CreateNewDatabase(path, 0));
        QStringList texts;
        for (const ui::ShownBox& box : ui::Dialogs::Shown()) texts << box.text;
        // The texts are joined because either step may be the one that reports the full disk.
        EXPECT_TRUE(texts.join('\n').contains("3035 Недостаточно места на диске")) << texts.join('\n').toStdString();
        EXPECT_FALSE(texts.join('\n').contains("3265")) << texts.join('\n').toStdString();
        // The message adds its own full stop after the error's text, so an error text already
        // ending in one would show two.
        for (const QString& text : texts) EXPECT_FALSE(text.endsWith("..")) << text.toStdString();
        // Nothing is left that would pass for a database.
        EXPECT_EQ(QDir(disk.path()).entryList({"bkkaz*"}, QDir::Files), QStringList());
        EXPECT_FALSE(AppDatabase);
        // Drops a database left by a failed round before the disk is unmounted and the next round
        // begins.
        AppDatabase.reset();
    }
}

// A child of the case below: one program's start in the folder it is given, begun once the parent
// says go. Each is a program of its own, started anew (a forked copy of a program with windows can
// hang in its first paint).
TEST_F(CreateDatabase, StartAtOnceHelper) {
    const QString go = qEnvironmentVariable("BLANKOR_RACE_GO");
    // An ordinary run of the whole suite has no go variable and skips this case.
    if (go.isEmpty())
        GTEST_SKIP() << "runs only as a child of ProgramsStartingAtOnceEachGetTheirOwnFile";
    // SetUp has already pointed BLANKOR_HOME at a new folder of its own, so the shared folder
    // arrives in a separate variable and is put in place here.
    home_ = qEnvironmentVariable("BLANKOR_RACE_HOME");
    qputenv("BLANKOR_HOME", home_.toUtf8());
    QFile ready(qEnvironmentVariable("BLANKOR_RACE_READY"));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    // The short sleep keeps the children within a fraction of a millisecond of the signal, so that
    // their searches for a free name overlap.
    while (!QFile::exists(go))
        QThread::usleep(200);
    QString path;
    // A failed expectation turns into a non-zero exit code, which is what the parent looks at.
    EXPECT_TRUE(CreateNewDatabase(path, 1));
}

// Programs started in one folder at the same instant each take a name of their own, and none
// removes a file another one made.
TEST_F(CreateDatabase, ProgramsStartingAtOnceEachGetTheirOwnFile) {
    constexpr int kPrograms = 6;
    // Which child wins a name differs from run to run, so the race is held three times, each in a
    // new folder.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        home_ = blankor::test::NewTempDir("race");
        // The signal files live apart from the databases, so the home folder holds only what the
        // programs themselves create.
        const QString marks = blankor::test::NewTempDir("race-signals");
        const QString go = QDir(marks).filePath("go");
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < kPrograms; ++i) {
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert("BLANKOR_RACE_GO", go);
            e.insert("BLANKOR_RACE_HOME", home_);
            e.insert("BLANKOR_RACE_READY", QDir(marks).filePath(QStringLiteral("ready%1").arg(i)));
            child->setProcessEnvironment(e);
            child->setProcessChannelMode(QProcess::ForwardedChannels);
            child->start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--gtest_filter=CreateDatabase.StartAtOnceHelper")});
            ASSERT_TRUE(child->waitForStarted(30000));
            children.push_back(std::move(child));
        }
        // All wait at the line before any starts (a generous ceiling for a loaded machine).
        QElapsedTimer waited;
        waited.start();
        while (QDir(marks).entryList({"ready*"}, QDir::Files).size() < kPrograms && waited.elapsed() < 120000)
            QThread::msleep(20);
        // The file's existence is the whole signal; nothing is written to it.
        QFile flag(go);
        ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
        flag.close();
        int succeeded = 0;
        for (auto& child : children) {
            // A skipped helper would exit with 0 as well, so this count alone proves little. The
            // number of files below shows that each child really created one.
            if (child->waitForFinished(300000) && child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0)
                ++succeeded;
            else
                child->kill();
        }
        EXPECT_EQ(succeeded, kPrograms);
        const QStringList files = QDir(home_).entryList({"bkkaz*"}, QDir::Files);
        EXPECT_EQ(files.size(), kPrograms) << files.join(' ').toStdString();
        for (const QString& name : files) {
            // A name of its own is not enough: the three users show that the file was seeded and
            // not just reserved.
            auto db = dao::Database::Open(Path(name));
            auto rs = db->OpenRecordset("SELECT Count(*) FROM USERS", dao::dbOpenSnapshot);
            EXPECT_EQ(rs->Fields(0).Value().toLong(), 3) << name.toStdString();
        }
    }
}

TEST_F(CreateDatabase, RowsOutOfStepWithTheKeysFailTheSeeding) {
    // A stray subject written in the middle of step 7 shifts every later subject key.
    create_database_testing::SetRowHook([](int step, int row) {
        // AppDatabase is already open while the seeding runs, so the hook can write through it.
        // The extra row takes a key, leaving 175 rows with last key 175 where 174 is expected.
        if (step == 7 && row == 0) AppDatabase->Execute("INSERT INTO SPPRED (NAIM) VALUES ('лишняя')");
    });
    QString path;
    EXPECT_FALSE(CreateNewDatabase(path, 0));
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown().front().text,
              "Произошла ошибка при создании файла базы данных. Ошибка: 3000 После шага 7 таблица SPPRED "
              "содержит 175 строк с последним ключом 175 вместо 174.");
    // The path was filled in with the tried name, and the rejected file must be gone from it.
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
