/*
 * Turns the bytes of one input into a Jet SELECT of a single expression and the values of its
 * parameters. ReadExpression starts Call, which picks an operation and has Argument make each
 * operand; Argument appends a value and writes "?", copies a literal, or goes back to Call one
 * level deeper. The input's cursor and the parameter list are shared by the whole recursion, so a
 * seed must be written in exactly the order read here.
 */
#include "jet_expression.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstring>

namespace fuzz {

// An input byte selects an entry by its position, modulo the 71 entries: 70 is the unary minus, 71
// is Abs again. Moving or inserting an entry changes what stored inputs mean.
const std::vector<Operation>& Operations()
{
    static const std::vector<Operation> ops = {
        // The VBA functions the translator knows, with the numbers of arguments it takes.
        {Operation::Function, "Abs", 1, 1},        {Operation::Function, "Asc", 1, 1},
        {Operation::Function, "AscW", 1, 1},       {Operation::Function, "Avg", 1, 1},
        {Operation::Function, "CBool", 1, 1},      {Operation::Function, "CCur", 1, 1},
        {Operation::Function, "CDate", 1, 1},      {Operation::Function, "CDbl", 1, 1},
        {Operation::Function, "Chr", 1, 1},        {Operation::Function, "ChrW", 1, 1},
        {Operation::Function, "CInt", 1, 1},       {Operation::Function, "CLng", 1, 1},
        {Operation::Function, "Count", 1, 1},      {Operation::Function, "CSng", 1, 1},
        {Operation::Function, "CStr", 1, 1},       {Operation::Function, "Date", 0, 0},
        {Operation::Function, "DateSerial", 3, 3}, {Operation::Function, "DateValue", 1, 1},
        {Operation::Function, "Day", 1, 1},        {Operation::Function, "First", 1, 1},
        {Operation::Function, "Fix", 1, 1},        {Operation::Function, "Format", 1, 2},
        {Operation::Function, "Hour", 1, 1},       {Operation::Function, "InStr", 2, 4},
        {Operation::Function, "Int", 1, 1},        {Operation::Function, "Last", 1, 1},
        {Operation::Function, "LCase", 1, 1},      {Operation::Function, "Left", 2, 2},
        {Operation::Function, "Len", 1, 1},        {Operation::Function, "LTrim", 1, 1},
        {Operation::Function, "Max", 1, 1},        {Operation::Function, "Mid", 2, 3},
        {Operation::Function, "Min", 1, 1},        {Operation::Function, "Minute", 1, 1},
        {Operation::Function, "Month", 1, 1},      {Operation::Function, "Now", 0, 0},
        {Operation::Function, "Replace", 3, 3},    {Operation::Function, "Right", 2, 2},
        {Operation::Function, "Round", 1, 2},      {Operation::Function, "RTrim", 1, 1},
        {Operation::Function, "Second", 1, 1},     {Operation::Function, "Sgn", 1, 1},
        {Operation::Function, "Space", 1, 1},      {Operation::Function, "Str", 1, 1},
        {Operation::Function, "StrComp", 2, 3},    {Operation::Function, "Sum", 1, 1},
        {Operation::Function, "Trim", 1, 1},       {Operation::Function, "UCase", 1, 1},
        {Operation::Function, "Val", 1, 1},        {Operation::Function, "Year", 1, 1},
        {Operation::Function, "IIf", 3, 3},        {Operation::Function, "Nz", 1, 2},
        {Operation::Function, "IsNull", 1, 1},
        // Operators.
        {Operation::Binary, "+", 2, 2},    {Operation::Binary, "-", 2, 2},   {Operation::Binary, "*", 2, 2},
        {Operation::Binary, "/", 2, 2},    {Operation::Binary, "\\", 2, 2},  {Operation::Binary, "Mod", 2, 2},
        {Operation::Binary, "^", 2, 2},    {Operation::Binary, "&", 2, 2},   {Operation::Binary, "=", 2, 2},
        {Operation::Binary, "<>", 2, 2},   {Operation::Binary, "<", 2, 2},   {Operation::Binary, ">=", 2, 2},
        {Operation::Binary, "Like", 2, 2}, {Operation::Binary, "And", 2, 2}, {Operation::Binary, "Or", 2, 2},
        {Operation::Binary, "Xor", 2, 2},  {Operation::Unary, "Not", 1, 1},  {Operation::Unary, "-", 1, 1},
    };
    return ops;
}

// The match is exact, case included, and the first entry wins: "-" gives the binary minus at 54,
// not the unary one at 70.
int OperationIndex(const char* name)
{
    const std::vector<Operation>& ops = Operations();
    for (size_t i = 0; i < ops.size(); ++i)
        if (std::strcmp(ops[i].name, name) == 0)
            return int(i);
    return -1;
}

namespace {

QString Argument(Input& in, dao::Params& params, int depth);

QString Call(Input& in, dao::Params& params, int depth)
{
    const std::vector<Operation>& ops = Operations();
    const Operation& op = ops[size_t(in.Pick(int(ops.size())))];
    int count = op.minArgs;
    // The count byte is read only for a range. InStr takes 2 to 4, so a byte of 4 gives 4 % 3 = 1
    // more, three arguments; Abs has no such byte.
    if (op.maxArgs > op.minArgs)
        count += in.Pick(op.maxArgs - op.minArgs + 1);
    QStringList args;
    // Operands are made left to right, as they stand in the text, so the values line up with their
    // "?" marks.
    for (int i = 0; i < count; ++i)
        args << Argument(in, params, depth + 1);
    const QString name = QString::fromLatin1(op.name);
    switch (op.form) {
    case Operation::Function:
        return name + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
    case Operation::Binary:
        // The parentheses keep the nesting as it was read, whatever the operators' precedence.
        return QLatin1Char('(') + args.value(0) + QLatin1Char(' ') + name + QLatin1Char(' ') + args.value(1) +
               QLatin1Char(')');
    case Operation::Unary:
        return QLatin1Char('(') + name + QLatin1Char(' ') + args.value(0) + QLatin1Char(')');
    }
    return {};
}

QString Argument(Input& in, dao::Params& params, int depth)
{
    auto param = [&](dao::FieldValue v) {
        params.push_back(std::move(v));
        return QStringLiteral("?");
    };
    // Past the end of the input the byte is 0, which is Null, so a short input still completes its
    // expression.
    switch (in.Byte() % kKinds) {
    case kNull:
        return param(dao::FieldValue::Null());
    case kDouble:
        return param(dao::FieldValue(in.Double()));
    case kInt64:
        return param(dao::FieldValue(std::int64_t(in.Int64())));
    case kSmall:
        // The byte is read as signed: 200 becomes -56.
        return param(dao::FieldValue(int(std::int8_t(in.Byte()))));
    case kText:
        return param(dao::FieldValue(QString::fromUtf8(in.Counted())));
    case kDate: {
        // The dates Jet holds: 01.01.100 to 31.12.9999.
        const qint64 days = -657434 + qint64(std::uint32_t(in.Int32()) % (657434u + 2958465u + 1u));
        const qint64 seconds = std::uint32_t(in.Int32()) % 86400u;
        // Day 0 is 30.12.1899. Four zero bytes give -657434, the earliest day; the unsigned cast
        // above keeps the remainder from being negative.
        const QDate day = QDate(1899, 12, 30).addDays(days);
        if (seconds == 0)
            return param(dao::FieldValue(day));
        return param(dao::FieldValue(QDateTime(day, QTime(0, 0)).addSecs(seconds)));
    }
    case kBool:
        return param(dao::FieldValue(in.Flag()));
    case kNested:
        // The outermost operands have depth 1 and each nested call adds one, so at most four calls
        // stand inside one another. This bounds the recursion on any input.
        if (depth >= 4)
            return param(dao::FieldValue::Null());
        return Call(in, params, depth);
    case kLiteral:
    default:
        // No parameter is added here, and the text may be no valid Jet at all.
        return QString::fromUtf8(in.Counted());
    }
}

}  // namespace

Expression ReadExpression(Input& in)
{
    Expression e;
    // The bytes 0, 3, 5 give "SELECT Abs(?) AS v" with the parameter 5; an empty input gives the
    // same text with Null.
    e.sql = QStringLiteral("SELECT ") + Call(in, e.params, 0) + QStringLiteral(" AS v");
    return e;
}

}  // namespace fuzz
