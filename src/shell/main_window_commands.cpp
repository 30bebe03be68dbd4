// The commands of the main menu and the toolbar.
#include "shell/main_window.h"
#include "shell/main_window_p.h"

#include "data/check_db_structure.h"
#include "data/create_database.h"
#include "data/log.h"
#include "platform/dao/dao_error.h"
#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/mdi.h"
#include "platform/ui/status_bar.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/database_files.h"
#include "shell/login.h"
#include "shell/shell_data.h"
#include "shell/splash_about.h"
#include "shell/window_openers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QStatusBar>
#include <QToolBar>

namespace shell {

namespace {

// The filter that the open and save-as dialogs share. The second entry lets the user pick a
// database whose extension is not .mdb.
const QString kDatabaseFilter = QStringLiteral("Базы данных (*.mdb);;Все файлы (*)");

// Runs the command of a menu item on the active child window. A failure is not passed over: it is
// written to the log and the user is told which command failed (as its menu item names it, without
// the accelerator's "&" and the "..." of an item that opens a dialog), in the error's own words.
// False after that message.
bool RunChildCommand(const QAction* item, QWidget* parent, const std::function<void()>& command)
{
    // A null item is allowed: the name stays empty and the message shows empty quotes, so an item
    // name that is not found does not stop the command itself from running.
    QString name = item ? item->text() : QString();
    name.remove(QLatin1Char('&'));
    // An item text "&Найти далее..." becomes "Найти далее". Only one trailing group of three dots
    // is cut, and dots elsewhere in the text stay.
    if (name.endsWith(QStringLiteral("...")))
        name.chop(3);
    // The command runs inside this call and is not kept, so callers may capture their local
    // variables by reference. Whatever it throws ends here: code after the call also runs when the
    // command failed, and must look at the result if that matters.
    QString why;
    try {
        command();
        return true;
    } catch (const dao::DaoError& e) {
        // The database error is caught first so that its description() supplies the wording; the
        // two handlers below serve the other exceptions.
        why = e.description();
    } catch (const std::exception& e) {
        // The bytes of what() are read as UTF-8, so an exception thrown with Russian text in
        // another encoding would show as garbled characters.
        why = QString::fromUtf8(e.what());
    } catch (...) {
        why = QStringLiteral("неизвестная ошибка");
    }
    WriteLog(QStringLiteral("Команда \"") + name + QStringLiteral("\" не выполнена: ") + why);
    ui::Dialogs::Message(QStringLiteral("Команда \"") + name + QStringLiteral("\" не выполнена: ") + why, ui::Buttons::OK,
                         ui::Icon::Warning, {}, parent);
    return false;
}

// Lays the visible, not minimized child windows out in a row (Horizontal) or a column (Vertical),
// sharing the area equally.
void TileSubWindows(QMdiArea* mdi, Qt::Orientation direction)
{
    // The stacking order puts the topmost window last, so the window in front gets the rightmost
    // or the lowest tile. Hidden and minimized windows take no share of the area.
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* s : mdi->subWindowList(QMdiArea::StackingOrder))
        if (s->isVisible() && !s->isMinimized())
            shown.append(s);
    // This return also keeps the divisions by n below from dividing by zero.
    if (shown.isEmpty())
        return;
    const QRect area = mdi->viewport()->rect();
    const int n = int(shown.size());
    for (int i = 0; i < n; ++i) {
        // A maximized window must go back to its normal state first, because its geometry is
        // otherwise governed by the maximized state and the tile would not hold.
        shown[i]->showNormal();
        if (direction == Qt::Horizontal) {
            // Integer division leaves the remainder unused at the far edge: an area 1000 wide with
            // 3 windows gives w = 333, left edges 0, 333 and 666, and one free pixel column on the
            // right. The lower limit of 1 matters when there are more windows than pixels, where
            // the quotient would be 0.
            const int w = std::max(1, area.width() / n);
            shown[i]->setGeometry(i * w, 0, w, area.height());
        } else {
            const int h = std::max(1, area.height() / n);
            shown[i]->setGeometry(0, i * h, area.width(), h);
        }
    }
}

}  // namespace

bool MainWindow::RunCommand(const QString& itemName, QWidget* parent, const std::function<void()>& command)
{
    // Uses the same path as the main window's own commands, so a child window that runs a command
    // through here gets the same log entry and message. The parent given is the owner of the
    // message box.
    return RunChildCommand(Item(itemName), parent, command);
}

