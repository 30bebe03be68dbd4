/*
 * Shows the assistant's local pages in a window and turns their links into commands of the main
 * window. OpenAssistant checks the stored setting, then brings the open window forward or builds
 * one and runs Form_Load before the window gets its frame. A clicked link first passes
 * BeforeNavigate2, which handles it or leaves it to Follow. Closing the window saves its placement
 * in twips, and the next Form_Load reads it back and checks it against the client area of that
 * moment.
 */
#include "shell/help_browser.h"

#include "data/log.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "platform/ui/mdi.h"
#include "platform/ui/twips.h"
#include "shell/app_state.h"
#include "shell/icons.h"
#include "shell/main_window.h"
#include "shell/shell_data.h"

#include <QCheckBox>
#include <QDir>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace shell {

namespace {

const QString kUser = QStringLiteral("User");
const QString kSettings = QStringLiteral("Settings");
const QString kIsOurHelp = QStringLiteral("IsOurHelp");
const QString kCaption = QStringLiteral("Ваш Помощник");
// Height of the strip under the page that holds the check box. There are 1440 twips to an inch, so
// 300 make 20 pixels at 96 dpi.
constexpr int kStripTwips = 300;

// The one open assistant window. QPointer turns null when the window is destroyed, so
// OpenAssistant cannot reach a deleted window through it.
QPointer<HelpBrowserWindow> g_current;
// Shared by the whole program and not tied to a window; while it is empty, DefaultRunner does the
// work.
std::function<void(const AssistantLink&)> g_runner;

// OpenAssistant, Form_Load and BeforeNavigate2 each ask here anew, so changing AssistantStartPage
// while the window is open also changes which file name the navigation rule takes for the start
// page.
QString StartPage()
{
    return app::AssistantStartPage.isEmpty() ? platform::ProgramPath(QStringLiteral("Divazivu Zuz/index.htm"))
                                             : app::AssistantStartPage;
}

// IsOurHelp, written as "1" when it is empty. ok is false when the write failed.
QString ReadIsOurHelp(bool* ok = nullptr)
{
    QString value = platform::ReadSetting(kUser, kIsOurHelp);
    bool written = true;
    if (value.isEmpty()) {
        // The returned value becomes "1" even when this write fails; only ok tells the caller the
        // difference.
        written = platform::WriteSetting(kUser, kIsOurHelp, QStringLiteral("1"));
        value = QStringLiteral("1");
    }
    if (ok)
        *ok = written;
    return value;
}

// A stored number in twips; nullopt when the text is no number.
std::optional<double> StoredNumber(const QString& key, const QString& defaultValue)
{
    QString text = platform::ReadSetting(kSettings, key, defaultValue).trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// The main window's client area (the MDI area) in pixels; the screen without a main window.
QSize ClientAreaPixels()
{
    if (MainWindow* m = TheMainWindow(); m && m->MdiArea()) {
        if (!m->isVisible() && m->layout()) {
            // Still loading, before the first show: lay the frame out at the size the placement
            // gave it, so the area has its real size rather than a widget's default.
            m->layout()->setGeometry(m->rect());
            return m->MdiArea()->contentsRect().size();
        }
        return m->MdiArea()->viewport()->size();
    }
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->availableSize();
    return {1024, 768};
}

void DefaultRunner(const AssistantLink& link)
{
    // A link followed while long work runs is not taken.
    if (ui::LongWork::Running())
        return;
    if (MainWindow* m = TheMainWindow())
        (m->*link.run)();
}

}  // namespace

const std::vector<AssistantLink>& AssistantLinks()
{
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid. The member text has to name the same function as the pointer beside it, because
    // BeforeNavigate2 derives the command name from the text while the runner calls the pointer.
    static const std::vector<AssistantLink> links = {
        {QStringLiteral("КнигаРегистрацииВыдаваемыхСвидетельствАвтошколы"), QStringLiteral("mnuRepBookSvidAuto_Click"), &MainWindow::mnuRepBookSvidAuto_Click},
        {QStringLiteral("РеестрБСО"), QStringLiteral("mnuReestr_Click"), &MainWindow::mnuReestr_Click},
        {QStringLiteral("ОткрытьБазуДанных"), QStringLiteral("mnuFileOpen_Click"), &MainWindow::mnuFileOpen_Click},
        {QStringLiteral("ПереходНаНовуюБД"), QStringLiteral("mnuNevDB_Click"), &MainWindow::mnuNevDB_Click},
        {QStringLiteral("КнигаРегистрацииВыданныхАкадемическихСправок"), QStringLiteral("mnuRepBookAkadem_Click"), &MainWindow::mnuRepBookAkadem_Click},
        {QStringLiteral("ИтоговыеОценкиАкадемическихСправок"), QStringLiteral("mnuSpravItOcAkadem_Click"), &MainWindow::mnuSpravItOcAkadem_Click},
        {QStringLiteral("СправочникРезультатыВступительныхИспытаний"), QStringLiteral("mnuRezVIsp_Click"), &MainWindow::mnuRezVIsp_Click},
        {QStringLiteral("РуководствоПользователя"), QStringLiteral("mnuHelpManual_Click"), &MainWindow::mnuHelpManual_Click},
        {QStringLiteral("СоздатьБазуДанных"), QStringLiteral("mnuFileCr_Click"), &MainWindow::mnuFileCr_Click},
        {QStringLiteral("СправочникМедСпециальности"), QStringLiteral("mnuMed_Click"), &MainWindow::mnuMed_Click},
        {QStringLiteral("СправочникУчреждение"), QStringLiteral("frmSpravMe_Click"), &MainWindow::frmSpravMe_Click},
        {QStringLiteral("СправочникОбразовательныеУчреждения"), QStringLiteral("mnuSprOU_Click"), &MainWindow::mnuSprOU_Click},
        {QStringLiteral("СправочникВидыОценок"), QStringLiteral("mnuSpravVidOc_Click"), &MainWindow::mnuSpravVidOc_Click},
        {QStringLiteral("СправочникВидыДокументов"), QStringLiteral("mnuSprVDoc_Click"), &MainWindow::mnuSprVDoc_Click},
        {QStringLiteral("СправочникФормыПолученияОбразования"), QStringLiteral("mnuSprForm_Click"), &MainWindow::mnuSprForm_Click},
        {QStringLiteral("СправочникУровниПодготовки"), QStringLiteral("mnuSprUr_Click"), &MainWindow::mnuSprUr_Click},
        {QStringLiteral("СправочникДисциплины"), QStringLiteral("mnuSpravPredm_Click"), &MainWindow::mnuSpravPredm_Click},
        {QStringLiteral("СправочникСпециальностиПрофессии"), QStringLiteral("mnuSpravSpec_Click"), &MainWindow::mnuSpravSpec_Click},
        {QStringLiteral("СправочникУчебныеГруппы"), QStringLiteral("mnuSpravGr_Click"), &MainWindow::mnuSpravGr_Click},
        {QStringLiteral("СправочникУчебныйПлан"), QStringLiteral("mnuSpravPlan_Click"), &MainWindow::mnuSpravPlan_Click},
        {QStringLiteral("СправочникСтудентыУчащиеся"), QStringLiteral("mnuSpravStud_Click"), &MainWindow::mnuSpravStud_Click},
        {QStringLiteral("СправочникИтоговыеОценки"), QStringLiteral("mnuSpravItOc_Click"), &MainWindow::mnuSpravItOc_Click},
        {QStringLiteral("СправочникТипографии"), QStringLiteral("mnuSprTpgr_Click"), &MainWindow::mnuSprTpgr_Click},
        {QStringLiteral("ПечатьДокументов"), QStringLiteral("mnuFileDip_Click"), &MainWindow::mnuFileDip_Click},
        {QStringLiteral("КнигаРегистрации"), QStringLiteral("mnuRepBook_Click"), &MainWindow::mnuRepBook_Click},
        {QStringLiteral("ИтоговыеОценкиПереподготовки"), QStringLiteral("mnuSpravItOcPer_Click"), &MainWindow::mnuSpravItOcPer_Click},
        {QStringLiteral("ИтоговыеОценкиСвидетельств"), QStringLiteral("mnuSpravItOcSvid_Click"), &MainWindow::mnuSpravItOcSvid_Click},
        {QStringLiteral("КнигаРегистрацииВыданныхСертификатов"), QStringLiteral("mnuRepBookMed_Click"), &MainWindow::mnuRepBookMed_Click},
        {QStringLiteral("КнигаРегистрацииВыдаваемыхДокументовПереподготовки"), QStringLiteral("mnuRepBookDok_Click"), &MainWindow::mnuRepBookDok_Click},
        {QStringLiteral("КнигаРегистрацииВыдаваемыхСвидетельств"), QStringLiteral("mnuRepBookSvid_Click"), &MainWindow::mnuRepBookSvid_Click},
    };
    return links;
}

void OpenAssistant(bool force)
{
    WriteLog(QStringLiteral("Открытие помощника"));
    bool show = true;
    bool written = true;
    const QString value = ReadIsOurHelp(&written);
    // A setting that could not be written does not count: show stays true and the assistant opens.
    // Otherwise a stored number above zero opens it, so both "1" and "2" do.
    if (written)
        show = NumberOfValue(value) > 0;
    // The setting is read before this test, so even a forced opening stores the default "1" when
    // none was there.
    if (!force && !show)
        return;

    const QString page = StartPage();
    if (!QFileInfo::exists(page)) {
        if (force)
            ui::Dialogs::Message(QStringLiteral("Файл страницы Помощника не найден. Он должен находится в папке программы в файле: ")
                                     + QDir::toNativeSeparators(page)
                                     + QStringLiteral(" Вы можете воспользоваться руководством пользователя (Справка - Руководство пользователя)."),
                                 ui::Buttons::OK, ui::Icon::Warning);
        return;
    }
    if (HelpBrowserWindow* open = g_current.data()) {
        // Inside the main window the widget sits in an MDI frame, and it is the frame that must be
        // activated and raised. Without a frame the window stands for itself.
        QWidget* frame = ui::SubWindowOf(open) ? static_cast<QWidget*>(ui::SubWindowOf(open)) : open;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        frame->show();
        frame->raise();
        frame->activateWindow();
        return;
    }

    auto* window = new HelpBrowserWindow;
    QRect placement;
    bool maximized = false;
    // The start page is looked for again in Form_Load and may be gone by now. The window is
    // deleted before g_current points to it, so nothing else has seen it.
    if (!window->Form_Load(&placement, &maximized)) {
        delete window;
        return;
    }
    g_current = window;
    if (MainWindow* m = TheMainWindow()) {
        QMdiSubWindow* sub = m->AddChild(window);
        // The placement can only be applied now, as the frame did not exist when Form_Load worked
        // it out. It is set before maximizing so that the frame has a normal size to return to.
        sub->setGeometry(placement);
        if (maximized)
            sub->showMaximized();
    } else {
        // A free-standing window has no frame to delete it. Deleting it on close also empties
        // g_current, so the next call builds a new window.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setGeometry(placement);
        maximized ? window->showMaximized() : window->show();
    }
}

HelpBrowserWindow::HelpBrowserWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(kCaption);
    setWindowIcon(ProgramIcon());
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setOpenLinks(false);   // every navigation goes through the rule below
    Check1 = new QCheckBox(QStringLiteral("Открывать Помощник при запуске программы"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(WebBrowser1, 1);
    auto* strip = new QWidget(this);
    strip->setFixedHeight(ui::TwipsToPixelsY(kStripTwips));
    auto* stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(ui::TwipsToPixelsX(120), 0, 0, 0);
    stripLayout->addWidget(Check1);
    layout->addWidget(strip);

    // With setOpenLinks(false) the browser still reports a click but loads nothing itself, so a
    // page changes only when Follow is reached.
    QObject::connect(WebBrowser1, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (BeforeNavigate2(url))
            Follow(url);
    });
    // The signal clicked comes from the user's action only. The setCheckState calls in Form_Load
    // therefore neither show the message nor write the setting.
    QObject::connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
}

HelpBrowserWindow* HelpBrowserWindow::Current() { return g_current.data(); }

// With a main window present, the runner set here is still called through that window's
// RunCommand.
void HelpBrowserWindow::SetCommandRunner(std::function<void(const AssistantLink&)> runner) { g_runner = std::move(runner); }

bool HelpBrowserWindow::Form_Load(QRect* placement, bool* maximized)
{
    // The limits below come from the current client area, since the main window may have been
    // resized since the values were stored.
    const QSize client = ClientAreaPixels();
    const double w = ui::PixelsToTwipsX(client.width());
    const double h = ui::PixelsToTwipsY(client.height());

    // Placement in twips within the client area; a stored text that is no number keeps the
    // designed value, the range checks apply either way.
    const int state = NumberOfValue(platform::ReadSetting(kSettings, QStringLiteral("BrowserState"), QStringLiteral("0")));
    double left = StoredNumber(QStringLiteral("BrowserLeft"), QStringLiteral("0")).value_or(0);
    // At least 400 twips must remain between the left edge and the right side of the area. With an
    // area 1024 pixels wide at 96 dpi, w is 15360: a stored 14960 is kept, 15000 becomes 0.
    if (left < 0 || left > w - 400)
        left = 0;
    double top = StoredNumber(QStringLiteral("BrowserTop"), QStringLiteral("0")).value_or(0);
    if (top < 0 || top > h - 400)
        top = 0;
    double width = StoredNumber(QStringLiteral("BrowserWidth"), QStringLiteral("11000")).value_or(11000);
    // A width outside 400 to w is replaced by the area less 400 twips. In an area of 9600 twips
    // the default 11000 becomes 9200.
    if (width > w || width < 400)
        width = w - 400;
    double height = StoredNumber(QStringLiteral("BrowserHeight"), QStringLiteral("6500")).value_or(6500);
    if (height > h || height < 400)
        height = h - 400;
    if (placement)
        *placement = QRect(ui::TwipsToPixelsX(left), ui::TwipsToPixelsY(top), ui::TwipsToPixelsX(width),
                           ui::TwipsToPixelsY(height));
    if (maximized)
        *maximized = state == 2;   // a stored 1 (minimized) opens normal

    // Must be cleared before the BeforeNavigate2 call below, which would otherwise refuse the
    // start page and leave the browser empty.
    startPageLoaded_ = false;
    const QString page = StartPage();
    if (!QFileInfo::exists(page))
        return false;
    const QUrl start = QUrl::fromLocalFile(page);
    if (BeforeNavigate2(start))
        WebBrowser1->setSource(start);

    const int value = NumberOfValue(ReadIsOurHelp());
    if (value == 1) {
        Check1->setCheckState(Qt::Checked);
    } else if (value == 0) {
        Check1->setCheckState(Qt::Unchecked);
    } else if (value == 2) {
        // The third state is enabled only to show a stored 2; the first click switches it off
        // again in Check1_Click. A number other than 0, 1 or 2 leaves the box as it was
        // constructed.
        Check1->setTristate(true);
        Check1->setCheckState(Qt::PartiallyChecked);
    }
    return true;
}

// The tests run in a fixed order: start page, command links, the sample link, then everything
// else. Only the last path component is compared, so the folder or host in front of it plays no
// part.
bool HelpBrowserWindow::BeforeNavigate2(const QUrl& url)
{
    const QString path = url.path();
    // Takes the text after the last slash of either kind. When there is none, both searches give
    // -1 and the copy starts at 0, which keeps the whole path.
    const QString name = path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);

