// Text rules shared by SQL and C++: the RUNOCASE order (ICU), Jet's Like, VB's Val and case.
#include "platform/dao/jet_text.h"

#include "platform/dao/jet_internal.h"

#include <QChar>
#include <QList>

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace dao::jet::detail {

namespace {

// ICU's root order already puts digits before Latin before Cyrillic, folds case at secondary
// strength and keeps "ё" with "е"; the Kazakh letters follow their base letters too, except
// that root puts "ү" before "ұ", the reverse of the Kazakh alphabet: the tailoring fixes that.
UCollator* OpenMaster()
{
    static const char16_t rules[] = u"&у<ұ<<<Ұ<ү<<<Ү";
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    UCollator* c = ucol_openRules(reinterpret_cast<const UChar*>(rules),
                                  int32_t(std::char_traits<char16_t>::length(rules)), UCOL_DEFAULT,
                                  UCOL_SECONDARY, &parseError, &status);
    if (U_FAILURE(status) || !c) {
        status = U_ZERO_ERROR;
        c = ucol_open("", &status);
        if (c) ucol_setStrength(c, UCOL_SECONDARY);
    }
    return c;
}

const UCollator* Master()
{
    static UCollator* master = OpenMaster();
    return master;
}

// Collators are not meant to be shared between threads: each thread compares with its own clone.
struct CollatorHolder {
    UCollator* c = nullptr;
    CollatorHolder()
    {
        UErrorCode status = U_ZERO_ERROR;
        if (Master()) c = ucol_clone(Master(), &status);
    }
    ~CollatorHolder()
    {
        if (c) ucol_close(c);
    }
};

UCollator* Collator()
{
    thread_local CollatorHolder holder;
    return holder.c;
}

int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

}  // namespace

UCollator* CollatorForKeys() { return Collator(); }

namespace {

// A collation element's primary and secondary weights, whole (ICU's element iterator gives a
// long weight in two halves, the second marked as a continuation).
struct Weights {
    quint32 primary = 0;
    quint32 secondary = 0;
    quint64 Packed() const { return (quint64(primary) << 32) | secondary; }
};

// The collation elements of a text at the primary and secondary levels, without the ones that
// weigh nothing there. False when ICU fails.
bool ElementsOf(const UCollator* c, const char16_t* text, int n, std::vector<Weights>& out)
{
    out.clear();
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements* it = ucol_openElements(c, reinterpret_cast<const UChar*>(text), n, &status);
    if (U_FAILURE(status)) return false;
    bool ok = true;
    while (true) {
        const int32_t next = ucol_next(it, &status);
        if (U_FAILURE(status)) {
            ok = false;
            break;
        }
        if (next == UCOL_NULLORDER) break;
        const quint32 e = quint32(next);
        if ((e & 0xC0) == 0xC0 && !out.empty()) {
            // A continuation: the low halves of the weights of the element before.
            out.back().primary |= e >> 16;
            out.back().secondary |= (e >> 8) & 0xFF;
            continue;
        }
        out.push_back({e & 0xFFFF0000u, ((e >> 8) & 0xFF) << 8});
    }
    // Elements that weigh only at the tertiary level (or nowhere) do not count here.
    out.erase(std::remove_if(out.begin(), out.end(), [](const Weights& w) { return w.primary == 0 && w.secondary == 0; }),
              out.end());
    ucol_closeElements(it);
    return ok;
}

// The characters that the RUNOCASE order tells apart one by one, among the capitals, digits and
// punctuation of Basic Latin and Cyrillic: each is one collation element of its own with a
// primary weight, no other of them has the same primary and secondary weights, and none is part
// of a contraction made only of such characters. A text of these characters alone is therefore
// equal in the order to another such text exactly when it is the same text; and any text is
// equal to one of them exactly when its elements are, one for one, the elements of such
// characters (an element with a primary weight always has a secondary one).
class PlainCharacters {
public:
    static constexpr char16_t kLast = 0x04FF;

    PlainCharacters() : plain_(size_t(kLast) + 1, false)
    {
        const UCollator* c = Collator();
        if (!c) return;
        // The reasoning above holds for a comparison at the secondary level of the elements as
        // they stand.
        UErrorCode status = U_ZERO_ERROR;
        if (ucol_getStrength(c) != UCOL_SECONDARY ||
            ucol_getAttribute(c, UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE ||
            ucol_getAttribute(c, UCOL_CASE_LEVEL, &status) != UCOL_OFF ||
            ucol_getAttribute(c, UCOL_FRENCH_COLLATION, &status) != UCOL_OFF ||
            ucol_getAttribute(c, UCOL_NUMERIC_COLLATION, &status) != UCOL_OFF || U_FAILURE(status))
            return;
        auto candidate = [](char16_t ch) {
            return ((ch >= 0x20 && ch <= 0x7E) || ch >= 0x400) && u_toupper(ch) == UChar32(ch);
        };
        USet* contractions = uset_openEmpty();
        USet* expansions = uset_openEmpty();
        ucol_getContractionsAndExpansions(c, contractions, expansions, true, &status);
        std::vector<bool> inContraction(size_t(kLast) + 1, false);
        const int32_t items = U_SUCCESS(status) ? uset_getItemCount(contractions) : 0;
        for (int32_t i = 0; i < items && U_SUCCESS(status); ++i) {
            UChar32 start = 0, end = 0;
            UChar text[64];
            const int32_t len = uset_getItem(contractions, i, &start, &end, text, 64, &status);
            if (len <= 0) continue;  // a range of single characters
            bool allCandidates = true;
            for (int32_t k = 0; k < len; ++k)
                if (text[k] > kLast || !candidate(char16_t(text[k]))) allCandidates = false;
            if (allCandidates)
                for (int32_t k = 0; k < len; ++k) inContraction[text[k]] = true;
        }
        if (U_SUCCESS(status)) {
            std::unordered_map<quint64, std::vector<char16_t>> byWeights;
            std::vector<Weights> elements;
            for (char16_t ch = 0x20; ch <= kLast; ++ch) {
                if (!candidate(ch) || inContraction[ch] || uset_contains(expansions, ch)) continue;
                if (!ElementsOf(c, &ch, 1, elements) || elements.size() != 1 || elements[0].primary == 0) continue;
                // One element in one piece: no continuation filled in its low halves.
                if ((elements[0].primary & 0xFFFF) != 0 || (elements[0].secondary & 0xFF) != 0) continue;
                byWeights[elements[0].Packed()].push_back(ch);
            }
            for (const auto& [weights, chars] : byWeights) {
                if (chars.size() != 1) continue;
                plain_[chars.front()] = true;
                byWeights_.emplace(weights, chars.front());
            }
        }
        uset_close(contractions);
        uset_close(expansions);
    }

    bool Plain(const QString& s) const
    {
        for (const QChar ch : s) {
            const char16_t u = ch.unicode();
            if (u > kLast || !plain_[u]) return false;
        }
        return true;
    }

    // The text of plain characters equal to s in the order, if there is one.
    std::optional<QString> Equivalent(const QString& s) const
    {
        if (Plain(s)) return s;
        if (byWeights_.empty()) return std::nullopt;
        thread_local std::vector<Weights> elements;
        if (!ElementsOf(Collator(), reinterpret_cast<const char16_t*>(s.constData()), int(s.size()), elements))
            return std::nullopt;
        QString out;
        out.reserve(qsizetype(elements.size()));
        for (const Weights& w : elements) {
            const auto it = byWeights_.find(w.Packed());
            if (it == byWeights_.end()) return std::nullopt;
            out.append(QChar(it->second));
        }
        return out;
    }

private:
    std::vector<bool> plain_;
    std::unordered_map<quint64, char16_t> byWeights_;
};

const PlainCharacters& Plain()
{
    static const PlainCharacters plain;
    return plain;
}

}  // namespace

std::optional<QString> PlainEquivalent(const QString& s) { return Plain().Equivalent(s); }

int CollateUtf8(const char* a, int na, const char* b, int nb)
{
    UCollator* c = Collator();
    if (!c) {
        const int n = std::min(na, nb);
        const int r = n > 0 ? std::memcmp(a, b, size_t(n)) : 0;
        return r != 0 ? r : na - nb;
    }
    UErrorCode status = U_ZERO_ERROR;
    return Sign(ucol_strcollUTF8(c, a, na, b, nb, &status));
}

int CollateUtf16(const char16_t* a, int na, const char16_t* b, int nb)
{
    UCollator* c = Collator();
    if (!c) return QStringView(a, na).compare(QStringView(b, nb), Qt::CaseInsensitive);
    return Sign(ucol_strcoll(c, reinterpret_cast<const UChar*>(a), na,
                             reinterpret_cast<const UChar*>(b), nb));
}

char32_t FoldCase(char32_t c)
{
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
}

// ---- Like ----

namespace {

std::vector<char32_t> FoldedCodePoints(const QString& s)
{
    std::vector<char32_t> out;
    out.reserve(size_t(s.size()));
    for (char32_t c : s.toUcs4()) out.push_back(FoldCase(c));
    return out;
}

}  // namespace

LikePattern::LikePattern(const QString& pattern) : source_(pattern)
{
    const std::vector<char32_t> p = FoldedCodePoints(pattern);
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = p[i];
        if (c == U'*') {
            if (elements_.empty() || elements_.back().kind != Kind::Star)
                elements_.push_back({Kind::Star});
        } else if (c == U'?') {
            elements_.push_back({Kind::AnyOne});
        } else if (c == U'#') {
            elements_.push_back({Kind::Digit});
        } else if (c == U'[') {
            size_t close = i + 1;
            // "]" right after "[" or "[!" belongs to the list only when another "]" follows.
            while (close < n && p[close] != U']') ++close;
            if (close >= n) {  // unclosed: a literal "["
                elements_.push_back({Kind::Literal, c});
                continue;
            }
            size_t j = i + 1;
            CharSet set;
            if (j < close && p[j] == U'!') {
                set.negate = true;
                ++j;
            }
            if (j == close && !set.negate) {  // "[]" matches the empty text
                i = close;
                continue;
            }
            while (j < close) {
                const char32_t from = p[j];
                if (j + 2 < close && p[j + 1] == U'-') {
                    char32_t to = p[j + 2];
                    set.ranges.push_back(from <= to ? std::make_pair(from, to) : std::make_pair(to, from));
                    j += 3;
                } else {
                    set.ranges.push_back({from, from});
                    ++j;
                }
            }
            sets_.push_back(std::move(set));
            elements_.push_back({Kind::Set, 0, int(sets_.size() - 1)});
            i = close;
        } else {
            elements_.push_back({Kind::Literal, c});
        }
    }
}

bool LikePattern::Matches(const Element& e, char32_t c) const
{
    switch (e.kind) {
    case Kind::Literal: return e.ch == c;
    case Kind::AnyOne: return true;
    case Kind::Digit: return c >= U'0' && c <= U'9';
    case Kind::Set: {
        const CharSet& s = sets_[size_t(e.set)];
        bool in = false;
        for (const auto& r : s.ranges)
            if (c >= r.first && c <= r.second) {
                in = true;
                break;
            }
        return in != s.negate;
    }
    case Kind::Star: return false;
    }
    return false;
}

bool LikePattern::Match(const QString& textIn) const
{
    const std::vector<char32_t> text = FoldedCodePoints(textIn);
    return MatchFolded(text.data(), text.size());
}

bool LikePattern::MatchFolded(const char32_t* text, size_t n) const
{
    const size_t m = elements_.size();
    size_t p = 0, t = 0, starP = SIZE_MAX, starT = 0;
    while (t < n) {
        if (p < m && elements_[p].kind == Kind::Star) {
            starP = p++;
            starT = t;
            continue;
        }
        if (p < m && Matches(elements_[p], text[t])) {
            ++p;
            ++t;
            continue;
        }
        if (starP != SIZE_MAX) {
            p = starP + 1;
            t = ++starT;
            continue;
        }
        return false;
    }
    while (p < m && elements_[p].kind == Kind::Star) ++p;
    return p == m;
}

// ---- number and date texts ----

std::optional<double> DecimalValue(std::string_view text)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    const char* const mantissa = p;
    // The decimal exponent of the first digit that is not 0, counted as the digits go.
    long long intDigits = 0, firstNonZero = -1, digitIndex = 0;
    bool point = false, digits = false;
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = true;
            if (*p != '0' && firstNonZero < 0) firstNonZero = digitIndex;
            ++digitIndex;
            if (!point) ++intDigits;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return std::nullopt;
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool minus = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        if (p == end) return std::nullopt;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1000000000LL);  // far beyond any double
        if (minus) exponent = -exponent;
    }
    if (p != end) return std::nullopt;
    if (firstNonZero < 0) return negative ? -0.0 : 0.0;
    double value = 0;
    const auto [at, ec] = std::from_chars(mantissa, end, value, std::chars_format::general);
    if (ec == std::errc() && at == end) return negative ? -value : value;
    if (ec != std::errc::result_out_of_range) return std::nullopt;
    // Out of range: too large when the first significant digit stands at 10^0 or above.
    const long long magnitude = intDigits - 1 - firstNonZero + exponent;
    const double limit = magnitude >= 0 ? HUGE_VAL : 0.0;
    return negative ? -limit : limit;
}

