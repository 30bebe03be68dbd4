// The record card's load step and pages, offscreen, on databases built by the tests.
#include "card/card_dialog.h"
#include "card/card_openers.h"
#include "card/card_widgets.h"
#include "card/field_tables.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"
#include "shell/window_openers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using card::CardDialog;

class CardDialogTest : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        ui::Dialogs::SetScripted(true);
        app::CurRecordId = 0;
        app::CopyRecordFlag = false;
        app::CurGroupId = 0;
        app::CurGroupListIndex = -1;
        app::ParentRecordId = 0;
        app::CurDocFamily = 0;
        app::UseOpenOffice = false;
    }
    void TearDown() override
    {
        card::Hooks() = card::CardHooks{};
        DatabaseFixture::TearDown();
    }
    // Opens the card of a kind on a row (0 new); nullptr when the load refused.
    std::unique_ptr<CardDialog> Open(int kind, int id, bool copy = false)
    {
        app::CurSpravKind = kind;
        app::CurRecordId = id;
        app::CopyRecordFlag = copy;
        auto card = std::make_unique<CardDialog>();
        if (!card->Load())
            return nullptr;
        return card;
    }
};

// Every card of the sample database opens on its first row and on a new row.
TEST_F(CardDialogTest, EveryKindOpensOnTheSampleDatabase)
{
    OpenNew(0);
    for (int kind = 0; kind <= 22; ++kind) {
        if (!card::HasCard(kind) || kind == card::kFindCardKind)
            continue;
        SCOPED_TRACE(kind);
        const QString table = kind == card::kBlankKind ? QStringLiteral("BLANK") : app::CatalogueTableName(kind);
        const QString key = kind == card::kBlankKind ? QStringLiteral("idbl")
                            : kind == 0              ? QStringLiteral("IDE")
                                                     : app::CatalogueKeyField(kind);
        const int id = LastId(table, key);
        if (id > 0) {
            auto card = Open(kind, id);
            ASSERT_TRUE(card);
            EXPECT_FALSE(card->windowTitle().isEmpty());
        }
        auto fresh = Open(kind, 0);
        ASSERT_TRUE(fresh);
    }
    if (const char* dir = getenv("BLANKOR_CARD_SHOTS")) {
        struct Shot {
            int kind;
            const char* name;
        };
        for (const Shot& s : {Shot{3, "student"}, Shot{4, "group"}, Shot{15, "organisation"}, Shot{11, "templates"},
                              Shot{0, "grade"}, Shot{5, "curriculum"}, Shot{21, "receipt"}}) {
            const QString table = app::CatalogueTableName(s.kind);
            const int id = LastId(table, s.kind == 0 ? QStringLiteral("IDE") : app::CatalogueKeyField(s.kind));
            auto card = Open(s.kind, id);
            ASSERT_TRUE(card) << s.name;
            card->show();
            const int tabs = s.kind == 3 ? 6 : 1;
            for (int t = 0; t < tabs; ++t) {
                if (s.kind == 3)
                    card->TabStrip()->setCurrentIndex(t);
                QApplication::processEvents();
                card->grab().save(QDir(QString::fromUtf8(dir)).filePath(QStringLiteral("%1_%2.png").arg(QString::fromLatin1(s.name)).arg(t)));
            }
        }
    }
}

}  // namespace