// ---- Reference books, final grades, registration books -----------------------------------

void MainWindow::OpenReferenceBook(int kind)
{
    // The opener takes no arguments, so the kind has to be in the shared state before the call. It
    // stays there afterwards, and mnuPoisk_Click later reads it to decide what Find searches.
    app::CurSpravKind = kind;
    if (Openers().OpenReferenceWindow)
        Openers().OpenReferenceWindow();
}

void MainWindow::OpenFinalGrades(int family)
{
    // Final grades go through the same opener as the reference books; kind 0 marks them and the
    // family tells them apart. Both values must be set before the call. The 0 also selects the
    // final-grades branch in mnuPoisk_Click.
    app::CurSpravKind = 0;
    app::CurDocFamily = family;
    if (Openers().OpenReferenceWindow)
        Openers().OpenReferenceWindow();
}

void MainWindow::OpenRegistrationBook(int bookKind)
{
    // Unlike the two methods above, the kind travels as an argument, and CurSpravKind keeps the
    // value of the command before.
    if (Openers().OpenRegistrationBookWindow)
        Openers().OpenRegistrationBookWindow(bookKind);
}

// The numbers are values of app::CurSpravKind and share one range with other commands: 0 is set by
// OpenFinalGrades, 15 by frmSpravMe_Click and 18 by mnuPoisk_Click. A new book must not take one
// of these.
void MainWindow::mnuSpravSpec_Click() { OpenReferenceBook(1); }
void MainWindow::mnuSpravPredm_Click() { OpenReferenceBook(2); }
void MainWindow::mnuSpravStud_Click() { OpenReferenceBook(3); }
void MainWindow::mnuSpravGr_Click() { OpenReferenceBook(4); }
void MainWindow::mnuSpravPlan_Click() { OpenReferenceBook(5); }
void MainWindow::mnuSpravVidOc_Click() { OpenReferenceBook(6); }
void MainWindow::mnuSprOU_Click() { OpenReferenceBook(7); }
void MainWindow::mnuSprForm_Click() { OpenReferenceBook(8); }
void MainWindow::mnuSprUr_Click() { OpenReferenceBook(9); }
void MainWindow::mnuSprVDoc_Click() { OpenReferenceBook(10); }
void MainWindow::mnuSprTpgr_Click() { OpenReferenceBook(11); }
void MainWindow::mnuSprUsers_Click() { OpenReferenceBook(12); }
void MainWindow::mnuMed_Click() { OpenReferenceBook(16); }
void MainWindow::mnuSpecCode_Click() { OpenReferenceBook(17); }
void MainWindow::mnuRezVIsp_Click() { OpenReferenceBook(19); }
void MainWindow::mnuReestr_Click() { OpenReferenceBook(21); }
// These arguments are document families and go to app::CurDocFamily, while the kind is 0 for each
// of them. Family 3 here has nothing to do with reference book 3 above.
void MainWindow::mnuSpravItOc_Click() { OpenFinalGrades(0); }
void MainWindow::mnuSpravItOcPer_Click() { OpenFinalGrades(2); }
void MainWindow::mnuSpravItOcSvid_Click() { OpenFinalGrades(3); }
void MainWindow::mnuSpravItOcAkadem_Click() { OpenFinalGrades(4); }

// The book kinds are a numbering of their own, separate from the reference kinds and the document
// families: 2 is the Dok book here, but the Per family in the final grades.
void MainWindow::mnuRepBookMed_Click() { OpenRegistrationBook(1); }
void MainWindow::mnuRepBookDok_Click() { OpenRegistrationBook(2); }
void MainWindow::mnuRepBookSvid_Click() { OpenRegistrationBook(3); }
void MainWindow::mnuRepBookAkadem_Click() { OpenRegistrationBook(4); }
void MainWindow::mnuRepBook_Click() { OpenRegistrationBook(5); }
void MainWindow::mnuRepBookSvidAuto_Click() { OpenRegistrationBook(6); }

// ---- Organisation card and template set ---------------------------------------------------

void MainWindow::frmSpravMe_Click()
{
    // ShowRecordCard takes no arguments, so the kind, the record id and the copy flag are all set
    // before it is called. The flag is cleared explicitly because it is shared state and may still
    // be set by an earlier command.
    app::CurSpravKind = 15;
    app::CurRecordId = NumberOfValue(SqlValue(QStringLiteral("SELECT IDLU FROM INF"), QStringLiteral("IDLU")));
    app::CopyRecordFlag = false;
    WriteLog(QStringLiteral("Открытие окна Учреждение"));
    if (Openers().ShowRecordCard)
        Openers().ShowRecordCard();
}

