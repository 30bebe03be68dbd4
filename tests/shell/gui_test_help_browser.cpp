/*
 * Drives the assistant window, whose HTML page has links that stand for menu commands. The fixture
 * puts a fresh copy of the shipped page into the program folder and installs a command runner that
 * records member names. Tests emit anchorClicked with a URL, and the window then runs a member,
 * loads a page, hands the address to the system browser or stays where it is. Settings, the dialog
 * script, the start page path and the window behind HelpBrowserWindow::Current are shared by the
 * process, so tests set what they rely on and tear-down closes the window. The last two tests put
 * the window inside a real main window.
 */
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mdi.h"
#include "platform/ui/twips.h"
#include "shell/app_state.h"
#include "shell/help_browser.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

#include <QDesktopServices>

using shell::AssistantLink;
using shell::HelpBrowserWindow;

// Stands for the system's browser.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name "open", so it has to remain a slot taking a QUrl.
    void open(const QUrl& url) { opened << url; }
};

namespace {

// Relative path, valid under both the resources folder and the program folder.
const QString kPage = QStringLiteral("Divazivu Zuz/index.htm");

QString ShippedPage() { return QDir(platform::ResourcesFolder()).filePath(kPage); }

// QFile::copy does not overwrite, so an earlier copy is removed first. The copy is renewed for
// every test because one of them deletes the page. If copying fails, the fatal failure in SetUp
// keeps the test body from running.
void InstallPage()
{
    QDir().mkpath(platform::ProgramPath(QStringLiteral("Divazivu Zuz")));
    QFile::remove(platform::ProgramPath(kPage));
    ASSERT_TRUE(QFile::copy(ShippedPage(), platform::ProgramPath(kPage)));
    app::AssistantStartPage = platform::ProgramPath(kPage);
}

void CloseAssistant()
{
    if (HelpBrowserWindow* w = HelpBrowserWindow::Current())
        w->close();
    // The closed window is deleted through a posted event, and no event loop runs here to deliver
    // it. Sending the deferred deletions by hand makes Current() null before the next step looks
    // at it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString Setting(const char* section, const char* key)
{
    return platform::ReadSetting(QString::fromLatin1(section), QString::fromUtf8(key), QStringLiteral("<none>"));
}

class Assistant : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallPage();
        ui::Dialogs::ClearScript();
        // The runner captures this fixture, so it must not outlive the test; TearDown closes the
        // window first and then replaces the runner with an empty one.
        HelpBrowserWindow::SetCommandRunner([this](const AssistantLink& l) { ran.push_back(l.member); });
    }
    void TearDown() override
    {
        CloseAssistant();
        HelpBrowserWindow::SetCommandRunner({});
    }
    std::vector<QString> ran;
};

}  // namespace

