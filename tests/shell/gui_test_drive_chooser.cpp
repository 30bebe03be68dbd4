/*
 * Drives the dialog for choosing a drive by clicking its buttons and reading app::ChosenDrive and
 * app::DialogResult. ChosenDrive works both ways: the dialog takes its preselection from it and
 * leaves the answer in it. It therefore has to be set before a dialog is built, and each scope
 * ends one dialog before the next starts.
 */
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/drive_chooser.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QStorageInfo>
#include <QTest>

#include <gtest/gtest.h>

using shell::DriveChooserDialog;

TEST(DriveChooser, ChoosingRefusingAndCancelling)
{
    const QString root = QDir::toNativeSeparators(QStorageInfo::root().rootPath());
    ASSERT_TRUE(shell::DriveExists(root));
    EXPECT_FALSE(shell::DriveExists(QStringLiteral("/no/such/volume")));

    // A preselection that is no drive leaves the list as it starts; no message.
    app::ChosenDrive = QStringLiteral("/no/such/volume");
    ui::Dialogs::ClearScript();
    {
        DriveChooserDialog w;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Выбор диска"));
        EXPECT_EQ(w.Drive1->currentText(), QDir::toNativeSeparators(QStorageInfo(QDir::currentPath()).rootPath()));
        EXPECT_FALSE(app::DialogResult);
        EXPECT_TRUE(ui::Dialogs::Shown().empty());

        // A listed drive that is gone: refused, the window stays with the same choice.
        w.Drive1->addItem(QStringLiteral("/no/such/volume"));
        // setCurrentText picks an existing item unless the box is editable, so the path is added
        // to the list first.
        w.Drive1->setCurrentText(QStringLiteral("/no/such/volume"));
        w.OKButton->click();
        ASSERT_TRUE(ui::Dialogs::LastShown());
        EXPECT_EQ(ui::Dialogs::LastShown()->text,
                  QStringLiteral("Выбранный диск не существует, либо не готов носитель. Выберите другой диск или нажмите Отмена."));
        EXPECT_NE(w.result(), QDialog::Accepted);
        EXPECT_EQ(w.Drive1->currentText(), QStringLiteral("/no/such/volume"));
        w.CancelButton->click();
        // Cancel empties the incoming value instead of keeping it.
        EXPECT_TRUE(app::ChosenDrive.isEmpty());
        EXPECT_FALSE(app::DialogResult);
    }

    app::ChosenDrive = root;
    {
        DriveChooserDialog w;
        EXPECT_EQ(w.Drive1->currentText(), root);
        w.OKButton->click();
        EXPECT_TRUE(app::DialogResult);
        EXPECT_EQ(app::ChosenDrive, root);
    }

    // Esc is Отмена; the close box leaves the incoming drive.
    {
        // ChosenDrive still holds root from the accepted dialog, so finding it empty shows that
        // Esc cleared it.
        DriveChooserDialog w;
        w.show();
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_TRUE(app::ChosenDrive.isEmpty());
    }
    // Esc emptied the value, so it is set again for the close box to keep.
    app::ChosenDrive = root;
    {
        DriveChooserDialog w;
        w.show();
        w.close();
        EXPECT_FALSE(app::DialogResult);
        EXPECT_EQ(app::ChosenDrive, root);
    }
}