void MainWindow::frmToolsTmp_Click()
{
    // The same kind as in mnuSprTpgr_Click, but this command goes straight to the card of one
    // record instead of opening the list.
    app::CurSpravKind = 11;
    app::CopyRecordFlag = false;
    // The id is found in two steps: INF gives the chosen IDT, then SPTPGR is asked for the row
    // with that IDT. With 7 in INF, the second query ends in "=7);" and yields 7 again if the row
    // exists. The result of the second query decides, so the number in INF alone is not enough to
    // open the card.
    app::CurRecordId = NumberOfValue(SqlValue(QStringLiteral("SELECT INF.IDT FROM INF;"), QStringLiteral("IDT")));
    app::CurRecordId = NumberOfValue(SqlValue(QStringLiteral("Select * from SPTPGR where ((SPTPGR.IDT)=") +
                                                  QString::number(app::CurRecordId) + QStringLiteral(");"),
                                              QStringLiteral("IDT")));
    WriteLog(QStringLiteral("Открытие окна Шаблоны документов"));
    // A value below 1 means there is no record to show. The user is told where to add and choose
    // one, and the card is not opened.
    if (app::CurRecordId < 1) {
        ui::Dialogs::Message(
            QStringLiteral("Сначала добавьте наименование типографии в справочник \"Типографии\" (Справочники - Общие справочники - Типографии), затем выберите типографию в параметрах образовательного учреждения (Справочники - Учреждение). После этого снова выполните данную команду (Сервис - Шаблоны документов), чтобы выбрать шаблоны документов (шаблоны документов также можно выбрать в справочнике \"Типографии\")."),
            ui::Buttons::OK, ui::Icon::Information);
        return;
    }
    if (Openers().ShowRecordCard)
        Openers().ShowRecordCard();
}

void MainWindow::mnuToolsOptions_Click()
{
    WriteLog(QStringLiteral("Открытие окна Параметры"));
    // The options are the organisation card itself, so this command leaves two log entries: the
    // one above and the one written by frmSpravMe_Click.
    frmSpravMe_Click();
}

// ---- Commands forwarded to the active child window ----------------------------------------

void MainWindow::mnuFileDip_Click()
{
    // Stays false when no child window is active, when the caption does not fit, when the window
    // is not a ChildWindow, or when the window did not accept the button. Each of these cases ends
    // in the hint below. A command that threw returns earlier, so the user does not get the hint
    // on top of the error message.
    bool pressed = false;
    if (QMdiSubWindow* sub = ActiveChild()) {
        const QString caption = ui::SubWindowCaption(sub);
        // The two lists must match by their exact caption, while the final grades are matched by a
        // part of it, because the caption also carries the family's word.
        if (caption == QStringLiteral("Учащиеся") || caption == QStringLiteral("Студенты") ||
            caption.contains(QStringLiteral("Итоговые оценки"))) {
            if (ChildWindow* child = AsChildWindow(sub)) {
                // A failure of the window's print command is told in its own words.
                if (!RunChildCommand(Item(QStringLiteral("mnuFileDip")), this,
                                     [&] { pressed = child->Toolbar1_ButtonClick(QStringLiteral("PrintV")); }))
                    return;
            }
        }
    }
    if (!pressed)
        ui::Dialogs::Message(QStringLiteral("Откройте справочник \"Итоговые оценки\" или \"Студенты\", выберите нужного студента и затем выполните эту команду."),
                             ui::Buttons::OK, ui::Icon::Warning, {}, this);
}

void MainWindow::mnuFilePrint_Click()
{
    ChildWindow* child = d->ActiveChildWindow();
    if (!child)
        return;
    // UseOpenOffice is read when the command runs, so a changed setting takes effect at the next
    // print. Either way, a failure is reported under the print item's name.
    RunChildCommand(Item(QStringLiteral("mnuFilePrint")), this, [child] {
        if (app::UseOpenOffice)
            child->bPrintOOo();
        else
            child->bPrint_click();
    });
}

