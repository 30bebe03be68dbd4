/*
 * Builds the main window with its menus, toolbar, MDI area and status bar, and keeps the commands
 * in step with the open database and the available window openers. The constructor creates the
 * widgets through Impl::Build; Form_Load must come later, because it changes captions, visibility
 * and enabled state of items that Build has already named. Menu items call the window's click
 * handlers directly, while toolbar buttons go through a table of commands found by key. Closing
 * saves the view settings first, then closes the other windows, and is called off if a child
 * window stays open.
 */
#include "shell/main_window.h"
#include "shell/main_window_p.h"

#include "data/log.h"
#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mdi.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/toolbar.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/child_window.h"
#include "shell/database_files.h"
#include "shell/icons.h"
#include "shell/login.h"
#include "shell/placement.h"
#include "shell/shell_data.h"
#include "shell/splash_about.h"
#include "shell/window_openers.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

namespace shell {

namespace {

// Set by the constructor and cleared by the destructor, so Instance() returns null before the
// window exists and after it is gone. Callers have to test for that.
MainWindow* g_instance = nullptr;

// Form_Load and closeEvent share this group for Tool0 and StBar. A changed group or key name on
// one side would make the saved view flags unreadable on the other.
const QString kSettings = QStringLiteral("Settings");
const QString kUser = QStringLiteral("User");

// The stored form of a flag is fixed English text, whatever the system language. StoredBoolean
// reads it back.
QString BoolText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

// CBool of a stored text; the default when it does not read as one.
bool StoredBoolean(const QString& text, bool fallback)
{
    // Accepts the words in any letter case first, then numbers, so both the "True" written by
    // BoolText and the default "1" used by Form_Load give true. "0" gives false, and a text that
    // is neither a word nor a number gives the fallback.
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    const std::optional<double> v = NumberFromText(t);
    return v ? *v != 0 : fallback;
}

// The Text of a control: what the edit commands read and write.
}  // namespace

// Returns false and leaves *text untouched for a control of another class. A null pointer ends
// there too, since qobject_cast of null gives null. A combo box gives the text it shows, also when
// it is not editable.
bool ControlTextOf(QWidget* w, QString* text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        *text = e->text();
        return true;
    }
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        *text = e->toPlainText();
        return true;
    }
    if (auto* e = qobject_cast<QTextEdit*>(w)) {
        *text = e->toPlainText();
        return true;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        *text = c->currentText();
        return true;
    }
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
        *text = s->text();
        return true;
    }
    return false;
}

// Returns false when nothing was changed: the control is read-only, a combo box is not editable,
// or the class is not one of these. In the edit controls the whole content is replaced, which also
// drops their undo history, so a caller that changes a part has to build the full text first.
bool SetControlTextOf(QWidget* w, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->isReadOnly())
            return false;
        e->setText(text);
        return true;
    }
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        if (e->isReadOnly())
            return false;
        e->setPlainText(text);
        return true;
    }
    if (auto* e = qobject_cast<QTextEdit*>(w)) {
        if (e->isReadOnly())
            return false;
        e->setPlainText(text);
        return true;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (!c->isEditable())
            return false;
        c->setEditText(text);
        return true;
    }
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
        if (s->isReadOnly())
            return false;
        // The line edit of a spin box is not reachable from outside by a public method, so it is
        // looked up among the children. interpretText then makes the value follow the new text at
        // once, also when keyboard tracking is off.
        if (QLineEdit* e = s->findChild<QLineEdit*>()) {
            e->setText(text);
            s->interpretText();
            return true;
        }
    }
    return false;
}

namespace {

// A line edit inside a combo box or spin box stands for its owner.
QWidget* ControlOf(QWidget* w)
{
    if (!w)
        return nullptr;
    // In an editable combo box or a spin box the focus sits in the inner line edit. Returning the
    // owner lets the text functions apply the owner's own rules, such as isEditable. Only the
    // direct parent is looked at.
    if (auto* parent = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))
            return parent;
    }
    return w;
}

// Shows the file in the file manager (its folder opened, the file selected); with no file, the
// file manager's default folder.
void ShowInFileManager(const QString& path)
{
    // An opener that has been set takes over completely: it also gets empty paths, and none of the
    // code below runs.
    if (FileManagerOpener()) {
        FileManagerOpener()(path);
        return;
    }
    if (path.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::homePath()));
        return;
    }
    const QFileInfo fi(path);
    const QString uri = QUrl::fromLocalFile(fi.absoluteFilePath()).toString(QUrl::FullyEncoded);
    // The fallback target. A path that is itself a folder is opened as it is; for a file it is the
    // folder that holds it.
    const QString folder = fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
    // The file manager is asked over the session bus; the answer (up to 3 s) is waited for in the
    // events, never on the window's thread. When it does not show the file, its folder is opened.
    auto* p = new QProcess(qApp);
    // The process end, a failed start and the timer can each report a result after this function
    // has returned. They share this flag through a shared_ptr, so it lives as long as the last
    // handler.
    auto settled = std::make_shared<bool>(false);
    const auto settle = [settled, folder](bool shown) {
        // The first report wins, whether it was success or failure. If the timer fires, it opens
        // the folder and kills the process; the end of the killed process then reports a failure
        // too, finds the flag already set, and the folder is not opened a second time.
        if (std::exchange(*settled, true) || shown)
            return;
        // The folder may have vanished, or the path may never have been valid; the home folder is
        // opened then.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).exists() ? folder : QDir::homePath()));
    };
    // A process that was killed or crashed counts as a failure even if its exit code happens to be
    // 0.
    QObject::connect(p, &QProcess::finished, p, [p, settle](int code, QProcess::ExitStatus status) {
        settle(status == QProcess::NormalExit && code == 0);
        p->deleteLater();
    });
    // A process that could not start sends no finished signal, so this is the only place that can
    // open the folder and delete the object in that case. The other errors are passed over here; a
    // crash, for one, is followed by finished, which does both.
    QObject::connect(p, &QProcess::errorOccurred, p, [p, settle](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        settle(false);
        p->deleteLater();
    });
    // p is the context object, so the timer does nothing once the process object has been deleted
    // after an earlier answer.
    QTimer::singleShot(3000, p, [p, settle] {
        settle(false);
        p->kill();   // its end deletes it
    });
    // Started after the handlers are connected, because a failed start can be reported from within
    // start(). The arguments go as a list without a shell and need no quoting. --print-reply makes
    // dbus-send wait for the answer, so its exit code tells whether the call succeeded.
    p->start(QStringLiteral("dbus-send"),
             {QStringLiteral("--session"), QStringLiteral("--print-reply"),
              QStringLiteral("--dest=org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
              QStringLiteral("org.freedesktop.FileManager1.ShowItems"), QStringLiteral("array:string:") + uri,
              QStringLiteral("string:")});
}

}  // namespace

// Returns a reference, so a caller sets the opener by assigning to the result. It starts empty,
// which selects the built-in way in ShowInFileManager; assigning an empty function restores that.
std::function<void(const QString&)>& FileManagerOpener()
{
    static std::function<void(const QString&)> opener;
    return opener;
}

// ShowInFileManager has internal linkage; this forwards to it for code in other source files.
void ShowInFileManagerHook(const QString& path) { ShowInFileManager(path); }

