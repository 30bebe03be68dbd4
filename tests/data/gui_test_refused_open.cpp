// A file the open refuses (a damaged page, 3343): the message that ends the open stands alone,
// the open's progress dialog closed before it comes.
#include "data/check_db_structure.h"

#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Overwrites one page in the middle of the file (pages of 4096 bytes) with garbage.
void DamagePage(const QString& path, int page)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), qint64(page + 1) * 4096);
    ASSERT_TRUE(f.seek(qint64(page) * 4096));
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 37 + 11) & 0xff);
    f.write(junk);
}

bool ProgressShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
            return true;
    return false;
}

TEST(RefusedOpen, TheDamagedFileMessageHasNoProgressDialogUnderIt)
{
    qputenv("BLANKOR_HOME", blankor::test::NewTempDir(QStringLiteral("home")).toUtf8());
    const QString path = QDir(blankor::test::NewTempDir(QStringLiteral("db"))).filePath(QStringLiteral("bkkaz.mdb"));
    ui::Dialogs::SetScripted(true);
    ASSERT_TRUE(CheckDbStructure(path, true));
    {
        auto db = dao::Database::Open(path);
        db->BeginTrans();
        for (int i = 0; i < 400; ++i)
            db->Execute(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)"),
                        {dao::FieldValue(QStringLiteral("Дисциплина %1").arg(i)),
                         dao::FieldValue(QStringLiteral("Пән %1").arg(i))});
        db->CommitTrans();
        db->Close();
    }
    DamagePage(path, 30);

    // The open's dialog shows as soon as its work begins (it did under the box before); the box is
    // looked at when it is up.
    ui::LongWork::SetImmediate(true);
    ui::Dialogs::SetScripted(false);
    bool progressUnderTheBox = true;
    QString text;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        look.stop();
        text = box->text();
        progressUnderTheBox = ProgressShown();
        box->done(QMessageBox::Ok);
    });
    look.start(5);
    const bool opened = CheckDbStructure(path, false);
    look.stop();
    ui::LongWork::SetImmediate(false);
    ui::Dialogs::SetScripted(true);

    EXPECT_FALSE(opened);
    EXPECT_EQ(text, QStringLiteral("Не удалось открыть файл базы данных ") + path +
                        QStringLiteral(". Ошибка: 3343 Нераспознаваемый формат базы данных '") + path +
                        QStringLiteral("'."));
    EXPECT_FALSE(progressUnderTheBox);
}

}  // namespace