void MainWindow::mnuDS_Click(const QString& buttonKey)
{
    ChildWindow* child = d->ActiveChildWindow();
    if (!child)
        return;
    // The item of the "Действия" menu that gives the row action.
    const QString item = buttonKey == QLatin1String("keyAdd")    ? QStringLiteral("mnuDS1")
                         : buttonKey == QLatin1String("keyEdit") ? QStringLiteral("mnuDS2")
                         : buttonKey == QLatin1String("keyCopy") ? QStringLiteral("mnuDS3")
                         : buttonKey == QLatin1String("keyDel")  ? QStringLiteral("mnuDS4")
                                                                 : QString();
    // The item name found above serves only to name the command in a failure message; the window
    // receives the original button key. A key outside the four therefore still reaches the window,
    // with an empty name in the message if it fails.
    RunChildCommand(Item(item), this, [child, &buttonKey] { child->Toolbar1_ButtonClick(buttonKey); });
}

void MainWindow::mnuViewRefresh_Click()
{
    if (ChildWindow* child = d->ActiveChildWindow())
        RunChildCommand(Item(QStringLiteral("mnuViewRefresh")), this, [child] { child->Ref(); });
}

// ---- Find and find-next -------------------------------------------------------------------

void MainWindow::mnuPoisk_Click()
{
    // The caption is kept in the shared state because it identifies the kind of window to search.
    // Without an active child window it is empty.
    QMdiSubWindow* active = ActiveChild();
    app::SearchCaption = active ? ui::SubWindowCaption(active) : QString();
    app::SearchSpravKind = -1;
    // Example: mnuSpravItOcSvid_Click leaves CurSpravKind at 0, so the first Find takes the else
    // branch and searches as 0. That Find then sets 18, so the next one comes through here, gets a
    // negative kind from the caption and is put back to 0 by the final-grades test.
    if (app::CurSpravKind != 0) {
        app::SearchSpravKind = app::KindOfWindowCaption(app::SearchCaption);
        // A final-grades window, whose caption carries its family's word, is searched as the
        // final grades also when a command since it was opened (a Find among them) has set
        // CurSpravKind: Find opens again over it after its card's "Отмена" or its OK.
        if (app::SearchSpravKind < 0 && app::IsFinalGradesWindowCaption(app::SearchCaption))
            app::SearchSpravKind = 0;
    } else {
        // The window opened last was a final-grade window: its caption carries the family.
        app::SearchSpravKind = 0;
    }
    // The card opens only for kinds that have a row in nametable; for others the command ends
    // silently. This check comes before CurSpravKind is changed, so a refused Find leaves the kind
    // as it was, although the search caption and search kind are already replaced.
    if (!SqlHasRows(QStringLiteral("select * from nametable where nomTable=?;"), {dao::FieldValue(app::SearchSpravKind)}))
        return;
    app::CurSpravKind = 18;
    if (Openers().ShowFindCard)
        Openers().ShowFindCard();
}

void MainWindow::mnuPoiskd_Click()
{
    // The last search goes on while its Find card is still loaded and its window still open.
    const bool canContinue = Openers().FindCardLoaded && Openers().FindCardLoaded() && app::SearchWindow &&
                             app::SearchWindow->isVisible();
    // Without a search to continue, find-next behaves like a first Find and opens the card through
    // mnuPoisk_Click.
    if (!canContinue) {
        mnuPoisk_Click();
        return;
    }
    // The search goes on only in the window where it began, compared by caption. With another
    // child window in front, nothing happens, so a hidden selection is not moved behind the user's
    // back.
    QMdiSubWindow* active = ActiveChild();
    if (!active || WindowCaptionOf(app::SearchWindow) != ui::SubWindowCaption(active))
        return;
    ChildWindow* child = AsChildWindow(app::SearchWindow);
    if (!child)
        return;
    // The text, field, direction, options and position come from the shared search state, so the
    // Find card need not be in front for the search to continue.
    RunChildCommand(Item(QStringLiteral("mnuPoiskd")), this, [child] {
        child->поиск(app::SearchText, app::SearchFieldId, app::SearchDirection, app::SearchAllSections,
                     app::SearchWholeWord, app::SearchPosition);
    });
}

// ---- Edit, view and window commands --------------------------------------------------------

void MainWindow::mnuEditCut_Click()
{
    QWidget* control = d->ActiveControl();
    QString text;
    // If no text can be had from the control, the command stops before the clipboard is touched,
    // and its previous content survives. The same test guards mnuEditCopy_Click.
    if (!control || !ControlTextOf(control, &text))
        return;
    QApplication::clipboard()->setText(text);
    SetControlTextOf(control, QString());
}

