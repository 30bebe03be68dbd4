// Writes the seeds that the program's own code makes into <folder>/<target>/: the database files
// of the creation and the structure check, the SQL of the registration books, a settings file
// the program wrote, the placeholders of the registry, and inputs of the binary targets written
// from readable cases. Run at build time; the fuzz targets and their replays read the folder
// beside the seeds kept in fuzz/corpus.
//
//   blankor_fuzz_seeds <folder>
#include "fuzz_support.h"
#include "jet_expression.h"
#include "import/spreadsheet_bytes.h"

#include "books/book_queries.h"
#include "data/app_database.h"
#include "data/check_db_structure.h"
#include "data/create_database.h"
#include "platform/dao/jet_sql.h"
#include "platform/settings/settings_store.h"
#include "print/placeholders.h"
#include "shell/catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace {

// The absolute output folder. main sets it before the first seed is written, and Write is its only
// reader.
QString g_out;

// Makes the target's folder if needed and replaces a file of the same name, so a second run renews
// the seeds. Two seeds of one target must not share a name, or the later one takes the place of
// the earlier. A short write counts as a failure, not only a failed open.
void Write(const QString& target, const QString& name, const QByteArray& bytes)
{
    const QString folder = QDir(g_out).filePath(target);
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fuzz::Fail("a seed is written", f.fileName());
}

// A file that cannot be opened is reported, so that it does not turn into an empty seed unnoticed.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fuzz::Fail("a file is read", path);
    return f.readAll();
}