TEST_F(Assistant, EveryCommandLinkRunsItsMemberAndThePageStays)
{
    // The pairs are spelled out here instead of being taken from AssistantLinks(), so that a
    // changed name or member in the program's table is noticed. The size check below does the same
    // for a command added without a row here.
    const std::pair<const char*, const char*> table[] = {
        {"КнигаРегистрацииВыдаваемыхСвидетельствАвтошколы", "mnuRepBookSvidAuto_Click"},
        {"РеестрБСО", "mnuReestr_Click"},
        {"ОткрытьБазуДанных", "mnuFileOpen_Click"},
        {"ПереходНаНовуюБД", "mnuNevDB_Click"},
        {"КнигаРегистрацииВыданныхАкадемическихСправок", "mnuRepBookAkadem_Click"},
        {"ИтоговыеОценкиАкадемическихСправок", "mnuSpravItOcAkadem_Click"},
        {"СправочникРезультатыВступительныхИспытаний", "mnuRezVIsp_Click"},
        {"РуководствоПользователя", "mnuHelpManual_Click"},
        {"СоздатьБазуДанных", "mnuFileCr_Click"},
        {"СправочникМедСпециальности", "mnuMed_Click"},
        {"СправочникУчреждение", "frmSpravMe_Click"},
        {"СправочникОбразовательныеУчреждения", "mnuSprOU_Click"},
        {"СправочникВидыОценок", "mnuSpravVidOc_Click"},
        {"СправочникВидыДокументов", "mnuSprVDoc_Click"},
        {"СправочникФормыПолученияОбразования", "mnuSprForm_Click"},
        {"СправочникУровниПодготовки", "mnuSprUr_Click"},
        {"СправочникДисциплины", "mnuSpravPredm_Click"},
        {"СправочникСпециальностиПрофессии", "mnuSpravSpec_Click"},
        {"СправочникУчебныеГруппы", "mnuSpravGr_Click"},
        {"СправочникУчебныйПлан", "mnuSpravPlan_Click"},
        {"СправочникСтудентыУчащиеся", "mnuSpravStud_Click"},
        {"СправочникИтоговыеОценки", "mnuSpravItOc_Click"},
        {"СправочникТипографии", "mnuSprTpgr_Click"},
        {"ПечатьДокументов", "mnuFileDip_Click"},
        {"КнигаРегистрации", "mnuRepBook_Click"},
        {"ИтоговыеОценкиПереподготовки", "mnuSpravItOcPer_Click"},
        {"ИтоговыеОценкиСвидетельств", "mnuSpravItOcSvid_Click"},
        {"КнигаРегистрацииВыданныхСертификатов", "mnuRepBookMed_Click"},
        {"КнигаРегистрацииВыдаваемыхДокументовПереподготовки", "mnuRepBookDok_Click"},
        {"КнигаРегистрацииВыдаваемыхСвидетельств", "mnuRepBookSvid_Click"},
    };
    ASSERT_EQ(shell::AssistantLinks().size(), std::size(table));

    HelpBrowserWindow w;
    ASSERT_TRUE(w.Form_Load());
    const QUrl start = w.WebBrowser1->source();
    EXPECT_EQ(start, QUrl::fromLocalFile(platform::ProgramPath(kPage)));
    for (const auto& [link, member] : table) {
        ran.clear();
        // As a click on the page reports it: relative to the page, the name decoded or not.
        const QString name = QString::fromUtf8(link);
        emit w.WebBrowser1->anchorClicked(QUrl(name));
        // The second form is a full file URL: the page's folder followed by the percent-encoded
        // name. The window has to find the same command in both forms, so each row expects its
        // member twice.
        emit w.WebBrowser1->anchorClicked(start.resolved(QUrl(QString::fromLatin1(QUrl::toPercentEncoding(name)))));
        EXPECT_EQ(ran, (std::vector<QString>{QString::fromLatin1(member), QString::fromLatin1(member)})) << link;
        EXPECT_EQ(w.WebBrowser1->source(), start) << link;
    }

    // Not commands: the same name in lower case, an unknown name. Nothing runs and the
    // page stays (there is no such page to go to).
    ran.clear();
    for (const char* other : {"справочникстудентыучащиеся", "НетТакойКоманды"}) {
        // True lets the navigation go on. Link names are matched with their case, so the
        // lower-case name is treated as an ordinary page.
        EXPECT_TRUE(w.BeforeNavigate2(QUrl(QString::fromUtf8(other)))) << other;
        emit w.WebBrowser1->anchorClicked(QUrl(QString::fromUtf8(other)));
        EXPECT_EQ(w.WebBrowser1->source(), start);
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(ui::Dialogs::Shown().empty());

    // "Ссылка" thanks the user and stays.
    EXPECT_FALSE(w.BeforeNavigate2(QUrl(QStringLiteral("Ссылка"))));
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text,
              QStringLiteral("Вы нажали на ссылку. С помощью других ссылок можно открывать справочники программы и "
                             "другие возможности. Спасибо за работу в программе \"Бланкор\"."));

    // The start page again, once it is loaded: refused.
    EXPECT_FALSE(w.BeforeNavigate2(start));
    // A relative address is resolved before it is compared, so index.htm counts as the page
    // already loaded.
    EXPECT_FALSE(w.BeforeNavigate2(QUrl(QStringLiteral("index.htm"))));
    // A new window loads the same page while the first refuses it, so the refusal belongs to one
    // window.
    HelpBrowserWindow again;
    EXPECT_TRUE(again.Form_Load());
    EXPECT_EQ(again.WebBrowser1->source(), start);
}

