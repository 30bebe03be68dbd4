#pragma once
// SignUtilityDialog (frmObnova): the instruction page for obtaining an electronic signature and, on
// the first OK, the download of the signature utility's installer. The installer arrives complete
// or not at all (the earlier file stays until the new one is whole) and is handed to the desktop's
// opener; the program never executes it itself.
#include <QDialog>
#include <QString>

class QPushButton;
class QTextBrowser;

namespace shell {

// Where the installer is downloaded from: setting Settings/StampelUrl, an https:// address.
inline const QString kStampelUrlKey = QStringLiteral("StampelUrl");
// The installer's file in the program folder.
inline const QString kStampelFile = QStringLiteral("stampel.exe");

class SignUtilityDialog : public QDialog {
public:
    explicit SignUtilityDialog(QWidget* parent = nullptr);

    QTextBrowser* WebBrowser1;
    QPushButton* Ok;
    QPushButton* Cancel;   // "Закрыть"

    void Form_Load();
    void Ok_Click();
    void Cancel_Click();

protected:
    void reject() override;   // Esc and the close box count as "Закрыть"
};

// Shows a new signature-utility window modally over owner (app::SignUtilityMode set by the caller).
void ShowSignUtility(QWidget* owner);

}  // namespace shell
