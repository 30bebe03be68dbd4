#pragma once
// A database of the program's own schema for the card's save tests, opened as AppDatabase, with
// the shared window parameters reset.
#include "card/card_fields.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"

#include <sqlite3.h>

namespace card::test {

class CardDatabase : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        OpenNew(1);
        ui::Dialogs::SetScripted(true);
        app::CurRecordId = 0;
        app::CopyRecordFlag = false;
        app::DialogResult = false;
        app::DataChangeCount = 0;
        app::CurDocFamily = 0;
        Hooks() = CardHooks{};
    }
    void TearDown() override
    {
        Hooks() = CardHooks{};
        ui::Dialogs::ClearScript();
        DatabaseFixture::TearDown();
    }
    // Raw statement for fixture set-up that the access layer does not offer (triggers).
    void Raw(const char* sql)
    {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(), sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }
    QString Value(const QString& sql, const QString& field, const dao::Params& params = {})
    {
        const dao::FieldValue v = GetSqlValue(sql, field, params);
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
    std::vector<QString> Texts()
    {
        std::vector<QString> out;
        for (const ui::ShownBox& b : ui::Dialogs::Shown())
            out.push_back(b.text);
        return out;
    }
};

}  // namespace card::test