// Creates the menus with the state they have before Form_Load. The names given here are the keys
// by which SetVisible, SetEnabled, SetCaption and Item find an entry later, so renaming one means
// changing each place that uses the text. The handlers capture the window pointer; the menus are
// its children and do not outlive it.
void MainWindow::Impl::Build()
{
    MainWindow* m = w;
    QMenuBar* bar = m->menuBar();

    // "&Файл"
    QMenu* file = AddMenu(bar, QStringLiteral("mnuFile"), QStringLiteral("&Файл"));
    AddItem(file, QStringLiteral("mnuFileCr"), QStringLiteral("&Создать базу данных..."), [m] { m->mnuFileCr_Click(); },
            QKeySequence(Qt::CTRL | Qt::Key_N));
    AddItem(file, QStringLiteral("mnuFileOpen"), QStringLiteral("&Открыть базу данных..."), [m] { m->mnuFileOpen_Click(); },
            QKeySequence(Qt::CTRL | Qt::Key_O));
    AddItem(file, QStringLiteral("mnuFileOpenR"), QStringLiteral("&Открыть расположение базы данных..."),
            [m] { m->mnuFileOpenR_Click(); });
    AddItem(file, QStringLiteral("mnuFileClose"), QStringLiteral("&Закрыть окно"), [m] { m->mnuFileClose_Click(); });
    AddSeparator(file, QStringLiteral("mnuFileBar0"));
    AddItem(file, QStringLiteral("mnuFileSaveAs"), QStringLiteral("Сохранить базу данных &как..."),
            [m] { m->mnuFileSaveAs_Click(); });
    AddSeparator(file, QStringLiteral("mnuFileBar7"));
    AddItem(file, QStringLiteral("mnuFileSaveTo"), QStringLiteral("Скопи&ровать на съемный диск"),
            [m] { m->mnuFileSaveTo_Click(); });
    AddItem(file, QStringLiteral("mnuFileOpenFrom"), QStringLiteral("Восс&тановить cо съемного дискa"),
            [m] { m->mnuFileOpenFrom_Click(); });
    AddSeparator(file, QStringLiteral("mnuFileBar1"));
    AddItem(file, QStringLiteral("mnuFilePrint"), QStringLiteral("&Печать справочника..."), [m] { m->mnuFilePrint_Click(); },
            QKeySequence(Qt::CTRL | Qt::Key_P));
    AddItem(file, QStringLiteral("mnuFileDip"), QStringLiteral("Печать &документов"), [m] { m->mnuFileDip_Click(); });
    AddSeparator(file, QStringLiteral("mnuFileBar3"));
    AddItem(file, QStringLiteral("mnuFileExit"), QStringLiteral("&Выход"), [m] { m->mnuFileExit_Click(); });

    // "&Правка"
    QMenu* edit = AddMenu(bar, QStringLiteral("mnuEdit"), QStringLiteral("&Правка"));
    // The clipboard items and the separator after them start hidden; ShowEditItems brings them in
    // together.
    AddItem(edit, QStringLiteral("mnuEditCut"), QStringLiteral("&Вырезать"), [m] { m->mnuEditCut_Click(); },
            QKeySequence(Qt::CTRL | Qt::Key_X))->setVisible(false);
    AddItem(edit, QStringLiteral("mnuEditCopy"), QStringLiteral("&Копировать"), [m] { m->mnuEditCopy_Click(); },
            QKeySequence(Qt::CTRL | Qt::Key_C))->setVisible(false);
    AddItem(edit, QStringLiteral("mnuEditPaste"), QStringLiteral("Вст&авить"), [m] { m->mnuEditPaste_Click(); },
            QKeySequence(Qt::CTRL | Qt::Key_V))->setVisible(false);
    AddSeparator(edit, QStringLiteral("mnuFileBar19"))->setVisible(false);
    // Both search items stay off until EnableFindItems allows them, which also needs a
    // ShowFindCard opener.
    AddItem(edit, QStringLiteral("mnuPoisk"), QStringLiteral("Найти..."), [m] { m->mnuPoisk_Click(); },
            QKeySequence(Qt::CTRL | Qt::Key_F))->setEnabled(false);
    AddItem(edit, QStringLiteral("mnuPoiskd"), QStringLiteral("Найти далее..."), [m] { m->mnuPoiskd_Click(); },
            QKeySequence(Qt::Key_F3))->setEnabled(false);

    // "&Вид"
    QMenu* view = AddMenu(bar, QStringLiteral("mnuView"), QStringLiteral("&Вид"));
    // The two view items are connected by hand to triggered. That signal comes from the user's
    // click but not from setChecked, so Form_Load can set the check marks without running the
    // commands.
    QAction* vt = AddItem(view, QStringLiteral("mnuViewToolbar"), QStringLiteral("&Панель инструментов"), nullptr);
    vt->setCheckable(true);
    QObject::connect(vt, &QAction::triggered, m, [m] { m->mnuViewToolbar_Click(); });
    QAction* vs = AddItem(view, QStringLiteral("mnuViewStatusBar"), QStringLiteral("&Статус строка"), nullptr);
    vs->setCheckable(true);
    vs->setChecked(true);
    QObject::connect(vs, &QAction::triggered, m, [m] { m->mnuViewStatusBar_Click(); });
    AddSeparator(view, QStringLiteral("mnuViewBar0"));
    AddItem(view, QStringLiteral("mnuViewRefresh"), QStringLiteral("&Обновить"), [m] { m->mnuViewRefresh_Click(); },
            QKeySequence(Qt::Key_F5));

    // "&Действия"
    QMenu* actions = AddMenu(bar, QStringLiteral("mnuDeySpr"), QStringLiteral("&Действия"));
    // Hidden until ShowActionsMenu(true) is called.
    actions->menuAction()->setVisible(false);
    // The four row commands share one handler and differ only in the key they hand over.
    AddItem(actions, QStringLiteral("mnuDS1"), QStringLiteral("&Новая строка"), [m] { m->mnuDS_Click(QStringLiteral("keyAdd")); });
    AddItem(actions, QStringLiteral("mnuDS2"), QStringLiteral("&Изменить (открыть)"), [m] { m->mnuDS_Click(QStringLiteral("keyEdit")); });
    AddItem(actions, QStringLiteral("mnuDS3"), QStringLiteral("&Копировать строку"), [m] { m->mnuDS_Click(QStringLiteral("keyCopy")); });
    AddItem(actions, QStringLiteral("mnuDS4"), QStringLiteral("&Удалить строку"), [m] { m->mnuDS_Click(QStringLiteral("keyDel")); });

    // "Спр&авочники"
    QMenu* sprav = AddMenu(bar, QStringLiteral("mnuSpravohnik"), QStringLiteral("Спр&авочники"));
    AddItem(sprav, QStringLiteral("frmSpravMe"), QStringLiteral("&Учреждение"), [m] { m->frmSpravMe_Click(); });
    QMenu* common = AddSubMenu(sprav, QStringLiteral("mnuSprProch"), QStringLiteral("Общие спр&авочники"));
    AddItem(common, QStringLiteral("mnuSprOU"), QStringLiteral("Образовательные &учреждения"), [m] { m->mnuSprOU_Click(); });
    AddSeparator(common, QStringLiteral("mnuSP35"));
    AddItem(common, QStringLiteral("mnuSpecCode"), QStringLiteral("Коды специальностей"), [m] { m->mnuSpecCode_Click(); });
    AddItem(common, QStringLiteral("mnuSprForm"), QStringLiteral("&Формы получения образования"), [m] { m->mnuSprForm_Click(); });
    AddItem(common, QStringLiteral("mnuSprUr"), QStringLiteral("У&ровни подготовки"), [m] { m->mnuSprUr_Click(); });
    AddItem(common, QStringLiteral("mnuSprVDoc"), QStringLiteral("Виды &документов"), [m] { m->mnuSprVDoc_Click(); });
    AddItem(common, QStringLiteral("mnuSpravVidOc"), QStringLiteral("Виды &оценок"), [m] { m->mnuSpravVidOc_Click(); });
    // Some entries are created hidden and made visible in Form_Load. This one, the medical
    // specialities with their separator, and the academic certificate marks further down are among
    // them.
    AddItem(common, QStringLiteral("mnuRezVIsp"), QStringLiteral("Результаты вступительных испытаний"),
            [m] { m->mnuRezVIsp_Click(); })->setVisible(false);
    AddSeparator(common, QStringLiteral("mnuMEDR"))->setVisible(false);
    AddItem(common, QStringLiteral("mnuMED"), QStringLiteral("Медицинские специальности"), [m] { m->mnuMed_Click(); })
        ->setVisible(false);
    AddSeparator(common, QStringLiteral("mnuSP34"));
    AddItem(common, QStringLiteral("mnuSprTpgr"), QStringLiteral("&Типографии"), [m] { m->mnuSprTpgr_Click(); });
    AddSeparator(common, QStringLiteral("mnuSpravohnikSep0"));
    AddItem(common, QStringLiteral("mnuSprUsers"), QStringLiteral("&Пользователи"), [m] { m->mnuSprUsers_Click(); });
    AddSeparator(sprav, QStringLiteral("mnuSP33"));
    AddItem(sprav, QStringLiteral("mnuSpravSpec"), QStringLiteral("&Специальности"), [m] { m->mnuSpravSpec_Click(); });
    AddItem(sprav, QStringLiteral("mnuSpravGr"), QStringLiteral("Учебные &группы"), [m] { m->mnuSpravGr_Click(); });
    AddItem(sprav, QStringLiteral("mnuSpravStud"), QStringLiteral("С&туденты"), [m] { m->mnuSpravStud_Click(); });
    AddSeparator(sprav, QStringLiteral("mnuSP3"));
    AddItem(sprav, QStringLiteral("mnuSpravPredm"), QStringLiteral("&Дисциплины"), [m] { m->mnuSpravPredm_Click(); });
    AddItem(sprav, QStringLiteral("mnuSpravPlan"), QStringLiteral("Учебный &план"), [m] { m->mnuSpravPlan_Click(); });
    AddSeparator(sprav, QStringLiteral("mnuSP4"));
    AddItem(sprav, QStringLiteral("mnuSpravItOc"), QStringLiteral("Итоговые &оценки документов"), [m] { m->mnuSpravItOc_Click(); });
    AddItem(sprav, QStringLiteral("mnuSpravItOcPer"), QStringLiteral("Итоговые &оценки переподготовки"),
            [m] { m->mnuSpravItOcPer_Click(); });
    AddItem(sprav, QStringLiteral("mnuSpravItOcSvid"), QStringLiteral("Итоговые &оценки свидетельств"),
            [m] { m->mnuSpravItOcSvid_Click(); });
    AddItem(sprav, QStringLiteral("mnuSpravItOcAkadem"), QStringLiteral("Итоговые &оценки академических справок"),
            [m] { m->mnuSpravItOcAkadem_Click(); })->setVisible(false);

    // "Реестр &бланков": a command on the menu bar itself.
    QAction* reestr = bar->addAction(QStringLiteral("Реестр &бланков"));
    // This command sits on the bar itself and is added without AddItem, so its object name, its
    // handler and its entry in items are set up by hand. Without that entry ПоказатьРеестр could
    // not find it by name.
    reestr->setObjectName(QStringLiteral("mnuReestr"));
    reestr->setVisible(false);
    QObject::connect(reestr, &QAction::triggered, m, [m] { m->mnuReestr_Click(); });
    items.insert(QStringLiteral("mnuReestr"), reestr);

    // "О&тчеты"
    QMenu* rep = AddMenu(bar, QStringLiteral("mnuRep"), QStringLiteral("О&тчеты"));
    AddItem(rep, QStringLiteral("mnuRepBook"), QStringLiteral("&Книга регистрации выдаваемых документов"),
            [m] { m->mnuRepBook_Click(); });
    AddItem(rep, QStringLiteral("mnuRepBookMed"), QStringLiteral("Книга &регистрации выданных сертификатов"),
            [m] { m->mnuRepBookMed_Click(); })->setVisible(false);
    AddItem(rep, QStringLiteral("mnuRepBookDok"), QStringLiteral("Книга &регистрации выдаваемых документов переподготовки"),
            [m] { m->mnuRepBookDok_Click(); });
    AddItem(rep, QStringLiteral("mnuRepBookSvid"), QStringLiteral("Книга &регистрации выдаваемых свидетельств"),
            [m] { m->mnuRepBookSvid_Click(); })->setVisible(false);
    AddItem(rep, QStringLiteral("mnuRepBookSvidAuto"), QStringLiteral("Книга &регистрации выдаваемых свидетельств автошколы"),
            [m] { m->mnuRepBookSvidAuto_Click(); })->setVisible(false);
    AddItem(rep, QStringLiteral("mnuRepBookAkadem"), QStringLiteral("Книга регистрации выданных академических справок"),
            [m] { m->mnuRepBookAkadem_Click(); })->setVisible(false);
    // One handler serves the three exports and tells them apart by the number 0, 1 or 2.
    AddItem(rep, QStringLiteral("mnuFRDO"), QStringLiteral("Выгрузка данных для ФРДО"), [m] { m->mnuFRDO_Click(0); })
        ->setVisible(false);
    AddItem(rep, QStringLiteral("mnuFRDODPO"), QStringLiteral("Выгрузка сведений для ФРДО ДПО"), [m] { m->mnuFRDO_Click(1); })
        ->setVisible(false);
    AddItem(rep, QStringLiteral("mnuFRDOPO"), QStringLiteral("Выгрузка сведений для ФРДО ПО"), [m] { m->mnuFRDO_Click(2); })
        ->setVisible(false);

    // "С&ервис"
    QMenu* service = AddMenu(bar, QStringLiteral("mnuService"), QStringLiteral("С&ервис"));
    AddItem(service, QStringLiteral("mnuToolsLock"), QStringLiteral("Установить &пароль..."), [m] { m->mnuToolsLock_Click(); });
    AddSeparator(service, QStringLiteral("mnuTools10"));
    AddItem(service, QStringLiteral("keyEDSF"), QStringLiteral("Подписать файл..."), nullptr)->setEnabled(false);
    AddItem(service, QStringLiteral("mnuStampel"), QStringLiteral("Получить подпись..."), [m] { m->mnuStampel_Click(); });
    AddSeparator(service, QStringLiteral("mnuTools13"));
    AddItem(service, QStringLiteral("mnuToolsAcc"), QStringLiteral("&Сжать базу данных"), [m] { m->mnuToolsAcc_Click(); });
    AddItem(service, QStringLiteral("mnuToolsArh"), QStringLiteral("&Архивировать базу данных"), [m] { m->АрхивироватьБазу(); });
    AddItem(service, QStringLiteral("mnuToolsMail"), QStringLiteral("&Вложить в письмо базу данных"), nullptr)->setEnabled(false);
    AddItem(service, QStringLiteral("mnuNevDB"), QStringLiteral("Переход на новую &базу данных"), [m] { m->mnuNevDB_Click(); });
    AddSeparator(service, QStringLiteral("mnuTools1"));
    AddItem(service, QStringLiteral("frmToolsTmp"), QStringLiteral("&Шаблоны документов"), [m] { m->frmToolsTmp_Click(); });
    AddItem(service, QStringLiteral("mnuToolsOptions"), QStringLiteral("Параметры &учреждения"), [m] { m->mnuToolsOptions_Click(); });
    AddSeparator(service, QStringLiteral("mnuTools11"));
    AddItem(service, QStringLiteral("mnuObnv"), QStringLiteral("Обновить программу"), nullptr)->setEnabled(false);
    AddSeparator(service, QStringLiteral("mnuTools12"));
    AddItem(service, QStringLiteral("mnuTeamViewer"), QStringLiteral("Удаленный доступ"), [m] { m->mnuTeamViewer_Click(); });

    // "&Окно": the arrangements, then the list of child windows.
    windowMenu = AddMenu(bar, QStringLiteral("mnuWindow"), QStringLiteral("&Окно"));
    AddItem(windowMenu, QStringLiteral("mnuWindowCascade"), QStringLiteral("&Каскад"), [this] { mdi->cascadeSubWindows(); });
    AddItem(windowMenu, QStringLiteral("mnuWindowTileHorizontal"), QStringLiteral("Расположить &горизонтально"),
            [m] { m->mnuWindowTileHorizontal_Click(); });
    AddItem(windowMenu, QStringLiteral("mnuWindowTileVertical"), QStringLiteral("Расположить &вертикально"),
            [m] { m->mnuWindowTileVertical_Click(); });
    // The list of child windows is made again each time the menu opens, so opening, closing or
    // renaming a child needs no update here.
    QObject::connect(windowMenu, &QMenu::aboutToShow, m, [this] { RebuildWindowList(); });

    // "&Справка"
    QMenu* help = AddMenu(bar, QStringLiteral("mnuHelp"), QStringLiteral("&Справка"));
    AddItem(help, QStringLiteral("mnuHelpManual"), QStringLiteral("&Руководство пользователя"), [m] { m->mnuHelpManual_Click(); },
            QKeySequence(Qt::Key_F1));
    AddItem(help, QStringLiteral("mnuBrowser"), QStringLiteral("Ваш &Помощник"), [m] { m->mnuBrowser_Click(); },
            QKeySequence(Qt::CTRL | Qt::Key_F1));
    AddItem(help, QStringLiteral("mnuTPemail"), QStringLiteral("Письмо в техническую поддержку"), [m] { m->mnuTPemail_Click(); });
    AddSeparator(help, QStringLiteral("mnuHelpBar0"));
    AddItem(help, QStringLiteral("mnuHelpAbout"), QStringLiteral("&О программе"), [m] { m->mnuHelpAbout_Click(); });

    BuildToolbar();
}