    if (name == QFileInfo(StartPage()).fileName()) {
        // Only the first navigation to this file name after Form_Load clears the flag goes ahead,
        // and that is normally the one Form_Load makes itself. A later link to it is refused and
        // the page stays.
        const bool go = !startPageLoaded_;
        startPageLoaded_ = true;
        return go;
    }
    for (const AssistantLink& link : AssistantLinks()) {
        if (link.name == name) {
            // A command that fails is told as the menu's commands are, in the error's own words.
            const auto follow = [&link] {
                if (g_runner)
                    g_runner(link);
                else
                    DefaultRunner(link);
            };
            try {
                // RunCommand gets the member's name without its ending, "mnuReestr" for
                // "mnuReestr_Click". The text is copied first because remove changes the string it
                // is called on.
                if (MainWindow* m = TheMainWindow())
                    m->RunCommand(QString(link.member).remove(QStringLiteral("_Click")), this, follow);
                else
                    follow();
            } catch (...) {
                // The exception ends here in the log. Qt does not support exceptions passing
                // through its signal delivery, and this code is reached from a click signal.
                LogHandledError(QStringLiteral("Ссылка помощника \"") + name + QStringLiteral("\" не выполнена"));
            }
            return false;
        }
    }
    // The comparison is case-sensitive, so both spellings of the sample link are listed. It only
    // explains what links are for and opens nothing.
    if (name == QStringLiteral("Ссылка") || name == QStringLiteral("ссылка")) {
        ui::Dialogs::Message(QStringLiteral("Вы нажали на ссылку. С помощью других ссылок можно открывать справочники программы "
                                            "и другие возможности. Спасибо за работу в программе \"Бланкор\"."),
                             ui::Buttons::OK, ui::Icon::Information, {}, this);
        return false;
    }
    return true;
}

