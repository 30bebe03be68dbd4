#include "print_fixture.h"

#include "card/frame_shift_window.h"
#include "data/log.h"
#include "support/child_case.h"
#include "support/session_end_case.h"
#include "support/stalled_office.h"
#include "support/window_manager.h"

#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "data/office_helpers.h"
#include "platform/office/memory_office.h"
#include "print/document_output.h"
#include "print/print_dialog.h"
#include "shell/app_state.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "support/window_checks.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace print::test {
namespace {

const QString kNotice = QStringLiteral(
    "Установлен флажок (галочка) \"Сохранить подложку в документе\", поэтому в документе будет оставаться "
    "подложка, т.е. отсканированный вид бланка документа, поверх которого будут видны заполненные реквизиты. Для "
    "печати документов на типографских бланках подложка не нужна, поэтому данный флажок (галочку) Вы можете снять. "
    "Сохранять подложку необходимо только на этапе настройки шаблона.");

class PrintDialog : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        Exec("DELETE FROM SPTPGR");  // shop 1 without templates: the built names
        QDir().mkpath(TemplatesFolder());
        for (const char* f : {"Титул диплома.dot", "Приложение к диплому.dot", "Медицинский сертификат.dot"}) {
            QFile file(QDir(TemplatesFolder()).filePath(QString::fromUtf8(f)));
            file.open(QIODevice::WriteOnly);
        }
        app::UseOpenOffice = false;
        app::CurRecordId = s1;
        app::CurDocFamily = 0;
        app::CurStudentDocType = 0;
        app::CurPrintDocKind = 0;
        SetDocumentOutput(&output);
    }
    void TearDown() override
    {
        SetDocumentOutput(nullptr);
        PrintFixture::TearDown();
    }
    int Checked(PrintParametersDialog& d)
    {
        int found = -1;
        for (int i = 0; i < kKindCount; ++i)
            if (d.Option1[i]->isChecked()) {
                EXPECT_EQ(found, -1) << "two kinds chosen";
                found = i;
            }
        return found;
    }
    QString LogText()
    {
        QFile f(platform::ProgramPath("logger"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
};

TEST_F(PrintDialog, ActivationPicksTheStartingKind)
{
    struct Case {
        int family, askedKind;
        QString stored;
        int docType;
        int expected;
    } cases[] = {
        {-1, 0, "5", 0, 0},    // no family: always 0, setting not read
        {0, 0, "2", 0, 2},     // the stored kind
        {0, 0, "", 0, 0},      // empty stored text reads as 0
        {0, 0, "x", 0, 0},
        {1, 0, "2", 0, 4},     // stored kind hidden for this family: its fallback
        {4, 0, "", 0, 2},
        {0, 5, "2", 0, 4},     // the opener's kind wins
        {2, 1, "2", 0, 5},     // a hidden asked kind falls back
        {6, 0, "3", 0, 0},     // family 6 reads no setting
        {6, 10, "", 0, 15},    // and falls back to the driving-school certificate
        {3, 0, "99", 0, 8},
    };
    for (const Case& c : cases) {
        app::CurDocFamily = c.family;
        app::CurPrintDocKind = c.askedKind;
        app::CurStudentDocType = c.docType;
        if (c.stored.isNull())
            platform::WriteSetting("User", "bVidTmp", "");
        else
            platform::WriteSetting("User", "bVidTmp", c.stored);
        PrintParametersDialog d;
        d.Form_Activate();
        EXPECT_EQ(Checked(d), c.expected) << "family " << c.family << " asked " << c.askedKind;
        EXPECT_FALSE(d.SuppressNotices);
    }
}

TEST_F(PrintDialog, KindChoiceFillsTemplateAndBlankBoxes)
{
    PrintParametersDialog d;
    d.Form_Activate();
    EXPECT_EQ(d.windowTitle(), "Параметры печати");
    EXPECT_EQ(d.Combo1->currentText(), "Титул диплома.dot");
    EXPECT_EQ(d.Text2[0]->text(), "АА 9");
    EXPECT_EQ(d.Text2[0]->toolTip(), "Введите серию и номер бланка");
    EXPECT_EQ(d.Text2[1]->toolTip(), "Введите серию и номер бланка приложения");
    d.Option1[4]->click();
    EXPECT_EQ(Checked(d), 4);
    EXPECT_EQ(d.Combo1->currentText(), "Медицинский сертификат.dot");
    EXPECT_TRUE(d.Text2[0]->text().isEmpty());  // no receipt of medical blanks
    d.Option1[3]->click();
    EXPECT_FALSE(d.Text2[0]->isEnabled());
    EXPECT_FALSE(d.Text2[1]->isEnabled());
    // A click while the kind is being set from code changes nothing.
    d.fromoo = -1;
    d.Option1_Click(0);
    d.fromoo = 0;
    EXPECT_EQ(Checked(d), 3);
    // The template check of a picked entry.
    d.Combo1->setEditText("Нет такого.dot");
    d.Combo1_Click();
    EXPECT_EQ(d.Label1->text(), "Файл шаблона не найден.");
}

// A reprint: the box holds the blank issued to the student; "Да" to the offer of the next free one
// shows the offered number in the box at once, while the print goes on, and that is the blank the
// document is printed on.
TEST_F(PrintDialog, TheOfferTakenShowsItsNumberInTheBoxWhileThePrintGoesOn)
{
    Exec("UPDATE BLANK SET status = 1 WHERE nomser = 'АА 9'");
    Exec("UPDATE SPSTUD SET DIPL = 'АА 9' WHERE ID = ?", {s1});
    PrintParametersDialog d;
    d.Form_Activate();
    ASSERT_EQ(d.Text2[0]->text(), "АА 9");
    QString boxWhilePrinting;
    output.hook = [&](const PrintRequest&) { boxWhilePrinting = d.Text2[0]->text(); };
    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    d.Command1_Click();
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_TRUE(ui::Dialogs::Shown()[0].text.contains("Следующий свободный номер бланка: \"АА 10\"."))
        << ui::Dialogs::Shown()[0].text.toStdString();
    EXPECT_EQ(ui::Dialogs::Shown()[0].safeAnswer, ui::Answer::No);  // the end of the session takes no blank
    ASSERT_EQ(output.requests.size(), 1u);
    EXPECT_EQ(output.requests[0].blankNumber, "АА 10");
    EXPECT_EQ(boxWhilePrinting, "АА 10");
    EXPECT_EQ(d.Text2[0]->text(), "АА 10");
}

TEST_F(PrintDialog, OkWithAnEmptyTemplateSavesSettingsAndWarns)
{
    PrintParametersDialog d;
    d.Form_Activate();
    d.Option1[2]->click();
    d.Combo1->setEditText("");
    d.Command1_Click();
    EXPECT_EQ(platform::ReadSetting("User", "sPathTmp", "?"), "");
    EXPECT_EQ(platform::ReadSetting("User", "bVidTmp"), "2");
    EXPECT_EQ(platform::ReadSetting("User", "bSavePict"), "0");
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, "Выберите шаблон для печати.");
    EXPECT_TRUE(output.requests.empty());
    EXPECT_EQ(d.result(), 0);
}

TEST_F(PrintDialog, OkPrintsInOneTransactionAndClosesOnlyOnSuccess)
{
    PrintParametersDialog d;
    d.Form_Activate();
    ui::Dialogs::ClearScript();
    d.Check1->setChecked(true);  // the user ticks: notice
    EXPECT_EQ(ui::Dialogs::Shown().size(), 1u);
    output.fail = true;
    d.Command1_Click();
    EXPECT_EQ(ui::Dialogs::Shown().size(), 2u);  // the notice again on OK
    EXPECT_EQ(ui::Dialogs::Shown()[1].text, kNotice);
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(Status("АА 9"), 0);
    // The print's line names the blank; the blank the print took and gave back is logged.
    EXPECT_TRUE(LogText().contains("Печать документа по шаблону Титул диплома.dot и сохранять подложку Да; бланк "
                                   "\"АА 9\""))
        << LogText().toStdString();
    EXPECT_TRUE(LogText().contains("Бланк \"АА 9\" выдан для печати документа")) << LogText().toStdString();
    EXPECT_TRUE(LogText().contains("Документ не напечатан: бланк \"АА 9\" возвращен в реестр")) << LogText().toStdString();
    ASSERT_EQ(output.requests.size(), 1u);
    const PrintRequest& r = output.requests[0];
    EXPECT_EQ(r.studentId, s1);
    EXPECT_EQ(r.kindIndex, 0);
    EXPECT_TRUE(r.keepBackground);
    EXPECT_EQ(r.templatePath, QDir(TemplatesFolder()).filePath("Титул диплома.dot"));
    EXPECT_EQ(r.blankNumber, "АА 9");

    output.fail = false;
    d.Check1->setChecked(false);
    d.Command1_Click();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    EXPECT_TRUE(LogText().contains("сохранять подложку Нет"));
    EXPECT_EQ(platform::ReadSetting("User", "sPathTmp"), "Титул диплома.dot");
}

TEST_F(PrintDialog, RestoresBackingImageSilentlyAndPreselectsTheLastTemplate)
{
    platform::WriteSetting("User", "bSavePict", "1");
    platform::WriteSetting("User", "sPathTmp", "приложение к диплому.dot");
    PrintParametersDialog d;
    EXPECT_TRUE(d.Check1->isChecked());
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    EXPECT_EQ(d.Combo1->currentText(), "Приложение к диплому.dot");
}

TEST_F(PrintDialog, OkStaysOffWithoutOutputAndFrameShiftFollowsItsOpener)
{
    SetDocumentOutput(nullptr);
    shell::Openers().ShowTemplateFrameShift = nullptr;
    {
        PrintParametersDialog d;
        EXPECT_FALSE(d.Command1->isEnabled());
        EXPECT_FALSE(d.Command5->isEnabled());
    }
    QString shown;
    shell::Openers().ShowTemplateFrameShift = [&] { shown = app::FrameShiftTemplatePath; };
    SetDocumentOutput(&output);
    PrintParametersDialog d;
    d.Form_Activate();
    EXPECT_TRUE(d.Command1->isEnabled());
    ASSERT_TRUE(d.Command5->isEnabled());
    d.Command5->click();
    EXPECT_EQ(shown, QDir(TemplatesFolder()).filePath("Титул диплома.dot"));
    shell::Openers().ShowTemplateFrameShift = nullptr;

    QString opened;
    OfficeDocumentViewer() = [&](const QString& p) { opened = p; return true; };
    d.Command4->click();
    EXPECT_EQ(opened, QDir(TemplatesFolder()).filePath("Титул диплома.dot"));
    ui::Dialogs::QueueFile(QDir(TemplatesFolder()).filePath("Медицинский сертификат.dot"));
    d.Command3->click();
    EXPECT_EQ(d.Combo1->currentText(), "Медицинский сертификат.dot");
    EXPECT_EQ(ui::Dialogs::LastShown()->filter, "Шаблоны (*.dot)");
    OfficeDocumentViewer() = nullptr;
}

// The printer is the user's: written only when the user picks one, and kept chosen and named when
// the print system does not show it (here the print service is down): OK then refuses to print
// with the service's message and reserves nothing.
TEST_F(PrintDialog, PrinterChoiceIsKeptPerUser)
{
    {
        PrintParametersDialog d;
        EXPECT_EQ(d.PrinterCombo->currentText(), "Просмотр (не печатать)");
        d.Form_Activate();
        d.Command1_Click();
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
    }
    EXPECT_EQ(platform::ReadSetting("User", "sPrinter", "не записан"), "не записан");
    {
        PrintParametersDialog d;
        d.Form_Activate();
        emit d.PrinterCombo->activated(0);   // the user picks the preview
        d.Command1_Click();
    }
    EXPECT_EQ(platform::ReadSetting("User", "sPrinter"), "Просмотр (не печатать)");

    platform::WriteSetting("User", "sPrinter", "Канцелярия");
    Exec("UPDATE BLANK SET status = 0");
    Exec("UPDATE SPSTUD SET DIPL = Null");
    output.requests.clear();
    ui::Dialogs::ClearScript();
    PrintParametersDialog d;
    d.Form_Activate();
    EXPECT_EQ(d.PrinterCombo->currentText(), "Канцелярия (недоступен)");
    EXPECT_EQ(d.SelectedPrinter(), "Канцелярия");
    d.Command1_Click();
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(ShownTexts(), QStringList{"Документ не напечатан. Служба печати не отвечает, принтер \"Канцелярия\" "
                                        "недоступен. Проверьте, что служба печати (CUPS) запущена, или выберите "
                                        "другой принтер в окне \"Параметры печати\"."});
    EXPECT_TRUE(output.requests.empty());
    EXPECT_EQ(Status("АА 9"), 0);
    EXPECT_TRUE(Field(s1, "DIPL").isEmpty());
    EXPECT_EQ(platform::ReadSetting("User", "sPrinter"), "Канцелярия");
    EXPECT_EQ(d.PrinterCombo->currentText(), "Канцелярия (недоступен)");
}

TEST_F(PrintDialog, ThePrinterBoxShowsItsEntriesWhole)
{
    PrintParametersDialog d;
    d.show();
    const QComboBox* box = d.PrinterCombo;
    ASSERT_EQ(box->itemText(0), "Просмотр (не печатать)");
    for (int i = 0; i < box->count(); ++i) {
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.frame = true;
        opt.currentText = box->itemText(i);
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->itemText(i)), field.width()) << i;
    }
    EXPECT_TRUE(d.rect().contains(box->geometry()));
}

