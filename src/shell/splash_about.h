#pragma once
// The splash window (frmSplash, shown at start, closes itself after two seconds or on a key) and the about
// window ("О программе", frmAbout).
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTimer;

namespace shell {

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 5;
inline constexpr int kVersionRevision = 0;

// "Версия 1.5.0"
QString VersionText();

class SplashScreen : public QDialog {
public:
    explicit SplashScreen(QWidget* parent = nullptr);

    QLabel* lblProductName;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* Label1;
    QLabel* lblCompany;
    QTimer* Timer1;

    void Timer1_Timer();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* lblDisclaimer;
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;

    // No system-information tool here: always the "unavailable" message.
    void StartSysInfo();
};

// Start-up's two showings of the splash: modal (waits until it has closed itself), and modeless
// (returns at once after painting it; it closes itself later).
void ShowSplashModal();
void ShowSplashModeless();
// The modeless splash while it is still on the screen, else nullptr.
SplashScreen* VisibleSplash();

}  // namespace shell
