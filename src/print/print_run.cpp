#include "print/print_run.h"

#include "data/app_database.h"
#include "data/log.h"
#include "data/office_helpers.h"
#include "platform/dao/dao_error.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "shell/main_window.h"

#include <QFile>

#include <exception>
#include <vector>

namespace print {

namespace {

void Warn(const QString& text, QWidget* parent)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning, {}, parent);
}

struct Told {
    QString text;
    bool warning = true;
    QWidget* parent = nullptr;
};

// The messages of the run under way that wait for its undo (null outside a run).
std::vector<Told>* g_told = nullptr;

// While it lives, TellAfterUndo keeps the messages; they are shown by Show, or at the end.
class HeldMessages {
public:
    HeldMessages() : outer_(g_told) { g_told = &held_; }
    ~HeldMessages()
    {
        g_told = outer_;
        if (std::uncaught_exceptions() == 0)
            Show();
    }
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;
    void Show()
    {
        std::vector<Told> now;
        now.swap(held_);
        for (const Told& t : now)
            ui::Dialogs::Message(t.text, ui::Buttons::OK, t.warning ? ui::Icon::Warning : ui::Icon::Information, {},
                                 t.parent);
    }

private:
    std::vector<Told>* outer_;
    std::vector<Told> held_;
};

void ShowFailure(const dao::DaoError& e, QWidget* parent)
{
    Warn(QStringLiteral("Номер бланка не записан: ") + QString::number(e.number()) + QLatin1Char(' ') + e.description(),
         parent);
}

// Step 1: the reservation, committed. False after a message, nothing kept.
bool Reserve(int k, const StudentContext& student, BlankBoxes& boxes, Reservation& reservation, SettingWrites& settings,
             QString& supplementNumber, QWidget* parent)
{
    try {
        AppDatabase->BeginTrans();
    } catch (const dao::DaoError& e) {
        ShowFailure(e, parent);
        return false;
    }
    const int level = AppDatabase->TransactionLevel();
    auto rollback = [&] {
        try {
            while (AppDatabase->TransactionLevel() >= level)
                AppDatabase->Rollback();
        } catch (...) {
        }
    };
    try {
        if (!ReserveBlanks(k, student, boxes, parent, &reservation) ||
            !SaveBlankNumbers(k, student, boxes, settings, parent, &reservation)) {
            rollback();
            return false;
        }
        supplementNumber = SupplementNumberToPrint(k, student, boxes);
        AppDatabase->CommitTrans();
        return true;
    } catch (const dao::DaoError& e) {
        rollback();
        ShowFailure(e, parent);
    } catch (const std::exception& e) {
        rollback();
        Warn(QStringLiteral("Номер бланка не записан: ") + QString::fromUtf8(e.what()), parent);
    } catch (...) {
        rollback();
        Warn(QStringLiteral("Номер бланка не записан."), parent);
    }
    return false;
}

// Step 3, once the document and its PDF exist and before the print counts as done: the PDF goes
// to the printer, or the document is opened as a preview. False after a message when the printer
// did not take the job.
bool Deliver(const MadeDocument& made, const QString& printer, QWidget* parent)
{
    if (!IsPreview(printer)) {
        const PrintJob& job = CurrentPrintJob();
        return job && job(made, printer, parent);
    }
    if (made.document.isEmpty())
        return true;
    // The document is made and saved: a desktop without a program for it keeps the files.
    const auto& viewer = OfficeDocumentViewer();
    if (!viewer || !viewer(made.document))
        Warn(QStringLiteral("Документ сохранен, но не открыт: ") + made.document +
                 QStringLiteral(". Откройте его из папки \"Документы\"."),
             parent);
    return true;
}