TEST_F(PrintDialog, TheRegisteredOpenerShowsTheDialogModally)
{
    shell::Openers().ShowPrintParameters = nullptr;
    RegisterPrintOpeners();
    ASSERT_TRUE(shell::Openers().ShowPrintParameters);
    QString shownTitle;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shownTitle = d->windowTitle();
            d->reject();
        }
    });
    shell::Openers().ShowPrintParameters();
    EXPECT_EQ(shownTitle, "Параметры печати");
    EXPECT_TRUE(output.requests.empty());
    shell::Openers().ShowPrintParameters = nullptr;
}

TEST_F(PrintDialog, PrintsThroughTheOutputStepAsAPreview)
{
    office::MemoryOffice memory;
    office::SetCurrent(&memory);
    const QString templ = QDir(TemplatesFolder()).filePath("Титул диплома.dot");
    office::MemoryText t;
    t.body = {"{ФИО}: {БЛАНК}"};
    memory.PutText(templ, t);
    QStringList viewed;
    OfficeDocumentViewer() = [&](const QString& p) { viewed << p; return true; };
    OfficeDocumentOutput step;
    SetDocumentOutput(&step);
    PrintParametersDialog d;
    d.Form_Activate();
    d.Command1_Click();
    EXPECT_EQ(d.result(), int(QDialog::Accepted)) << ui::Dialogs::Shown().size();
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    ASSERT_EQ(viewed.size(), 1);
    EXPECT_TRUE(viewed[0].endsWith("/Документы/Иванов Титул диплома.doc")) << viewed[0].toStdString();
    ASSERT_TRUE(memory.Text(viewed[0]));
    EXPECT_EQ(memory.Text(viewed[0])->body, QStringList{"Иванов: АА 9"});
    OfficeDocumentViewer() = nullptr;
    office::SetCurrent(nullptr);
}

