#include "books/book_queries.h"

#include "books/id_places.h"

#include "data/app_database.h"
#include "platform/dao/jet_text.h"
#include "shell/app_state.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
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

const QString kRegNumberMessage = QStringLiteral("Введите в поле целое число.");

std::optional<QString> RegNumberBound(const QString& typed)
{
    const QString digits = DigitsOnly(typed);
    if (digits.isEmpty() || digits.size() > kRegNumberDigits) return std::nullopt;
    return digits;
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

// A stored number bound: digits only, as the filter stores them.
double ReadBound(const QString& text)
{
    if (RegNumberBound(text) != text) throw dao::DaoError::Make(13);
    return text.toDouble();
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
        const double lo = ReadBound(b.regFrom), hi = ReadBound(b.regTo);
        const QString test = QStringLiteral(" iif(not isnull(") + field + QStringLiteral("),val(") + field +
                             QStringLiteral("),");
        BoundSql part = joinWord() + test + Value(lo - 1, NumberText(lo - 1), literal) + QStringLiteral(")>=") +
                        Value(lo, NumberText(lo), literal) + QStringLiteral(" and") + test +
                        Value(hi + 1, NumberText(hi + 1), literal) + QStringLiteral(")<=") +
                        Value(hi, NumberText(hi), literal) + QStringLiteral(" ");
        f += part;
        return f;
    }
    if ((kind == 0 || kind == 5 || kind == 1) && !b.dateFrom.isEmpty() && !b.dateTo.isEmpty()) {
        const QDate lo = ReadDate(b.dateFrom), hi = ReadDate(b.dateTo);
        if (!lo.isValid() || !hi.isValid()) return f;
        const QString d = kind == 1 ? QStringLiteral(" SPGRUP.datmed") : QStringLiteral(" SPGRUP.dat");
        auto lit = [](const QDate& x) { return QLatin1Char('#') + x.toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char('#'); };
        // The students of the groups of the period: the groups found by the index of their date,
        // their students by the index of their group (a condition on the joined group's date
        // gives the same rows, read through every student or grade row).
        BoundSql part = joinWord() + QStringLiteral(" SPSTUD.IDG IN (SELECT SPGRUP.IDG FROM SPGRUP WHERE") + d +
                        QStringLiteral(">=") + Value(lo, lit(lo), literal) + QStringLiteral(" and ") + d +
                        QStringLiteral("<=") + Value(hi, lit(hi), literal) + QStringLiteral(") ");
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

QString ExamGradeRowsSql(int bookKind)
{
    QString sql = QStringLiteral("SELECT EXAM.ID AS id, EXAM.IDD AS idd, EXAM.CH AS ch, EXAM.IDE AS ide, EXAM.IDB AS idb "
                                 "FROM EXAM WHERE EXAM.VidDokum = ") +
                  QString::number(GradeFamily(bookKind));
    if (bookKind == 6) sql += QStringLiteral(" and EXAM.auto<>0");
    return sql;
}

QString GradedDisciplinesSql(int bookKind)
{
    QString sql = QStringLiteral("SELECT SPPRED.IDD AS idd FROM SPPRED");
    if (bookKind == 0 || bookKind == 4 || bookKind == 5) sql += QStringLiteral(" WHERE Not SPPRED.isnotpred");
    return sql;
}

QString BookMarksSql() { return QStringLiteral("SELECT SPBALL.IDB AS idb, SPBALL.OCEN AS mark FROM SPBALL"); }

QString HeadingOfGradeSql()
{
    return QStringLiteral("SELECT ") + kHeading +
           QStringLiteral(" AS heading FROM EXAM INNER JOIN SPPRED ON EXAM.IDD = SPPRED.IDD WHERE EXAM.IDE = ?");
}

BoundSql StudentListSql(const BookFilter& filter)
{
    return QStringLiteral("SELECT SPSTUD.ID AS id, SPSTUD.FAM, SPSTUD.IM, SPSTUD.OTCH FROM (SPSTUD  INNER JOIN SPGRUP ON "
                          "SPSTUD.IDG = SPGRUP.IDG)  ") +
           filter.student;
}

namespace {

// A student's place in the crosstab's order: surname, name, patronymic in the RUNOCASE order
// (Null first), then the id (ReadBookGrades sorts by it). Each part is where NameKeys keeps its
// collation key, kNullPart for Null.
using NamePart = quint32;
constexpr NamePart kNullPart = 0xFFFFFFFF;
using StudentName = std::array<NamePart, 3>;

// The collation keys of the students' names, one after another in blocks that never move. First
// names and patronymics repeat a great deal: the key of a text stored as the same bytes is taken
// again.
class NameKeys {
public:
    NamePart Of(const QString& text)
    {
        const QByteArray key = dao::CollationKey(text);
        return Store(key.constData(), size_t(key.size()));
    }
    // The key of the text of the field's current row, stored as v (a Text value).
    NamePart OfRepeated(const dao::Recordset::Field& field, const dao::StoredValue& v)
    {
        const std::string_view bytes(v.text, size_t(v.length));
        const auto it = seen_.find(bytes);
        if (it != seen_.end()) return it->second;
        const NamePart key = Of(field.Text());
        seen_.emplace(Key(Store(bytes.data(), bytes.size())), key);
        return key;
    }
    std::string_view Key(NamePart part) const
    {
        const char* at = blocks_[part >> kShift].get() + (part & kMask);
        quint32 n;
        std::memcpy(&n, at, sizeof n);
        return {at + sizeof n, n};
    }
    int Compare(const StudentName& a, const StudentName& b) const
    {
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == kNullPart || b[i] == kNullPart) {
                if (a[i] != b[i]) return a[i] == kNullPart ? -1 : 1;
                continue;
            }
            if (a[i] == b[i]) continue;
            if (const int c = Key(a[i]).compare(Key(b[i]))) return c;
        }
        return 0;
    }

private:
    // Stores the bytes after their length; longer ones than a block holds are cut (no name's
    // key comes near).
    NamePart Store(const char* bytes, size_t n)
    {
        const quint32 length = quint32(std::min(n, kBlock - sizeof(quint32)));
        const size_t need = sizeof length + length;
        if (blocks_.empty() || used_ + need > kBlock) {
            blocks_.emplace_back(new char[kBlock]);
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, &length, sizeof length);
        if (length) std::memcpy(at + sizeof length, bytes, length);
        const NamePart part = NamePart((blocks_.size() - 1) << kShift | used_);
        used_ += need;
        return part;
    }

    static constexpr unsigned kShift = 20;
    static constexpr size_t kBlock = size_t(1) << kShift, kMask = kBlock - 1;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;
    std::unordered_map<std::string_view, NamePart> seen_;  // text bytes -> key
};

// Whether two byte runs of that length are equal; the runs compared are a few bytes (hours, a
// mark), for which a call of memcmp costs more than the loop.
inline bool SameBytes(const char* a, const char* b, int length)
{
    for (int i = 0; i < length; ++i)
        if (a[i] != b[i]) return false;
    return true;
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
            return v.length == length && SameBytes(v.text, bytes.data() + offset, length);
        default: return kind == dao::StoredValue::Null;
        }
    }
};