std::string NumberText(double v)
{
    if (std::isnan(v)) return "NaN";
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v == 0 ? 0.0 : v);
        return buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    std::string s(buf);
    // Drop trailing zeros of the fraction ("%G" keeps none, but be safe), decimal comma.
    const size_t e = s.find('E');
    std::string mant = e == std::string::npos ? s : s.substr(0, e);
    std::string exp = e == std::string::npos ? std::string() : s.substr(e);
    if (mant.find('.') != std::string::npos) {
        while (!mant.empty() && mant.back() == '0') mant.pop_back();
        if (!mant.empty() && mant.back() == '.') mant.pop_back();
    }
    for (char& ch : mant)
        if (ch == '.') ch = ',';
    if (!exp.empty()) {
        // VB writes "1E+20", "1E-05".
        std::string digits = exp.substr(2);
        while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
        exp = exp.substr(0, 2) + digits;
    }
    return mant + exp;
}

std::string DateText(const char* s, int n)
{
    auto digit = [&](int i) { return i < n && s[i] >= '0' && s[i] <= '9'; };
    if (n < 10 || !(digit(0) && digit(1) && digit(2) && digit(3) && s[4] == '-' && digit(5) &&
                    digit(6) && s[7] == '-' && digit(8) && digit(9)))
        return std::string(s, size_t(n));
    std::string date;
    date.reserve(19);
    date.append(s + 8, 2).append(1, '.').append(s + 5, 2).append(1, '.').append(s, 4);
    if (n >= 19 && (s[10] == ' ' || s[10] == 'T')) {
        std::string time(s + 11, 8);
        if (time == "00:00:00") return date;
        if (std::string(s, 10) == "1899-12-30") return time;
        return date + " " + time;
    }
    return date;
}

}  // namespace dao::jet::detail

