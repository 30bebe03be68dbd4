#include "card/numbering.h"

#include "data/app_database.h"
#include "platform/dao/database.h"
#include "platform/dao/jet_text.h"
#include "platform/ui/long_work.h"

#include <algorithm>

namespace card {

namespace {

const QString kRegNomStart = QStringLiteral("0");
const QString kDiplStart = QStringLiteral("00 СПА 0000000");

// A value that a candidate may be raised past before the search gives up (a column full of
// consecutive numbers is not a case to loop over for ever).
constexpr int kMaxSkips = 1000;

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Blanks at both ends removed (VB's Trim: spaces only).
QString TrimBlanks(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// A non-negative decimal digit string plus one ("" counts as 0).
QString AddOne(const QString& digits)
{
    QString out = digits;
    qsizetype i = out.size();
    while (i > 0) {
        --i;
        if (out[i] == QLatin1Char('9')) {
            out[i] = QLatin1Char('0');
        } else {
            out[i] = QChar(out[i].unicode() + 1);
            return out;
        }
    }
    return QLatin1Char('1') + out;
}

// Digits without their leading zeros ("" for zero).
QString StripZeros(const QString& digits)
{
    qsizetype i = 0;
    while (i < digits.size() && digits[i] == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}

// Compares two digit strings without leading zeros as numbers.
int CompareDigits(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// The number at the start of a text as Val reads "0" & text: blanks, tabs and line feeds inside
// the number are ignored, "." starts the fraction, E or D an exponent; anything else ends it.
// Kept as digit strings so that long numbers stay exact.
struct LeadingNumber {
    QString whole;     // without leading zeros; "" is 0
    QString fraction;  // without trailing zeros

    static LeadingNumber Of(const QString& text)
    {
        LeadingNumber n;
        const auto skip = [](QChar c) {
            return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
        };
        bool inFraction = false;
        qsizetype i = 0;
        for (; i < text.size(); ++i) {
            const QChar c = text[i];
            if (skip(c))
                continue;
            if (IsAsciiDigit(c)) {
                (inFraction ? n.fraction : n.whole) += c;
            } else if (c == QLatin1Char('.') && !inFraction) {
                inFraction = true;
            } else {
                break;
            }
        }
        if (i < text.size() && QStringLiteral("EeDd").contains(text[i])) {
            int sign = 1;
            int exponent = 0;
            bool signAllowed = true;
            for (++i; i < text.size(); ++i) {
                const QChar c = text[i];
                if (skip(c))
                    continue;
                if (signAllowed && (c == QLatin1Char('+') || c == QLatin1Char('-'))) {
                    sign = c == QLatin1Char('-') ? -1 : 1;
                } else if (IsAsciiDigit(c)) {
                    exponent = std::min(exponent * 10 + (c.unicode() - '0'), 400);  // past a Double's range
                } else {
                    break;
                }
                signAllowed = false;
            }
            const QString digits = n.whole + n.fraction;
            const qsizetype point = n.whole.size() + sign * exponent;
            if (point >= digits.size()) {
                n.whole = digits + QString(point - digits.size(), QLatin1Char('0'));
                n.fraction.clear();
            } else if (point <= 0) {
                n.whole.clear();
                n.fraction = QString(-point, QLatin1Char('0')) + digits;
            } else {
                n.whole = digits.left(point);
                n.fraction = digits.mid(point);
            }
        }
        n.whole = StripZeros(n.whole);
        while (!n.fraction.isEmpty() && n.fraction.endsWith(QLatin1Char('0')))
            n.fraction.chop(1);
        return n;
    }
    bool operator<(const LeadingNumber& o) const
    {
        const int c = CompareDigits(whole, o.whole);
        return c != 0 ? c < 0 : fraction < o.fraction;
    }
    // The number plus one as plain decimal text, with a decimal comma as numbers are shown here.
    QString PlusOne() const
    {
        QString t = AddOne(whole);
        if (!fraction.isEmpty())
            t += QLatin1Char(',') + fraction;
        return t;
    }
};

// The trailing run of ASCII digits of a text ("" when it ends in anything else).
QString TrailingDigits(const QString& text)
{
    qsizetype i = text.size();
    while (i > 0 && IsAsciiDigit(text[i - 1]))
        --i;
    return text.mid(i);
}

// Does a student other than excludedId hold the value in the column (compared as the database
// compares text)? nullopt when the query fails.
std::optional<bool> HeldByAnother(const QString& column, const QString& value, int excludedId)
{
    const auto n = TryGetSqlValue(
        QStringLiteral("SELECT Count(ID) AS n FROM SPSTUD WHERE ID<>? AND %1=?").arg(column), QStringLiteral("n"),
        {dao::FieldValue(excludedId), dao::FieldValue(value)});
    if (!n)
        return std::nullopt;
    return n->toLong() > 0;
}

// The candidate, raised by IncrementNumberSuffix past every value another student holds.
std::optional<QString> SkipHeld(const QString& column, QString candidate, int excludedId)
{
    for (int i = 0; i < kMaxSkips; ++i) {
        const std::optional<bool> held = HeldByAnother(column, candidate, excludedId);
        if (!held)
            return std::nullopt;
        if (!*held)
            return candidate;
        const QString next = IncrementNumberSuffix(candidate);
        if (next == candidate)
            return candidate;
        candidate = next;
    }
    return candidate;
}

// Greatest trimmed value of the column in text order (as the database orders it), "" when there is
// none; nullopt when the query fails.
std::optional<QString> GreatestText(const QString& column, const QString& where, const dao::Params& params)
{
    const auto v = TryGetSqlValue(QStringLiteral("SELECT TOP 1 %1 AS p FROM SPSTUD WHERE %1 IS NOT NULL%2 ORDER BY %1 DESC")
                                      .arg(column, where),
                                  QStringLiteral("p"), params);
    if (!v)
        return std::nullopt;
    return TrimBlanks(v->toString());
}

// The registration number with the greatest trailing number among the trimmed REGNOM values of
// the query ("" when none ends in digits); nullopt when the query fails.
std::optional<QString> GreatestTrailingNumber(const QString& where, const dao::Params& params)
{
    if (!AppDatabase)
        return std::nullopt;
    try {
        auto rs = AppDatabase->OpenRecordset(
            QStringLiteral("SELECT REGNOM FROM SPSTUD WHERE REGNOM IS NOT NULL") + where, dao::dbOpenForwardOnly, params);
        QString best;
        QString bestDigits;
        bool found = false;
        while (!rs->Eof()) {
            const QString value = TrimBlanks(rs->Fields(0).Value().toString());
            const QString run = TrailingDigits(value);
            if (!run.isEmpty()) {
                const QString digits = StripZeros(run);
                const int c = found ? CompareDigits(digits, bestDigits) : 1;
                if (c > 0 || (c == 0 && dao::CompareText(value, best) > 0)) {
                    best = value;
                    bestDigits = digits;
                    found = true;
                }
            }
            rs->MoveNext();
        }
        return best;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

QString RegNumberColumn(int kind)
{
    switch (kind) {
    case kRegMed: return QStringLiteral("REGNOMMED");
    case kNomMed: return QStringLiteral("NOMMED");
    case kRegSvid: return QStringLiteral("REGNOMsvid");
    case kRegDoc: return QStringLiteral("REGNOMdoc");
    default: return {};
    }
}

QString IncrementNumberSuffix(const QString& text)
{
    const QString run = TrailingDigits(text);
    if (run.isEmpty())
        return text;
    return text.left(text.size() - run.size()) + AddOne(run);
}

QString GetGroupQualification(int groupId)
{
    if (groupId <= 0)
        return {};
    return GetSqlValue(QStringLiteral("SELECT KVAL FROM SPGRUP WHERE IDG=?"), QStringLiteral("KVAL"),
                       {dao::FieldValue(groupId)})
        .toString();
}

namespace {

std::optional<QString> ReadNextRegNumber(int kind, int excludedId)
{
    const QString column = RegNumberColumn(kind);
    if (column.isEmpty() || !AppDatabase)
        return std::nullopt;
    const dao::Params params{dao::FieldValue(excludedId)};
    if (kind == kNomMed) {
        const std::optional<QString> greatest = GreatestText(column, QStringLiteral(" AND ID<>?"), params);
        if (!greatest)
            return std::nullopt;
        QString base = *greatest;
        base.remove(QLatin1Char(' '));
        if (base.isEmpty())
            base = QStringLiteral("0");
        return SkipHeld(column, IncrementNumberSuffix(base), excludedId);
    }
    // Greatest leading number over the other students. The result is above the leading number of
    // every other student's value, so no other student can hold it: no search for held values.
    try {
        auto rs = AppDatabase->OpenRecordset(
            QStringLiteral("SELECT %1 FROM SPSTUD WHERE ID<>? AND %1 IS NOT NULL").arg(column), dao::dbOpenForwardOnly,
            params);
        LeadingNumber greatest;
        while (!rs->Eof()) {
            const LeadingNumber n = LeadingNumber::Of(rs->Fields(0).Value().toString());
            if (greatest < n)
                greatest = n;
            rs->MoveNext();
        }
        return greatest.PlusOne();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

QString NextRegNumber(int kind, int excludedId)
{
    return TryNextRegNumber(kind, excludedId).value_or(QStringLiteral("1"));
}

namespace {

std::optional<QString> ReadNextDiplomaNumber(int groupId, int kind, int excludedId)
{
    const bool regNom = kind == 1;
    if (!regNom) {
        // With the blank register in use a blank's number is the register's to give when the
        // document is printed: the card proposes none, so that no row names a blank the register
        // did not issue to it (a free one of another kind, a written-off one).
        const std::optional<dao::FieldValue> inUse =
            TryGetSqlValue(QStringLiteral("SELECT reestr FROM INF"), QStringLiteral("reestr"));
        if (!inUse)
            return std::nullopt;
        if (inUse->toBool())
            return QString();
    }
    const QString column = regNom ? QStringLiteral("REGNOM") : QStringLiteral("DIPL");
    QString base;
    // The group's students first (when there is a group), then all students.
    for (int scope = groupId > 0 ? 0 : 1; scope < 2 && base.isEmpty(); ++scope) {
        const QString where = scope == 0 ? QStringLiteral(" AND IDG=?") : QString();
        const dao::Params params = scope == 0 ? dao::Params{dao::FieldValue(groupId)} : dao::Params{};
        const std::optional<QString> found =
            regNom ? GreatestTrailingNumber(where, params) : GreatestText(column, where, params);
        if (!found)
            return std::nullopt;
        base = *found;
    }
    if (base.isEmpty())
        base = regNom ? kRegNomStart : kDiplStart;
    return SkipHeld(column, IncrementNumberSuffix(base), excludedId);
}

// The text of the wait while the students' numbers are read (a group of a million students takes
// a second or more).
const QString kReadingNumbers = QStringLiteral("Подбор номера...");

}  // namespace

// The numbers are read off the windows' thread, which paints meanwhile; a read cannot stop
// halfway (its answer is the number proposed): no "Отмена".
std::optional<QString> TryNextRegNumber(int kind, int excludedId)
{
    return ui::LongWork::Call({kReadingNumbers}, [kind, excludedId] { return ReadNextRegNumber(kind, excludedId); });
}

std::optional<QString> TryNextDiplomaNumber(int groupId, int kind, int excludedId)
{
    return ui::LongWork::Call({kReadingNumbers},
                              [groupId, kind, excludedId] { return ReadNextDiplomaNumber(groupId, kind, excludedId); });
}

QString NextDiplomaNumber(int groupId, int kind, int excludedId)
{
    return TryNextDiplomaNumber(groupId, kind, excludedId)
        .value_or(IncrementNumberSuffix(kind == 1 ? kRegNomStart : kDiplStart));
}

int ОпределитьПол(QString& sFam, QString& sIm, QString& sOtch)
{
    sFam = TrimBlanks(sFam);
    sIm = TrimBlanks(sIm);
    sOtch = TrimBlanks(sOtch);
    const QString& name = !sOtch.isEmpty() ? sOtch : !sFam.isEmpty() ? sFam : sIm;
    if (name.isEmpty())
        return 0;
    return dao::VbUCase(name.right(1)) == QStringLiteral("А") ? 1 : 0;
}

}  // namespace card
