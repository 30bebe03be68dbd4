#pragma once
// Small helpers shared by the import passes and the grade tools.
#include "import/import_engine.h"
#include "platform/dao/dao_error.h"
#include "platform/dao/database.h"
#include "platform/dao/field_value.h"
#include "platform/dao/jet_text.h"

#include <QString>

#include <functional>
#include <optional>

namespace import::detail {

// "number description", as the messages show a database error.
inline QString DaoErrorText(const dao::DaoError& e)
{
    return QString::number(e.number()) + QLatin1Char(' ') + e.description();
}

// A key or count read from a query: no row and no value both give 0.
inline qint64 NumberOf(const std::optional<dao::FieldValue>& v)
{
    if (!v || v->isNull() || v->isEmpty())
        return 0;
    return qint64(dao::VbVal(v->toString()));
}

// One transaction around a command's writes: rolled back unless committed.
class Transaction {
public:
    explicit Transaction(dao::Database& db) : db_(db) { db_.BeginTrans(); }
    ~Transaction()
    {
        if (open_) {
            try {
                db_.Rollback();
            } catch (...) {
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit()
    {
        db_.CommitTrans();
        open_ = false;
    }

private:
    dao::Database& db_;
    bool open_ = true;
};

// The end of a pass that wrote rows: when the database refused some, `writeRest` decides whether
// the others stay; then the pass's transaction is committed. False (result cancelled, count 0)
// when nothing is to stay: the transaction then rolls back as it goes out of scope.
inline bool CommitWrittenRows(Transaction& transaction, PassResult& result,
                              const std::function<bool(const QVector<RowProblem>&, int saved)>& writeRest)
{
    if (!result.problems.isEmpty() && !(writeRest && writeRest(result.problems, result.count))) {
        result.cancelled = true;
        result.count = 0;
        return false;
    }
    transaction.Commit();
    return true;
}

// A pass that failed as a whole: nothing written, the cause kept for the message.
inline void PassFailed(PassResult& result, const dao::DaoError& e)
{
    result.failed = true;
    result.count = 0;
    result.error = DaoErrorText(e);
}

}  // namespace import::detail
