#include "books/book_queries.h"

#include "platform/dao/jet_text.h"
#include "shell/app_state.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace books {

BoundSql operator+(BoundSql a, const BoundSql& b)
{
    a += b;
    return a;
}

BoundSql operator+(const QString& a, BoundSql b)
{
    b.sql.prepend(a);
    return b;
}

BoundSql operator+(BoundSql a, const QString& b)
{
    a.sql += b;
    return a;
}

BookBounds BoundsOf(int bookKind)
{
    switch (bookKind) {
    case 0:
    case 5: return {app::DocBookRegFrom, app::DocBookRegTo, app::DocBookDateFrom, app::DocBookDateTo};
    case 1: return {app::MedBookRegFrom, app::MedBookRegTo, app::MedBookDateFrom, app::MedBookDateTo};
    case 2: return {app::RetrainBookRegFrom, app::RetrainBookRegTo, {}, {}};
    case 3: return {app::CertBookRegFrom, app::CertBookRegTo, {}, {}};
    case 6: return {app::AutoCertRegFrom, app::AutoCertRegTo, {}, {}};
    default: return {};
    }
}

void ClearBookFilter(int bookKind)
{
    switch (bookKind) {
    case 0:
    case 5:
        app::DocBookRegFrom.clear(); app::DocBookRegTo.clear();
        app::DocBookDateFrom.clear(); app::DocBookDateTo.clear();
        break;
    case 1:
        app::MedBookRegFrom.clear(); app::MedBookRegTo.clear();
        app::MedBookDateFrom.clear(); app::MedBookDateTo.clear();
        break;
    case 2:
        app::RetrainBookRegFrom.clear(); app::RetrainBookRegTo.clear();
        break;
    case 3:
    case 6:
        // The driving-school pair is set together with the certificates' pair; either book clears both.
        app::CertBookRegFrom.clear(); app::CertBookRegTo.clear();
        app::AutoCertRegFrom.clear(); app::AutoCertRegTo.clear();
        break;
    default:
        break;
    }
}