// The grade cells of the graded students: a row per student, in the order the grade rows first
// name the students, a column per heading in the order they are first met; 0 where the student
// has no grade row of that heading, else 1 + the mark's number (0 for a Null mark). A cell keeps
// the mark of the student's lowest EXAM row of its heading.
// Cell quint8 is the cheap form: a byte a cell, fewer than 254 marks, and no EXAM row kept per
// cell: a cell keeps the first row met, which is the lowest as long as each student's rows come
// in rising EXAM row order (as a scan of EXAM gives them). Add says when that form cannot hold
// the grades. Cell quint32 keeps the EXAM row of every cell and holds any number of marks.
template <typename Cell>
class GradeMatrix {
    static constexpr bool kKeepRows = sizeof(Cell) > 1;

public:
    explicit GradeMatrix(size_t expectedRows) : expected_(std::max<size_t>(expectedRows, 1)) {}

    void AddRow()
    {
        ++rows_;
        cells_.resize(rows_ * width_, 0);
        if constexpr (kKeepRows) ides_.resize(rows_ * width_, 0);
        else highest_.push_back(-std::numeric_limits<double>::infinity());
    }

    // The grade row of student row `row`, heading `heading`, EXAM row `ide`; mark() gives the
    // mark's number. False when the cheap form cannot place the row (it came out of order, or
    // its mark is one too many): the grades must be read again into the other form.
    template <typename Mark>
    bool Add(size_t row, size_t heading, double ide, const Mark& mark)
    {
        if (heading >= width_) Widen(heading + 1);
        const size_t at = row * width_ + heading;
        Cell& cell = cells_[at];
        if constexpr (kKeepRows) {
            if (cell == 0 || ide < ides_[at]) {
                cell = mark() + 1;
                ides_[at] = ide;
            }
            return true;
        } else {
            // Every cell of the row holds an EXAM row up to highest_[row].
            double& highest = highest_[row];
            if (std::isnan(ide)) return false;
            if (cell == 0) {
                const quint32 m = mark();
                if (m >= std::numeric_limits<Cell>::max() - 1) return false;
                cell = Cell(m + 1);
                highest = std::max(highest, ide);
                return true;
            }
            return ide >= highest;  // the cell's row is lower or the same: it stays
        }
    }