namespace dao {

int CompareText(const QString& a, const QString& b)
{
    // By length, not by a closing zero: utf16() would copy a text that wraps raw characters.
    return jet::detail::CollateUtf16(reinterpret_cast<const char16_t*>(a.constData()), int(a.size()),
                                     reinterpret_cast<const char16_t*>(b.constData()), int(b.size()));
}

QByteArray CollationKey(const QString& s)
{
    UCollator* c = jet::detail::CollatorForKeys();
    if (!c) return s.toCaseFolded().toUtf8();
    const auto* text = reinterpret_cast<const UChar*>(s.constData());
    QByteArray key(qsizetype(s.size()) * 4 + 16, Qt::Uninitialized);
    int32_t n = ucol_getSortKey(c, text, int32_t(s.size()), reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (n > key.size()) {
        key.resize(n);
        n = ucol_getSortKey(c, text, int32_t(s.size()), reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    key.resize(n > 0 ? n - 1 : 0);  // without the terminating zero byte
    return key;
}

void AppendCollationKey(QStringView s, std::vector<char>& to)
{
    UCollator* c = jet::detail::CollatorForKeys();
    if (!c) {
        const QByteArray k = s.toString().toCaseFolded().toUtf8();
        to.insert(to.end(), k.begin(), k.end());
        return;
    }
    const auto* text = reinterpret_cast<const UChar*>(s.utf16());
    const size_t at = to.size();
    to.resize(at + size_t(s.size()) * 4 + 16);
    int32_t n = ucol_getSortKey(c, text, int32_t(s.size()), reinterpret_cast<uint8_t*>(to.data() + at), int32_t(to.size() - at));
    if (n > int32_t(to.size() - at)) {
        to.resize(at + size_t(n));
        n = ucol_getSortKey(c, text, int32_t(s.size()), reinterpret_cast<uint8_t*>(to.data() + at), n);
    }
    to.resize(at + size_t(n > 0 ? n - 1 : 0));  // without the terminating zero byte
}

UniqueTextSet::Entry::Entry(const QString& text)
{
    const QString upper = VbUCase(text);
    if (std::optional<QString> plain = jet::detail::PlainEquivalent(upper)) {
        plain_ = std::move(*plain);
        hasPlain_ = true;
    } else {
        key_ = CollationKey(upper);
    }
}

// A text equal to a text of plain characters is kept as that text; no other text equals it.
// The others are kept by their keys.
bool UniqueTextSet::Contains(const Entry& e) const
{
    return e.hasPlain_ ? plain_.contains(e.plain_) : keyed_.contains(e.key_);
}

void UniqueTextSet::Insert(const Entry& e)
{
    if (e.hasPlain_) plain_.insert(e.plain_);
    else keyed_.insert(e.key_);
}

bool JetLike(const QString& text, const QString& pattern)
{
    // List searches match many texts against one pattern: keep the last one compiled.
    thread_local std::unique_ptr<jet::detail::LikePattern> last;
    if (!last || last->Source() != pattern) last = std::make_unique<jet::detail::LikePattern>(pattern);
    return last->Match(text);
}

double VbVal(const QString& text)
{
    const int n = int(text.size());
    int i = 0;
    auto blank = [&](int k) {
        const QChar c = text[k];
        return c == u' ' || c == u'\t' || c == u'\n';
    };
    while (i < n && blank(i)) ++i;
    if (i + 1 < n && text[i] == u'&') {
        const QChar kind = text[i + 1].toUpper();
        const int base = kind == u'H' ? 16 : (kind == u'O' ? 8 : 0);
        if (base) {
            i += 2;
            quint64 v = 0;
            int digits = 0;
            for (; i < n; ++i) {
                if (blank(i)) continue;
                const int d = QChar(text[i]).isDigit() && text[i].unicode() < 128
                                  ? text[i].unicode() - '0'
                                  : (base == 16 && text[i].toUpper() >= u'A' && text[i].toUpper() <= u'F'
                                         ? text[i].toUpper().unicode() - 'A' + 10
                                         : -1);
                if (d < 0 || d >= base) break;
                v = v * quint64(base) + quint64(d);
                ++digits;
            }
            // Up to 16 bits the value is an Integer, else a Long (both signed, as VB reads them).
            if (v <= 0xFFFF && digits <= (base == 16 ? 4 : 6)) return double(qint16(quint16(v)));
            return double(qint32(quint32(v)));
        }
    }
    std::string num;
    num.reserve(32);
    bool digits = false, point = false, exp = false, expDigits = false;
    for (; i < n; ++i) {
        if (blank(i)) continue;
        const char16_t c = text[i].unicode();
        if (c >= '0' && c <= '9') {
            num += char(c);
            if (exp) expDigits = true;
            else digits = true;
        } else if ((c == '+' || c == '-') && num.empty()) {
            num += char(c);
        } else if ((c == '+' || c == '-') && exp && !num.empty() && num.back() == 'E') {
            num += char(c);
        } else if (c == '.' && !point && !exp) {
            num += '.';
            point = true;
        } else if ((c == 'E' || c == 'e' || c == 'D' || c == 'd') && digits && !exp) {
            num += 'E';
            exp = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    if (exp && !expDigits) {
        while (!num.empty() && (num.back() == 'E' || num.back() == '+' || num.back() == '-'))
            num.pop_back();
    }
    return jet::detail::DecimalValue(num).value_or(0);
}

QString VbUCase(const QString& s) { return s.toUpper(); }
QString VbLCase(const QString& s) { return s.toLower(); }

namespace {

// Each UTF-16 unit of the Basic Multilingual Plane that lower-cases to one unit (every one but the
// surrogates and U+0130, which QString::toLower makes "i" and a combining dot), lower-cased and
// folded as JetLike folds a lower-cased text: FoldCase(QChar::toLower(u)); 0 for the others.
const std::vector<char32_t>& LowerFoldedUnits()
{
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> t(0x10000, 0);
        for (char32_t u = 0; u < 0x10000; ++u) {
            if (QChar::isSurrogate(u) || u == 0x130)
                continue;
            t[u] = jet::detail::FoldCase(QChar::toLower(u));
        }
        return t;
    }();
    return table;
}

}  // namespace

LowerLikeMatcher::LowerLikeMatcher(const QString& pattern)
    : pattern_(std::make_unique<jet::detail::LikePattern>(pattern))
{
    LowerLikeMatcher::Matches(QStringView());  // the table made now, not at the first text
}

LowerLikeMatcher::~LowerLikeMatcher() = default;

bool LowerLikeMatcher::Matches(QStringView text)
{
    const std::vector<char32_t>& units = LowerFoldedUnits();
    folded_.resize(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t folded = units[text[i].unicode()];
        if (folded == 0 && text[i].unicode() != 0) {
            // A unit that does not lower-case alone: the text as VbLCase makes it.
            return pattern_->Match(VbLCase(text.toString()));
        }
        folded_[size_t(i)] = folded;
    }
    return pattern_->MatchFolded(folded_.data(), folded_.size());
}

}  // namespace dao
