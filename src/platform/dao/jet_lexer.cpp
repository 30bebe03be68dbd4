// The Jet SQL translator's tokenizer, and the quoting of the names and texts it writes.
#include "platform/dao/jet_translator.h"

#include <QDate>
#include <QTime>

namespace dao::jet::translator {

// Turns Jet SQL text into a flat list of tokens, and quotes names and texts for the SQL written
// out. Tokenize makes one pass from left to right over the UTF-8 bytes, strips the delimiters from
// names, texts and dates, and closes the list with an End token. Whatever it cannot read goes to
// SyntaxError, which throws, so a caller never gets a partial list. A keyword is known by its
// index in this table, so inserting or moving an entry renumbers those after it.
const char* const kKeywords[] = {
    "SELECT", "FROM", "WHERE", "GROUP", "BY", "ORDER", "HAVING", "UNION", "AS", "ON", "JOIN",
    "INNER", "LEFT", "RIGHT", "OUTER", "AND", "OR", "NOT", "XOR", "IS", "LIKE", "BETWEEN", "IN",
    "DISTINCT", "DISTINCTROW", "TOP", "PIVOT", "TRANSFORM", "INTO", "VALUES", "SET", "INSERT",
    "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "ASC", "DESC", "MOD", "EXISTS",
    // not reserved
    "ALL", "NULL", "TRUE", "FALSE", "DATE", "NOW", "PERCENT", "TABLE", "INDEX", "UNIQUE", "PRIMARY",
    "KEY", "CONSTRAINT", "WITH", "DISALLOW", "IGNORE", "ADD", "COLUMN"};

namespace {

int KeywordOf(const std::string& word)
{
    // The longest keyword, DISTINCTROW, has 11 letters, and the buffer holds those plus the
    // closing zero. A longer keyword needs both numbers raised.
    if (word.size() > 11) return -1;
    char up[12];
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        // Only a to z are raised, whatever the locale is; bytes of non-ASCII letters stay as they
        // are and match no keyword.
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        up[i] = c;
    }
    up[word.size()] = 0;
    for (int k = 0; k < int(std::size(kKeywords)); ++k)
        if (up[0] == kKeywords[k][0] && std::strcmp(up, kKeywords[k]) == 0) return k;
    return -1;
}

}  // namespace

[[noreturn]] void SyntaxError(const std::string& src, int pos)
{
    // pos is a byte offset. It is clamped because substr throws its own exception when the start
    // lies beyond the end.
    std::string frag = src.substr(size_t(std::min<int>(pos, int(src.size()))));
    QString text = QString::fromUtf8(frag.data(), qsizetype(frag.size())).trimmed();
    if (text.size() > 80) text = text.left(80) + QStringLiteral("...");
    // An error at the very end of the statement leaves no fragment to show, so the message quotes
    // the last 80 characters of the whole text.
    if (text.isEmpty()) text = QString::fromUtf8(src.data(), qsizetype(src.size())).trimmed().right(80);
    throw DaoError::Make(err::SyntaxError, text);
}