// Adds the toolbar, whose actions go into the same items table as the menu entries. A toolbar key
// must therefore differ from the menu names; this is why "New" or "SpravMe" can be switched with
// the same functions as "mnuSpravItOc".
void MainWindow::Impl::BuildToolbar()
{
    MainWindow* m = w;
    tb = new QToolBar(QStringLiteral("Панель инструментов"), m);
    tb->setObjectName(QStringLiteral("tbToolBar"));
    tb->setIconSize(QSize(16, 16));
    tb->setMovable(false);
    tb->setFloatable(false);
    // A main window offers by default a context menu that hides and shows its toolbars. Hiding the
    // bar that way would leave the check mark of mnuViewToolbar, which is saved on closing, out of
    // step with the bar. This and the context menu policy below prevent it.
    tb->toggleViewAction()->setVisible(false);
    m->addToolBar(Qt::TopToolBarArea, tb);
    m->setContextMenuPolicy(Qt::NoContextMenu);

    struct Button {
        const char* key;
        const char* tooltip;
        std::function<void()> run;
    };
    // Puts the action in items, to be switched by name, and its command in toolbarCommands. The
    // click hands only the key to RunToolbar. The action is returned so that the caller can hide
    // it at once.
    const auto button = [&](const QString& key, const QString& tooltip, std::function<void()> run) {
        QAction* a = ui::AddToolButton(tb, key, ToolbarIcon(key), tooltip);
        items.insert(key, a);
        toolbarCommands.insert(key, std::move(run));
        QObject::connect(a, &QAction::triggered, m, [this, key] { RunToolbar(key); });
        return a;
    };
    // A separator with an empty key is not registered, so it cannot be hidden by name later. Only
    // named ones go into items.
    const auto separator = [&](const QString& key) {
        QAction* a = ui::AddToolSeparator(tb, key);
        if (!key.isEmpty())
            items.insert(key, a);
    };
    button(QStringLiteral("New"), QStringLiteral("Итоговые оценки документов"), [m] { m->mnuSpravItOc_Click(); });
    button(QStringLiteral("NewPer"), QStringLiteral("Итоговые оценки переподготовки"), [m] { m->mnuSpravItOcPer_Click(); });
    button(QStringLiteral("NewSvid"), QStringLiteral("Итоговые оценки свидетельств"), [m] { m->mnuSpravItOcSvid_Click(); });
    button(QStringLiteral("NewAkadem"), QStringLiteral("Итоговые оценки академических справок"),
           [m] { m->mnuSpravItOcAkadem_Click(); })->setVisible(false);
    separator(QStringLiteral("keyNewSep"));
    button(QStringLiteral("keyNew"), QStringLiteral("Создать базу данных"), [m] { m->mnuFileCr_Click(); });
    button(QStringLiteral("Open"), QStringLiteral("Открыть базу данных"), [m] { m->mnuFileOpen_Click(); });
    button(QStringLiteral("Save"), QStringLiteral("Сохранить базу данных как"), [m] { m->mnuFileSaveAs_Click(); });
    separator({});
    button(QStringLiteral("Print"), QStringLiteral("Печать справочника"), [m] { m->mnuFilePrint_Click(); });
    separator({});
    button(QStringLiteral("SpravMe"), QStringLiteral("Учреждение"), [m] { m->frmSpravMe_Click(); });
    button(QStringLiteral("SpravSpec"), QStringLiteral("Специальности"), [m] { m->mnuSpravSpec_Click(); });
    button(QStringLiteral("SpravGrup"), QStringLiteral("Учебные группы"), [m] { m->mnuSpravGr_Click(); });
    button(QStringLiteral("SpravStud"), QStringLiteral("Студенты"), [m] { m->mnuSpravStud_Click(); });
    separator({});
    button(QStringLiteral("SpravDisc"), QStringLiteral("Дисциплины"), [m] { m->mnuSpravPredm_Click(); });
    button(QStringLiteral("SpravPlan"), QStringLiteral("Учебный план"), [m] { m->mnuSpravPlan_Click(); });
    separator(QStringLiteral("key1"));

    // "Книга регистрации": the button itself runs nothing; the items of its menu open the books.
    QAction* book = ui::AddDropDownButton(tb, QStringLiteral("keyBook"), ToolbarIcon(QStringLiteral("keyBook")),
                                          QStringLiteral("Книга регистрации"));
    items.insert(QStringLiteral("keyBook"), book);
    // The table holds an empty function for this key. Calling an empty std::function throws, so
    // code that takes a command from the table has to test it first.
    toolbarCommands.insert(QStringLiteral("keyBook"), nullptr);
    // widgetForAction finds the button only after the action is on the toolbar. MenuButtonPopup
    // gives the button a separate arrow for the menu, so the button face does not open it.
    if (auto* tool = qobject_cast<QToolButton*>(tb->widgetForAction(book)))
        tool->setPopupMode(QToolButton::MenuButtonPopup);
    // The menu entries have a command table of their own, because "keyBook" is the key of both the
    // button and its first entry, with different commands.
    const auto bookItem = [&](const QString& key, const QString& text, std::function<void()> run) {
        QAction* a = ui::AddButtonMenuItem(book, key, text);
        bookMenuCommands.insert(key, std::move(run));
        QObject::connect(a, &QAction::triggered, m, [this, key] { RunBookMenu(key); });
        // The prefix keeps the menu entry apart from a toolbar button with the same key.
        // "keyBookMed", for example, is stored as "keyBookMenu.keyBookMed" here and as
        // "keyBookMed" for the button added below; without the prefix one would take the other's
        // place.
        items.insert(QStringLiteral("keyBookMenu.") + key, a);
    };
    bookItem(QStringLiteral("keyBook"), QStringLiteral("Книга регистрации выдаваемых документов"), [m] { m->mnuRepBook_Click(); });
    bookItem(QStringLiteral("keyBookMed"), QStringLiteral("Книга учета выданных сертификатов"), [m] { m->mnuRepBookMed_Click(); });
    bookItem(QStringLiteral("keyBooksvid"), QStringLiteral("Книга регистрации выдаваемых свидетельств"),
             [m] { m->mnuRepBookSvid_Click(); });
    bookItem(QStringLiteral("keyBooksvidAuto"), QStringLiteral("Книга регистрации выдаваемых свидетельств автошколы"),
             [m] { m->mnuRepBookSvidAuto_Click(); });
    bookItem(QStringLiteral("keyBookakad"), QStringLiteral("Книга выданных академических справок"),
             [m] { m->mnuRepBookAkadem_Click(); });
    bookItem(QStringLiteral("keyBookPerep"), QStringLiteral("Книга &регистрации выдаваемых документов переподготовки"),
             [m] { m->mnuRepBookDok_Click(); });

    button(QStringLiteral("keyBookMed"), QStringLiteral("Книга учета выданных сертификатов"), nullptr)->setVisible(false);
    separator({});
    button(QStringLiteral("keyHelp"), QStringLiteral("Руководство пользователя"), [m] { m->mnuHelpManual_Click(); });
    button(QStringLiteral("keyStart"), QStringLiteral("Ваш Помощник"), [m] { m->mnuBrowser_Click(); });
}