    // The marks (0 for none or Null, else 1 + the mark's place) row by row in `rows` order (row r
    // of the result is student row rows[r]), with the columns of `columns` (heading indexes);
    // made in place.
    std::vector<Cell> Take(const std::vector<int>& columns, const std::vector<size_t>& rows)
    {
        const size_t n = columns.size();
        std::vector<Cell> row(width_);
        for (size_t r = 0; r < rows_ && n; ++r) {
            std::copy_n(cells_.begin() + std::ptrdiff_t(r * width_), width_, row.begin());
            Cell* to = cells_.data() + r * n;  // n <= width_: rows after r are not reached
            for (size_t j = 0; j < n; ++j) {
                const Cell v = row[size_t(columns[j])];
                to[j] = v ? Cell(v - 1) : Cell(0);
            }
        }
        cells_.resize(rows_ * n);
        // The rows put in order along the cycles of the permutation.
        std::vector<Cell> held(n);
        std::vector<char> done(rows_, 0);
        auto rowAt = [&](size_t r) { return cells_.begin() + std::ptrdiff_t(r * n); };
        for (size_t start = 0; start < rows_ && n; ++start) {
            if (done[start] || rows[start] == start) continue;
            std::copy_n(rowAt(start), n, held.begin());
            for (size_t at = start;;) {
                done[at] = 1;
                const size_t from = rows[at];
                if (from == start) {
                    std::copy_n(held.begin(), n, rowAt(at));
                    break;
                }
                std::copy_n(rowAt(from), n, rowAt(at));
                at = from;
            }
        }
        return std::move(cells_);
    }

private:
    // Room for `least` columns at least: the rows laid out again, wider by half at least.
    void Widen(size_t least)
    {
        const size_t width = std::max({least, width_ + width_ / 2, size_t(8)});
        auto relaid = [&](const auto& from) {
            std::decay_t<decltype(from)> to;
            to.reserve(std::max(rows_, expected_) * width);
            to.resize(rows_ * width);
            for (size_t r = 0; r < rows_; ++r)
                std::copy_n(from.begin() + std::ptrdiff_t(r * width_), width_, to.begin() + std::ptrdiff_t(r * width));
            return to;
        };
        cells_ = relaid(cells_);
        if constexpr (kKeepRows) ides_ = relaid(ides_);
        width_ = width;
    }

    size_t expected_;
    size_t rows_ = 0, width_ = 0;
    std::vector<Cell> cells_;
    std::vector<double> ides_;     // kKeepRows: the EXAM row of each cell
    std::vector<double> highest_;  // else by row: the highest EXAM row of its cells
};

// The student id of a stored value (v, read from f).
int IdOf(const dao::StoredValue& v, const dao::Recordset::Field& f)
{
    if (v.kind == dao::StoredValue::Integer && v.integer >= INT32_MIN && v.integer <= INT32_MAX) return int(v.integer);
    return f.Value().toLong();
}

int IdOf(const dao::Recordset::Field& f) { return IdOf(f.Stored(), f); }

