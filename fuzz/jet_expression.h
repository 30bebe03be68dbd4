#pragma once
// The input of the Jet functions target: one Jet expression as a row of bytes, read into the SQL
// text "SELECT <expression> AS v" and the values of its "?" parameters.
//
//   expression := byte (an entry of Operations(): a function, an operator) [byte: the number of
//                 arguments, for a function that takes a range] argument...
//   argument   := byte (kind, modulo kKinds) and what the kind takes:
//                 0 Null, 1 Double (8 bytes), 2 64-bit integer (8 bytes), 3 small integer (1 byte),
//                 4 text (counted UTF-8), 5 date (days from 30.12.1899 as 4 bytes, then seconds
//                 as 4 bytes, each taken modulo its range: 01.01.100 to 31.12.9999, one day), 6 Boolean (1 byte), 7 an expression (Null below a depth of four),
//                 8 a literal written into the text as it stands (counted bytes: "1e300",
//                 "#1/1/2020#", "\"а\"", "True").
#include "fuzz_support.h"

#include "platform/dao/database.h"

#include <QString>

#include <vector>

namespace fuzz {

struct Operation {
    enum Form { Function, Binary, Unary } form;
    const char* name;
    int minArgs, maxArgs;
};

const std::vector<Operation>& Operations();

struct Expression {
    QString sql;          // "SELECT ... AS v"
    dao::Params params;
};

Expression ReadExpression(Input& in);

// Writing inputs of that shape (the seeds).
enum ArgumentKind : std::uint8_t {
    kNull = 0, kDouble, kInt64, kSmall, kText, kDate, kBool, kNested, kLiteral, kKinds
};
int OperationIndex(const char* name);  // -1 for a name not in the list

}  // namespace fuzz
