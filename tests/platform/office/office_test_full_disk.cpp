// A document saved to a full disk: the save fails saying that the disk is full, in plain words (the
// office's own for the log), and leaves nothing in the folder (no copy, no office lock file). The disk is a
// small file system of the test's own (needs the right to mount one; skipped otherwise).
#include "platform/office/office.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/mount.h>

#include <gtest/gtest.h>

namespace {

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = blankor::test::NewTempDir(QStringLiteral("full-disk"));
        if (::mount("tmpfs", QFile::encodeName(dir_).constData(), "tmpfs", 0, "size=512k") != 0)
            GTEST_SKIP() << "no small file system can be mounted here: " << strerror(errno);
        mounted_ = true;
        // Filled up to its last byte.
        QFile filler(dir_ + QStringLiteral("/заполнено"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
    }
    void TearDown() override
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
    }
    QString dir_;
    bool mounted_ = false;
};

}  // namespace

TEST_F(FullDisk, ASaveSaysTheDiskIsFullAndLeavesNothingBehind)
{
    office::Office& office = office::Current();
    for (const char* name : {"Список.ods", "Список.xls"}) {
        SCOPED_TRACE(name);
        auto doc = office.NewSpreadsheet();
        office::Block block;
        for (int r = 0; r < 500; ++r)
            block.push_back({office::CellValue(QStringLiteral("Студент %1").arg(r)), office::CellValue(r)});
        doc->SheetAt(0).SetValues(1, 1, block);
        const QString path = dir_ + QLatin1Char('/') + QString::fromUtf8(name);
        try {
            doc->SaveAs(path);
            ADD_FAILURE() << "saved to a full disk";
        } catch (const office::Error& e) {
            EXPECT_EQ(e.number(), office::kErrFileAccess);
            // In plain words: the office's own (its functions, its source files) go to the log only.
            EXPECT_EQ(e.description(), QStringLiteral("Файл не удалось сохранить: ") + path +
                                           QStringLiteral(": недостаточно места на диске"));
        }
        doc->Close();
        EXPECT_EQ(QDir(dir_).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("заполнено")});
    }
}