// Compares in both directions: a link on the page without a command fails, and so does a command
// the page does not link.
TEST_F(Assistant, ShippedPageLinksOnlyKnownCommands)
{
    QFile f(ShippedPage());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    QStringList names;
    for (const auto& link : shell::AssistantLinks())
        names << link.name;
    // This name runs no member and is missing from AssistantLinks(), so it is added by hand.
    names << QStringLiteral("Ссылка");
    QStringList linked;
    // Takes the text between double quotes after a lower-case href=; links written otherwise would
    // not be collected.
    auto it = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).globalMatch(html);
    while (it.hasNext())
        linked << it.next().captured(1);
    for (const QString& href : linked)
        EXPECT_TRUE(names.contains(href)) << href.toStdString();
    for (const QString& name : names)
        EXPECT_TRUE(linked.contains(name)) << name.toStdString();
}

TEST_F(Assistant, StartUpSettingAndCheckBox)
{
    // First start: the setting becomes "1", the window opens and its box is ticked.
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("IsOurHelp"), QString());
    // False is the call made at start-up, which obeys IsOurHelp; true is the menu, which opens the
    // window whatever the setting says. An empty setting counts as a first start.
    shell::OpenAssistant(false);
    ASSERT_TRUE(HelpBrowserWindow::Current());
    EXPECT_EQ(Setting("User", "IsOurHelp"), QStringLiteral("1"));
    EXPECT_EQ(HelpBrowserWindow::Current()->Check1->checkState(), Qt::Checked);

    // Clearing the box tells what it means, once, and stores "0"; ticking stores "1" silently.
    HelpBrowserWindow::Current()->Check1->click();
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text,
              QStringLiteral("При снятой галочке окно \"Ваш Помощник\" не будет отображаться при запуске программы. "
                             "В случае необходимости Вы всегда сможете его открыть с помощью кнопки на панели "
                             "инструментов \"Ваш Помощник\", либо через меню Справка - Ваш Помощник."));
    EXPECT_EQ(Setting("User", "IsOurHelp"), QStringLiteral("0"));
    HelpBrowserWindow::Current()->Check1->click();
    // The count stays at 1 because ticking the box again adds no message.
    EXPECT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(Setting("User", "IsOurHelp"), QStringLiteral("1"));
    CloseAssistant();

    // "0" or "abc": no window at start-up; the menu still opens it, with the box cleared.
    for (const char* value : {"0", "abc"}) {
        platform::WriteSetting(QStringLiteral("User"), QStringLiteral("IsOurHelp"), QString::fromLatin1(value));
        ui::Dialogs::ClearScript();
        // The start-up call comes first, since after the menu call a window would exist in any
        // case.
        shell::OpenAssistant(false);
        EXPECT_FALSE(HelpBrowserWindow::Current()) << value;
        shell::OpenAssistant(true);
        ASSERT_TRUE(HelpBrowserWindow::Current()) << value;
        EXPECT_EQ(HelpBrowserWindow::Current()->Check1->checkState(), Qt::Unchecked) << value;
        EXPECT_TRUE(ui::Dialogs::Shown().empty()) << value;
        CloseAssistant();
    }

    // A missing page: the menu says where it should be; start-up says nothing.
    QFile::remove(platform::ProgramPath(kPage));
    ui::Dialogs::ClearScript();
    shell::OpenAssistant(false);
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    shell::OpenAssistant(true);
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].text,
              QStringLiteral("Файл страницы Помощника не найден. Он должен находится в папке программы в файле: ")
                  + QDir::toNativeSeparators(platform::ProgramPath(kPage))
                  + QStringLiteral(" Вы можете воспользоваться руководством пользователя (Справка - Руководство пользователя)."));
    EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
    // A failed load leaves no half-made window behind.
    EXPECT_FALSE(HelpBrowserWindow::Current());
}

