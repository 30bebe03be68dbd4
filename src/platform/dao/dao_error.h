#pragma once
// Errors of the data-access layer carry Jet's error number, so that messages of the form
// "... " + number + " " + description come out as users know them.
#include <QString>

#include <stdexcept>

namespace dao {

// Jet error numbers the program tests for or reports.
namespace err {
constexpr int NoCurrentRecord = 3021;      // "Нет текущей записи."
constexpr int DuplicateKey = 3022;         // duplicate value in a unique index
constexpr int PathNotFound = 3044;
constexpr int FileNotFound = 3024;
constexpr int FileInUse = 3045;            // could not use the file; already in use
constexpr int CannotOpen = 3051;
constexpr int TooFewParameters = 3061;
constexpr int SyntaxError = 3075;          // syntax error in query expression
constexpr int SyntaxErrorStatement = 3000; // reserved error; generic statement failure
constexpr int TableNotFound = 3078;        // the input table or query was not found
constexpr int FieldTooSmall = 3163;
constexpr int NotUpdatable = 3027;         // database or object is read-only
constexpr int ItemNotFound = 3265;         // item not found in this collection
constexpr int UnrecognizedFormat = 3343;
constexpr int LockedByAnotherUser = 3356;
constexpr int DiskFull = 3035;             // system resource exceeded / disk full
constexpr int NotInTransaction = 3034;     // commit or rollback without BeginTrans
constexpr int UpdateWithoutEdit = 3020;    // Update or CancelUpdate without AddNew or Edit
constexpr int InvalidArgument = 3001;
constexpr int ObjectClosed = 3420;         // object invalid or no longer set
constexpr int ObjectExists = 3010;         // table or query already exists
constexpr int FieldExists = 3191;          // cannot define field more than once
constexpr int CannotDeleteField = 3280;    // cannot delete a field that is part of an index
constexpr int RecordDeleted = 3167;
constexpr int DataTypeMismatch = 3464;
constexpr int DataTypeConversion = 3421;   // a value that the field's type cannot hold
constexpr int CannotExecuteSelect = 3065;  // Execute given a SELECT
constexpr int DiskOrNetwork = 3043;        // disk or network error
constexpr int NullNotAllowed = 3314;       // a required field left Null
constexpr int DatabaseExists = 3204;       // the target file of a copy already exists
constexpr int FieldOverflow = 3349;        // numeric field overflow
constexpr int AmbiguousField = 3079;       // a field name that more than one table of the query has
constexpr int UndefinedFunction = 3085;    // an unknown function in an expression
constexpr int InvalidBookmark = 3159;      // not a bookmark of this recordset
constexpr int FieldNotUpdatable = 3164;    // a calculated field, or one of another table
constexpr int NotSupported = 3251;         // an operation the recordset's type does not allow
constexpr int Cancelled = 3059;            // the operation was stopped by the user
constexpr int TooManyCrosstabHeadings = 3205;
constexpr int OutOfMemory = 7;             // VBA's "out of memory"  // a crosstab with more column headings than a result may hold
}  // namespace err

// The Russian description of a Jet error number; "%1" in it stands for the name it is about
// (a file, a table, a query text), filled from arg.
QString ErrorDescription(int number, const QString& arg = QString());

class DaoError : public std::runtime_error {
public:
    DaoError(int number, QString description);
    // The number with its standard description (ErrorDescription).
    static DaoError Make(int number, const QString& arg = QString());
    int number() const noexcept { return number_; }
    // Russian text of the error, without its number.
    const QString& description() const noexcept { return description_; }

    // What SQLite reported behind it, for the log: its extended result code (0 when the error did
    // not come from SQLite) and its message.
    int sqliteCode() const noexcept { return sqliteCode_; }
    const QString& sqliteMessage() const noexcept { return sqliteMessage_; }
    DaoError& WithCause(int sqliteCode, const QString& sqliteMessage)
    {
        sqliteCode_ = sqliteCode;
        sqliteMessage_ = sqliteMessage;
        return *this;
    }

private:
    int number_;
    QString description_;
    int sqliteCode_ = 0;
    QString sqliteMessage_;
};

}  // namespace dao