// The status line after a print names the document only when the document is there: a print that
// failed after it was made removes the files and says so.
TEST_F(PrintDialog, AfterAFailedPrintTheStatusLineNamesNoRemovedDocument)
{
    shell::MainWindow main;
    office::MemoryOffice memory;
    office::SetCurrent(&memory);
    const QString templ = QDir(TemplatesFolder()).filePath("Титул диплома.dot");
    office::MemoryText t;
    t.body = {"{ФИО}: {БЛАНК}"};
    memory.PutText(templ, t);
    OfficeDocumentOutput step;
    SetDocumentOutput(&step);
    platform::WriteSetting("User", "sPrinter", "Канцелярия");
    CurrentPrinterCheck() = [](const QString&, QWidget*) { return true; };
    const struct {
        const char* name;
        bool jobTaken;
        QString status;
        int files;
    } cases[] = {
        {"the printer fails the job", false, "Документ не напечатан.", 0},
        {"the printer takes it", true, "Документ сохранен: Иванов Титул диплома.doc", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentPrintJob() = [&](const MadeDocument&, const QString&, QWidget*) { return c.jobTaken; };
        main.SetStatusText("Готово");
        PrintParametersDialog d;
        d.Form_Activate();
        d.Command1_Click();
        EXPECT_EQ(main.StatusText(), c.status);
        EXPECT_EQ(QDir(platform::ProgramPath("Документы")).entryList(QDir::Files).size(), c.files);
    }
    CurrentPrintJob() = &SendToPrinter;
    CurrentPrinterCheck() = &CheckPrinter;
    office::SetCurrent(nullptr);
}

TEST_F(PrintDialog, CaptionsShowWholeAndButtonsStayInsideTheFrame)
{
    for (int family : {-1, 0, 1, 2, 3, 4, 5}) {
        app::CurDocFamily = family;
        PrintParametersDialog d;
        d.show();
        const QLabel* caption = d.Label3[0];
        EXPECT_LE(QFontMetrics(caption->font()).horizontalAdvance(caption->text()), caption->width()) << family;
        const QRect inside = d.Frame1->contentsRect();
        std::vector<QWidget*> framed{d.Command5, d.Command4, d.Combo1, d.Command3};
        for (QRadioButton* b : d.Option1)
            if (b->isVisible())
                framed.push_back(b);
        for (QWidget* w : framed)
            EXPECT_TRUE(inside.contains(w->geometry())) << family << " " << w->metaObject()->className();
        EXPECT_TRUE(d.rect().contains(d.Frame1->geometry())) << family;
        d.close();
    }
}

// As the user sees it, for a diploma, a certificate and a medical certificate: every caption
// whole, no control over another, every control inside the window. BLANKOR_SHOTS=<folder> keeps a
// picture of each.
TEST_F(PrintDialog, CaptionsWholeAndNoControlOverAnother)
{
    // The user's printer as the dialog shows it while the print service is down.
    platform::WriteSetting("User", "sPrinter", "Канцелярия второго этажа");
    for (int family : {0, 1, 5}) {
        app::CurDocFamily = family;
        PrintParametersDialog d;
        d.show();
        EXPECT_EQ(blankor::test::CutCaptions(d).join(QStringLiteral("; ")).toStdString(), "") << family;
        EXPECT_EQ(blankor::test::OverlappingControls(d).join(QStringLiteral("; ")).toStdString(), "") << family;
        EXPECT_EQ(blankor::test::ControlsOutside(d).join(QStringLiteral("; ")).toStdString(), "") << family;
        if (!qEnvironmentVariableIsEmpty("BLANKOR_SHOTS"))
            d.grab().save(QDir(qEnvironmentVariable("BLANKOR_SHOTS")).filePath(QStringLiteral("print_dialog_%1.png").arg(family)));
        d.close();
    }
}

// The end of the session (SIGTERM) under the offer of the next free blank, which would write off
// the student's issued blank: the print stops, no blank changes its state, and the log says which
// answer the question took. Run in a child process of this program as the program runs.
TEST_F(PrintDialog, ASessionsEndUnderTheBlankOfferWritesNothingOff)
{
    const char* const variable = "BLANKOR_PRINT_SESSION_CASE";
    const auto state = [this] {
        return Field(s1, "DIPL") + QStringLiteral(" %1 %2").arg(Status("АА 9")).arg(Status("АА 10"));
    };
    if (qEnvironmentVariableIsSet(variable)) {
        ASSERT_TRUE(Print(s1, 0));   // "АА 9" issued to the student
        ASSERT_EQ(state(), "АА 9 1 0");
        const int status = blankor::test::RunAsTheProgram(
            [&] {
                blankor::test::EndTheSessionUnder(QStringLiteral("будет списан"));
                blankor::test::NoteLine(Print(s1, 0) ? QStringLiteral("printed") : QStringLiteral("not printed"));
            },
            &WriteLog);
        blankor::test::NoteLine(QStringLiteral("loop ended %1").arg(status));
        blankor::test::NoteLine(state());
        blankor::test::NoteLine(
            blankor::test::LinesWith(platform::ProgramPath("logger"), "будет списан.\" принят ответ \"Нет\"").isEmpty()
                ? QStringLiteral("not logged")
                : QStringLiteral("logged"));
        return;
    }
    const QString notes = QDir(blankor::test::NewTempDir("session")).filePath("notes.txt");
    EXPECT_EQ(blankor::test::RunCaseInChild("PrintDialog.ASessionsEndUnderTheBlankOfferWritesNothingOff",
                                            {{variable, "1"}, {blankor::test::kSessionNotes, notes}}, notes, 120000),
              (QStringList{"not printed", "loop ended 0", "АА 9 1 0", "logged"}));
}

namespace {

// The dialog of the running job while it says the office does not answer, or nullptr.
QProgressDialog* OfficeNotAnswering()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible() && d->labelText().contains("не отвечает"))
            return d;
    return nullptr;
}

