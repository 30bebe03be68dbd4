/*
 * Checks the start-up splash and the About box by their texts and the ways each is closed. The
 * splash deletes itself after a key or its timer handler, so the test holds it through a guarded
 * pointer and runs the pending deletion by hand. The About box lives on the stack and is only
 * hidden, which lets one object be closed twice.
 */
#include "shell/splash_about.h"

#include "platform/settings/program_folder.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(Splash, ShowsTheProductAndClosesOnAKeyOrItsTimer)
{
    QPointer<shell::SplashScreen> splash = new shell::SplashScreen;
    EXPECT_EQ(splash->windowTitle(), QString());
    EXPECT_EQ(splash->lblProductName->text(), QStringLiteral("Бланкор"));
    EXPECT_EQ(splash->lblVersion->text(), QStringLiteral("Версия 1.5.0"));
    EXPECT_EQ(splash->Label1->text(), QStringLiteral("Rovaduzar"));
    EXPECT_EQ(splash->lblDescription->text(),
              QStringLiteral("Программа для печати аттестатов и свидетельств об общем среднем образовании, дипломов о техническом и профессиональном образовании, свидетельств о профессиональном обучении, медицинских сертификатов, академических справок."));
    EXPECT_EQ(splash->lblDescription->font().pointSize(), 8);
    EXPECT_EQ(splash->Timer1->interval(), 2000);
    EXPECT_TRUE(splash->Timer1->isActive());
    splash->show();
    QTest::keyClick(splash.data(), Qt::Key_Space);
    // No event loop runs here, so a deferred deletion stays queued until it is sent; only then
    // does the QPointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(splash);

    splash = new shell::SplashScreen;
    splash->show();
    // Calling the handler directly spares the two-second wait.
    splash->Timer1_Timer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(splash);

    QFile log(platform::ProgramPath(QStringLiteral("logger")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // One line for each of the two splashes made above.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("Открытие окна сплеш")), 2);
}

TEST(About, OkClosesIt)
{
    shell::AboutDialog about;
    EXPECT_EQ(about.lblDescription->text(),
              QStringLiteral("Программа для печати выпускных документов государственного образца Республики Rovaduzar."));
    EXPECT_EQ(about.cmdSysInfo->text(), QStringLiteral("&System Info..."));
    about.show();
    about.cmdOK->click();
    EXPECT_FALSE(about.isVisible());
    about.show();
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
}