TEST_F(Assistant, PlacementIsKeptWithinTheClientArea)
{
    // Without a main window the placement is limited by the screen's available area, so the
    // expected sizes are worked out from it.
    const QSize client = QGuiApplication::primaryScreen()->availableSize();   // no main window here
    const double w = ui::PixelsToTwipsX(client.width());
    const double h = ui::PixelsToTwipsY(client.height());
    struct Case { const char* left; const char* top; const char* width; const char* height; double l, t, wd, ht; };
    // Stored values are in twips. A negative or too large position becomes 0, and a size too small
    // or too large becomes the client size less 400. Text that is no number gives position 0 and
    // the size 11000 by 6500, cut down if the client is smaller. At 15 twips per pixel a client
    // 640 pixels wide has 9600 twips, so 11000 becomes 9200.
    const Case cases[] = {
        {"150", "300", "6000", "4000", 150, 300, 6000, 4000},
        {"-50", "-1", "300", "100", 0, 0, w - 400, h - 400},
        {"99999999", "99999999", "99999999", "99999999", 0, 0, w - 400, h - 400},
        {"abc", "", "x", "", 0, 0, 11000 > w ? w - 400 : 11000, 6500 > h ? h - 400 : 6500},
    };
    for (const Case& c : cases) {
        platform::WriteSetting(QStringLiteral("Settings"), QStringLiteral("BrowserLeft"), QString::fromLatin1(c.left));
        platform::WriteSetting(QStringLiteral("Settings"), QStringLiteral("BrowserTop"), QString::fromLatin1(c.top));
        platform::WriteSetting(QStringLiteral("Settings"), QStringLiteral("BrowserWidth"), QString::fromLatin1(c.width));
        platform::WriteSetting(QStringLiteral("Settings"), QStringLiteral("BrowserHeight"), QString::fromLatin1(c.height));
        HelpBrowserWindow b;
        QRect r;
        // Form_Load hands back the rectangle through the pointer, so the placement can be checked
        // without showing the window.
        ASSERT_TRUE(b.Form_Load(&r));
        EXPECT_EQ(r, QRect(ui::TwipsToPixelsX(c.l), ui::TwipsToPixelsY(c.t), ui::TwipsToPixelsX(c.wd),
                           ui::TwipsToPixelsY(c.ht)))
            << c.left;
    }

    // Closing writes the placement; closing minimized writes only the state.
    platform::WriteSetting(QStringLiteral("Settings"), QStringLiteral("BrowserLeft"), QStringLiteral("150"));
    shell::OpenAssistant(true);
    ASSERT_TRUE(HelpBrowserWindow::Current());
    HelpBrowserWindow::Current()->showMinimized();
    CloseAssistant();
    EXPECT_EQ(Setting("Settings", "BrowserState"), QStringLiteral("1"));
    EXPECT_EQ(Setting("Settings", "BrowserLeft"), QStringLiteral("150"));
    shell::OpenAssistant(true);
    ASSERT_TRUE(HelpBrowserWindow::Current());
    // A stored state of "1" is not applied on opening; the window comes up unminimized.
    EXPECT_FALSE(HelpBrowserWindow::Current()->isMinimized());
    HelpBrowserWindow::Current()->setGeometry(QRect(10, 20, 400, 300));
    CloseAssistant();
    EXPECT_EQ(Setting("Settings", "BrowserState"), QStringLiteral("0"));
    EXPECT_EQ(Setting("Settings", "BrowserLeft"), QString::number(std::round(ui::PixelsToTwipsX(10))));
    // At 15 twips per pixel, 400 pixels are stored as "6000".
    EXPECT_EQ(Setting("Settings", "BrowserWidth"), QString::number(std::round(ui::PixelsToTwipsX(400))));
}