bool FrameShiftUp()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<card::FrameShiftWindow*>(w) && w->isVisible())
            return true;
    return false;
}

// "Настроить шаблон" of the print dialog once it is up, the office hanging as the template loads;
// then `close` once the job's dialog says the office does not answer. A frame-shift window that
// opens is noted and closed.
std::unique_ptr<QTimer> CloseWhileTheTemplateLoadHangs(blankor::test::StalledOffice& office, std::function<void()> close,
                                                       bool& frameShiftShown)
{
    auto timer = std::make_unique<QTimer>();
    QTimer* look = timer.get();
    auto pressed = std::make_shared<bool>(false);
    auto closed = std::make_shared<bool>(false);
    QObject::connect(look, &QTimer::timeout, [&office, close, &frameShiftShown, pressed, closed] {
        if (FrameShiftUp()) {
            frameShiftShown = true;
            if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                w->reject();
            return;
        }
        auto* d = dynamic_cast<PrintParametersDialog*>(QApplication::activeModalWidget());
        if (d && !*pressed) {
            *pressed = true;
            QTimer::singleShot(0, d->Command5, &QPushButton::click);
            return;
        }
        if (!*closed && office.waiting && OfficeNotAnswering()) {
            *closed = true;
            close();
        }
    });
    look->start(20);
    return timer;
}

}  // namespace