namespace {

QString NumberText(double v)
{
    if (v == double(qint64(v))) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString RegField(int kind)
{
    switch (kind) {
    case 0:
    case 5: return QStringLiteral("regnomf");
    case 1: return QStringLiteral("regnommedf");
    case 2: return QStringLiteral("REGNOMdoc");
    case 3: return QStringLiteral("REGNOMsvid");
    case 6: return QStringLiteral("REGNOMAuto");
    default: return {};
    }
}

std::optional<double> ReadBound(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QDate ReadDate(const QString& text)
{
    QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid()) d = QDate::fromString(text.trimmed(), QStringLiteral("d.M.yyyy"));
    return d;
}

BoundSql Value(const dao::FieldValue& v, const QString& literalText, bool literal)
{
    if (literal) return {literalText, {}};
    return {QStringLiteral("?"), {v}};
}

// Group and bound parts, the same in both forms.
BoundSql GroupAndRange(int kind, int groupId, const BookBounds& b, bool literal)
{
    BoundSql f;
    if (groupId != 0)
        f = QStringLiteral("Where (((SPGRUP.idg) = ") + Value(groupId, QString::number(groupId), literal) +
            QStringLiteral(")) ");
    auto joinWord = [&f] { return f.sql.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and "); };
    const QString field = RegField(kind);
    if (field.isEmpty()) return f;
    if (!b.regFrom.isEmpty() && !b.regTo.isEmpty()) {
        const auto lo = ReadBound(b.regFrom), hi = ReadBound(b.regTo);
        if (!lo || !hi) return f;  // a bound that is no number drops the number condition
        const QString test = QStringLiteral(" iif(not isnull(") + field + QStringLiteral("),val(") + field +
                             QStringLiteral("),");
        BoundSql part = joinWord() + test + Value(*lo - 1, NumberText(*lo - 1), literal) + QStringLiteral(")>=") +
                        Value(*lo, NumberText(*lo), literal) + QStringLiteral(" and") + test +
                        Value(*hi + 1, NumberText(*hi + 1), literal) + QStringLiteral(")<=") +
                        Value(*hi, NumberText(*hi), literal) + QStringLiteral(" ");
        f += part;
        return f;
    }
    if ((kind == 0 || kind == 5 || kind == 1) && !b.dateFrom.isEmpty() && !b.dateTo.isEmpty()) {
        const QDate lo = ReadDate(b.dateFrom), hi = ReadDate(b.dateTo);
        if (!lo.isValid() || !hi.isValid()) return f;
        const QString d = kind == 1 ? QStringLiteral(" spgrup.datmed") : QStringLiteral(" spgrup.dat");
        auto lit = [](const QDate& x) { return QLatin1Char('#') + x.toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char('#'); };
        BoundSql part = joinWord() + d + QStringLiteral(">=") + Value(lo, lit(lo), literal) + QStringLiteral(" and ") + d +
                        QStringLiteral("<=") + Value(hi, lit(hi), literal) + QStringLiteral(" ");
        f += part;
    }
    return f;
}

}  // namespace

BookFilter MakeBookFilter(int kind, int groupId, const BookBounds& bounds, bool literal)
{
    BookFilter out;
    out.main = GroupAndRange(kind, groupId, bounds, literal);
    out.student = out.main;
    const bool first = out.main.sql.isEmpty();
    QString presence, student;
    switch (kind) {
    case 1:
        presence = first ? QStringLiteral(" Where not SPSTUD.REGNOMMED is null  ")
                         : QStringLiteral(" and  not SPSTUD.REGNOMMED is null  ");
        student = presence;
        break;
    case 2: {
        const QString p2 = QStringLiteral(" (( not SPSTUD.REGNOMdoc is null ) or ( not SPSTUD.REGNOMud is null ))  ");
        presence = (first ? QStringLiteral(" Where ") : QStringLiteral(" and  ")) + p2;
        student = presence;
        break;
    }
    case 3:
        presence = first ? QStringLiteral(" Where (not SPSTUD.REGNOMsvid is null )  ")
                         : QStringLiteral(" and  (not SPSTUD.REGNOMsvid is null)  ");
        student = presence;
        break;
    case 4:
        presence = first ? QStringLiteral(" Where Not sppred.isnotpred and not spravser is null ")
                         : QStringLiteral(" and Not sppred.isnotpred and not spravser is null ");
        student = (first ? QStringLiteral(" Where ") : QStringLiteral(" and ")) + QStringLiteral("not spravser is null");
        break;
    case 6:
        presence = first ? QStringLiteral(" Where ( not SPSTUD.REGNOMAuto is null) and exam.auto<>0 ")
                         : QStringLiteral(" and  (  not SPSTUD.REGNOMAuto is null) and exam.auto<>0 ");
        student = (first ? QStringLiteral(" Where ") : QStringLiteral(" and ")) +
                  QStringLiteral("( not SPSTUD.REGNOMAuto is null)");
        break;
    default:
        presence = first ? QStringLiteral(" Where  not SPSTUD.REGNOM is null  and Not sppred.isnotpred ")
                         : QStringLiteral(" and  not SPSTUD.REGNOM is null  and Not sppred.isnotpred ");
        student = (first ? QStringLiteral(" Where ") : QStringLiteral(" and ")) + QStringLiteral("not SPSTUD.REGNOM is null");
        break;
    }
    out.main.sql += presence;
    out.student.sql += student;
    return out;
}

int GradeFamily(int bookKind)
{
    if (bookKind == 0 || bookKind == 5) return 0;
    return bookKind - 1;
}

const QString kGradeFrom = QStringLiteral(
    "FROM (((EXAM INNER JOIN SPSTUD ON EXAM.ID = SPSTUD.ID) INNER JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG) INNER JOIN "
    "SPBALL ON EXAM.IDB = SPBALL.IDB) INNER JOIN SPPRED ON EXAM.IDD = SPPRED.IDD  ");

namespace {
const QString kMedList = QStringLiteral(
    "SELECT SPSTUD.ID AS id,SPSTUD.postmed,SPSTUD.GETMED,   SPSTUD.REGNOMMED,SPSTUD.NOMMED, SPSTUD.FAM, SPSTUD.IM, "
    "SPSTUD.OTCH, SPGRUP.DatMed , SPGRUP.DatGAKMed, SPGRUP.PRGAKMed ");
const QString kHeading = QStringLiteral("cstr([SPPRED].[NAIM] & \" (\" & EXAM.ch & \")\")");
}  // namespace

BoundSql BookMainSql(int bookKind, const BoundSql& filter)
{
    if (bookKind == 1)
        return kMedList + QStringLiteral("FROM SPSTUD Inner JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG ") + filter +
               QStringLiteral(" order by fam, im,otch;");
    return QStringLiteral("TRANSFORM First(SPBALL.OCEN) AS [FOCEN] SELECT SPSTUD.ID ") + kGradeFrom + filter +
           QStringLiteral(" and viddokum = ") + QString::number(GradeFamily(bookKind)) +
           QStringLiteral(" GROUP BY SPSTUD.ID, SPSTUD.FAM, SPSTUD.IM, SPSTUD.OTCH ORDER BY SPSTUD.FAM, SPSTUD.IM, "
                          "SPSTUD.OTCH, ") +
           kHeading + QStringLiteral(" PIVOT ") + kHeading + QStringLiteral(";");
}

BoundSql GradedIdsSql(int bookKind, const BoundSql& filter)
{
    return QStringLiteral("SELECT distinct SPSTUD.ID ") + kGradeFrom + filter + QStringLiteral(" and viddokum = ") +
           QString::number(GradeFamily(bookKind));
}

BoundSql UngradedStudentsSql(int bookKind, const BookFilter& filter, bool graded)
{
    if (bookKind == 1) {
        if (graded) return {};
        return kMedList + QStringLiteral("FROM (SPSTUD Inner JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG)  ") + filter.main +
               QStringLiteral(" order by fam, im,otch;");
    }
    if (graded)
        return QStringLiteral("SELECT SPSTUD.ID FROM (SPSTUD  INNER JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG)   ") +
               filter.student + QStringLiteral(" and SPSTUD.ID not in (") + GradedIdsSql(bookKind, filter.main) +
               QStringLiteral(" )");
    return QStringLiteral("SELECT SPSTUD.ID FROM (SPSTUD  INNER JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG)  ") + filter.student;
}

QString StudentRowSql(int bookKind)
{
    if (bookKind == 1)
        return QStringLiteral(
            "SELECT SPGRUP.NAIM AS GR,SPSTUD.postmed,SPSTUD.GETMED,  SPSTUD.ID, SPSTUD.REGNOMMED,SPSTUD.NOMMED, SPSTUD.FAM, "
            "SPSTUD.IM, SPSTUD.OTCH, SPGRUP.DatMed , SPGRUP.DatGAKMed, SPGRUP.PRGAKMed,SPMED.NAIM as NAIMMED  "
            "FROM (SPSTUD LEFT JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG) left join SPMED on SPMED.idm=spgrup.idm "
            "WHERE  not  SPSTUD.REGNOMMED is null and SPSTUD.REGNOMMED<>\"\" and  SPSTUD.REGNOMMED<>\"0\" and "
            "(((SPSTUD.ID)=@id@)) order by fam, im,otch;");
    QStringList items = {
        QStringLiteral("SPGRUP.NAIM AS GR"),
        QStringLiteral("SPSTUD.POST"),
        QStringLiteral("SPSTUD.ID"),
        QStringLiteral("SPSTUD.GETDIPL"),
        QStringLiteral("SPSTUD.PRIL"),
        QStringLiteral("trim(iif(SPGRUP.PRIKAZNOM<>\"\",\"№\" & SPGRUP.PRIKAZNOM,\"\") & iif(isnull(spgrup.prikazdat),\"\","
                       "\" от \" & spgrup.prikazdat & \" г.\") )  as PROTCHVIP"),
        QStringLiteral("SPSTUD.DIPL"),
        QStringLiteral("SPSTUD.FAM"),
        QStringLiteral("SPSTUD.IM"),
        QStringLiteral("SPSTUD.OTCH"),
        QStringLiteral("SPGRUP.Dat AS DatD"),
        QStringLiteral("SPSTUD.Dat AS DatS"),
        QStringLiteral("SPGRUP.Spec"),
        QStringLiteral("SPSTUD.PROTCH"),
        QStringLiteral("IIf([Otl],\"С отличием\",\"\") AS OtlT"),
    };
    const QString kvalOwn = QStringLiteral("iif(isnull(spstud.kvalstud),SPGRUP.KVAL,spstud.kvalstud ) as KVAL_l");
    const QStringList gakOwn = {QStringLiteral("iif(not (datagakstud) is null,datagakstud,SPGRUP.DatGAK) as D_GAK"),
                                QStringLiteral("iif(not (prgakstud) is null,prgakstud, SPGRUP.PRGAK) as PR_GAK")};
    const QStringList gakGroup = {QStringLiteral("SPGRUP.DatGAK as D_GAK"), QStringLiteral("SPGRUP.PRGAK as PR_GAK")};
    const QString typedocum = QStringLiteral(
        "iif(typedoc=0 or isnull(typedoc),\"Диплом о тех и проф. образовании\",iif(typedoc=1,\"Диплом НПО\","
        "iif(typedoc=2,\"Диплом ОСО\",iif(typedoc=3,\"Аттестат\",\"Свидетельство об обучении\")))) as typedocum");
    QString where;
    switch (bookKind) {
    case 2:
        items << QStringLiteral("SPSTUD.regnomdoc as regnom") << QStringLiteral("SPSTUD.regnomud")
              << QStringLiteral("SPGRUP.KVAL") << gakGroup;
        where = QStringLiteral("WHERE (((SPSTUD.ID)=@id@)) and (not SPSTUD.regnomdoc is null or not SPSTUD.regnomud is null );");
        break;
    case 3:
        items << QStringLiteral("SPSTUD.regnomsvid as regnom") << QStringLiteral("SPGRUP.KVAL") << gakGroup
              << QStringLiteral("SPSTUD.seriasvid") << QStringLiteral("SPSTUD.seriaprilsvid") << QStringLiteral("SPSTUD.datesvid");
        where = QStringLiteral("WHERE (((SPSTUD.ID)=@id@)) and  (not SPSTUD.regnomsvid is null);");
        break;
    case 4:
        items << QStringLiteral("SPSTUD.spravser as ser") << kvalOwn << gakGroup;
        where = QStringLiteral("WHERE (((SPSTUD.ID)=@id@))  and not SPSTUD.spravser is null  ;");
        break;
    case 6:
        items << QStringLiteral("SPSTUD.regnomsvid as regnom") << QStringLiteral("SPSTUD.REGNOMAuto as regnomauto")
              << QStringLiteral("SPGRUP.KVAL") << gakOwn << QStringLiteral("SPSTUD.seriasvid")
              << QStringLiteral("SPSTUD.seriaprilsvid") << QStringLiteral("SPSTUD.seriasvidauto")
              << QStringLiteral("SPSTUD.seriaprilsvidauto") << QStringLiteral("SPSTUD.datesvid")
              << QStringLiteral("SPSTUD.datasvidauto");
        where = QStringLiteral("WHERE (((SPSTUD.ID)=@id@)) and  ( not SPSTUD.regnomauto is null);");
        break;
    case 0:
        items << QStringLiteral("SPSTUD.REGNOM") << kvalOwn << gakOwn << typedocum;
        where = QStringLiteral("WHERE (((SPSTUD.ID)=@id@)) and not SPSTUD.regnom is null;");
        break;
    default:
        items << QStringLiteral("SPSTUD.REGNOM") << kvalOwn << gakGroup << typedocum;
        where = QStringLiteral("WHERE (((SPSTUD.ID)=@id@)) and not SPSTUD.regnom is null;");
        break;
    }
    return QStringLiteral("SELECT ") + items.join(QLatin1Char(',')) +
           QStringLiteral(" FROM SPSTUD inner JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG  ") + where;
}

QString BookGrades::Cell(size_t row, size_t col) const
{
    static const QString blank = QStringLiteral(" ");
    const quint32 i = At(row, col);
    return i ? shown[int(i) - 1] : blank;
}

BoundSql FlatGradesSql(int bookKind, const BoundSql& filter)
{
    return QStringLiteral("SELECT SPSTUD.ID AS id, ") + kHeading +
           QStringLiteral(" AS heading, SPBALL.OCEN AS mark, EXAM.IDE AS ide, EXAM.IDD AS idd, EXAM.CH AS ch ") +
           kGradeFrom + filter +
           QStringLiteral(" and viddokum = ") + QString::number(GradeFamily(bookKind));
}

BoundSql StudentListSql(const BookFilter& filter)
{
    return QStringLiteral("SELECT SPSTUD.ID AS id, SPSTUD.FAM, SPSTUD.IM, SPSTUD.OTCH FROM (SPSTUD  INNER JOIN SPGRUP ON "
                          "SPSTUD.IDG = SPGRUP.IDG)  ") +
           filter.student;
}

namespace {

// A student's place in the crosstab's order: surname, name, patronymic in the RUNOCASE order
// (Null first), then the id (ReadBookGrades sorts by it). The three parts are one byte string
// (NameBytes) that compares as they do one after another.
struct NameKey {
    size_t offset = 0;  // in the byte store
    size_t length = 0;
};

// A name part for NameBytes: 0 for Null; else 1, the collation key with the bytes 0 and 1 written
// as 1 1 and 1 2, and 0.
void AppendNamePart(std::string& to, const QByteArray* key)
{
    if (!key) {
        to += '\0';
        return;
    }
    to += '\1';
    for (const char c : *key) {
        if (c == '\0' || c == '\1') {
            to += '\1';
            to += char(c + 1);
        } else {
            to += c;
        }
    }
    to += '\0';
}

// A value as stored, kept to recognise it in later rows: its kind and its integer, real or
// UTF-8 bytes (those in a shared byte store).
struct StoredKey {
    dao::StoredValue::Kind kind = dao::StoredValue::Null;
    std::int64_t integer = 0;
    double real = 0;
    size_t offset = 0;
    int length = 0;
    int tag = 0;

    static StoredKey Of(const dao::StoredValue& v, std::vector<char>& bytes, int tag)
    {
        StoredKey k;
        k.kind = v.kind;
        k.integer = v.integer;
        k.real = v.real;
        k.tag = tag;
        if (v.kind == dao::StoredValue::Text) {
            k.offset = bytes.size();
            k.length = v.length;
            bytes.insert(bytes.end(), v.text, v.text + v.length);
        }
        return k;
    }
    bool Matches(const dao::StoredValue& v, const std::vector<char>& bytes) const
    {
        if (v.kind != kind) return false;
        switch (kind) {
        case dao::StoredValue::Integer: return v.integer == integer;
        case dao::StoredValue::Real: return std::memcmp(&v.real, &real, sizeof real) == 0;
        case dao::StoredValue::Text:
            return v.length == length && (length == 0 || std::memcmp(v.text, bytes.data() + offset, size_t(length)) == 0);
        default: return kind == dao::StoredValue::Null;
        }
    }
};

// A student's grade cell: its heading, its mark (1 + place in the distinct marks, 0 for Null) and
// the EXAM row it comes from.
struct Cell {
    quint32 heading;
    quint32 mark;
    double ide;
};

// Cells in blocks that never move (a store of this size grown by copying costs more than its rows).
class CellStore {
public:
    size_t size() const { return size_; }
    Cell& operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
    void push_back(const Cell& c)
    {
        if ((size_ & kMask) == 0) blocks_.emplace_back(new Cell[kMask + 1]);
        blocks_.back()[size_ & kMask] = c;
        ++size_;
    }

private:
    static constexpr size_t kShift = 12, kMask = (size_t(1) << kShift) - 1;
    std::vector<std::unique_ptr<Cell[]>> blocks_;
    size_t size_ = 0;
};

}  // namespace

BookGrades ReadBookGrades(dao::Database& db, int bookKind, const BookFilter& filter)
{
    BookGrades g;
    // The students of the book, with the keys of their names.
    std::unordered_map<int, size_t> studentAt;
    std::vector<NameKey> names;
    std::string nameBytes;
    {
        const BoundSql q = StudentListSql(filter);
        auto rs = db.OpenRecordset(q.sql, dao::dbOpenForwardOnly, q.params);
        auto idF = rs->Fields(0);
        const dao::Recordset::Field parts[3] = {rs->Fields(1), rs->Fields(2), rs->Fields(3)};
        for (; !rs->Eof(); rs->MoveNext()) {
            const int id = idF.Value().toLong();
            if (studentAt.find(id) != studentAt.end()) continue;  // the first row of a student stays
            const size_t start = nameBytes.size();
            for (const dao::Recordset::Field& part : parts) {
                const dao::StoredValue v = part.Stored();
                if (v.kind == dao::StoredValue::Text) {
                    const QByteArray key = dao::CollationKey(part.Text());
                    AppendNamePart(nameBytes, &key);
                    continue;
                }
                const dao::FieldValue value = part.Value();
                if (value.isNull()) {
                    AppendNamePart(nameBytes, nullptr);
                } else {
                    const QByteArray key = dao::CollationKey(value.toString());
                    AppendNamePart(nameBytes, &key);
                }
            }
            studentAt.emplace(id, names.size());
            g.students.push_back(id);
            names.push_back({start, nameBytes.size() - start});
        }
    }
    // The grade rows, gathered per student: the lowest EXAM row of each heading. Marks are kept
    // as 1 + their place in g.distinct (0 for Null) from the start. Each row is read as the file
    // stores it; only a value not yet met (a heading, a mark) is made into a text.
    // The cells of every student one run of rows after another; a student whose rows come in
    // more than one run has its runs linked (the later one first).
    struct Run {
        size_t slot, begin, end;
        size_t previous;  // 1 + the student's run before, 0 for none
    };
    std::unordered_map<QString, quint32> markAt;
    auto markOf = [&](const dao::FieldValue& v) -> quint32 {
        if (v.isNull()) return 0;
        const QString m = v.toString();
        auto [it, added] = markAt.emplace(m, quint32(g.distinct.size() + 1));
        if (added) {
            g.distinct << m;
            g.shown << QLatin1Char(' ') + m;
        }
        return it->second;
    };
    std::unordered_map<int, size_t> slotOf;   // student id -> place in slotIds and lastRun
    std::vector<int> slotIds;
    std::vector<size_t> lastRun;              // 1 + the student's last run
    CellStore cells;
    std::vector<Run> runs;
    std::unordered_map<QString, int> headingIndex;
    QStringList headings;
    {
        const BoundSql q = FlatGradesSql(bookKind, filter.main);
        auto rs = db.OpenRecordset(q.sql, dao::dbOpenForwardOnly, q.params);
        auto idF = rs->Fields(0), hF = rs->Fields(1), mF = rs->Fields(2), eF = rs->Fields(3);
        // A heading is made of the discipline and its hours: its text is read once per pair
        // (stored kind and value of the hours, so that values that read alike stay apart).
        std::unordered_map<std::int64_t, size_t> pairsOf;  // discipline -> place in `pairs`
        std::vector<size_t> pairsAt;                       // the same for small keys: 1 + place, 0 none
        std::vector<std::vector<StoredKey>> pairs;
        std::vector<int> pairHeading;                      // StoredKey::tag -> heading (-1: none)
        // The marks met so far, as stored, with their number (0 for Null).
        std::vector<std::pair<StoredKey, quint32>> marks;
        std::vector<char> markBytes;
        // Where each heading of the current run has its cell: valid for the headings stamped
        // with the run (1 + its place in runs).
        std::vector<size_t> stamp;
        std::vector<size_t> at;
        size_t run = 0;
        bool runFresh = false;
        int lastId = 0;
        std::vector<char> pairBytes;
        const int read[4] = {0, 4, 5, 3};  // id, discipline, hours, EXAM row
        dao::StoredValue v[4];
        for (; !rs->Eof(); rs->MoveNext()) {
            rs->StoredRow(read, 4, v);
            const dao::StoredValue& idv = v[0];
            const int id = idv.kind == dao::StoredValue::Integer && idv.integer >= INT32_MIN && idv.integer <= INT32_MAX
                               ? int(idv.integer)
                               : idF.Value().toLong();
            if (run == 0 || id != lastId) {
                auto [it, added] = slotOf.emplace(id, slotIds.size());
                if (added) {
                    slotIds.push_back(id);
                    lastRun.push_back(0);
                }
                const size_t slot = it->second;
                runs.push_back({slot, cells.size(), cells.size(), lastRun[slot]});
                run = runs.size();
                lastRun[slot] = run;
                runFresh = runs.back().previous == 0;
                lastId = id;
            }
            int heading = -1;
            const dao::StoredValue& dv = v[1];
            const dao::StoredValue& chv = v[2];
            std::vector<StoredKey>* known = nullptr;
            if (dv.kind == dao::StoredValue::Integer && chv.kind != dao::StoredValue::Other) {
                if (dv.integer >= 0 && dv.integer < (1 << 20)) {
                    const size_t d = size_t(dv.integer);
                    if (d >= pairsAt.size()) pairsAt.resize(d + 1, 0);
                    if (!pairsAt[d]) {
                        pairs.emplace_back();
                        pairsAt[d] = pairs.size();
                    }
                    known = &pairs[pairsAt[d] - 1];
                } else {
                    auto [it, added] = pairsOf.emplace(dv.integer, pairs.size());
                    if (added) pairs.emplace_back();
                    known = &pairs[it->second];
                }
            }
            const StoredKey* found = nullptr;
            if (known)
                for (const StoredKey& k : *known)
                    if (k.Matches(chv, pairBytes)) {
                        found = &k;
                        break;
                    }
            if (found) {
                heading = pairHeading[size_t(found->tag)];
            } else {
                const dao::FieldValue hv = hF.Value();
                if (!hv.isNull()) {
                    auto [it, added] = headingIndex.emplace(hv.toString(), int(headings.size()));
                    if (added) {
                        headings << hv.toString();
                        stamp.push_back(0);
                        at.push_back(0);
                    }
                    heading = it->second;
                }
                if (known) {
                    known->push_back(StoredKey::Of(chv, pairBytes, int(pairHeading.size())));
                    pairHeading.push_back(heading);
                }
            }
            if (heading < 0) continue;
            const dao::StoredValue& ev = v[3];
            const double ide = ev.kind == dao::StoredValue::Integer ? double(ev.integer) : eF.Value().toDouble();
            auto markNow = [&]() -> quint32 {
                const dao::StoredValue mv = mF.Stored();
                if (mv.kind == dao::StoredValue::Null) return 0;
                if (mv.kind == dao::StoredValue::Other) return markOf(mF.Value());
                for (const auto& [k, m] : marks)
                    if (k.Matches(mv, markBytes)) return m;
                const quint32 m = markOf(mF.Value());
                marks.push_back({StoredKey::Of(mv, markBytes, 0), m});
                return m;
            };
            const size_t h = size_t(heading);
            if (stamp[h] != run) {
                // Not met in this run: in an earlier run of the student, or new.
                size_t found = SIZE_MAX;
                for (size_t r = runFresh ? 0 : runs[run - 1].previous; r && found == SIZE_MAX; r = runs[r - 1].previous)
                    for (size_t i = runs[r - 1].begin; i < runs[r - 1].end; ++i)
                        if (cells[i].heading == quint32(heading)) {
                            found = i;
                            break;
                        }
                stamp[h] = run;
                if (found == SIZE_MAX) {
                    at[h] = cells.size();
                    cells.push_back({quint32(heading), markNow(), ide});
                    runs[run - 1].end = cells.size();
                    continue;
                }
                at[h] = found;
            }
            Cell& cell = cells[at[h]];
            if (ide < cell.ide) cell = {quint32(heading), markNow(), ide};
        }
    }
    // Headings in the database's text order (equal texts by that order in binary order).
    std::vector<int> order(size_t(headings.size()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::vector<QByteArray> keys;
    keys.reserve(order.size());
    for (const QString& h : headings) keys.push_back(dao::CollationKey(h));
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (keys[size_t(a)] != keys[size_t(b)]) return keys[size_t(a)] < keys[size_t(b)];
        return headings[a] < headings[b];
    });
    std::vector<int> position(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        position[size_t(order[i])] = int(i);
        g.headings << headings[order[i]];
    }
    // The graded students in the crosstab's row order.
    const size_t unnamedAt = nameBytes.size();
    for (int i = 0; i < 3; ++i) AppendNamePart(nameBytes, nullptr);
    std::vector<std::string_view> slotKey(slotIds.size());
    std::vector<size_t> graded(slotIds.size());
    for (size_t i = 0; i < graded.size(); ++i) {
        graded[i] = i;
        const auto at = studentAt.find(slotIds[i]);
        const NameKey k = at != studentAt.end() ? names[at->second] : NameKey{unnamedAt, 3};
        slotKey[i] = std::string_view(nameBytes.data() + k.offset, k.length);
    }
    std::sort(graded.begin(), graded.end(), [&](size_t a, size_t b) {
        const int c = slotKey[a].compare(slotKey[b]);
        if (c != 0) return c < 0;
        return slotIds[a] < slotIds[b];
    });
    const size_t n = size_t(g.headings.size());
    g.ids.reserve(graded.size());
    g.markIndex.assign(graded.size() * n, 0);
    for (size_t r = 0; r < graded.size(); ++r) {
        g.ids.push_back(slotIds[graded[r]]);
        for (size_t run = lastRun[graded[r]]; run; run = runs[run - 1].previous)
            for (size_t i = runs[run - 1].begin; i < runs[run - 1].end; ++i) {
                const Cell& c = cells[i];
                if (c.mark) g.markIndex[r * n + size_t(position[size_t(c.heading)])] = c.mark;
            }
    }
    return g;
}

}  // namespace books