void MainWindow::mnuEditCopy_Click()
{
    QWidget* control = d->ActiveControl();
    QString text;
    if (!control || !ControlTextOf(control, &text))
        return;
    QApplication::clipboard()->setText(text);
}

void MainWindow::mnuEditPaste_Click()
{
    QWidget* control = d->ActiveControl();
    if (!control)
        return;
    SetControlTextOf(control, QApplication::clipboard()->text());
}

void MainWindow::mnuViewToolbar_Click()
{
    // The item's tick has already been reversed by the menu.
    d->tb->setVisible(d->Item(QStringLiteral("mnuViewToolbar"))->isChecked());
}

void MainWindow::mnuViewStatusBar_Click()
{
    // The tick is the source of truth here, as for the toolbar: the handler applies the item's
    // state and does not toggle by itself, so running it twice changes nothing.
    statusBar()->setVisible(d->Item(QStringLiteral("mnuViewStatusBar"))->isChecked());
}

// The direction passed is the one in which the windows follow each other, hence the opposite word
// to the command's name. In an area of 1200 by 900, three windows become 1200 by 300 each, at
// heights 0, 300 and 600.
void MainWindow::mnuWindowTileHorizontal_Click()
{
    // One above the other, each the full width of the area.
    TileSubWindows(d->mdi, Qt::Vertical);
}

// In the same 1200 by 900 area, three windows become 400 by 900 each, with left edges 0, 400 and
// 800.
void MainWindow::mnuWindowTileVertical_Click()
{
    // Side by side, each the full height of the area.
    TileSubWindows(d->mdi, Qt::Horizontal);
}

void MainWindow::mnuFileClose_Click()
{
    // close() sends a close event, so the child window can refuse and stay open.
    if (QMdiSubWindow* sub = ActiveChild())
        sub->close();
}

// Leaves through close() and not by quitting the application directly, so closeEvent runs as it
// does for the window's own close button.
void MainWindow::mnuFileExit_Click() { close(); }

void MainWindow::mnuFileOpenR_Click()
{
    // The path is read again from the settings and replaces the one in the shared state; without a
    // stored value it becomes empty.
    app::DatabasePath = platform::ReadSetting(QStringLiteral("User"), QStringLiteral("BD"), QString());
    ShowInFileManagerHook(app::DatabasePath);
}

void MainWindow::mnuTeamViewer_Click()
{
    WriteLog(QStringLiteral("Удаленный доступ"));
    const QString path = platform::ProgramFolder() + QStringLiteral("/TeamViewerQS_ru.exe");
    // isFile() also rejects a folder of that name. The program is started detached, so it keeps
    // running after the main window is closed.
    if (QFileInfo(path).isFile()) {
        QProcess::startDetached(path, {});
        return;
    }
    ui::Dialogs::Message(QStringLiteral("К сожалению, файл: ") + path +
                             QStringLiteral(" не найден. Удаленный доступ невозможен."),
                         ui::Buttons::OK, ui::Icon::Warning, {}, this);
}

// ---- Small dialogs of the shell ------------------------------------------------------------

void MainWindow::mnuToolsLock_Click() { SetProgramPassword(); }

void MainWindow::mnuHelpAbout_Click()
{
    AboutDialog about(this);
    about.exec();
}

void MainWindow::mnuHelpManual_Click() { OpenUserManual(); }

void MainWindow::mnuBrowser_Click()
{
    if (Openers().OpenAssistant)
        Openers().OpenAssistant(true);
}

void MainWindow::mnuTPemail_Click()
{
    if (Openers().ShowSupportLetter)
        Openers().ShowSupportLetter(this);
}

void MainWindow::mnuStampel_Click()
{
    WriteLog(QStringLiteral("Получить ЭП"));
    app::SignUtilityMode = true;
    if (Openers().ShowSignUtility)
        Openers().ShowSignUtility(this);
    if (app::DialogResult)
        app::SignUtilityMode = false;
    else
        SetStatusText(QStringLiteral("Отменено пользователем."));
}

void MainWindow::mnuFRDO_Click(int mode)
{
    // CurSpravKind is only borrowed to hand the mode to the export, which takes no arguments. The
    // old value is put back because mnuPoisk_Click tests it for 0 and would otherwise take the
    // mode for the kind of window opened last.
    const int kept = app::CurSpravKind;
    app::CurSpravKind = mode;
    if (Openers().ShowFrdoExport)
        Openers().ShowFrdoExport();
    app::CurSpravKind = kept;
}