// A key as SQLite compares it with an INTEGER PRIMARY KEY: a whole number stored as an integer or
// a real; nothing for Null, a text or a fraction, which equal no such key.
std::optional<std::int64_t> WholeNumber(const dao::StoredValue& v)
{
    if (v.kind == dao::StoredValue::Integer) return v.integer;
    if (v.kind == dao::StoredValue::Real && std::isfinite(v.real) && std::floor(v.real) == v.real &&
        std::fabs(v.real) < 9.0e18)
        return std::int64_t(v.real);
    return std::nullopt;
}

// Values by a table's key: in place for the keys of most files (from 0 to a few million), in a
// hash table for the others.
template <typename T>
class IdTable {
public:
    void Set(std::int64_t key, T value) { At(key) = std::move(value); }
    // The value of the key, made (T{}) when there is none yet.
    T& At(std::int64_t key)
    {
        if (key >= 0 && key < kInPlace) {
            if (size_t(key) >= near_.size()) {
                near_.resize(size_t(key) + 1);
                set_.resize(size_t(key) + 1, 0);
            }
            set_[size_t(key)] = 1;
            return near_[size_t(key)];
        }
        return far_[key];
    }
    const T* Find(std::int64_t key) const
    {
        if (key >= 0 && key < kInPlace) return size_t(key) < near_.size() && set_[size_t(key)] ? &near_[size_t(key)] : nullptr;
        const auto it = far_.find(key);
        return it == far_.end() ? nullptr : &it->second;
    }
    // The value of the key, T{} when there is none.
    T Get(std::int64_t key) const
    {
        const T* v = Find(key);
        return v ? *v : T{};
    }

private:
    static constexpr std::int64_t kInPlace = std::int64_t(1) << 22;
    std::vector<T> near_;
    std::vector<char> set_;
    std::unordered_map<std::int64_t, T> far_;
};

}  // namespace

