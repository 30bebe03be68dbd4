/*
 * Runs the sign utility dialog against loopback web servers and checks what reaches the program
 * folder and the desktop's opener. The StampelUrl setting names the address; the first OK in
 * SignUtilityMode downloads the installer and hands it to the opener, and a second OK accepts the
 * dialog. The mode flag, DialogResult, the settings and the URL handler belong to the whole
 * process, so the test sets them before each use.
 */
#include "platform/mail/loopback_peers.h"
#include "platform/mail/smtp.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/sign_utility.h"

#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

using blankor::test::HttpPeer;
using shell::SignUtilityDialog;

// Stands for the desktop's opener: records what it was asked to open.
class OpenerRecorder : public QObject {
    Q_OBJECT
public:
    // Keeps repeats and their order, so a second opening of the same file would show in the size.
    QList<QUrl> opened;
public slots:
    // Found by its name at run time through setUrlHandler, so the name and the QUrl parameter must
    // stay as they are, and the class needs Q_OBJECT.
    void open(const QUrl& url) { opened << url; }
};

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

}  // namespace

TEST(SignUtility, InstallerIsDownloadedWholeAndHandedToTheOpener)
{
    platform::mail::SetTrustedCaFile(blankor::test::LoopbackCertificate::Get().cert);
    OpenerRecorder opener;
    // From here on, file links opened through QDesktopServices go to the recorder, so no installer
    // is really started.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");

    const QString served = blankor::test::NewTempDir(QStringLiteral("served"));
    const QByteArray installer(100000, 'I');
    Write(served + QStringLiteral("/stampel.exe"), installer);
    HttpPeer https(served, true);
    HttpPeer http(served, false);
    ASSERT_TRUE(https.started());
    ASSERT_TRUE(http.started());
    const QString target = platform::ProgramPath(QStringLiteral("stampel.exe"));
    // An older file under the target name shows whether a refused or broken download touches it:
    // its bytes must survive all four cases.
    Write(target, "earlier installer");

    struct Case { const char* what; QString url; QString textStart; };
    // The plain http case serves the very file that later succeeds over https, so the scheme alone
    // is the reason for the refusal. Only the start of each message is compared, since the
    // download errors go on after "с адреса ".
    const Case refused[] = {
        {"no address", QString(), QStringLiteral("Адрес загрузки программы \"Штампель\" не задан.")},
        {"plain http", http.Url(QStringLiteral("stampel.exe")),
         QStringLiteral("Программа \"Штампель\" загружается только по защищенному адресу https://.")},
        {"cut off", https.Url(QStringLiteral("cut/stampel.exe")), QStringLiteral("Не удается загрузить файл с адреса ")},
        {"missing", https.Url(QStringLiteral("nothing.exe")), QStringLiteral("Не удается загрузить файл с адреса ")},
    };
    for (const Case& c : refused) {
        platform::WriteSetting(QStringLiteral("Settings"), QStringLiteral("StampelUrl"), c.url);
        ui::Dialogs::ClearScript();
        // Has to be set for each round, because Ok_Click switches it off even when the download
        // fails.
        app::SignUtilityMode = true;
        SignUtilityDialog w;
        w.Form_Load();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Инструкция по запросу ЭП"));
        EXPECT_EQ(w.Ok->text(), QStringLiteral("Установить"));
        w.Ok_Click();
        ASSERT_TRUE(ui::Dialogs::LastShown()) << c.what;
        EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(c.textStart)) << c.what << ": "
                                                                           << ui::Dialogs::LastShown()->text.toStdString();
        EXPECT_EQ(ReadAll(target), QByteArray("earlier installer")) << c.what;
        EXPECT_FALSE(app::SignUtilityMode);
        EXPECT_TRUE(opener.opened.isEmpty()) << c.what;
    }

    platform::WriteSetting(QStringLiteral("Settings"), QStringLiteral("StampelUrl"), https.Url(QStringLiteral("stampel.exe")));
    ui::Dialogs::ClearScript();
    app::SignUtilityMode = true;
    // Starts as false, so that the true expected below can only come from the second OK.
    app::DialogResult = false;
    SignUtilityDialog w;
    w.Form_Load();
    w.Ok_Click();
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    EXPECT_EQ(ReadAll(target), installer);
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(target)});
    EXPECT_NE(w.result(), QDialog::Accepted);   // the window stays for its second OK
    w.Ok_Click();
    EXPECT_TRUE(app::DialogResult);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(opener.opened.size(), 1);

    app::SignUtilityMode = true;
    // Starts as true, so that the false below shows that Cancel resets it; click() also proves
    // that the button is connected.
    app::DialogResult = true;
    SignUtilityDialog closing;
    closing.Form_Load();
    closing.Cancel->click();
    EXPECT_FALSE(app::DialogResult);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

#include "mail_test_sign_utility.moc"