// ---- Database files -------------------------------------------------------------------------

bool MainWindow::CloseChildWindows()
{
    // The windows that show data of the database; the assistant stays.
    QList<QMdiSubWindow*> subs = ChildWindows();
    // Goes from the last loaded window to the first. The list is a separate copy, so closing a
    // window does not disturb the loop.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        // Hidden windows are skipped, and so are those that are not a ChildWindow.
        if (!(*it)->isVisible() || !AsChildWindow(*it))
            continue;
        (*it)->close();
        // A window that is still visible refused to close, and the caller must then leave the
        // database alone. Windows closed before it stay closed. The pointer may still be used here
        // because Qt defers the deletion of a window that deletes itself on close.
        if ((*it)->isVisible())
            return false;
    }
    // The Find card searches a window of this database with the fields of this database.
    if (Openers().CloseFindCard)
        Openers().CloseFindCard();
    return true;
}

void MainWindow::AfterDatabaseChange(const QString& status)
{
    // Callers use this after a failure too, so that the display matches the database in use. The
    // register item is refreshed because its visibility depends on INF.reestr of that database.
    // The status is set last and replaces the progress text.
    UpdateDatabaseDisplay();
    ПоказатьРеестр();
    SetStatusText(status);
}

void MainWindow::mnuFileCr_Click()
{
    const ui::Answer a = ui::Dialogs::Message(
        QStringLiteral("Создать новую базу данных в папке программы?\n\n"
                       "Да - создать базу данных с примером данных учреждения.\n"
                       "Нет - создать базу данных только со справочниками.\n"
                       "Отмена - не создавать базу данных."),
        ui::Buttons::YesNoCancel, ui::Icon::Question, {}, this, ui::Answer::OK, ui::SafeAnswer{ui::Answer::Cancel});
    // Cancel is handled before any window is closed, so the user loses nothing by it.
    if (a == ui::Answer::Cancel)
        return;
    if (!CloseChildWindows())
        return;
    WriteLog(QStringLiteral("Создание базы данных"));
    SetStatusText(kCreatingText);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // "Нет" passes 1, for reference books only, and "Да" passes 0, for a database with sample
    // data. An empty path returned means that nothing was created.
    const QString path = CreateDatabaseFile(a == ui::Answer::No ? 1 : 0);
    QApplication::restoreOverrideCursor();
    if (path.isEmpty()) {
        AfterDatabaseChange(QStringLiteral("База данных не создана."));
        return;
    }
    AfterDatabaseChange(QStringLiteral("Создана база данных ") + QDir::toNativeSeparators(path));
}

void MainWindow::mnuFileOpen_Click()
{
    // The file is chosen before the child windows are closed, so cancelling the dialog leaves them
    // open.
    const QString path = ui::Dialogs::OpenFile(QStringLiteral("Открыть базу данных"), platform::ProgramFolder(),
                                               kDatabaseFilter, nullptr, this);
    if (path.isEmpty())
        return;
    if (!CloseChildWindows())
        return;
    WriteLog(QStringLiteral("Открытие базы данных ") + QDir::toNativeSeparators(path));
    SetStatusText(kOpeningText);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The result is kept in a variable so that the wait cursor is removed before the outcome is
    // shown. Qt stacks override cursors, and each one set needs its own restore.
    const bool ok = OpenDatabaseFile(path);
    QApplication::restoreOverrideCursor();
    if (ok)
        AfterDatabaseChange(QStringLiteral("Открыта база данных ") + QDir::toNativeSeparators(CurrentDatabasePath()));
    else
        AfterDatabaseChange(QStringLiteral("База данных не открыта. Продолжается работа с прежней базой данных."));
}

void MainWindow::mnuFileOpenFrom_Click() { mnuFileOpen_Click(); }