void MainWindow::Impl::RebuildWindowList()
{
    // Takes out what the previous opening added, the separator included. The actions are deleted
    // later rather than at once, so one that is still delivering a signal is not destroyed under
    // it.
    for (QAction* a : windowListActions) {
        windowMenu->removeAction(a);
        a->deleteLater();
    }
    windowListActions.clear();
    const QList<QMdiSubWindow*> subs = ui::SubWindowsInLoadOrder(mdi);
    if (subs.isEmpty())
        return;
    // The separator goes into the same list as the windows, so that the next rebuild removes it
    // and they do not pile up.
    windowListActions.append(windowMenu->addSeparator());
    QMdiSubWindow* active = w->ActiveChild();
    int n = 0;
    for (QMdiSubWindow* sub : subs) {
        // Hidden windows get neither an entry nor a number, so the numbering has no gaps.
        if (!sub->isVisible())
            continue;
        ++n;
        QString text = ui::SubWindowCaption(sub);
        // In menu text a single & marks the access key. Doubled, "A & B" is shown as written
        // instead of losing the sign.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The first nine entries get a digit as access key: the third visible window "Студенты"
        // becomes "&3 Студенты". From the tenth on the caption stands alone. The number is filled
        // in before the caption, so a "%1" inside a caption is left as it is.
        QAction* a = windowMenu->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(text) : text);
        a->setCheckable(true);
        a->setChecked(sub == active);
        // The child can be closed and deleted while this action still exists. QPointer turns null
        // then, and the click does nothing. Switching windows is also refused while long work is
        // running.
        QPointer<QMdiSubWindow> target(sub);
        QObject::connect(a, &QAction::triggered, w, [this, target] {
            if (target && !ui::LongWork::Running())
                mdi->setActiveSubWindow(target);
        });
        windowListActions.append(a);
    }
}

