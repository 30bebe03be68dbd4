// File -> Open goes on past the check of the file: the main window names the new file, reads its
// settings, and the lists opened afterwards show the new file's rows, not those of the database
// open before.
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/shell_data.h"
#include "shell/window_openers.h"
#include "support/reference_windows.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

namespace {

// A new database of the program under name in dir, with the given levels of training added and
// the register's setting.
QString MakeDatabase(const QString& dir, const QString& name, const QStringList& levels, int reestr)
{
    QString created;
    EXPECT_TRUE(CreateNewDatabase(created, 1));
    auto db = shell::CurrentDatabase();
    for (const QString& level : levels)
        db->Execute(QStringLiteral("INSERT INTO SPUR (NAIM, NAIMKZ) VALUES (?, ?)"),
                    {dao::FieldValue(level), dao::FieldValue(level + QStringLiteral(" кз"))});
    db->Execute(QStringLiteral("UPDATE INF SET reestr = ?"), {dao::FieldValue(reestr)});
    db->Close();
    shell::SetCurrentDatabase(nullptr);
    const QString path = QDir(dir).filePath(name);
    EXPECT_TRUE(QFile::rename(created, path));
    return path;
}

QStringList Column(const refbook::ListView* list, int column)
{
    QStringList out;
    for (int r = 0; r < list->Count(); ++r)
        out << list->SubItem(r, column);
    return out;
}

class OpenThrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        app::BuildAllCatalogues();
        app::StartupComplete = true;
        app::UseOpenOffice = false;
        shell::Openers() = shell::WindowOpeners{};
        refbook::RegisterReferenceWindowOpeners();
    }
    void TearDown() override
    {
        blankor::test::CloseMainWindow(main);
        shell::Openers() = shell::WindowOpeners{};
        shell::SetCurrentDatabase(nullptr);
    }
    refbook::ReferenceWindow* Levels()
    {
        app::CurSpravKind = 9;
        app::CurDocFamily = 0;
        shell::Openers().OpenReferenceWindow();
        QApplication::processEvents();
        for (QMdiSubWindow* sub : main->ChildWindows())
            if (auto* w = dynamic_cast<refbook::ReferenceWindow*>(sub->widget()); w && w->WindowKind == 9)
                return w;
        return nullptr;
    }
    shell::MainWindow* main = nullptr;
};

TEST_F(OpenThrough, TheListsShowTheOpenedFilesRows)
{
    const QString dir = blankor::test::NewTempDir(QStringLiteral("open-through"));
    const QString ours = MakeDatabase(dir, QStringLiteral("наша.mdb"), {QStringLiteral("Уровень нашей базы")}, 1);
    const QString theirs = MakeDatabase(
        dir, QStringLiteral("из другого колледжа.mdb"),
        {QStringLiteral("Уровень другого колледжа"), QStringLiteral("Ещё один уровень оттуда")}, 0);

    shell::SetCurrentDatabase(dao::Database::Open(ours, true));
    main = new shell::MainWindow;
    main->Form_Load();
    main->resize(1000, 700);
    main->show();
    ASSERT_TRUE(main->Item(QStringLiteral("mnuReestr"))->isVisible());
    refbook::ReferenceWindow* before = Levels();
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(Column(before->Спр, 1).contains(QStringLiteral("Уровень нашей базы")));

    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueFile(theirs);
    main->mnuFileOpen_Click();
    QApplication::processEvents();
    EXPECT_EQ(shell::CurrentDatabasePath(), theirs);
    EXPECT_EQ(main->StatusText(), QStringLiteral("Открыта база данных ") + QDir::toNativeSeparators(theirs));
    // The window's reads after the change: the register's command follows the new file's setting.
    EXPECT_FALSE(main->Item(QStringLiteral("mnuReestr"))->isVisible());
    EXPECT_TRUE(main->ChildWindows().isEmpty());  // the windows of the old database are closed

    refbook::ReferenceWindow* after = Levels();
    ASSERT_NE(after, nullptr);
    const QStringList names = Column(after->Спр, 1);
    EXPECT_TRUE(names.contains(QStringLiteral("Уровень другого колледжа"))) << names.join('|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Ещё один уровень оттуда")));
    EXPECT_FALSE(names.contains(QStringLiteral("Уровень нашей базы")));
    auto rs = shell::CurrentDatabase()->OpenRecordset(QStringLiteral("SELECT Count(*) AS n FROM SPUR"), dao::dbOpenSnapshot);
    EXPECT_EQ(after->Спр->Count(), rs->Fields(0).Value().toLong());
    for (const ui::ShownBox& b : ui::Dialogs::Shown())
        EXPECT_NE(b.kind, ui::ShownBox::Message) << b.text.toStdString();
}

}  // namespace
