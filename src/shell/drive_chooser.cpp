/*
 * Offers the mounted volumes in a dialog and hands the result back through two shared values,
 * app::ChosenDrive and app::DialogResult. The constructor fills the list and ends with Form_Load,
 * which applies the preselection, so ChosenDrive has to be set before the dialog is constructed.
 * OK tests the volume again before storing it, while Отмена empties the stored drive.
 */
#include "shell/drive_chooser.h"

#include "platform/ui/dialogs.h"
#include "shell/app_state.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

namespace shell {

bool DriveExists(const QString& drive)
{
    if (drive.isEmpty())
        return false;
    // QStorageInfo accepts a path inside a volume and reports that volume, so the root is compared
    // as well: "D:/Data" has the root "D:/" and is refused.
    const QStorageInfo info(drive);
    return info.isValid() && info.isReady() && QDir(info.rootPath()) == QDir(drive);
}

DriveChooserDialog::DriveChooserDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Выбор диска"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setAutoDefault(false);
    Frame1 = new QGroupBox(QStringLiteral("Выберите диск:"), this);
    Drive1 = new QComboBox(Frame1);
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady())
            Drive1->addItem(QDir::toNativeSeparators(v.rootPath()));
    Drive1->setCurrentText(QDir::toNativeSeparators(QStorageInfo(QDir::currentPath()).rootPath()));
    (new QVBoxLayout(Frame1))->addWidget(Drive1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);
    setTabOrder(OKButton, CancelButton);
    setTabOrder(CancelButton, Drive1);
    QObject::connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    QObject::connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    Form_Load();
}

void DriveChooserDialog::Form_Load()
{
    if (!app::ChosenDrive.isEmpty() && DriveExists(app::ChosenDrive)) {
        const int i = Drive1->findText(QDir::toNativeSeparators(app::ChosenDrive));
        if (i >= 0)
            Drive1->setCurrentIndex(i);
    }
    // Stays false unless OK succeeds, so the close box counts as no choice although ChosenDrive
    // then keeps its incoming value.
    app::DialogResult = false;
}

void DriveChooserDialog::OKButton_Click()
{
    // The volume may have gone since the list was filled; the dialog then stays open for another
    // choice.
    if (!DriveExists(Drive1->currentText())) {
        ui::Dialogs::Message(QStringLiteral("Выбранный диск не существует, либо не готов носитель. Выберите другой диск или нажмите Отмена."),
                             ui::Buttons::OK, ui::Icon::Warning, {}, this);
        return;
    }
    app::ChosenDrive = Drive1->currentText();
    app::DialogResult = true;
    accept();
}

void DriveChooserDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would answer Esc with reject() alone, which leaves ChosenDrive filled; pressing the
    // button clears it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DriveChooserDialog::CancelButton_Click()
{
    app::DialogResult = false;
    app::ChosenDrive.clear();
    reject();
}

}  // namespace shell