// Commands whose window is not part of this build stay disabled. Only ever disables: whatever
// else switched an item off (the data commands before start-up completed) stays in force.
void MainWindow::Impl::UpdateOpenerAvailability()
{
    // An opener that is not set is an empty function and tests false. Menu items and toolbar
    // buttons for the same window are listed together, so that both go off. Because nothing is
    // switched on here, this has to run again after any code that enables these names in bulk,
    // such as EnableDataCommands.
    const WindowOpeners& o = Openers();
    // An available opener leaves its names exactly as they are, whether on or off.
    const auto off = [this](bool available, std::initializer_list<const char*> names) {
        if (available)
            return;
        for (const char* name : names)
            SetEnabled(QString::fromLatin1(name), false);
    };
    off(bool(o.OpenReferenceWindow),
        {"mnuSprOU", "mnuSpecCode", "mnuSprForm", "mnuSprUr", "mnuSprVDoc", "mnuSpravVidOc", "mnuRezVIsp", "mnuMED",
         "mnuSprTpgr", "mnuSprUsers", "mnuSpravSpec", "mnuSpravGr", "mnuSpravStud", "mnuSpravPredm", "mnuSpravPlan",
         "mnuSpravItOc", "mnuSpravItOcPer", "mnuSpravItOcSvid", "mnuSpravItOcAkadem", "mnuReestr", "New", "NewPer",
         "NewSvid", "NewAkadem", "SpravSpec", "SpravGrup", "SpravStud", "SpravDisc", "SpravPlan"});
    off(bool(o.ShowRecordCard), {"frmSpravMe", "SpravMe", "frmToolsTmp", "mnuToolsOptions"});
    off(bool(o.OpenRegistrationBookWindow), {"mnuRepBook", "mnuRepBookMed", "mnuRepBookDok", "mnuRepBookSvid",
                                "mnuRepBookSvidAuto", "mnuRepBookAkadem", "keyBook"});
    off(bool(o.ShowFrdoExport), {"mnuFRDO", "mnuFRDODPO", "mnuFRDOPO"});
    off(bool(o.ShowSignUtility), {"mnuStampel"});
    off(bool(o.ShowSupportLetter), {"mnuTPemail"});
    off(bool(o.OpenAssistant), {"mnuBrowser", "keyStart"});
    off(bool(o.ShowFindCard), {"mnuPoisk", "mnuPoiskd"});
}

