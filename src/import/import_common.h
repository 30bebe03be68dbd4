#pragma once
// Small helpers shared by the import passes and the grade tools.
#include "platform/dao/dao_error.h"
#include "platform/dao/database.h"
#include "platform/dao/field_value.h"
#include "platform/dao/jet_text.h"

#include <QString>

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

}  // namespace import::detail
