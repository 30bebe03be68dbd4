// The student card's numbers over the 100 000 students of the list benchmarks: every proposal of
// both numbering services, and the four clash counts of a save, each against the same statements
// stepped through raw sqlite3 with the same C++ around them.
#include "card/numbering.h"
#include "card/student_rules.h"
#include "data/app_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"

#include "../tests/card/fake_card.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

int BenchStudentsGroup();

namespace {

// The certificate columns of the 100 000 students, filled inside a transaction that the
// benchmark rolls back at its end, so that the file stays as the list benchmarks know it.
class CertificateNumbers {
public:
    CertificateNumbers()
    {
        group = BenchStudentsGroup();
        AppDatabase->BeginTrans();
        AppDatabase->Execute(QStringLiteral(
            "UPDATE SPSTUD SET REGNOMMED = REGNOM, NOMMED = 'МС ' & Right('000000' & ID, 6), REGNOMsvid = REGNOM, "
            "REGNOMdoc = REGNOM & '/к'"));
    }
    ~CertificateNumbers() { AppDatabase->Rollback(); }
    int group = 0;
};

// ---- The raw side: prepared statements, texts as UTF-8, digit strings as std::string.

struct Stmt {
    sqlite3_stmt* st = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Stmt() { sqlite3_finalize(st); }
};

std::string Text(sqlite3_stmt* st, int col)
{
    const unsigned char* t = sqlite3_column_text(st, col);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, col))) : std::string();
}