// Switches the commands that work on an open database. Whole menus and some items are hidden,
// others stay visible but greyed. With state true it also shows mnuReestr and enables the full
// toolbar, so ПоказатьРеестр and UpdateOpenerAvailability have to come after it to apply their own
// limits.
void MainWindow::Impl::EnableDataCommands(bool state)
{
    for (const char* name : {"mnuEdit", "mnuView", "mnuReestr", "mnuSpravohnik", "mnuWindow", "mnuToolsOptions"})
        SetVisible(QString::fromLatin1(name), state);
    SetEnabled(QStringLiteral("mnuFileSaveAs"), state);
    for (const char* name : {"mnuFilePrint", "mnuFileDip", "mnuFileBar1", "mnuTools1"})
        SetVisible(QString::fromLatin1(name), state);
    for (const char* name : {"mnuFileSaveTo", "mnuFileClose", "mnuToolsAcc", "mnuToolsArh", "mnuToolsMail"})
        SetEnabled(QString::fromLatin1(name), state);
    SetVisible(QStringLiteral("mnuRep"), state);
    SetVisible(QStringLiteral("frmToolsTmp"), state);
    // Covers the separators and the unnamed actions as well, since it takes the toolbar's own list
    // and not the names in items.
    for (QAction* a : tb->actions())
        a->setEnabled(state);
    // These buttons work without an open database and are switched back on whatever the state.
    // keyHelp is enabled even if the manual is absent, so the check for that file in Form_Load
    // comes after this call.
    for (const char* name : {"keyNew", "Open", "keyStart", "keyHelp"})
        SetEnabled(QString::fromLatin1(name), true);
}

QWidget* MainWindow::Impl::ActiveControl() const
{
    QMdiSubWindow* sub = w->ActiveChild();
    if (!sub)
        return nullptr;
    // focusWidget gives the child that last had the focus inside this window, even while a menu or
    // the toolbar is in use. That is how a command from the menu still finds the field the user
    // was in.
    QWidget* focus = sub->focusWidget();
    if (!focus && sub->widget())
        focus = sub->widget()->focusWidget();
    // The result is null when there is no visible active child or nothing in it has had the focus;
    // callers must expect that.
    return ControlOf(focus);
}

// ---- MainWindow ---------------------------------------------------------------------------------

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), d(new Impl)
{
    // Build and the other Impl methods reach the window through w, so it has to be set before any
    // of them is called.
    d->w = this;
    g_instance = this;
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(ProgramIcon());
    setWindowTitle(ui::kProgramTitle);
    d->mdi = new QMdiArea(this);
    d->mdi->setObjectName(QStringLiteral("mdiArea"));
    d->mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d->mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d->mdi->setBackground(QColor(171, 171, 171));
    setCentralWidget(d->mdi);
    d->Build();

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatusBar"));
    bar->setSizeGripEnabled(true);
    // The panels must be on the bar before the database label is inserted, because index 1 counts
    // the permanent widgets already there.
    d->panels = std::make_unique<ui::StatusPanels>(bar);
    // The open database file, between the text panel and the date.
    d->dbPanel = new QLabel(bar);
    d->dbPanel->setObjectName(QStringLiteral("sbDatabase"));
    d->dbPanel->setFont(bar->font());
    d->dbPanel->setFrameShape(QFrame::StyledPanel);
    d->dbPanel->setFrameShadow(QFrame::Sunken);
    d->dbPanel->setContentsMargins(4, 0, 4, 0);
    bar->insertPermanentWidget(1, d->dbPanel);

    // Runs after Build, since it switches items by name. Form_Load repeats it after changing the
    // enabled states.
    d->UpdateOpenerAvailability();
    UpdateDatabaseDisplay();
}

MainWindow::~MainWindow()
{
    // If another main window was created later, the pointer belongs to that one and is left alone.
    if (g_instance == this)
        g_instance = nullptr;
    // This comes before the base class destructor deletes the child widgets, so the status panels
    // held by d go while the bar is still there. Nothing that runs during the deletion of the
    // children may use d.
    delete d;
}

MainWindow* MainWindow::Instance() { return g_instance; }