void HelpBrowserWindow::Follow(const QUrl& url)
{
    const QUrl target = WebBrowser1->source().resolved(url);
    if (target.isLocalFile()) {
        // Another page of the assistant; a page that is not there leaves the window as it is.
        if (QFileInfo(target.toLocalFile()).isFile())
            WebBrowser1->setSource(target);
        return;
    }
    QDesktopServices::openUrl(target);
}

void HelpBrowserWindow::Check1_Click()
{
    // The click has already changed the state. From the partial state Qt moves to checked, so a
    // stored "2" becomes "1" here, and later clicks switch between on and off only.
    if (Check1->isTristate())
        Check1->setTristate(false);
    if (Check1->checkState() == Qt::Unchecked)
        ui::Dialogs::Message(QStringLiteral("При снятой галочке окно \"Ваш Помощник\" не будет отображаться при запуске программы. "
                                            "В случае необходимости Вы всегда сможете его открыть с помощью кнопки на панели "
                                            "инструментов \"Ваш Помощник\", либо через меню Справка - Ваш Помощник."),
                             ui::Buttons::OK, ui::Icon::Information, {}, this);
    // Read after the message is closed and stored at once, so the choice does not depend on how
    // the assistant window is later closed.
    const Qt::CheckState state = Check1->checkState();
    platform::WriteSetting(kUser, kIsOurHelp,
                           state == Qt::Unchecked ? QStringLiteral("0")
                           : state == Qt::Checked ? QStringLiteral("1")
                                                  : QStringLiteral("2"));
}

