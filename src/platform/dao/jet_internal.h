#pragma once
// Internal pieces shared by the translator, the SQL functions and the text rules.
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct UCollator;

namespace dao::jet::detail {

// The RUNOCASE order on UTF-8 and UTF-16 texts (<0, 0, >0).
int CollateUtf8(const char* a, int na, const char* b, int nb);
int CollateUtf16(const char16_t* a, int na, const char16_t* b, int nb);
UCollator* CollatorForKeys();  // this thread's RUNOCASE collator (nullptr when ICU failed)
// The text equal to s in the RUNOCASE order that is made only of characters the order tells
// apart one by one (capitals, digits, punctuation): s itself when it is one; nullopt when there
// is none. Two such texts are equal in the order only when they are the same text.
std::optional<QString> PlainEquivalent(const QString& s);

// A compiled Jet/VB Like pattern.
class LikePattern {
public:
    explicit LikePattern(const QString& pattern);
    bool Match(const QString& text) const;
    // A text given as its code points already folded (FoldCase).
    bool MatchFolded(const char32_t* text, size_t n) const;
    const QString& Source() const { return source_; }

private:
    enum class Kind { Literal, AnyOne, Digit, Star, Set };
    struct Element {
        Kind kind;
        char32_t ch = 0;
        int set = -1;
    };
    struct CharSet {
        bool negate = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    bool Matches(const Element& e, char32_t c) const;

    QString source_;
    std::vector<Element> elements_;
    std::vector<CharSet> sets_;
};

// Simple case folding of one code point (the same for every script).
char32_t FoldCase(char32_t c);

// The value of a decimal number text: an optional sign, digits with an optional "." (digits on
// either side of it), and an optional exponent "E" or "e" with an optional sign and digits.
// Read the same whatever the C library's locale is; beyond Double's range the value is an
// infinity of the number's sign, below its smallest magnitude 0. nullopt for any other text.
std::optional<double> DecimalValue(std::string_view text);

// Number and date texts as Jet's "&" and CStr write them in this program's Russian locale.
std::string NumberText(double v);
// "YYYY-MM-DD[ HH:MM:SS]" -> "dd.MM.yyyy[ hh:mm:ss]"; other texts come back unchanged.
std::string DateText(const char* iso, int n);

}  // namespace dao::jet::detail