// Prepares the window for use: captions, saved view state, repairs of stored rows and the state of
// the commands. The order matters where two steps touch the same item. Step 8 can switch off the
// data commands and forces keyHelp on, so the manual check in step 9, the registry command in step
// 15 and the opener check near the end all follow it.
void MainWindow::Form_Load()
{
    // Each step is guarded on its own: an exception is logged and the next step still runs, so one
    // failed query does not leave the window half prepared.
    const auto step = [](const std::function<void()>& f) {
        try {
            f();
        } catch (...) {
            LogHandledError(QStringLiteral("Подготовка главного окна не выполнена полностью"));
        }
    };
    // 1.
    step([this] {
        if (QAction* a = d->Item(QStringLiteral("SpravMe")))
            a->setToolTip(QStringLiteral("Организация"));
        d->SetCaption(QStringLiteral("frmSpravMe"), QStringLiteral("Организация"));
        d->SetCaption(QStringLiteral("mnuSprOU"), QStringLiteral("Образовательные организации"));
        d->SetCaption(QStringLiteral("mnuToolsOptions"), QStringLiteral("Параметры организации"));
    });
    // 2-4. Repairs; the updater needs no refreshing here.
    step([] { RunFillMissingExamDocKind(); });
    step([] { app::SearchKeepGroup = false; });
    // 5.
    step([this] { RestoreMainWindowPlacement(this); });
    // 6.
    step([this] {
        // Sets which entries are seen and renames some. Among the entries shown are several that
        // Build created hidden, such as mnuRepBookMed and NewAkadem. An entry shown here can still
        // be disabled when its opener is not set.
        d->SetVisible(QStringLiteral("mnuSpecCode"), false);
        d->SetCaption(QStringLiteral("mnuSprForm"), QStringLiteral("Формы обучения"));
        d->SetVisible(QStringLiteral("mnuRepBookMed"), true);
        d->SetVisible(QStringLiteral("mnuMED"), true);
        d->SetVisible(QStringLiteral("mnuMEDR"), true);
        d->SetCaption(QStringLiteral("mnuRepBook"), QStringLiteral("Книга выданных документов"));
        d->SetVisible(QStringLiteral("mnuRepBookSvidAuto"), false);
        d->SetVisible(QStringLiteral("mnuRepBookSvid"), true);
        d->SetVisible(QStringLiteral("mnuRepBookAkadem"), true);
        d->SetCaption(QStringLiteral("mnuRepBookMed"), QStringLiteral("Книга выданных сертификатов"));
        d->SetCaption(QStringLiteral("mnuRepBookDok"), QStringLiteral("Книга выданных документов переподготовки"));
        d->SetCaption(QStringLiteral("mnuRepBookSvid"), QStringLiteral("Книга выданных свидетельств"));
        d->SetVisible(QStringLiteral("mnuSpravItOcAkadem"), true);
        d->SetVisible(QStringLiteral("NewAkadem"), true);
        d->SetVisible(QStringLiteral("mnuRezVIsp"), true);
    });
    // 7.
    step([this] {
        // The default "1" reads as true, so both bars are shown when nothing has been saved yet.
        // After the first close the stored text is "True" or "False", which StoredBoolean reads as
        // well.
        const bool tool = StoredBoolean(platform::ReadSetting(kSettings, QStringLiteral("Tool0"), QStringLiteral("1")), true);
        const bool stbar = StoredBoolean(platform::ReadSetting(kSettings, QStringLiteral("StBar"), QStringLiteral("1")), true);
        d->Item(QStringLiteral("mnuViewToolbar"))->setChecked(tool);
        d->Item(QStringLiteral("mnuViewStatusBar"))->setChecked(stbar);
        // Setting the check marks does not run the menu commands, so the bars are shown or hidden
        // here explicitly.
        d->tb->setVisible(tool);
        statusBar()->setVisible(stbar);
    });
    // 8.
    step([this] {
        // With start-up complete the key repair runs and the commands stay as built; otherwise the
        // commands that need data are switched off.
        if (app::StartupComplete)
            RunUpdateRegNomKeys();
        else
            d->EnableDataCommands(false);
    });
    // 9.
    step([this] {
        // The menu item and the button follow the presence of the manual in the program folder.
        // The file is looked for once here, so one added later counts from the next start.
        const bool manual = QFileInfo::exists(platform::ProgramPath(QStringLiteral("Руководство пользователя.pdf")));
        d->SetEnabled(QStringLiteral("mnuHelpManual"), manual);
        d->SetEnabled(QStringLiteral("keyHelp"), manual);
    });
    // 10.
    step([this] {
        // The separators are hidden with the items they set apart; otherwise two lines would stand
        // next to each other in the menu.
        for (const char* name : {"mnuToolsLock", "mnuTools10", "mnuSpravohnikSep0", "mnuSprUsers"})
            d->SetVisible(QString::fromLatin1(name), false);
    });
    // 11.
    step([] {
        // Creates the two working folders beside the program if nothing of that name exists. The
        // result of mkpath is not checked, so a folder that cannot be made does not stop the
        // start.
        const QString folder = platform::ProgramFolder();
        for (const QString& name : {QStringLiteral("Архив"), QStringLiteral("Документы")}) {
            const QString path = QDir(folder).filePath(name);
            if (!QFileInfo::exists(path))
                QDir().mkpath(path);
        }
    });
    // 12.
    step([this] { d->SetCaption(QStringLiteral("mnuSpravSpec"), QStringLiteral("Специальности/профессии")); });
    // 13.
    step([this] {
        QAction* book = d->Item(QStringLiteral("keyBook"));
        // The entry keyBooksvidAuto is not in the list, in line with step 6, which hides the
        // matching menu item mnuRepBookSvidAuto. A key that is not found is passed over.
        for (const char* key : {"keyBookMed", "keyBookPerep", "keyBook", "keyBooksvid", "keyBookakad"})
            if (QAction* a = ui::ButtonMenuItemByKey(book, QString::fromLatin1(key)))
                a->setVisible(true);
    });
    // 14.
    step([this] {
        // If the start page exists, the assistant is opened when an opener is set. Without the
        // page both ways to it, the menu item and the button, are hidden.
        if (QFileInfo::exists(app::AssistantStartPage) && !app::AssistantStartPage.isEmpty()) {
            if (Openers().OpenAssistant)
                Openers().OpenAssistant(false);
        } else {
            d->SetVisible(QStringLiteral("mnuBrowser"), false);
            d->SetVisible(QStringLiteral("keyStart"), false);
        }
    });
    // 15.
    step([this] { ПоказатьРеестр(); });
    // 16-17. Rows written before the column had a value.
    step([] { SqlExecute(QStringLiteral("UPDATE EXAM SET auto = 0 WHERE auto IS NULL")); });
    // Only rows without a value are touched, so running it at each start changes nothing once they
    // are filled. It is a step of its own, so a failure in EXAM does not keep SPNAGR from being
    // handled.
    step([] { SqlExecute(QStringLiteral("UPDATE SPNAGR SET auto = 0 WHERE auto IS NULL")); });
    // 18-19.
    step([this] {
        app::MainCaption = ui::kProgramTitle;
        setWindowTitle(app::MainCaption);
    });
    // Repeated after all steps that could have enabled items, so that commands without a window
    // end up disabled.
    step([this] { d->UpdateOpenerAvailability(); });
    step([this] { UpdateDatabaseDisplay(); });
    SetStatusText(QStringLiteral("Готово"));
}

// ---- What child windows use ---------------------------------------------------------------

QMdiArea* MainWindow::MdiArea() const { return d->mdi; }