BookGrades ReadBookGrades(dao::Database& db, int bookKind, const BookFilter& filter, GradeReading reading)
{
    BookGrades g;
    // The students of the book, with the keys of their names.
    NameKeys nameKeys;
    std::vector<StudentName> names;  // by place in g.students
    IdPlaces places;                 // id -> place in g.students
    {
        const BoundSql q = StudentListSql(filter);
        auto rs = db.OpenRecordset(q.sql, dao::dbOpenForwardOnly, q.params);
        auto idF = rs->Fields(0);
        const dao::Recordset::Field parts[3] = {rs->Fields(1), rs->Fields(2), rs->Fields(3)};
        int lo = 0, hi = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            const int id = IdOf(idF);
            StudentName name = {kNullPart, kNullPart, kNullPart};
            for (size_t i = 0; i < 3; ++i) {
                const dao::Recordset::Field& part = parts[i];
                const dao::StoredValue v = part.Stored();
                if (v.kind == dao::StoredValue::Text) {
                    name[i] = i == 0 ? nameKeys.Of(part.Text()) : nameKeys.OfRepeated(part, v);
                    continue;
                }
                const dao::FieldValue value = part.Value();
                if (!value.isNull()) name[i] = nameKeys.Of(value.toString());
            }
            if (g.students.empty() || id < lo) lo = id;
            if (g.students.empty() || id > hi) hi = id;
            g.students.push_back(id);
            names.push_back(name);
        }
        // The first row of a student stays.
        places = IdPlaces(lo, hi, g.students.size());
        size_t kept = 0;
        for (size_t i = 0; i < g.students.size(); ++i)
            if (places.Add(g.students[i], int(kept))) {
                g.students[kept] = g.students[i];
                names[kept] = names[i];
                ++kept;
            }
        g.students.resize(kept);
        names.resize(kept);
    }
    // The grade rows, gathered per student: the lowest EXAM row of each heading. Marks are kept
    // as 1 + their place in g.distinct (0 for Null) from the start. Each row is read as the file
    // stores it; only a value not yet met (a heading, a mark) is made into a text. The first
    // reading keeps no EXAM row per cell and takes the first row met of each; should a
    // student's rows come out of EXAM row order, the grades are read again keeping them.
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
    std::vector<int> slotIds;    // the graded students, by their row in the matrix
    std::vector<int> slotPlace;  // ... their place in g.students (-1: none)
    QStringList headings;
    // A book of most of the file's students reads its grade rows table by table: one pass over
    // EXAM in the file's order, its students, disciplines and marks found here, rather than every
    // grade row's student, group, discipline and mark looked up in the file.
    if (reading == GradeReading::Chosen) {
        // The file's students counted by the range of their keys (read from the key's end, not
        // counted row by row): at least as many as there are.
        const std::optional<dao::FieldValue> lo =
            db.FirstRowValue(QStringLiteral("SELECT Min(SPSTUD.ID) AS n FROM SPSTUD"), QStringLiteral("n"));
        const std::optional<dao::FieldValue> hi =
            db.FirstRowValue(QStringLiteral("SELECT Max(SPSTUD.ID) AS n FROM SPSTUD"), QStringLiteral("n"));
        const double students = lo && hi && !lo->isNull() && !hi->isNull() ? hi->toDouble() - lo->toDouble() + 1 : 0;
        reading = !g.students.empty() && double(g.students.size()) * 4 >= students ? GradeReading::TableByTable
                                                                                    : GradeReading::Joined;
    }
    const bool byTable = reading == GradeReading::TableByTable;
    IdTable<char> disciplines;                     // byTable: the disciplines a grade row may name
    IdTable<std::optional<dao::FieldValue>> marksOf;  // byTable: the marks by SPBALL row
    if (byTable) {
        auto rs = db.OpenRecordset(GradedDisciplinesSql(bookKind), dao::dbOpenForwardOnly);
        auto f = rs->Fields(0);
        for (; !rs->Eof(); rs->MoveNext())
            if (const std::optional<std::int64_t> d = WholeNumber(f.Stored())) disciplines.Set(*d, 1);
        rs = db.OpenRecordset(BookMarksSql(), dao::dbOpenForwardOnly);
        auto b = rs->Fields(0), m = rs->Fields(1);
        for (; !rs->Eof(); rs->MoveNext())
            if (const std::optional<std::int64_t> i = WholeNumber(b.Stored())) marksOf.Set(*i, m.Value());
    }
    // Reads the grade rows into the matrix: false when it cannot hold them.
    auto readGrades = [&](auto& matrix) -> bool {
        markAt.clear();
        g.distinct.clear();
        g.shown.clear();
        slotIds.clear();
        slotPlace.clear();
        headings.clear();
        std::vector<int> slotOfPlace(g.students.size(), -1);  // by place in g.students
        std::unordered_map<int, size_t> slotOf;  // the others: student id -> row in the matrix
        std::unordered_map<QString, int> headingIndex;
        const BoundSql q = byTable ? BoundSql{ExamGradeRowsSql(bookKind), {}} : FlatGradesSql(bookKind, filter.main);
        auto rs = db.OpenRecordset(q.sql, dao::dbOpenForwardOnly, q.params);
        // Joined: id, heading, mark, EXAM row, discipline, hours; table by table: id, discipline,
        // hours, EXAM row, SPBALL row.
        auto idF = rs->Fields(0), hF = rs->Fields(1), mF = rs->Fields(2), eF = rs->Fields(3);
        // Table by table: the marks of the SPBALL rows met so far (1 + the number, 0 none yet).
        IdTable<quint32> markOfRow;
        // A heading is made of the discipline and its hours: its text is read once per pair
        // (stored kind and value of the hours, so that values that read alike stay apart).
        std::unordered_map<std::int64_t, size_t> pairsOf;  // discipline -> place in `pairs`
        std::vector<size_t> pairsAt;                       // the same for small keys: 1 + place, 0 none
        std::vector<std::vector<StoredKey>> pairs;
        std::vector<int> pairHeading;                      // StoredKey::tag -> heading (-1: none)
        std::vector<char> pairBytes;
        // The marks met so far, as stored, with their number (0 for Null).
        std::vector<std::pair<StoredKey, quint32>> marks;
        std::vector<char> markBytes;
        size_t slot = 0;
        bool first = true;
        int lastId = 0;
        static const int joined[5] = {0, 4, 5, 3, 2};  // id, discipline, hours, EXAM row, mark
        static const int tables[5] = {0, 1, 2, 3, 4};  // id, discipline, hours, EXAM row, SPBALL row
        const int* read = byTable ? tables : joined;
        dao::StoredValue v[5];
        for (; !rs->Eof(); rs->MoveNext()) {
            rs->StoredRow(read, 5, v);
            std::optional<dao::FieldValue> markOfTable;  // table by table: the row's mark
            quint32* markNumber = nullptr;
            if (byTable) {
                // The row counts as the joins have it: its student one of the book's, its
                // discipline one that the book's grade rows name, its mark one of SPBALL's.
                const std::optional<std::int64_t> student = WholeNumber(v[0]);
                const std::optional<std::int64_t> discipline = WholeNumber(v[1]);
                const std::optional<std::int64_t> mark = WholeNumber(v[4]);
                if (!student || *student < INT32_MIN || *student > INT32_MAX || places.Find(int(*student)) < 0 ||
                    !discipline || !disciplines.Get(*discipline) || !mark)
                    continue;
                const std::optional<dao::FieldValue>* m = marksOf.Find(*mark);
                if (!m) continue;
                markOfTable = **m;
                markNumber = &markOfRow.At(*mark);
            }
            const int id = IdOf(v[0], idF);
            if (first || id != lastId) {
                const int place = places.Find(id);
                const size_t next = slotIds.size();
                if (place >= 0) {
                    int& at = slotOfPlace[size_t(place)];
                    if (at < 0) at = int(next);
                    slot = size_t(at);
                } else {
                    slot = slotOf.emplace(id, next).first->second;
                }
                if (slot == next) {
                    slotIds.push_back(id);
                    slotPlace.push_back(place);
                    matrix.AddRow();
                }
                first = false;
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
                // The crosstab's text of the heading: the row's own, or for a row read table by
                // table the same expression over its EXAM row.
                dao::FieldValue hv;
                if (!byTable) {
                    hv = hF.Value();
                } else if (const std::optional<dao::FieldValue> h = db.FirstRowValue(
                               HeadingOfGradeSql(), QStringLiteral("heading"), {eF.Value()})) {
                    hv = *h;
                } else {
                    hv = dao::FieldValue::Null();
                }
                if (!hv.isNull()) {
                    auto [it, added] = headingIndex.emplace(hv.toString(), int(headings.size()));
                    if (added) headings << hv.toString();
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
                if (markNumber) {
                    if (*markNumber == 0) *markNumber = markOf(*markOfTable) + 1;
                    return *markNumber - 1;
                }
                const dao::StoredValue& mv = v[4];
                if (mv.kind == dao::StoredValue::Null) return 0;
                if (mv.kind == dao::StoredValue::Other) return markOf(mF.Value());
                for (const auto& [k, m] : marks)
                    if (k.Matches(mv, markBytes)) return m;
                const quint32 m = markOf(mF.Value());
                marks.push_back({StoredKey::Of(mv, markBytes, 0), m});
                return m;
            };
            if (!matrix.Add(slot, size_t(heading), ide, markNow)) return false;
        }
        return true;
    };
    GradeMatrix<quint8> narrow(g.students.size());
    GradeMatrix<quint32> wide(0);
    const bool isNarrow = readGrades(narrow);
    if (!isNarrow) {
        narrow = GradeMatrix<quint8>(0);
        readGrades(wide);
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
    for (const int h : order) g.headings << headings[h];
    // The graded students in the crosstab's row order.
    const StudentName unnamed = {kNullPart, kNullPart, kNullPart};  // a student outside the list
    std::vector<const StudentName*> slotName(slotIds.size());
    std::vector<size_t> graded(slotIds.size());
    for (size_t i = 0; i < graded.size(); ++i) {
        graded[i] = i;
        slotName[i] = slotPlace[i] >= 0 ? &names[size_t(slotPlace[i])] : &unnamed;
    }
    std::sort(graded.begin(), graded.end(), [&](size_t a, size_t b) {
        const int c = nameKeys.Compare(*slotName[a], *slotName[b]);
        if (c != 0) return c < 0;
        return slotIds[a] < slotIds[b];
    });
    g.ids.reserve(graded.size());
    for (const size_t slot : graded) g.ids.push_back(slotIds[slot]);
    if (isNarrow) g.narrowMarks = narrow.Take(order, graded);
    else g.wideMarks = wide.Take(order, graded);
    return g;
}

}  // namespace books
