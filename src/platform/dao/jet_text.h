#pragma once
// Text rules shared by the database and the windows: the RUNOCASE order, Jet's Like, and the
// VBA conversions that SQL and C++ code both use.
#include <QByteArray>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace dao {

namespace jet::detail {
class LikePattern;
}

// The order of the RUNOCASE collation: digits, then Latin, then Cyrillic; case ignored;
// "ё" with "е"; the Kazakh letters right after their base letters. <0, 0, >0.
// List views sort text with it, so that a list sorts as the database does.
int CompareText(const QString& a, const QString& b);

// A key whose byte order (memcmp, QByteArray's operator<) is the CompareText order: for sorting
// many texts, compute each key once instead of comparing the texts again and again.
QByteArray CollationKey(const QString& s);
// The same key appended to `to`, for many texts one after another without a copy of each.
void AppendCollationKey(QStringView s, std::vector<char>& to);

// A set of texts in which two texts are the same when they are equal in the RUNOCASE order once
// both are upper-cased (VbUCase): how a unique column tells a repeated value. It holds a text
// exactly when a set of CollationKey(VbUCase(text)) would; but most texts (capitals, digits and
// punctuation of Latin and Cyrillic) need no key: a text equal to a text of such characters
// alone is kept and looked for as that text.
class UniqueTextSet {
public:
    // One text made ready to be looked for and added.
    class Entry {
    public:
        Entry() = default;
        explicit Entry(const QString& text);

    private:
        friend class UniqueTextSet;
        QString plain_;    // the equal text of plain characters, when hasPlain_
        QByteArray key_;   // else its collation key
        bool hasPlain_ = false;
    };

    bool Contains(const Entry& e) const;
    void Insert(const Entry& e);
    bool Contains(const QString& text) const { return Contains(Entry(text)); }
    void Insert(const QString& text) { Insert(Entry(text)); }
    void Reserve(qsizetype n) { plain_.reserve(n); }

private:
    QSet<QString> plain_;
    QSet<QByteArray> keyed_;
};

// Jet's / VB's Like: "*" any run, "?" one character, "#" one digit, "[abc]", "[a-z]", "[!abc]".
// Case-insensitive for every script. A malformed pattern (an unclosed "[") matches literally.
bool JetLike(const QString& text, const QString& pattern);

// Many texts matched against one Like pattern, each text as VbLCase gives it: the same answer as
// JetLike(VbLCase(text), pattern), the pattern compiled once and a text read where it stands,
// without a copy of it (a search through a long list's column).
class LowerLikeMatcher {
public:
    explicit LowerLikeMatcher(const QString& pattern);
    ~LowerLikeMatcher();
    LowerLikeMatcher(const LowerLikeMatcher&) = delete;
    LowerLikeMatcher& operator=(const LowerLikeMatcher&) = delete;
    bool Matches(QStringView text);

private:
    std::unique_ptr<jet::detail::LikePattern> pattern_;
    std::vector<char32_t> folded_;  // the text's code points, lower-cased and folded
};

// VB's Val: leading blanks, tabs and line feeds skipped (and blanks inside the number ignored),
// "." is the decimal point, &H/&O prefixes, an exponent E or D; stops at the first character
// that cannot continue the number; 0 when nothing is read.
double VbVal(const QString& text);

// Unicode upper and lower case, as UCase/LCase.
QString VbUCase(const QString& s);
QString VbLCase(const QString& s);

}  // namespace dao