// Puts a widget into the MDI area as a child window, shows it and makes it active. With a valid
// size the window is fitted and placed in a cascade; with an invalid one the area chooses the
// place and size itself.
QMdiSubWindow* MainWindow::AddChild(QWidget* widget, QSize size)
{
    QMdiSubWindow* sub = d->mdi->addSubWindow(widget);
    // Closing the child deletes it together with the widget inside, so callers must not keep plain
    // pointers to either beyond that point.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (!widget->windowIcon().isNull())
        sub->setWindowIcon(widget->windowIcon());
    else
        sub->setWindowIcon(ProgramIcon());
    if (size.isValid()) {
        const QSize area = d->mdi->viewport()->size();
        const QSize fitted = size.boundedTo(area);
        // One cascade step is the height of a title bar, so the captions of the windows beneath
        // stay visible. It is at least 1, because it is used as a divisor below.
        const int step = std::max(1, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
        // Cascade as the windows are opened; start again at the corner when the next step would
        // push the window out of the area.
        const int room = std::min(area.width() - fitted.width(), area.height() - fitted.height());
        // With an area of 1000 x 700, a window of 800 x 500 and a step of 30, room is 200 and
        // there are 200 / 30 + 1 = 7 places. A window that fills the area in one direction has
        // room 0 and a single place, the corner.
        const int places = std::max(1, room / step + 1);
        // The new window is already in the list, hence the minus one. With 7 places and step 30
        // the third window has n = 2 and offset 60; the eighth has n = 7 and is back at 0.
        const int n = int(d->mdi->subWindowList().size()) - 1;
        const int offset = (n % places) * step;
        sub->setGeometry(QRect(QPoint(offset, offset), fitted));
    }
    widget->show();
    sub->show();
    d->mdi->setActiveSubWindow(sub);
    return sub;
}

QList<QMdiSubWindow*> MainWindow::ChildWindows() const { return ui::SubWindowsInLoadOrder(d->mdi); }

QMdiSubWindow* MainWindow::FindChildByCaption(const QString& caption) const
{
    // Hidden windows do not count, and the caption has to match exactly. If several windows have
    // the same caption, the first in the order of ChildWindows is returned.
    for (QMdiSubWindow* sub : ChildWindows())
        if (sub->isVisible() && ui::SubWindowCaption(sub) == caption)
            return sub;
    return nullptr;
}

QMdiSubWindow* MainWindow::ActiveChild() const
{
    // activeSubWindow is null while a window outside the area, such as a dialog, is active.
    // currentSubWindow still names the child that was in use, so commands keep their target. A
    // hidden child is treated as no child.
    QMdiSubWindow* sub = d->mdi->activeSubWindow();
    if (!sub)
        sub = d->mdi->currentSubWindow();
    if (sub && !sub->isVisible())
        return nullptr;
    return sub;
}

void MainWindow::ShowActionsMenu(bool visible) { d->SetVisible(QStringLiteral("mnuDeySpr"), visible); }

QMenu* MainWindow::ActionsMenu() const
{
    QAction* a = d->Item(QStringLiteral("mnuDeySpr"));
    // Null when the item is not found. The menu belongs to the menu bar, so the caller must not
    // delete it.
    return a ? a->menu() : nullptr;
}

void MainWindow::EnableFindItems(bool enabled)
{
    // Asking for the items to be enabled is not enough: without the opener of the search card they
    // stay off. Disabling always works.
    const bool can = enabled && bool(Openers().ShowFindCard);
    d->SetEnabled(QStringLiteral("mnuPoisk"), can);
    d->SetEnabled(QStringLiteral("mnuPoiskd"), can);
}

// Works in one direction only: once shown, the four entries are not hidden again by this method.
void MainWindow::ShowEditItems()
{
    for (const char* name : {"mnuEditCut", "mnuEditCopy", "mnuEditPaste", "mnuFileBar19"})
        d->SetVisible(QString::fromLatin1(name), true);
}

void MainWindow::SetStatusText(const QString& text) { d->panels->SetText(text); }

QString MainWindow::StatusText() const { return d->panels->Text(); }

// The panel shows just the file name to save space, and the tooltip has the full path. It does not
// follow the database by itself, so it has to be called after another file is opened or closed.
void MainWindow::UpdateDatabaseDisplay()
{
    const QString path = CurrentDatabasePath();
    if (path.isEmpty()) {
        d->dbPanel->setText(QStringLiteral("База данных не открыта"));
        d->dbPanel->setToolTip(QString());
    } else {
        d->dbPanel->setText(QStringLiteral("База данных: ") + QFileInfo(path).fileName());
        d->dbPanel->setToolTip(QDir::toNativeSeparators(path));
    }
}

// Shows or hides the registry command according to the organisation's settings. With no open
// database or no settings value the command keeps the state it has.
void MainWindow::ПоказатьРеестр()
{
    if (!CurrentDatabase())
        return;
    // Read with the open (or anew after a write to INF), off this thread.
    const std::optional<dao::FieldValue> v = CurrentOrganisationSettings().registerCommand;
    if (!v)
        return;
    // 0 hides the command; any other value, an empty one too, shows it.
    bool zero = false;
    // A number 0 and a text that reads as 0 hide the command. An empty text is not a number, so
    // value_or gives 1 and the command is shown; a value that is neither number nor text leaves
    // zero at false and shows it too.
    if (v->isNumeric())
        zero = v->toDouble() == 0;
    else if (v->isText())
        zero = NumberFromText(v->toString()).value_or(1) == 0;
    d->SetVisible(QStringLiteral("mnuReestr"), !zero);
}

void MainWindow::UnLoadAll()
{
    // The visible windows with the main window at index 0, then the child windows, then other
    // top-level windows such as dialogs. Menus, tooltips and popups are left out, because they are
    // not windows to be closed one by one.
    const auto loaded = [this] {
        QList<QWidget*> list;
        list.append(this);
        for (QMdiSubWindow* sub : ChildWindows())
            if (sub->isVisible())
                list.append(sub);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w) &&
                w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
                list.append(w);
        return list;
    };
    try {
        // Closes from the end of the list. With the main window, two children and a dialog n
        // starts at 4: the dialog at index 3 goes first, then the children at 2 and 1, and index 0
        // is the main window, which ends the loop.
        int n = int(loaded().size());
        while (n > 0) {
            // The list is taken again in each round, because closing one window can delete others,
            // and pointers from an earlier list could then be dangling.
            QList<QWidget*> list = loaded();
            if (n - 1 >= list.size())
                break;
            QWidget* target = list.at(n - 1);
            if (target == this)
                break;   // the main window is the one being unloaded
            target->close();
            // The same count means the window refused to close or another one appeared. Stopping
            // here prevents asking the user about the same window without end.
            if (int(loaded().size()) == n)
                break;
            --n;
        }
    } catch (...) {
        LogHandledError(QStringLiteral("Не удалось закрыть окна программы"));
    }
}

QAction* MainWindow::Item(const QString& name) const { return d->Item(name); }
QToolBar* MainWindow::ToolBar() const { return d->tb; }

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Unload: placement (not when minimized), view flags and the templates folder.
    try {
        // A minimized window has no useful position, so the values saved earlier are kept. The
        // state below is written in any case: 1 for minimized, 2 for maximized, 0 for normal.
        if (!isMinimized()) {
            const Placement p = CurrentPlacement(this);
            platform::WriteSetting(kSettings, QStringLiteral("MainLeft"), NumberText(p.left));
            platform::WriteSetting(kSettings, QStringLiteral("MainTop"), NumberText(p.top));
            platform::WriteSetting(kSettings, QStringLiteral("MainWidth"), NumberText(p.width));
            platform::WriteSetting(kSettings, QStringLiteral("MainHeight"), NumberText(p.height));
        }
        const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
        platform::WriteSetting(kSettings, QStringLiteral("MainState"), QString::number(state));
        // The flags come from the check marks, the same items that Form_Load sets from these
        // settings.
        platform::WriteSetting(kSettings, QStringLiteral("Tool0"), BoolText(d->Item(QStringLiteral("mnuViewToolbar"))->isChecked()));
        platform::WriteSetting(kSettings, QStringLiteral("StBar"), BoolText(d->Item(QStringLiteral("mnuViewStatusBar"))->isChecked()));
        platform::WriteSetting(kUser, QStringLiteral("sTmpPath"), app::TemplateFolder);
    } catch (...) {
        // A failure while saving is logged and does not keep the program from closing.
        LogHandledError(QStringLiteral("Не удалось сохранить положение главного окна"));
    }
    // Comes after the saving, so the settings are written even if a child window then calls off
    // the closing.
    UnLoadAll();
    // A child window that would not close (it asked the user and was told to stay) keeps the
    // program running.
    for (QMdiSubWindow* sub : ChildWindows()) {
        // A closed child is hidden at once, though its deletion may come later, so visibility is
        // the right test for one that stayed open.
        if (sub->isVisible()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

// ---- Shortcuts for other windows ----------------------------------------------------------

MainWindow* TheMainWindow() { return MainWindow::Instance(); }

// Lets code without access to the window set the status text; before the main window exists or
// after it is gone the call does nothing.
void SetStatusText(const QString& text)
{
    if (MainWindow* m = MainWindow::Instance())
        m->SetStatusText(text);
}

}  // namespace shell