// Steps 2 and 3. False after a message.
bool MakeAndDeliver(DocumentOutput& output, const PrintRequest& request, MadeDocument& made, QWidget* parent)
{
    // What the print job keeps of the print while its document is under way to the printer.
    const MadeDocument kept = made;
    try {
        if (!output.Produce(request, made, parent))
            return false;
        made.blank = kept.blank;
        made.database = kept.database;
        made.undo = kept.undo;
        return Deliver(made, request.printer, parent);
    } catch (const dao::DaoError& e) {
        TellAfterUndo(QStringLiteral("Документ не подготовлен: ") + QString::number(e.number()) + QLatin1Char(' ') +
                          e.description(),
                      true, parent);
    } catch (const std::exception& e) {
        TellAfterUndo(QStringLiteral("Документ не подготовлен: ") + QString::fromUtf8(e.what()), true, parent);
    } catch (...) {
        TellAfterUndo(QStringLiteral("Документ не подготовлен."), true, parent);
    }
    return false;
}

}  // namespace

void TellAfterUndo(const QString& text, bool warning, QWidget* parent)
{
    if (g_told)
        g_told->push_back({text, warning, parent});
    else
        ui::Dialogs::Message(text, ui::Buttons::OK, warning ? ui::Icon::Warning : ui::Icon::Information, {}, parent);
}

bool RunPrintTransaction(int k, const StudentContext& student, BlankBoxes& boxes, DocumentOutput& output,
                         PrintRequest request, QWidget* parent)
{
    // With the register in use an empty first box is the register's to answer first: it offers its
    // first free blank, says that it has none left, or names the student's own title number.
    bool registerAnswers = false;
    if (!FirstBlankField(k).isEmpty()) {
        try {
            registerAnswers = RegisterInUse();
        } catch (const dao::DaoError&) {
        }
    }
    if (FirstBoxRequired(k) && boxes.text[0].trimmed().isEmpty() && !registerAnswers) {
        WarnRequiredBlank(parent);
        return false;
    }
    if (!AppDatabase) {
        ShowFailure(dao::DaoError::Make(dao::err::ObjectClosed), parent);
        return false;
    }
    // A printer that cannot take the job now is refused before anything is reserved.
    if (!IsPreview(request.printer)) {
        const PrinterCheck& check = CurrentPrinterCheck();
        if (check && !check(request.printer, parent))
            return false;
    }
    Reservation reservation;
    SettingWrites settings;
    QString supplementNumber;
    if (!Reserve(k, student, boxes, reservation, settings, supplementNumber, parent))
        return false;
    request.blankNumber = boxes.text[0].trimmed();
    request.supplementBlankNumber = supplementNumber;
    // The blank the print took from the register, as the log names it until the print ends.
    const int box = ReservedBox(k);
    const QString taken = box >= 0 && !reservation.blanks.empty() ? boxes.text[box].trimmed() : QString();
    if (!taken.isEmpty())
        WriteLog(QStringLiteral("Бланк \"%1\" выдан для печати документа").arg(taken));

    MadeDocument made;
    made.blank = taken;
    made.database = AppDatabase->Name();
    made.undo = ReservationText(reservation);
    // Why the print failed is told once the register is back as it was: the user never sees the
    // blanks of a failed print as used, and a program ended meanwhile leaves none so.
    HeldMessages held;
    if (!MakeAndDeliver(output, request, made, parent)) {
        // The files go first: a document must never outlive its blank's reservation.
        for (const QString& file : {made.pdf, made.document})
            if (!file.isEmpty())
                QFile::remove(file);
        // The status line no longer names the document just removed.
        shell::SetStatusText(QStringLiteral("Документ не напечатан."));
        if (UndoReservation(reservation, parent) && !taken.isEmpty())
            WriteLog(QStringLiteral("Документ не напечатан: бланк \"%1\" возвращен в реестр").arg(taken));
        held.Show();
        return false;
    }
    held.Show();
    for (const auto& [key, value] : settings)
        platform::WriteSetting(QStringLiteral("User"), key, value);
    return true;
}

}  // namespace print