namespace {

bool IsAscii(const std::string& s)
{
    // The bytes are read as unsigned: where char is signed, a byte above 0x7F would be negative
    // and pass as ASCII.
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

bool NameEq(const std::string& a, const std::string& b)
{
    // Most cheaply decided case first: equal lengths are compared byte by byte, folding only A to
    // Z, with no QString built.
    if (a.size() == b.size()) {
        bool same = true;
        for (size_t i = 0; i < a.size() && same; ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = char(x + 32);
            if (y >= 'A' && y <= 'Z') y = char(y + 32);
            same = x == y;
        }
        if (same) return true;
    }
    // For two ASCII names the byte comparison was the full answer. Otherwise differing lengths
    // prove nothing, as the two cases of a letter may take different numbers of bytes in UTF-8.
    if (IsAscii(a) && IsAscii(b)) return false;
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

bool NameEq(const QString& a, const std::string& b)
{
    // The Latin-1 view avoids a conversion, but fits ASCII only: it would read each byte of a
    // multibyte letter as a separate character.
    if (IsAscii(b)) return a.compare(QLatin1StringView(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
    return a.compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

namespace {

// "#m/d/yyyy[ h:nn[:ss][ AM|PM]]#", "#yyyy-mm-dd#" or "#h:nn:ss#" to ISO text.
bool ParseDateLiteral(const std::string& in, std::string* iso)
{
    const QString s = QString::fromUtf8(in.data(), qsizetype(in.size())).simplified();
    QStringList parts = s.split(u' ', Qt::SkipEmptyParts);
    // Day zero of Jet dates, kept when the literal has only a time: "14:30:00" gives "1899-12-30
    // 14:30:00".
    QDate date(1899, 12, 30);
    QTime time(0, 0);
    bool hasDate = false, hasTime = false;
    // -1 means no marker, 0 AM, 1 PM. It is applied after the loop, once the time has been read.
    int pm = -1;
    for (const QString& part : parts) {
        if (part.compare(u"AM", Qt::CaseInsensitive) == 0) { pm = 0; continue; }
        if (part.compare(u"PM", Qt::CaseInsensitive) == 0) { pm = 1; continue; }
        if (part.contains(u':')) {
            const QStringList t = part.split(u':');
            if (t.size() < 2 || t.size() > 3) return false;
            bool ok1 = false, ok2 = false, ok3 = true;
            const int h = t[0].toInt(&ok1), m = t[1].toInt(&ok2), sec = t.size() > 2 ? t[2].toInt(&ok3) : 0;
            if (!ok1 || !ok2 || !ok3) return false;
            time = QTime(h, m, sec);
            if (!time.isValid()) return false;
            hasTime = true;
            continue;
        }
        const QChar sep = part.contains(u'/') ? u'/' : (part.contains(u'-') ? u'-' : (part.contains(u'.') ? u'.' : QChar()));
        if (sep.isNull()) return false;
        const QStringList d = part.split(sep);
        if (d.size() != 3) return false;
        bool ok[3];
        int v[3];
        for (int k = 0; k < 3; ++k) v[k] = d[k].toInt(&ok[k]);
        if (!ok[0] || !ok[1] || !ok[2]) return false;
        int y, m, day;
        // A first part of four characters means year first with any of the separators, so
        // "2024/03/01" is read this way too.
        if (d[0].size() == 4) {  // yyyy-mm-dd
            y = v[0], m = v[1], day = v[2];
        } else if (sep == u'.') {  // dd.mm.yyyy
            day = v[0], m = v[1], y = v[2];
        } else {  // month first, as Jet reads "#03/01/2024#"
            m = v[0], day = v[1], y = v[2];
        }
        // Two-digit years pivot at 30: 29 becomes 2029 and 30 becomes 1930.
        if (d[2].size() <= 2 && d[0].size() != 4) y += y < 30 ? 2000 : 1900;
        date = QDate(y, m, day);
        if (!date.isValid()) return false;
        hasDate = true;
    }
    if (!hasDate && !hasTime) return false;
    if (pm >= 0 && hasTime) {
        // The remainder turns hour 12 into 0, so 12 AM gives 0 and 12 PM gives 12, while 3 PM
        // gives 15.
        int h = time.hour() % 12;
        if (pm == 1) h += 12;
        time = QTime(h, time.minute(), time.second());
    }
    std::string out = date.toString(u"yyyy-MM-dd").toStdString();
    // Midnight is dropped after a date, so "3/1/2024 0:00" and "3/1/2024" give the same text. A
    // lone midnight keeps its time part.
    if (hasTime && time != QTime(0, 0)) out += " " + time.toString(u"HH:mm:ss").toStdString();
    else if (!hasDate) out += " 00:00:00";
    *iso = out;
    return true;
}

}  // namespace

std::vector<Token> Tokenize(const std::string& s)
{
    std::vector<Token> out;
    out.reserve(s.size() / 3 + 4);
    const size_t n = s.size();
    size_t i = 0;
    // Every byte from 0x80 up counts as part of a word, which keeps unbracketed Cyrillic names
    // whole without decoding them.
    auto wordChar = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        // Must come before the word branch, since 0xC2 would pass there as a letter.
        if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(s[i + 1]) == 0xA0) {  // no-break space
            i += 2;
            continue;
        }
        Token t;
        t.pos = int(i);
        // After a name a dot is a separator: "T.5" gives T, "." and 5, while "= .5" gives the
        // number 0.5.
        const bool afterName = !out.empty() && (out.back().kind == Tk::Word || out.back().kind == Tk::Name);
        if ((c >= '0' && c <= '9') || (c == '.' && !afterName && i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '9')) {
            size_t j = i;
            while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
            if (j < n && s[j] == '.') {
                ++j;
                while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
            }
            if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                // The exponent is taken only when a digit follows. For "1e+" j stays on the "e",
                // and the check below rejects the text.
                size_t k = j + 1;
                if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
                if (k < n && s[k] >= '0' && s[k] <= '9') {
                    while (k < n && s[k] >= '0' && s[k] <= '9') ++k;
                    j = k;
                }
            }
            // Digits running into letters, as in "12abc", are an error rather than two tokens.
            if (j < n && wordChar(static_cast<unsigned char>(s[j]))) SyntaxError(s, int(i));
            t.kind = Tk::Num;
            t.text = s.substr(i, j - i);
            // Bare dots are completed or dropped: ".5" becomes "0.5" and "5." becomes "5".
            if (t.text[0] == '.') t.text.insert(t.text.begin(), '0');
            if (t.text.back() == '.') t.text.pop_back();
            i = j;
        } else if (wordChar(c)) {
            size_t j = i;
            while (j < n && wordChar(static_cast<unsigned char>(s[j]))) ++j;
            // The "$" stays in the text, so "Left$" does not match the keyword LEFT.
            if (j < n && s[j] == '$') ++j;  // Mid$, Trim$
            t.kind = Tk::Word;
            t.text = s.substr(i, j - i);
            t.keyword = KeywordOf(t.text);
            i = j;
        } else if (c == '[') {
            const size_t close = s.find(']', i + 1);
            // The first "]" ends the name, as there is no escape for it; an empty or unclosed name
            // is an error.
            if (close == std::string::npos || close == i + 1) SyntaxError(s, int(i));
            t.kind = Tk::Name;
            t.text = s.substr(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '"' || c == '\'') {
            std::string v;
            size_t j = i + 1;
            for (;;) {
                if (j >= n) SyntaxError(s, int(i));
                if (static_cast<unsigned char>(s[j]) == c) {
                    // A doubled delimiter stands for one character, so 'it''s' gives it's. The
                    // other kind of quote is an ordinary character inside.
                    if (j + 1 < n && static_cast<unsigned char>(s[j + 1]) == c) {
                        v += char(c);
                        j += 2;
                        continue;
                    }
                    break;
                }
                v += s[j++];
            }
            t.kind = Tk::Str;
            t.text = std::move(v);
            i = j + 1;
        } else if (c == '#') {
            const size_t close = s.find('#', i + 1);
            if (close == std::string::npos) SyntaxError(s, int(i));
            if (!ParseDateLiteral(s.substr(i + 1, close - i - 1), &t.text)) SyntaxError(s, int(i));
            t.kind = Tk::Date;
            i = close + 1;
        } else if (c == '?') {
            t.kind = Tk::Param;
            t.text = "?";
            ++i;
        } else {
            t.kind = Tk::Op;
            // Two-character operators are tried first, or "<=" would split in two. The zero test
            // in the next branch is needed because strchr also finds the string's terminator.
            if (i + 1 < n && ((c == '<' && (s[i + 1] == '=' || s[i + 1] == '>')) || (c == '>' && s[i + 1] == '='))) {
                t.text = s.substr(i, 2);
                i += 2;
            } else if (std::strchr("=<>+-*/\\^&(),.!;", int(c)) && c != 0) {
                t.text = std::string(1, char(c));
                ++i;
            } else {
                SyntaxError(s, int(i));
            }
        }
        out.push_back(std::move(t));
    }
    Token end;
    end.kind = Tk::End;
    // The end position lies past the last byte, which leads SyntaxError to quote the statement's
    // tail.
    end.pos = int(n);
    out.push_back(end);
    return out;
}

// ---------------------------------------------------------------- output helpers

std::string QuoteIdent(const std::string& name)
{
    // SQLite has no escape for "]" inside brackets, so such a name goes in double quotes with
    // inner ones doubled: a]b"c becomes "a]b""c".
    if (name.find(']') == std::string::npos) return "[" + name + "]";
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string QuoteText(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        // Doubling the single quote is the only escape an SQL text needs; a backslash is an
        // ordinary character in SQLite.
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

}  // namespace dao::jet::translator