// The window manager's close of the main window while "Параметры печати" is up and the office
// hangs as "Настройка шаблона" loads its template: the load is cut short (the office is told), the
// frame-shift window does not open, what it would have said goes to the log, every window closes
// and the program ends with status 0. Run in a child process of this program as the program runs.
TEST_F(PrintDialog, TheMainWindowsCloseUnderTheDialogEndsTheProgramWhileTheOfficeHangs)
{
    const char* const variable = "BLANKOR_PRINT_CLOSE_CASE";
    if (qEnvironmentVariableIsSet(variable)) {
        blankor::test::StalledOffice office;
        shell::Openers().ShowTemplateFrameShift = &card::ShowTemplateFrameShift;
        app::StartupComplete = true;
        QPointer<shell::MainWindow> main = new shell::MainWindow;
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->Form_Load();
        main->show();
        bool frameShiftShown = false;
        std::unique_ptr<QTimer> look;
        QElapsedTimer sinceClose;
        const int status = blankor::test::RunAsTheProgram(
            [&] {
                look = CloseWhileTheTemplateLoadHangs(
                    office,
                    [&main, &sinceClose] {
                        sinceClose.start();
                        blankor::test::CloseFromWindowManager(main);
                    },
                    frameShiftShown);
                ShowPrintParameters();
            },
            &WriteLog);
        look.reset();
        std::printf("The program's loop ended %lld ms after the window manager's close.\n",
                    static_cast<long long>(sinceClose.elapsed()));
        blankor::test::NoteLine(QStringLiteral("loop ended %1").arg(status));
        blankor::test::NoteLine(office.cut ? QStringLiteral("office cut") : QStringLiteral("office not cut"));
        blankor::test::NoteLine(frameShiftShown ? QStringLiteral("frame shift shown") : QStringLiteral("frame shift not shown"));
        blankor::test::NoteLine(main ? QStringLiteral("main window up") : QStringLiteral("main window closed"));
        blankor::test::NoteLine(
            blankor::test::LinesWith(platform::ProgramPath("logger"),
                                     "Завершение сеанса: сообщение не показано: Работа с LibreOffice прервана. Шаблон не "
                                     "сохранен.")
                    .isEmpty()
                ? QStringLiteral("not logged")
                : QStringLiteral("logged"));
        return;
    }
    const QString notes = QDir(blankor::test::NewTempDir("session")).filePath("notes.txt");
    EXPECT_EQ(blankor::test::RunCaseInChild(
                  "PrintDialog.TheMainWindowsCloseUnderTheDialogEndsTheProgramWhileTheOfficeHangs",
                  {{variable, "1"}, {blankor::test::kSessionNotes, notes}}, notes, 60000),
              (QStringList{"loop ended 0", "office cut", "frame shift not shown", "main window closed", "logged"}));
}

