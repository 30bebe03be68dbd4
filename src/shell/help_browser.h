#pragma once
// The assistant "Ваш Помощник" (frmBrowser): a child window of the main window over the local pages of
// "Divazivu Zuz". A link whose last path component names a command runs that command of the main
// window and the page stays; other local pages open in the window, other addresses in the
// system's browser.
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QTextBrowser;
class QUrl;

namespace shell {

class MainWindow;

// One command link of the assistant's pages: the link name and the main window's member it runs.
struct AssistantLink {
    QString name;
    QString member;
    void (MainWindow::*run)();
};

// The 30 command links, in the order they are tested.
const std::vector<AssistantLink>& AssistantLinks();

// Opens the assistant, or brings it to the front, when force is set or the user's start-up
// setting allows it. Without force a missing start page is passed over in silence.
void OpenAssistant(bool force);

class HelpBrowserWindow : public QWidget {
public:
    explicit HelpBrowserWindow(QWidget* parent = nullptr);

    QTextBrowser* WebBrowser1;
    QCheckBox* Check1;

    // Loads the start page and the check box. False: the start page is missing and the window
    // is to be unloaded. placement receives the position and size in pixels within the main
    // window's client area, maximized whether it opens maximized.
    bool Form_Load(QRect* placement = nullptr, bool* maximized = nullptr);

    // The navigation rule: true lets the navigation to url go ahead; false refuses it (the page
    // stays), after running the link's command when it names one.
    bool BeforeNavigate2(const QUrl& url);

    void Check1_Click();

    // Runs a command link. The default calls the member of the main window (nothing without one);
    // tests put a recorder in its place. An empty function restores the default.
    static void SetCommandRunner(std::function<void(const AssistantLink&)> runner);

    // The open assistant window, or nullptr.
    static HelpBrowserWindow* Current();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Unload();
    void Follow(const QUrl& url);
    bool startPageLoaded_ = false;
};

}  // namespace shell
