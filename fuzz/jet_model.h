#pragma once
// A part of Jet's expressions evaluated here, from Jet's rules, not by the program: Null, whole
// numbers, texts of a small alphabet (digits, Latin and Cyrillic letters in both cases, a blank,
// "*"), the columns of the known table T (see KnownTable), and
//   & + - * = <> < >= And Or Not Like IIf Nz IsNull Len UCase LCase Left Right Mid InStr
// with Jet's rules: "&" is Null only when both sides are, else takes Null for "" and a number
// for its digits, a date for dd.mm.yyyy; "+" joins two texts and adds two numbers, Null in,
// Null out; comparisons and Like give True (-1), False (0) or, with a Null, Null; And, Or and
// Not are three-valued; texts compare without regard to case, digits before Latin before
// Cyrillic; Like's * ? # and [...] match without regard to case; IIf takes its third part for
// False and for Null. Where the rules leave the answer to something the model does not hold (a
// text compared with a number, an order that depends on symbols, a number beyond a Long) the
// model says it does not know, and that expression is not compared.
//
// The bytes of an input read as such an expression (any bytes are one), which the jet_sql target
// runs over T's rows through the translator and compares with the model's answers row by row.
#include "fuzz_support.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace fuzz::model {

struct Value {
    enum Kind { Null, Number, Text } kind = Null;
    double number = 0;
    QString text;
};

// The known table: its Jet DDL, its rows (as Jet literals for an INSERT), and its values as the
// model reads them (columns id, s, n, b, d).
struct TableRow {
    int id;
    std::optional<QString> s;
    std::optional<int> n;
    bool b;
    std::optional<QDate> d;
    std::optional<double> x;
};
const std::vector<TableRow>& KnownTable();

struct Expression {
    QString jet;                                    // the Jet text of the expression
    std::vector<std::optional<Value>> perRow;       // the model's value on each row of T (nullopt: not known)
};
Expression Read(Input& in);

}  // namespace fuzz::model