std::string TrimSpaces(const std::string& s)
{
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string AddOne(std::string d)
{
    for (size_t i = d.size(); i-- > 0;) {
        if (d[i] != '9') {
            ++d[i];
            return d;
        }
        d[i] = '0';
    }
    return "1" + d;
}

std::string Increment(const std::string& text)
{
    size_t i = text.size();
    while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9')
        --i;
    return i == text.size() ? text : text.substr(0, i) + AddOne(text.substr(i));
}

bool Greater(const std::string& a, const std::string& b)
{
    return a.size() != b.size() ? a.size() > b.size() : a > b;
}

std::string StripZeros(const std::string& d)
{
    const size_t i = d.find_first_not_of('0');
    return i == std::string::npos ? std::string() : d.substr(i);
}

// Greatest leading number (blanks inside skipped) of the column over the others, plus one.
std::string RawNextLeading(sqlite3* db, const char* sql, int excluded)
{
    Stmt s(db, sql);
    sqlite3_bind_int(s.st, 1, excluded);
    std::string best;
    while (sqlite3_step(s.st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(s.st, 0);
        std::string digits;
        for (; t && *t; ++t) {
            if (*t == ' ' || *t == '\t' || *t == '\n')
                continue;
            if (*t < '0' || *t > '9')
                break;
            digits += char(*t);
        }
        digits = StripZeros(digits);
        if (Greater(digits, best))
            best = digits;
    }
    return AddOne(best);
}

bool RawHeld(sqlite3* db, const char* sql, int excluded, const std::string& value)
{
    Stmt s(db, sql);
    sqlite3_bind_int(s.st, 1, excluded);
    sqlite3_bind_text(s.st, 2, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
    return sqlite3_step(s.st) == SQLITE_ROW && sqlite3_column_int(s.st, 0) > 0;
}

std::string RawSkipHeld(sqlite3* db, const char* heldSql, int excluded, std::string candidate)
{
    while (RawHeld(db, heldSql, excluded, candidate)) {
        const std::string next = Increment(candidate);
        if (next == candidate)
            break;
        candidate = next;
    }
    return candidate;
}

std::string RawGreatestText(sqlite3* db, const char* sql, int param)
{
    Stmt s(db, sql);
    sqlite3_bind_int(s.st, 1, param);
    return sqlite3_step(s.st) == SQLITE_ROW ? TrimSpaces(Text(s.st, 0)) : std::string();
}

std::string RawNextRegNom(sqlite3* db, int group)
{
    Stmt s(db, "SELECT REGNOM FROM SPSTUD WHERE REGNOM IS NOT NULL AND IDG=?");
    sqlite3_bind_int(s.st, 1, group);
    std::string best, bestDigits;
    while (sqlite3_step(s.st) == SQLITE_ROW) {
        const std::string v = TrimSpaces(Text(s.st, 0));
        size_t i = v.size();
        while (i > 0 && v[i - 1] >= '0' && v[i - 1] <= '9')
            --i;
        if (i == v.size())
            continue;
        const std::string digits = StripZeros(v.substr(i));
        if (best.empty() || Greater(digits, bestDigits)) {
            best = v;
            bestDigits = digits;
        }
    }
    return RawSkipHeld(db, "SELECT count(ID) FROM SPSTUD WHERE ID<>? AND REGNOM=?", 0,
                       Increment(best.empty() ? "0" : best));
}

// Every proposal of the card: the three registration numbers and the certificate's, then the
// diploma numbers of the group, as the program makes them.
QString ProgramProposals(int group)
{
    QString out;
    for (int kind = 0; kind <= 3; ++kind)
        out += card::NextRegNumber(kind, 0) + QLatin1Char(';');
    out += card::NextDiplomaNumber(group, 0) + QLatin1Char(';');
    out += card::NextDiplomaNumber(group, 1);
    return out;
}

// The same proposals from the raw statements.
std::string RawProposals(sqlite3* db, int group)
{
    std::string out = RawNextLeading(db, "SELECT REGNOMMED FROM SPSTUD WHERE ID<>? AND REGNOMMED IS NOT NULL", 0) + ";";
    std::string nommed = RawGreatestText(
        db, "SELECT NOMMED FROM SPSTUD WHERE NOMMED IS NOT NULL AND ID<>? ORDER BY NOMMED DESC LIMIT 1", 0);
    std::erase(nommed, ' ');
    out += RawSkipHeld(db, "SELECT count(ID) FROM SPSTUD WHERE ID<>? AND NOMMED=?", 0,
                       Increment(nommed.empty() ? "0" : nommed)) + ";";
    out += RawNextLeading(db, "SELECT REGNOMsvid FROM SPSTUD WHERE ID<>? AND REGNOMsvid IS NOT NULL", 0) + ";";
    out += RawNextLeading(db, "SELECT REGNOMdoc FROM SPSTUD WHERE ID<>? AND REGNOMdoc IS NOT NULL", 0) + ";";
    out += RawSkipHeld(db, "SELECT count(ID) FROM SPSTUD WHERE ID<>? AND DIPL=?", 0,
                       Increment(RawGreatestText(
                           db, "SELECT DIPL FROM SPSTUD WHERE DIPL IS NOT NULL AND IDG=? ORDER BY DIPL DESC LIMIT 1",
                           group))) +
           ";";
    out += RawNextRegNom(db, group);
    return out;
}

// Each side's proposals are checked against the other side's, made once outside the timing: two
// ways of reading the same numbers of the file, whatever students the file holds.
void CheckProposals(benchmark::State& state, const std::string& measured, const std::string& other)
{
    if (measured != other)
        state.SkipWithError(("the proposals " + measured + " differ from the other side's " + other).c_str());
}

void BM_NextNumbers100k(benchmark::State& state)
{
    CertificateNumbers file;
    QString last;
    for (auto _ : state) {
        last = ProgramProposals(file.group);
        benchmark::DoNotOptimize(last);
    }
    CheckProposals(state, last.toStdString(), RawProposals(AppDatabase->Handle(), file.group));
}
BENCHMARK(BM_NextNumbers100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NextNumbers100k_Baseline(benchmark::State& state)
{
    CertificateNumbers file;
    sqlite3* db = AppDatabase->Handle();
    std::string last;
    for (auto _ : state) {
        last = RawProposals(db, file.group);
        benchmark::DoNotOptimize(last);
    }
    CheckProposals(state, last, ProgramProposals(file.group).toStdString());
}
BENCHMARK(BM_NextNumbers100k_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

const card::FieldDef kPage2[] = {{"Регистрационный номер", card::kText, "REGNOM", 30, 2, 0, 0}};
const card::FieldDef kPage4[] = {{"Регистрационный номер документа", card::kMemo, "regnomDoc", 30, 2, 0, 0}};
const card::FieldDef kPage5[] = {{"Регистрационный номер свидетельства", card::kText, "regnomSvid", 30, 2, 0, 0}};
const card::FieldDef kPage6[] = {{"Регистрационный номер сертификата", card::kMemo, "REGNOMMED", 30, 2, 0, 0}};

// A save of student 500 with four numbers nobody else holds (the file's document numbers are its
// registration numbers with "/к" after them: "Г-7/к" is none of them): four clash counts, no
// question. Each side checks the premise with the other side's way, once outside the timing.
constexpr int kSavedStudent = 500;
const std::pair<const char*, const char*> kRegChecks[] = {
    {"SELECT count(ID) FROM SPSTUD WHERE ID<>? AND REGNOM=?", "А-7"},
    {"SELECT count(ID) FROM SPSTUD WHERE ID<>? AND REGNOMMED=?", "В-7"},
    {"SELECT count(ID) FROM SPSTUD WHERE ID<>? AND REGNOMsvid=?", "Б-7"},
    {"SELECT count(ID) FROM SPSTUD WHERE ID<>? AND REGNOMdoc=?", "Г-7/к"},
};

int RawRegClashes(sqlite3* db)
{
    int clashes = 0;
    for (const auto& [sql, value] : kRegChecks)
        clashes += RawHeld(db, sql, kSavedStudent, value);
    return clashes;
}

void FillSavedStudent(card::test::FakeCard& c)
{
    c.recordId = kSavedStudent;
    c.SetText(2, 0, QString::fromUtf8(kRegChecks[0].second));
    c.SetText(6, 0, QString::fromUtf8(kRegChecks[1].second));
    c.SetText(5, 0, QString::fromUtf8(kRegChecks[2].second));
    c.SetText(4, 0, QString::fromUtf8(kRegChecks[3].second));
}

// The card's check of the save: true when it let the save go on without a word.
bool ProgramRegChecksPass()
{
    card::test::FakeCard c(3, {{2, kPage2}, {4, kPage4}, {5, kPage5}, {6, kPage6}});
    FillSavedStudent(c);
    ui::Dialogs::ClearScript();
    const bool passed = card::CheckStudentRegNumbers(c) && ui::Dialogs::Shown().empty();
    ui::Dialogs::ClearScript();
    return passed;
}

void CheckNoClash(benchmark::State& state, bool programPasses, int rawClashes)
{
    if (!programPasses || rawClashes != 0)
        state.SkipWithError(("the numbers are not free: the card's check " + std::string(programPasses ? "passes" : "stops") +
                             ", the raw counts find " + std::to_string(rawClashes) + " clashes")
                                .c_str());
}

void BM_StudentRegChecks100k(benchmark::State& state)
{
    CertificateNumbers file;
    card::test::FakeCard c(3, {{2, kPage2}, {4, kPage4}, {5, kPage5}, {6, kPage6}});
    FillSavedStudent(c);
    ui::Dialogs::ClearScript();
    bool ok = true;
    for (auto _ : state)
        ok = card::CheckStudentRegNumbers(c) && ok;
    ok = ok && ui::Dialogs::Shown().empty();
    ui::Dialogs::ClearScript();
    CheckNoClash(state, ok, RawRegClashes(AppDatabase->Handle()));
}
BENCHMARK(BM_StudentRegChecks100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StudentRegChecks100k_Baseline(benchmark::State& state)
{
    CertificateNumbers file;
    sqlite3* db = AppDatabase->Handle();
    int clashes = 0;
    for (auto _ : state)
        clashes += RawRegClashes(db);
    CheckNoClash(state, ProgramRegChecksPass(), clashes);
}
BENCHMARK(BM_StudentRegChecks100k_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
