#pragma once
// DriveChooserDialog (frmDrive): picks a disk. Mounted volumes stand for drives: each is named by
// its mount point.
#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace app {
// In: the drive to preselect (may be empty). Out: the chosen drive after OK, empty after Отмена.
inline QString ChosenDrive;
}  // namespace app

namespace shell {

// True when the path is the mount point of a volume that is mounted and ready.
bool DriveExists(const QString& drive);

class DriveChooserDialog : public QDialog {
public:
    explicit DriveChooserDialog(QWidget* parent = nullptr);

    QPushButton* OKButton;
    QPushButton* CancelButton;
    QGroupBox* Frame1;
    QComboBox* Drive1;   // the mounted volumes; the current item is the current drive

    void Form_Load();
    void OKButton_Click();
    void CancelButton_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;   // Esc presses Отмена; the close box only closes
};

}  // namespace shell
