#pragma once
// A table of the open database renamed under the program's windows, as another program working
// on the file would rename it, and given its name back when the object goes (or at Back()).
#include "data/app_database.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <utility>

namespace blankor::test {

class RenamedTable {
public:
    explicit RenamedTable(const QString& name) : name_(name), away_(Rename(name, Away())) {}
    ~RenamedTable() { Back(); }
    RenamedTable(const RenamedTable&) = delete;
    RenamedTable& operator=(const RenamedTable&) = delete;

    bool ok() const { return away_; }
    void Back()
    {
        if (std::exchange(away_, false))
            Rename(Away(), name_);
    }

private:
    QString Away() const { return name_ + QStringLiteral("_away"); }
    static bool Rename(const QString& from, const QString& to)
    {
        const QByteArray sql = ("ALTER TABLE [" + from + "] RENAME TO [" + to + "]").toUtf8();
        char* error = nullptr;
        const int rc = sqlite3_exec(AppDatabase->Handle(), sql.constData(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK)
            ADD_FAILURE() << sql.constData() << ": " << (error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        return rc == SQLITE_OK;
    }

    QString name_;
    bool away_;
};

}  // namespace blankor::test