TEST_F(Assistant, OtherPagesOpenHereAndOtherAddressesInTheSystemBrowser)
{
    BrowserRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    const QString other = platform::ProgramPath(QStringLiteral("Divazivu Zuz/Справка.htm"));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body>Другая страница</body></html>");
    // The file object lives until the test ends, so it is closed here; otherwise the window could
    // read the page before the buffered text reaches the disk.
    f.close();

    HelpBrowserWindow w;
    ASSERT_TRUE(w.Form_Load());
    emit w.WebBrowser1->anchorClicked(QUrl(QStringLiteral("https://example.org/help")));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/help"))});
    EXPECT_EQ(w.WebBrowser1->source(), QUrl::fromLocalFile(platform::ProgramPath(kPage)));
    // Resolved against the folder of the current page, so it names the file just written beside
    // index.htm.
    emit w.WebBrowser1->anchorClicked(QUrl(QStringLiteral("Справка.htm")));
    EXPECT_EQ(w.WebBrowser1->source(), QUrl::fromLocalFile(other));
    EXPECT_TRUE(ran.empty());
    // The handler is registered for the whole process, so it is taken away together with the local
    // recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST_F(Assistant, InTheMainWindowOneChildWhoseLinksRunTheMenuCommands)
{
    HelpBrowserWindow::SetCommandRunner({});   // the main window's own members
    std::vector<int> opened;
    // Takes the place of the reference window and notes app::CurSpravKind at the moment of the
    // call, which shows that the menu member sets the kind before it opens anything.
    shell::Openers().OpenReferenceWindow = [&] { opened.push_back(app::CurSpravKind); };
    auto* main = new shell::MainWindow;
    main->resize(1000, 700);
    main->show();

    shell::OpenAssistant(true);
    shell::OpenAssistant(true);
    // The second call reuses the first window instead of adding a child.
    ASSERT_EQ(main->ChildWindows().size(), 1);
    QMdiSubWindow* sub = main->FindChildByCaption(QStringLiteral("Ваш Помощник"));
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->widget(), HelpBrowserWindow::Current());

    emit HelpBrowserWindow::Current()->WebBrowser1->anchorClicked(QUrl(QStringLiteral("СправочникСтудентыУчащиеся")));
    emit HelpBrowserWindow::Current()->WebBrowser1->anchorClicked(QUrl(QStringLiteral("СправочникДисциплины")));
    // The students link gives kind 3 and the disciplines link kind 2, in the order of the clicks.
    EXPECT_EQ(opened, (std::vector<int>{3, 2}));
    // A command of a link that fails says so in the error's own words.
    shell::Openers().OpenReferenceWindow = [] { throw std::runtime_error("справочник занят"); };
    // The exception has to be caught on the way out of the link's command, because it would
    // otherwise pass through Qt's signal delivery. The message is compared at its start and end,
    // leaving the text between them open.
    emit HelpBrowserWindow::Current()->WebBrowser1->anchorClicked(QUrl(QStringLiteral("СправочникДисциплины")));
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.startsWith(QStringLiteral("Команда \"")));
    EXPECT_TRUE(ui::Dialogs::LastShown()->text.endsWith(QStringLiteral("не выполнена: справочник занят")))
        << ui::Dialogs::LastShown()->text.toStdString();
    shell::Openers().OpenReferenceWindow = [&] { opened.push_back(app::CurSpravKind); };

    // Inside the main window the placement belongs to the MDI frame, so the frame is moved and its
    // position is what gets stored: 30 pixels at 15 twips are 450.
    sub->setGeometry(30, 45, 500, 400);
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(HelpBrowserWindow::Current());
    EXPECT_EQ(Setting("Settings", "BrowserLeft"), QString::number(std::round(ui::PixelsToTwipsX(30))));
    EXPECT_EQ(Setting("Settings", "BrowserTop"), QString::number(std::round(ui::PixelsToTwipsY(45))));
    // The lambda refers to the local vector, so it is dropped before the vector goes out of scope.
    shell::Openers().OpenReferenceWindow = nullptr;
    delete main;
}

TEST_F(Assistant, OpenedWhileTheMainWindowLoadsTakesItsDesignedSize)
{
    // At start-up the assistant opens before the main window is first shown.
    auto* main = new shell::MainWindow;
    // Sized but not shown. At 15 twips per pixel the designed 11000 by 6500 is about 733 by 433
    // pixels, which fits into 1000 by 700 and so needs no cutting.
    main->resize(1000, 700);
    shell::OpenAssistant(true);
    ASSERT_TRUE(HelpBrowserWindow::Current());
    QMdiSubWindow* sub = ui::SubWindowOf(HelpBrowserWindow::Current());
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->height(), ui::TwipsToPixelsY(6500));
    EXPECT_EQ(sub->width(), ui::TwipsToPixelsX(11000));
    // The assistant is a child of the main window and is destroyed with it, which leaves nothing
    // for TearDown to close.
    delete main;
}

#include "gui_test_help_browser.moc"
