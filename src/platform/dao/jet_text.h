#pragma once
// Text rules shared by the database and the windows: the RUNOCASE order, Jet's Like, and the
// VBA conversions that SQL and C++ code both use.
#include <QByteArray>
#include <QString>

namespace dao {

// The order of the RUNOCASE collation: digits, then Latin, then Cyrillic; case ignored;
// "ё" with "е"; the Kazakh letters right after their base letters. <0, 0, >0.
// List views sort text with it, so that a list sorts as the database does.
int CompareText(const QString& a, const QString& b);

// A key whose byte order (memcmp, QByteArray's operator<) is the CompareText order: for sorting
// many texts, compute each key once instead of comparing the texts again and again.
QByteArray CollationKey(const QString& s);

// Jet's / VB's Like: "*" any run, "?" one character, "#" one digit, "[abc]", "[a-z]", "[!abc]".
// Case-insensitive for every script. A malformed pattern (an unclosed "[") matches literally.
bool JetLike(const QString& text, const QString& pattern);

// VB's Val: leading blanks, tabs and line feeds skipped (and blanks inside the number ignored),
// "." is the decimal point, &H/&O prefixes, an exponent E or D; stops at the first character
// that cannot continue the number; 0 when nothing is read.
double VbVal(const QString& text);

// Unicode upper and lower case, as UCase/LCase.
QString VbUCase(const QString& s);
QString VbLCase(const QString& s);

}  // namespace dao
