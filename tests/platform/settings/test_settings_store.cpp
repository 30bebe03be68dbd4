#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace platform;

TEST(SettingsStore, MissingKeyReadsAsTheCallersDefault)
{
    EXPECT_EQ(ReadSetting("Settings", "BrowserWidth", "11000"), "11000");
    EXPECT_EQ(ReadSetting("User", "Passw"), "");
}

TEST(SettingsStore, SectionsAndKeysCompareWithoutCase)
{
    ASSERT_TRUE(WriteSetting("User", "IsOurHelp", "1"));
    EXPECT_EQ(ReadSetting("user", "isourhelp", "x"), "1");
    ASSERT_TRUE(WriteSetting("USER", "ISOURHELP", "0"));
    EXPECT_EQ(ReadSetting("User", "IsOurHelp", "x"), "0");
}

TEST(SettingsStore, KeepsCyrillicKeysAndValuesAndBlanks)
{
    ASSERT_TRUE(WriteSetting("Settings", "Логин", "Администратор"));
    ASSERT_TRUE(WriteSetting("User", "Passw", "  "));
    EXPECT_EQ(ReadSetting("Settings", "Логин"), "Администратор");
    EXPECT_EQ(ReadSetting("User", "Passw"), "  ");
    EXPECT_TRUE(QFile::exists(SettingsFilePath()));
}

TEST(ProgramFolder, FollowsBlankorHome)
{
    const QString home = qEnvironmentVariable("BLANKOR_HOME");
    EXPECT_EQ(ProgramFolder(), QDir::cleanPath(home));
    EXPECT_EQ(ProgramPath("logger"), QDir(home).filePath("logger"));
}
