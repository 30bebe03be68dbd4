#pragma once
// A database of the program's own schema for the reference-book tests: made by the program's
// creation step (reference rows only, or with the sample institution), opened as AppDatabase.
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/dialogs.h"
#include "shell/catalogue.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace refbook::test {

class DatabaseFixture : public ::testing::Test {
protected:
    // referenceOnly: 1 = the reference vocabulary only, 0 = with the sample institution.
    void OpenNew(int referenceOnly)
    {
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, referenceOnly));
        ASSERT_TRUE(AppDatabase);
    }
    void TearDown() override
    {
        CloseDatabase();
    }
    void Exec(const QString& sql, const dao::Params& params = {}) { AppDatabase->Execute(sql, params); }
    int LastId(const QString& table, const QString& key)
    {
        return GetSqlValue(QStringLiteral("SELECT Max(%1) AS m FROM %2").arg(key, table), QStringLiteral("m")).toLong();
    }
};

}  // namespace refbook::test