void MainWindow::mnuFileSaveAs_Click()
{
    const QString current = CurrentDatabasePath();
    const QFileInfo fi(current);
    // completeBaseName() cuts only the last extension: "school.main.mdb" is offered as
    // "school.main_копия.mdb" in the program folder.
    const QString suggested = QDir(platform::ProgramFolder()).filePath(fi.completeBaseName() + QStringLiteral("_копия.mdb"));
    QString target = ui::Dialogs::SaveFile(QStringLiteral("Сохранить базу данных как"), suggested, kDatabaseFilter, nullptr, this);
    if (target.isEmpty())
        return;
    // The extension is added only when the name has none: "copy" becomes "copy.mdb", while
    // "copy.bak" is kept as typed.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".mdb");
    SetStatusText(QStringLiteral("Идет сохранение базы данных..."));
    if (SaveDatabaseCopy(target)) {
        WriteLog(QStringLiteral("Сохранение базы данных в файл ") + QDir::toNativeSeparators(target));
        SetStatusText(QStringLiteral("База данных сохранена в файл ") + QDir::toNativeSeparators(target));
        ui::Dialogs::Message(QStringLiteral("База данных сохранена в файл: ") + QDir::toNativeSeparators(target),
                             ui::Buttons::OK, ui::Icon::Information, {}, this);
    } else {
        SetStatusText(QStringLiteral("База данных не сохранена."));
    }
}

void MainWindow::mnuFileSaveTo_Click()
{
    const QString folder = ui::Dialogs::Folder(QStringLiteral("Выберите съемный диск или папку для копии базы данных"),
                                               QDir::homePath(), this);
    if (folder.isEmpty())
        return;
    // The copy keeps the file name of the open database; only the folder is the user's choice.
    const QString target = QDir(folder).filePath(QFileInfo(CurrentDatabasePath()).fileName());
    // The folder dialog knows nothing of the file name, so the question about replacing an
    // existing file has to be asked here. Any answer but "Да" leaves that file alone.
    if (QFileInfo::exists(target)) {
        const ui::Answer a = ui::Dialogs::Message(
            QStringLiteral("Файл ") + QDir::toNativeSeparators(target) +
                QStringLiteral(" уже существует.\n\nДа - заменить его копией открытой базы данных.\nНет - не копировать."),
            ui::Buttons::YesNo, ui::Icon::Question, {}, this, ui::Answer::No, ui::SafeAnswer{ui::Answer::No});
        if (a != ui::Answer::Yes)
            return;
    }
    if (SaveDatabaseCopy(target)) {
        WriteLog(QStringLiteral("Копирование базы данных в ") + QDir::toNativeSeparators(target));
        SetStatusText(QStringLiteral("База данных скопирована в ") + QDir::toNativeSeparators(target));
        ui::Dialogs::Message(QStringLiteral("База данных скопирована в файл: ") + QDir::toNativeSeparators(target),
                             ui::Buttons::OK, ui::Icon::Information, {}, this);
    }
}

void MainWindow::mnuToolsAcc_Click()
{
    // Compacting works on the database file itself, so the windows showing its data must be closed
    // first. If one stays open, nothing is started.
    if (!CloseChildWindows())
        return;
    WriteLog(QStringLiteral("Сжатие базы данных"));
    SetStatusText(QStringLiteral("Идет сжатие базы данных..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString report;
    const bool ok = CompactDatabase(&report);
    QApplication::restoreOverrideCursor();
    // On success, the report filled in by CompactDatabase serves as both the status text and the
    // message; on failure it is not used.
    AfterDatabaseChange(ok ? report : QStringLiteral("База данных не сжата."));
    if (ok)
        ui::Dialogs::Message(report, ui::Buttons::OK, ui::Icon::Information, {}, this);
}

void MainWindow::АрхивироватьБазу()
{
    WriteLog(QStringLiteral("Архивирование базы данных"));
    SetStatusText(QStringLiteral("Идет архивирование базы данных..."));
    // Child windows stay open here, unlike in mnuToolsAcc_Click, because the open database is not
    // replaced. An empty path means that no archive was made.
    const QString path = ArchiveDatabase();
    if (path.isEmpty()) {
        SetStatusText(QStringLiteral("База данных не архивирована."));
        return;
    }
    SetStatusText(QStringLiteral("База данных сохранена в архив: ") + QDir::toNativeSeparators(path));
    ui::Dialogs::Message(QStringLiteral("База данных сохранена в архив: ") + QDir::toNativeSeparators(path),
                         ui::Buttons::OK, ui::Icon::Information, {}, this);
}

// Moving to a new database is creating one.
void MainWindow::mnuNevDB_Click() { mnuFileCr_Click(); }

// No behaviour of its own: "&Вложить в письмо базу данных" stays disabled.
void MainWindow::СоздатьПисьмо() {}

}  // namespace shell