// Measures the MDI frame when there is one, because OpenAssistant applies the stored placement to
// the frame and not to the widget inside it.
void HelpBrowserWindow::Form_Unload()
{
    QWidget* frame = ui::SubWindowOf(this) ? static_cast<QWidget*>(ui::SubWindowOf(this)) : this;
    const int state = frame->isMinimized() ? 1 : frame->isMaximized() ? 2 : 0;
    // A minimized frame has no useful size, so the four numbers from the last save are kept and
    // only the state is written. A maximized frame is stored with its maximized size, which the
    // range checks of the next Form_Load may cut down.
    if (state != 1) {
        const QRect g = frame->geometry();
        const auto put = [](const char* key, double twips) {
            // Rounded to whole twips: 100 pixels are stored as "1500" at 96 dpi.
            platform::WriteSetting(kSettings, QString::fromLatin1(key), QString::number(std::round(twips)));
        };
        put("BrowserLeft", ui::PixelsToTwipsX(g.x()));
        put("BrowserTop", ui::PixelsToTwipsY(g.y()));
        put("BrowserWidth", ui::PixelsToTwipsX(g.width()));
        put("BrowserHeight", ui::PixelsToTwipsY(g.height()));
    }
    platform::WriteSetting(kSettings, QStringLiteral("BrowserState"), QString::number(state));
}

void HelpBrowserWindow::closeEvent(QCloseEvent* event)
{
    // The placement is saved while the window and its frame still exist.
    Form_Unload();
    QWidget::closeEvent(event);
}

}  // namespace shell