// The window manager's close of "Параметры печати" while the office hangs as "Настройка шаблона"
// loads its template: the load is cut short, the frame-shift window does not open, its message goes
// to the log, and the print dialog closes.
TEST_F(PrintDialog, ItsCloseWhileTheTemplateLoadHangsClosesItAndLogsTheMessage)
{
    blankor::test::StalledOffice office;
    shell::Openers().ShowTemplateFrameShift = &card::ShowTemplateFrameShift;
    ui::Dialogs::SetLog(&WriteLog);
    bool frameShiftShown = false;
    const std::unique_ptr<QTimer> look = CloseWhileTheTemplateLoadHangs(
        office,
        [] {
            if (auto* d = dynamic_cast<PrintParametersDialog*>(QApplication::activeModalWidget()))
                blankor::test::CloseFromWindowManager(d);
        },
        frameShiftShown);
    ShowPrintParameters();
    ui::Dialogs::SetLog(nullptr);
    shell::Openers().ShowTemplateFrameShift = nullptr;
    EXPECT_TRUE(office.cut);
    EXPECT_FALSE(frameShiftShown);
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, "Работа с LibreOffice прервана. Шаблон не сохранен.");
    EXPECT_TRUE(ui::Dialogs::LastShown()->unshown);
    EXPECT_TRUE(LogText().contains("Окно закрывается: сообщение не показано: Работа с LibreOffice прервана. Шаблон не "
                                   "сохранен."));
    EXPECT_TRUE(LogText().contains("Настройка шаблона прервана: шаблон не сохранен"));
}

}  // namespace
}  // namespace print::test
