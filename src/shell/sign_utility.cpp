#include "shell/sign_utility.h"

#include "platform/mail/download.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "platform/ui/twips.h"
#include "shell/app_state.h"
#include "shell/icons.h"
#include "shell/main_window.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace shell {

SignUtilityDialog::SignUtilityDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setOpenExternalLinks(true);
    Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Закрыть"), this);
    Cancel->setAutoDefault(false);
    for (QPushButton* b : {Ok, Cancel})
        b->setMinimumSize(ui::TwipsToPixelsX(1215), ui::TwipsToPixelsY(315));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Ok);
    buttons->addSpacing(ui::TwipsToPixelsX(100));
    buttons->addWidget(Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WebBrowser1, 1);
    layout->addLayout(buttons);
    QObject::connect(Ok, &QPushButton::clicked, this, [this] { Ok_Click(); });
    QObject::connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });
}

void SignUtilityDialog::Form_Load()
{
    setWindowIcon(ProgramIcon());
    resize(ui::TwipsToPixelsX(8000), height());
    if (app::SignUtilityMode) {
        setWindowTitle(QStringLiteral("Инструкция по запросу ЭП"));
        Ok->setText(QStringLiteral("Установить"));
        const QString page = app::SignInstructionPage.isEmpty()
                                 ? platform::ProgramPath(QStringLiteral("Инструкция/index.htm"))
                                 : app::SignInstructionPage;
        if (QFileInfo::exists(page))
            WebBrowser1->setSource(QUrl::fromLocalFile(page));
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void SignUtilityDialog::Ok_Click()
{
    if (!app::SignUtilityMode) {
        app::DialogResult = true;
        accept();
        return;
    }
    SetStatusText(QStringLiteral("Установка программы \"Штампель.\""));
    const QString url = platform::ReadSetting(QStringLiteral("Settings"), kStampelUrlKey).trimmed();
    const QString target = platform::ProgramPath(kStampelFile);
    if (url.isEmpty()) {
        ui::Dialogs::Message(QStringLiteral("Адрес загрузки программы \"Штампель\" не задан. Укажите адрес https:// "
                                            "в файле настроек %1: раздел [Settings], ключ StampelUrl.")
                                 .arg(QDir::toNativeSeparators(platform::SettingsFilePath())),
                             ui::Buttons::OK, ui::Icon::Warning, {}, this);
    } else if (!url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        ui::Dialogs::Message(QStringLiteral("Программа \"Штампель\" загружается только по защищенному адресу https://. "
                                            "Адрес в настройках: ") + url,
                             ui::Buttons::OK, ui::Icon::Warning, {}, this);
    } else {
        // The download waits on the network: off the window's thread, "Отмена" stops it.
        platform::mail::DownloadResult r;
        {
            ui::LongWork work(QStringLiteral("Установка программы \"Штампель.\""), 0, true, this);
            const std::atomic<bool>* cancel = &work.CancelFlag();
            r = ui::LongWork::Call([&url, &target, cancel] { return platform::mail::Download(url, target, cancel); });
        }
        if (r.ok)
            QDesktopServices::openUrl(QUrl::fromLocalFile(target));
        else
            ui::Dialogs::Message(r.error, ui::Buttons::OK, ui::Icon::Warning, {}, this);
    }
    app::SignUtilityMode = false;
}

void SignUtilityDialog::Cancel_Click()
{
    app::DialogResult = false;
    QDialog::reject();
}

void SignUtilityDialog::reject()
{
    Cancel_Click();
}

void ShowSignUtility(QWidget* owner)
{
    SignUtilityDialog window(owner);
    window.Form_Load();
    window.exec();
}

}  // namespace shell