// The small file with one object of each kind of CREATE a file from elsewhere may hold, its
// stored text written with comments, other case and other blanks (as another program may store
// it), one seed each: the open must refuse every one as it refuses the plain text.
void SchemaVariantSeeds(const QString& small)
{
    // make has to be SQL that SQLite accepts, as it creates the real object; stored only takes the
    // place of the text kept for it. object must be spelt as in make, since an UPDATE that matches
    // no row ends in SQLITE_DONE too.
    const struct {
        const char* name;
        const char* make;    // as SQLite writes it
        const char* object;  // the object whose stored text is replaced
        const char* stored;
    } variants[] = {
        {"vtab-fts5-comment", "CREATE VIRTUAL TABLE zz USING fts5(x); INSERT INTO zz VALUES ('a');", "zz",
         "CREATE /**/ VIRTUAL TABLE zz USING fts5(x)"},
        {"vtab-rtree-line-comment", "CREATE VIRTUAL TABLE rr USING rtree(id, a, b); INSERT INTO rr VALUES (1, 0, 1);",
         "rr", "CREATE--x\nVIRTUAL TABLE rr USING rtree(id, a, b)"},
        {"vtab-lower-tabs", "CREATE VIRTUAL TABLE zz USING fts5(x);", "zz", "create\tvirtual\ttable zz using fts5(x)"},
        {"trigger-comment", "CREATE TRIGGER tt AFTER UPDATE ON INF BEGIN SELECT 1; END;", "tt",
         "CREATE /* c */ TRIGGER tt AFTER UPDATE ON INF BEGIN SELECT 1; END"},
        {"view-line-comment", "CREATE VIEW vv AS SELECT 1 AS s;", "vv", "CREATE -- c\n VIEW vv AS SELECT 1 AS s"},
        {"index-blanks", "CREATE INDEX ii ON SPSTUD (abs(ID));", "ii", "create\n\t index /**/ ii on SPSTUD (abs(ID))"},
        {"table-check-comment", "CREATE TABLE cc (a INTEGER CHECK (a > 0));", "cc",
         "CREATE/**/TABLE cc (a INTEGER /* c */ CHECK/**/(a > 0))"},
        {"table-generated-blanks", "CREATE TABLE gg (a INTEGER, b INTEGER AS (a + 1));", "gg",
         "CREATE\tTABLE gg (a INTEGER, b INTEGER\nAS\n(a + 1))"},
    };
    // The number in a seed's name is its place in the table above, so a variant put in the middle
    // renames those after it.
    int n = 0;
    for (const auto& v : variants) {
        const QString path = QDir(fuzz::Folder()).filePath(QStringLiteral("variant.mdb"));
        // QFile::copy does not overwrite, so the copy of the variant before has to go first. Each
        // variant thus starts from the unchanged small file and holds one foreign object.
        QFile::remove(path);
        QFile::copy(small, path);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            dao::jet::RegisterFunctions(db);
        sqlite3_stmt* st = nullptr;
        // The order matters: the object is made while the schema is still ordinary, then
        // writable_schema lets this connection change sqlite_master, then the text is replaced.
        // The chain stops at its first failure. The bound strings are literals, which outlive the
        // statement, so SQLITE_STATIC is enough.
        const bool made =
            sqlite3_exec(db, v.make, nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "UPDATE sqlite_master SET sql = ?1 WHERE name = ?2", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(st, 1, v.stored, -1, SQLITE_STATIC) == SQLITE_OK &&
            sqlite3_bind_text(st, 2, v.object, -1, SQLITE_STATIC) == SQLITE_OK && sqlite3_step(st) == SQLITE_DONE;
        // Comes before the close, because sqlite3_close refuses while a statement is open. If the
        // chain broke before the prepare, st is null and this does nothing.
        sqlite3_finalize(st);
        if (!made)
            fuzz::Fail("a schema variant is made", QString::fromUtf8(v.name) + QStringLiteral(": ") +
                                                       QString::fromUtf8(sqlite3_errmsg(db)));
        // Closed before the file is read back, so that the seed holds the finished file.
        sqlite3_close(db);
        Write(QStringLiteral("open_database"),
              QStringLiteral("variant-%1-%2.mdb").arg(++n, 2, 10, QLatin1Char('0')).arg(QString::fromUtf8(v.name)),
              ReadAll(path));
    }
}

// Each file grows out of the one before: the base structure, a copy brought up to date, that copy
// on small pages, and from this the schema variants. The database made by CreateNewDatabase
// follows on its own path. A failure early in the chain therefore spoils all that comes after it.
void DatabaseSeeds()
{
    const QString base = QDir(fuzz::Folder()).filePath(QStringLiteral("base.mdb"));
    if (!CheckDbStructure(base, true))
        fuzz::Fail("the base structure is made", base);
    Write(QStringLiteral("open_database"), QStringLiteral("base.mdb"), ReadAll(base));
    const QString current = QDir(fuzz::Folder()).filePath(QStringLiteral("current.mdb"));
    // The update works on a copy, so base.mdb stays as it was first made and the two seeds differ.
    QFile::copy(base, current);
    if (!CheckDbStructure(current, false))
        fuzz::Fail("the structure is brought up to date", current);
    Write(QStringLiteral("open_database"), QStringLiteral("current.mdb"), ReadAll(current));
    // The same file on the smallest pages SQLite has: a seed the fuzzer mutates faster.
    const QString small = QDir(fuzz::Folder()).filePath(QStringLiteral("small.mdb"));
    QFile::copy(current, small);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(small).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        dao::jet::RegisterFunctions(db);  // the collation of the text columns
    // On a database that already has pages, a new page_size takes effect only when VACUUM rebuilds
    // the file, so the two belong together and in this order. The rebuild goes through the indexes
    // as well, which is why the collation is registered first.
    if (sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM;", nullptr, nullptr, nullptr) != SQLITE_OK)
        fuzz::Fail("the small copy is made", QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_close(db);
    Write(QStringLiteral("open_database"), QStringLiteral("small.mdb"), ReadAll(small));
    SchemaVariantSeeds(small);
    // A whole database as the program creates it (its reference rows), which File -> Open takes:
    // the reads after the open start from it.
    QString created;
    // The call hands back the new file's path in created and leaves the database open in
    // AppDatabase; both are needed below.
    if (!CreateNewDatabase(created, 1) || !AppDatabase)
        fuzz::Fail("a new database is made", created);
    // The program's own connection is closed before the file is copied, and the global is emptied
    // so that the seeds after this one find no database open.
    AppDatabase->Close();
    AppDatabase.reset();
    const QString whole = QDir(fuzz::Folder()).filePath(QStringLiteral("created-small.mdb"));
    QFile::copy(created, whole);
    // The handle used for the small copy is closed already, so the variable starts again from
    // null.
    db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(whole).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        dao::jet::RegisterFunctions(db);
    if (sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM;", nullptr, nullptr, nullptr) != SQLITE_OK)
        fuzz::Fail("the small created copy is made", QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_close(db);
    Write(QStringLiteral("open_database"), QStringLiteral("created-small.mdb"), ReadAll(whole));
}

// For each of the seven kinds, the stored form gives six queries and the literal form only the
// main one: 7 x 7 = 49 files, book-001 to book-049.
void BookSqlSeeds()
{
    int n = 0;
    // n is captured by reference, so the numbering runs on over all kinds and queries. It follows
    // the order of the calls, and a query added in between renames the later files.
    auto put = [&n](const QString& sql) {
        Write(QStringLiteral("jet_sql"), QStringLiteral("book-%1.sql").arg(++n, 3, 10, QLatin1Char('0')), sql.toUtf8());
    };
    for (const int kind : {0, 1, 2, 3, 4, 5, 6}) {
        for (const bool literal : {false, true}) {
            // Kind 1 is bounded by two dates, the last pair of the fields; the other kinds are
            // bounded by two numbers, the first pair.
            const books::BookBounds bounds = kind == 1 ? books::BookBounds{{}, {}, QStringLiteral("01.06.2024"),
                                                                            QStringLiteral("30.06.2024")}
                                                       : books::BookBounds{QStringLiteral("1"), QStringLiteral("50"), {}, {}};
            const books::BookFilter f = books::MakeBookFilter(kind, literal ? 3 : 0, bounds, literal);
            put(books::BookMainSql(kind, f.main).sql);
            // These queries are written once for each kind, from the filter in its stored form.
            if (!literal) {
                put(books::GradedIdsSql(kind, f.main).sql);
                put(books::UngradedStudentsSql(kind, f, true).sql);
                put(books::FlatGradesSql(kind, f.main).sql);
                put(books::StudentListSql(f).sql);
                // The query comes with a mark where the student's number belongs; a number is put
                // in so that the seed is a whole statement.
                put(books::StudentRowSql(kind).replace(QStringLiteral("@id@"), QStringLiteral("7")));
            }
        }
    }
}

void SettingsSeeds()
{
    const QString path = platform::SettingsFilePath();
    // Removed first, so the seed holds only the keys below and nothing that an earlier step may
    // have left in the file.
    QFile::remove(path);
    // The values include what an ini file has to take care with: Cyrillic in a key and in paths,
    // and a semicolon and an equals sign within one value. They go through WriteSetting, so the
    // seed shows them in the form that the program itself gives them.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } keys[] = {
        {"User", "BD", "/home/колледж/bkkaz0.mdb"},
        {"User", "bMesOOo", "-1"},
        {"User", "sPrinter", "PDF"},
        {"User", "PFM0", "1111011"},
        {"User", "frmImpFile", "/home/колледж/Ведомость; итог=5.xls"},
        {"Settings", "UpdateServer", "https://example.org/update"},
        {"Settings", "Логин", "Администратор"},
        {"mail", "Login", "college@example.org"},
        {"mail", "mailOrTelTPmail", "0"},
    };
    for (const auto& k : keys)
        if (!platform::WriteSetting(QString::fromUtf8(k.section), QString::fromUtf8(k.key), QString::fromUtf8(k.value)))
            fuzz::Fail("a setting is written", QString::fromUtf8(k.key));
    Write(QStringLiteral("settings"), QStringLiteral("written-by-the-program.ini"), ReadAll(path));
}

void PlaceholderSeeds()
{
    // Every placeholder of the catalogue goes into one text with a blank after each, so a single
    // seed reaches them all and a new placeholder joins it without a change here.
    QString all;
    for (const print::PlaceholderDoc& d : print::PlaceholderCatalogue())
        all += d.placeholder + QLatin1Char(' ');
    Write(QStringLiteral("placeholders"), QStringLiteral("catalogue"), all.toUtf8());
    // The text with its placeholders comes first, then the values to put into it. The calls form
    // one chain and their order is the order of the bytes. The date is written as Call::Date
    // writes its days, with 657434 added.
    fuzz::Output dated;
    dated.Raw(QStringLiteral("Выдан {ФИО} «{ДАТА_ГАК|ДД}» {ДАТА_ГАК|месяц} {ДАТА_ГАК|ГГГГ} г. ({ДАТА_ГАК|ай})\n"
                             "{SPSTUD.REGNOM} {spgrup.naim}")
                  .toUtf8())
        .Byte(0)
        .Byte(1).Counted(QStringLiteral("Иванов Иван\r\nИванович  ").toUtf8())
        .Byte(5).Int32(45000 + 657434)
        .Byte(1).Counted("17910")
        .Byte(0);
    Write(QStringLiteral("placeholders"), QStringLiteral("dates-and-names"), dated.Bytes());
}

// One call of a function or operator on arguments, as jet_expression.h reads it.
class Call {
public:
    // The first byte is the operation's index in Operations(), looked up by name when the seeds
    // are made. A change in that list is therefore followed by the next run, and a name that is no
    // longer there is reported.
    explicit Call(const char* name)
    {
        const int i = fuzz::OperationIndex(name);
        if (i < 0)
            fuzz::Fail("the seed names a known operation", QString::fromLatin1(name));
        op_ = fuzz::Operations()[size_t(i)];
        out_.Byte(std::uint8_t(i));
    }
    // Writes how many arguments there are above the least allowed: with minArgs of 2, Count(3)
    // writes 1. It has to come straight after the name, before the first argument, and n must not
    // be below minArgs, or the byte wraps round.
    Call& Count(int n)
    {
        out_.Byte(std::uint8_t(n - op_.minArgs));
        return *this;
    }
    // Each of these writes a kind byte and then the content in the form that belongs to that kind,
    // and returns the call, so that a seed reads as one chain. Null has no content.
    Call& Null() { out_.Byte(fuzz::kNull); return *this; }
    Call& Number(double v) { out_.Byte(fuzz::kDouble).Double(v); return *this; }
    Call& Long(std::int64_t v) { out_.Byte(fuzz::kInt64).Int64(v); return *this; }
    // One byte holds the value, so it must fit in eight bits; -3 is written as 0xFD.
    Call& Small(int v) { out_.Byte(fuzz::kSmall).Byte(std::uint8_t(v)); return *this; }
    Call& Text(const char* utf8) { out_.Byte(fuzz::kText).Counted(QByteArray(utf8)); return *this; }
    // The days are shifted so that dates before day 0 are written as positive numbers too: 45000
    // becomes 702434. The seconds within the day follow, 3600 for one o'clock.
    Call& Date(int days, int seconds = 0) { out_.Byte(fuzz::kDate).Int32(days + 657434).Int32(seconds); return *this; }
    Call& Bool(bool v) { out_.Byte(fuzz::kBool).Byte(v); return *this; }
    Call& Literal(const char* text) { out_.Byte(fuzz::kLiteral).Counted(QByteArray(text)); return *this; }
    // The inner call goes in without a length, so it must be complete, with all its arguments, or
    // the reader would take the outer call's bytes for them.
    Call& Nested(const Call& inner) { out_.Byte(fuzz::kNested).Raw(inner.Bytes()); return *this; }
    const QByteArray& Bytes() const { return out_.Bytes(); }

private:
    // Kept after the constructor for minArgs, which Count needs.
    fuzz::Operation op_{};
    fuzz::Output out_;
};

void JetFunctionSeeds()
{
    // Many are chosen at an edge of a rule: halves to round (CInt of "2,5", Round of 2.675), a
    // division by zero, the largest Long, a start of 1e300 in Mid, a negative zero.
    // DateSerial(2020, 13, 0) runs over in both parts: month 13 is January 2021, and its day 0 is
    // 31 December 2020. The last two nest calls two and three deep.
    const Call calls[] = {
        Call("Mid").Count(3).Text("Привет").Small(2).Small(3),
        Call("Mid").Count(2).Text("abc").Number(1e300),
        Call("Left").Text("Иванов").Small(3),
        Call("Right").Text("0012345").Small(7),
        Call("InStr").Count(3).Small(3).Text("a b c").Text(" "),
        Call("InStr").Count(2).Text("ЖБ 0012345").Text(" "),
        Call("Val").Text("  12abc"),
        Call("Val").Text("1,5"),
        Call("Str").Number(-7.25),
        Call("CInt").Text("2,5"),
        Call("CLng").Number(2147483647.0),
        Call("CDbl").Text("1E+300"),
        Call("CDate").Text("31.12.2024"),
        Call("CStr").Date(45000, 3600),
        Call("Format").Count(2).Date(45000).Text("dd.mm.yyyy"),
        Call("Format").Count(2).Number(1234.5).Text("0.00"),
        Call("DateSerial").Small(20).Small(2).Small(29),
        Call("DateSerial").Long(2020).Long(13).Long(0),
        Call("Year").Date(45000),
        Call("Month").Text("01.06.2024"),
        Call("Day").Null(),
        Call("Mod").Small(7).Small(-3),
        Call("Mod").Number(5.5).Small(2),
        Call("\\").Long(-9).Small(2),
        Call("/").Small(1).Small(0),
        Call("^").Small(2).Small(10),
        Call("+").Text("а").Text("б"),
        Call("+").Date(45000).Small(1),
        Call("-").Date(45000).Date(44000),
        Call("&").Null().Text("x"),
        Call("&").Date(45000).Text(" г."),
        Call("Like").Text("Иванов").Text("и*"),
        Call("Like").Text("a[b").Text("a[[]b"),
        Call("=").Text("ё").Text("Е"),
        Call("<").Text("Z").Text("А"),
        Call("IIf").Bool(true).Text("да").Null(),
        Call("Nz").Count(2).Null().Text("нет"),
        Call("IsNull").Null(),
        Call("Len").Text("Әлия"),
        Call("UCase").Text("қазақ"),
        Call("LCase").Text("ІҢҒ"),
        Call("Trim").Text("  a  "),
        Call("Replace").Text("a-b-c").Text("-").Text("+"),
        Call("Space").Small(5),
        Call("Chr").Small(65),
        Call("Asc").Text("Ж"),
        Call("StrComp").Count(3).Text("a").Text("A").Small(1),
        Call("Round").Count(2).Number(2.675).Small(2),
        Call("Int").Number(-2.5),
        Call("Fix").Number(-2.5),
        Call("Sgn").Number(-0.0),
        Call("Abs").Long(-5),
        Call("Not").Bool(false),
        Call("And").Bool(true).Null(),
        Call("Sum").Small(3),
        Call("First").Text("a"),
        Call("*").Literal("1e300").Literal("-1"),
        Call("+").Literal("#1/31/2024#").Literal("True"),
        Call("Len").Nested(Call("Format").Count(2).Nested(Call("DateSerial").Small(24).Small(6).Small(30)).Text("mmmm")),
        Call("CInt").Nested(Call("Val").Nested(Call("Mid").Count(2).Text("ЖБ 0012345").Small(4))),
    };
    // Names follow the order of the list, so a new call at its end leaves the other seeds' names
    // alone.
    int n = 0;
    for (const Call& c : calls)
        Write(QStringLiteral("jet_functions"), QStringLiteral("call-%1").arg(++n, 3, 10, QLatin1Char('0')), c.Bytes());
}

// The first byte of each case chooses the rule: 0 for a date, 1 for a number, 2 for a receipt, 3
// for the book filter. What follows must have the fields of that rule in its order.
void CardSeeds()
{
    // One count runs through all four groups: dates are case-001 to 007, numbers 008 to 014,
    // receipts 015 to 019 and filters 020 to 033.
    int n = 0;
    auto put = [&n](const fuzz::Output& o) {
        Write(QStringLiteral("card_rules"), QStringLiteral("case-%1").arg(++n, 3, 10, QLatin1Char('0')), o.Bytes());
    };
    // Dates as they are typed or pasted.
    for (const char* d : {"14.03.2026", "1.2.2024", "2024-06-30", "31.12.99", "29.02.2023", "  01.01.1601 ", "32.01.2020"})
        put(fuzz::Output().Byte(0).Counted(d));
    // Numbers, with a width, a blank's number and a splice.
    for (const char* t : {"0041", "999", "ЖБ 0012345", "12 ", "-17x", "+2147483647", "АБ-9"})
        put(fuzz::Output().Byte(1).Counted(t).Byte(7).Int64(12345).Counted("7").Byte(2).Byte(1));
    // New receipts: print shop, kind, invoice, act, title series and numbers, supplement's.
    const std::initializer_list<const char*> receipts[] = {
        {"15", "3", "ЖБ", "0000001", "0000100", "", "", ""},
        {"15", "3", "ЖБ", "100", "1", "ЖКБ", "0000001", "0000010"},
        {"15", "3", "Ж Б", "0000001", "0000002", "", "", ""},
        {"15", "3", "ЖБ", "1e5", "0000002", "", "", ""},
        {"", "", "", "", "", "ЖКБ", "0000005", ""},
    };
    for (const auto& r : receipts) {
        // Three leading bytes, then eight texts for every receipt. An empty text is written as
        // well, since a field is known only by its place.
        fuzz::Output o;
        o.Byte(2).Byte(1).Byte(2);
        for (const char* t : r)
            o.Counted(t);
        put(o);
    }
    // The book filter: kind, group, the two typed bounds, stored or typed, two dates.
    const std::initializer_list<const char*> filters[] = {
        {"1", "50"}, {"12 3", "1a5"}, {"nan", "inf"}, {"1e300", "5"}, {"007", "0"}, {"", "9"},
        {"1234567890123456", "1"},
    };
    for (const auto& f : filters) {
        // Each pair of bounds is written twice, once as stored and once as typed, so the same odd
        // text, such as "nan" or "1a5", meets both ways of reading it.
        for (const int stored : {1, 0}) {
            fuzz::Output o;
            o.Byte(3).Byte(5).Byte(0);
            for (const char* t : f)
                o.Counted(t);
            // The two dates follow in every case, also where the bounds are numbers, because the
            // layout is the same for all.
            o.Byte(std::uint8_t(stored)).Counted("01.06.2024").Counted("30.06.2024");
            put(o);
        }
    }
}

}  // namespace

// Small packages of each spreadsheet format, sound, cut short and saved with a password.
void SpreadsheetFileSeeds()
{
    using namespace import::test;
    // Built once here and used twice for the OpenDocument file: whole, and cut to its first half.
    // A zip keeps its directory at the end, so the cut file has lost it.
    const QByteArray ods = OpenDocument(), xlsx = OfficeOpenXmlWorkbook();
    const QByteArray xls = Compound({{QStringLiteral("Workbook"), WorkbookStream(false)}});
    // The number beside each file is the format it is offered as: 0 for ods, 1 for xlsx, 2 for
    // xls. It need not agree with the content: an xlsx saved with a password is a compound file
    // with these two streams, and text-document.ods is a text under a sheet's extension. The
    // streams of the locked xlsx are mere filling.
    const std::pair<const char*, std::pair<int, QByteArray>> seeds[] = {
        {"sound.ods", {0, ods}},
        {"sound.xlsx", {1, xlsx}},
        {"sound.xls", {2, xls}},
        {"cut.ods", {0, ods.left(ods.size() / 2)}},
        {"password.ods", {0, OpenDocument("spreadsheet", true)}},
        {"password.xls", {2, Compound({{QStringLiteral("Workbook"), WorkbookStream(true)}})}},
        {"password.xlsx", {1, Compound({{QStringLiteral("EncryptionInfo"), QByteArray(200, 'i')},
                                        {QStringLiteral("EncryptedPackage"), QByteArray(5000, 'e')}})}},
        {"text-document.ods", {0, OpenDocument("text")}},
    };
    for (const auto& [name, seed] : seeds) {
        fuzz::Output out;
        // The format byte comes first and the file follows without a length, up to the end of the
        // input.
        out.Byte(std::uint8_t(seed.first)).Raw(seed.second);
        Write(QStringLiteral("spreadsheet_file"), QString::fromLatin1(name), out.Bytes());
    }
    // The files LibreOffice saved (fuzz/known/spreadsheet_file), each under its own extension.
    for (const auto& [name, extension] : {std::pair{"sheet.ods", 0}, std::pair{"sheet.xlsx", 1}, std::pair{"sheet.xls", 2},
                                          std::pair{"note.odt", 0}, std::pair{"note.docx", 1}, std::pair{"note.doc", 2},
                                          std::pair{"sheet.csv", 2}}) {
        // The text documents and the csv have no number of their own, so each goes under one of
        // the three sheet formats. In this way a reader also meets whole, well-formed files of the
        // wrong kind.
        fuzz::Output out;
        out.Byte(std::uint8_t(extension))
            .Raw(ReadAll(QStringLiteral(BLANKOR_FUZZ_KNOWN "/spreadsheet_file/") + QString::fromLatin1(name)));
        // The prefix keeps these apart from the built seeds in the same folder.
        Write(QStringLiteral("spreadsheet_file"), QStringLiteral("known-") + QString::fromLatin1(name), out.Bytes());
    }
}

// Grade sheets as fuzz_grade_sheet.cpp reads them: a layout (row and column numbers written as
// the number + 1), the switches, then cells (row, column, kind and content).
void GradeSheetSeeds()
{
    // Row and column count from 1 here, as a person reads a sheet; they are shifted when written.
    struct Cell {
        int row, column;
        const char* text;
    };
    // The fields up to calc are the layout and the switches, in the order in which they are
    // written below. In the last sheet the disciplines reach to column 7 while its cells end at
    // column 2, so the layout points past the data.
    const struct {
        const char* name;
        int firstName, lastName, nameColumn;
        bool three;
        int disciplineRow, first, last;
        bool two, calc;
        std::vector<Cell> cells;
    } sheets[] = {
        {"one-name-column", 3, 5, 1, false, 2, 3, 5, false, true,
         {{1, 3, "72"}, {2, 3, "Физика"}, {2, 4, "Химия"}, {2, 5, " "}, {3, 1, "Иванов  Иван"}, {3, 3, "5"},
          {3, 5, "4"}, {5, 1, "Петров Пётр Петрович Лишний"}, {5, 4, " зачтено "}}},
        {"three-name-columns-by-two", 2, 6, 1, true, 1, 4, 9, true, false,
         {{1, 4, "Физика"}, {1, 6, "Дисциплины"}, {2, 1, "Иванов"}, {2, 3, "Иванович"}, {2, 4, "5"}, {4, 2, "Пётр"},
          {4, 8, "зачтено"}}},
        {"disciplines-beyond-the-sheet", 2, 3, 1, false, 1, 2, 7, false, true,
         {{1, 2, "Физика"}, {2, 1, "Иванов Иван"}, {2, 2, "5"}}},
    };
    for (const auto& g : sheets) {
        fuzz::Output o;
        // Layout numbers go up by one while the cells below go down by one. A firstName of 3 is
        // written as 4, but a cell in row 3 has the byte 2. Mixing the two shifts would move the
        // names away from their cells.
        o.Byte(std::uint8_t(g.firstName + 1)).Byte(std::uint8_t(g.lastName + 1)).Byte(std::uint8_t(g.nameColumn + 1));
        o.Byte(g.three).Byte(std::uint8_t(g.disciplineRow + 1)).Byte(std::uint8_t(g.first + 1)).Byte(std::uint8_t(g.last + 1));
        o.Byte(g.two).Byte(g.calc);
        // The byte 4 is the kind used for every cell, so marks such as "5" go in as texts. No
        // count of the cells is written; they simply run to the end of the input.
        for (const Cell& c : g.cells)
            o.Byte(std::uint8_t(c.row - 1)).Byte(std::uint8_t(c.column - 1)).Byte(4).Counted(QByteArray(c.text));
        Write(QStringLiteral("grade_sheet"), QString::fromLatin1(g.name), o.Bytes());
    }
}

// Values of "[User] sCancelJobs" as fuzz_kept_jobs.cpp reads them: the value as a text (0), jobs
// written by the program (1), jobs of the older form (2).
void KeptJobSeeds()
{
    // Jobs are parted by semicolons and their fields by commas, and the texts are percent-encoded
    // UTF-8. In the second job %3B is a semicolon within a name, which must not split the value;
    // its last two fields are empty.
    Write(QStringLiteral("kept_jobs"), QStringLiteral("value-two-jobs"),
          fuzz::Output().Byte(0).Raw("12,1718000000,HP_LaserJet,%D0%90%D0%90%20123,%D0%90%D1%82%D1%82.odt;"
                                     "7,0,PDF%3Bcopy,,").Bytes());
    // The older form has a number, a blank and a name, with bars between. Only two of the pieces
    // between the bars begin with a number; "Jet" and "x" do not.
    Write(QStringLiteral("kept_jobs"), QStringLiteral("value-older-form"),
          fuzz::Output().Byte(0).Raw("12 HP_LaserJet|7 Office|Jet|x").Bytes());
    fuzz::Output jobs;
    jobs.Byte(1).Byte(3);
    for (int i = 0; i < 3; ++i) {
        // This flag is written for every job, but the unreadable text follows only where it is 1,
        // before the second of the three.
        jobs.Byte(i == 1);  // an unreadable entry before the second job
        if (i == 1)
            jobs.Counted("13 junk");
        // Numbers and times rise by one from job to job (100, 101, 102), so that no two jobs are
        // alike and a lost or swapped one can be told.
        jobs.Int32(100 + i).Int64(1718000000 + i);
        for (int t = 0; t < 3; ++t)
            jobs.Byte(2).Byte(1).Byte(std::uint8_t(t)).Byte(0).Counted("Принтер 1");
    }
    Write(QStringLiteral("kept_jobs"), QStringLiteral("jobs-with-an-unreadable-entry"), jobs.Bytes());
    fuzz::Output older;
    older.Byte(2).Byte(2);
    // The name itself holds a bar, the character that also parts the jobs in the older value
    // above.
    for (int i = 0; i < 3; ++i)
        older.Int32(5 + i).Byte(1).Byte(0).Counted("Canon|2");
    Write(QStringLiteral("kept_jobs"), QStringLiteral("older-form-jobs"), older.Bytes());
}

// Needs exactly one argument, the output folder, and returns 2 without it. The steps share the
// global output folder, the scratch folder and the program's own state, so they run one after
// another.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Made absolute at once, so a later change of the current folder cannot move the output.
    g_out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // The set-up and the catalogues come before any seed, since the steps below run the program's
    // own code.
    fuzz::Setup(true);
    app::BuildAllCatalogues();
    DatabaseSeeds();
    BookSqlSeeds();
    // Takes the settings file away and writes it anew, so a step placed after it finds these
    // settings and not the earlier ones.
    SettingsSeeds();
    PlaceholderSeeds();
    JetFunctionSeeds();
    CardSeeds();
    SpreadsheetFileSeeds();
    GradeSheetSeeds();
    KeptJobSeeds();
    return 0;
}
