#include "print/print_flights.h"

#include "data/app_database.h"
#include "data/log.h"
#include "platform/dao/dao_error.h"
#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "print/blank_register.h"
#include "print/print_job.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace print {

namespace {

using platform::printer::JobOutcome;
using platform::printer::PrintResult;

const QString kSection = QStringLiteral("User");
const QString kKey = QStringLiteral("sPrintsInFlight");

// How long a change of the list waits for the settings file that another running copy of the program holds.
constexpr int kLockWaitMs = 3000;

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A record's name goes into a file name: letters, digits and "-" only.
bool PlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return plain.match(name).hasMatch();
}

QString OwnerLockPath(const QString& name)
{
    return platform::SettingsFilePath() + QStringLiteral(".print-") + name + QStringLiteral(".lock");
}

// The lock file of a record's program, as this run asks for it: held while the program lives,
// never taken for stale by its age (a print may take hours), only when its program is gone.
std::unique_ptr<QLockFile> OwnerLock(const QString& name)
{
    QDir().mkpath(QFileInfo(platform::SettingsFilePath()).absolutePath());
    auto lock = std::make_unique<QLockFile>(OwnerLockPath(name));
    lock->setStaleLockTime(0);
    return lock;
}

std::vector<Flight> Read(bool logUnreadable)
{
    QStringList unreadable;
    std::vector<Flight> flights = ParseFlights(platform::ReadSetting(kSection, kKey), &unreadable);
    if (logUnreadable)
        for (const QString& entry : unreadable)
            WriteLog(QStringLiteral("Запись о задании печати не прочитана и отброшена: ") + entry);
    return flights;
}

// Changes the list as the settings file holds it under the lock every running copy of the program
// takes; false (logged) when it could not be changed in time. The change is made from the file's
// value, so it may be made more than once (for this copy's reads while it waits): it gives the same
// again when made on its own result. The wait is never on the windows' thread, which waits in the
// long-work runner meanwhile.
bool ChangeHere(const std::function<void(std::vector<Flight>&)>& change);
bool Change(const std::function<void(std::vector<Flight>&)>& change)
{
    return ui::LongWork::Call([&] { return ChangeHere(change); });
}

bool ChangeHere(const std::function<void(std::vector<Flight>&)>& change)
{
    struct Outcome {
        std::mutex lock;
        std::condition_variable applied;
        std::optional<bool> written;
        std::optional<QString> before;
    };
    const auto outcome = std::make_shared<Outcome>();
    const bool handed = platform::UpdateSetting(
        kSection, kKey,
        [change](const std::optional<QString>& current) -> std::optional<QString> {
            const QString value = current.value_or(QString());
            std::vector<Flight> flights = ParseFlights(value);
            change(flights);
            const QString anew = FormatFlights(flights);
            return anew == value ? std::nullopt : std::optional<QString>(anew);
        },
        [outcome](bool written, const std::optional<QString>& before) {
            const std::lock_guard<std::mutex> hold(outcome->lock);
            outcome->written = written;
            outcome->before = before;
            outcome->applied.notify_all();
        });
    if (!handed) {
        WriteLog(QStringLiteral("Список заданий печати в работе не записан в настройки"));
        return false;
    }
    std::unique_lock<std::mutex> hold(outcome->lock);
    if (!outcome->applied.wait_for(hold, std::chrono::milliseconds(kLockWaitMs),
                                   [&] { return outcome->written.has_value(); })) {
        WriteLog(QStringLiteral("Список заданий печати в работе не изменен: файл настроек занят другой копией "
                                "программы; изменение будет записано, когда он освободится"));
        return false;
    }
    if (!*outcome->written) {
        WriteLog(QStringLiteral("Список заданий печати в работе не записан в настройки"));
        return false;
    }
    // Entries of the list this run could not read are logged once, as the change found them.
    QStringList unreadable;
    ParseFlights(outcome->before.value_or(QString()), &unreadable);
    for (const QString& entry : unreadable)
        WriteLog(QStringLiteral("Запись о задании печати не прочитана и отброшена: ") + entry);
    return true;
}

void RemoveRecord(const QString& name)
{
    // The changes hold their own copies: one the store still waits to make outlives this call.
    Change([name](std::vector<Flight>& flights) {
        flights.erase(std::remove_if(flights.begin(), flights.end(), [&](const Flight& f) { return f.name == name; }),
                      flights.end());
    });
}

// The owner locks of the records of jobs this run left waiting, with the records' names. Never
// destroyed: the program's end gives them up (CancelWaitingPrintsAtEnd).
struct WaitingLocks {
    std::mutex lock;
    std::vector<std::pair<QString, std::unique_ptr<QLockFile>>> held;
};
WaitingLocks& Waiting()
{
    static auto* waiting = new WaitingLocks;
    return *waiting;
}

QString DaoFailure(const dao::DaoError& e)
{
    return QString::number(e.number()) + QLatin1Char(' ') + e.description();
}

// Puts the print's rows back in the register of its database file, as long as they are as the
// print left them: empty when done (or nothing to do), else why not.
QString GiveBlankBack(const Flight& f)
{
    const std::optional<Reservation> reservation = ReservationFromText(f.undo);
    if (!reservation)
        return QStringLiteral("запись о печати не прочитана");
    if (reservation->empty())
        return {};
    // The database file open now is the print's: its own connection does it, on its thread.
    if (AppDatabase && AppDatabase->IsOpen() &&
        QFileInfo(AppDatabase->Name()).canonicalFilePath() == QFileInfo(f.database).canonicalFilePath())
        return UndoReservationIn(*AppDatabase, *reservation, true);
    if (!QFileInfo::exists(f.database))
        return QStringLiteral("файл базы данных %1 не найден").arg(Quoted(f.database));
    // Another file, opened on a connection of its own off the windows' thread (it may wait on a lock
    // that another program holds).
    return ui::LongWork::Call([&]() -> QString {
        try {
            const std::shared_ptr<dao::Database> db = dao::Database::Open(f.database, true);
            const QString failure = UndoReservationIn(*db, *reservation, true);
            db->Close();
            return failure;
        } catch (const dao::DaoError& e) {
            return QStringLiteral("файл базы данных %1 не открыт: ").arg(Quoted(f.database)) + DaoFailure(e);
        } catch (const std::exception& e) {
            return QStringLiteral("файл базы данных %1 не открыт: ").arg(Quoted(f.database)) +
                   QString::fromUtf8(e.what());
        }
    });
}

// The files the print made go with its blank: a document never outlives its blank's reservation.
// Only files of this program's "Документы" are touched.
void RemoveDocuments(const Flight& f)
{
    const QString documents = QFileInfo(platform::ProgramPath(QStringLiteral("Документы"))).canonicalFilePath();
    for (const QString& file : f.files) {
        const QFileInfo info(file);
        if (documents.isEmpty() || !info.exists() || QFileInfo(info.absolutePath()).canonicalFilePath() != documents)
            continue;
        if (!QFile::remove(file))
            WriteLog(QStringLiteral("Файл прерванной печати не удален: ") + file);
    }
}

// The words of one left print.
struct Words {
    const Flight& f;
    QString document() const { return Quoted(f.document); }
    QString printer() const { return Quoted(f.printer); }
    QString blank() const { return Quoted(f.blank); }
    bool ownBlank() const { return !f.blank.isEmpty(); }
    // How the print was left.
    QString head() const
    {
        return f.leftWaiting ? QStringLiteral("Задание %1 документа %2 оставалось в очереди принтера %3 при завершении "
                                              "программы")
                                   .arg(f.jobId)
                                   .arg(document(), printer())
                             : QStringLiteral("Печать документа %1 на принтере %2 была прервана завершением программы")
                                   .arg(document(), printer());
    }
    // The log's name of the job.
    QString job() const
    {
        return QStringLiteral("Задание %1 (документ %2) на принтере %3, оставшееся от %4, ")
            .arg(f.jobId)
            .arg(document(), printer(),
                 f.leftWaiting ? QStringLiteral("завершенной программы в очереди")
                               : QStringLiteral("прерванной печати"));
    }
};

void Tell(const QString& text, ui::Icon icon, QWidget* parent)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, icon, {}, parent);
}

// The blank goes back: the words that say so, or why not (for the user and for the log).
struct BlankBack {
    QString told;
    QString logged;
};
BlankBack GiveBack(const Flight& f)
{
    const Words w{f};
    if (!w.ownBlank())
        return {};
    const QString failure = GiveBlankBack(f);
    if (failure.isEmpty()) {
        RemoveDocuments(f);
        return {QStringLiteral(" Бланк %1 возвращен в реестр.").arg(w.blank()),
                QStringLiteral("; бланк %1 возвращен в реестр").arg(w.blank())};
    }
    return {QStringLiteral(" Бланк %1 не возвращен в реестр: %2. Проверьте бланк и верните его в реестр вручную.")
                .arg(w.blank(), failure),
            QStringLiteral("; бланк %1 не возвращен в реестр: %2").arg(w.blank(), failure)};
}

// One left print whose job the print system answered about: the user is told or asked, the blank
// goes back where the print never reached paper, the record goes.
void SettleOne(const Flight& f, const PrintResult& r, QWidget* parent)
{
    const Words w{f};
    const bool ran = r.outcome == JobOutcome::CancelledPrinting || r.outcome == JobOutcome::Gone ||
                     (r.outcome == JobOutcome::Cancelled && r.lastRunAt > 0);
    if (r.outcome == JobOutcome::PrintedBeforeCancel) {
        Tell(w.head() + QStringLiteral(". Служба печати сообщает, что задание %1 выполнено: документ напечатан")
                            .arg(f.jobId) +
                 (w.ownBlank() ? QStringLiteral(", бланк %1 остается выданным.").arg(w.blank()) : QStringLiteral(".")),
             ui::Icon::Information, parent);
        WriteLog(w.job() + QStringLiteral("выполнено: документ напечатан") +
                 (w.ownBlank() ? QStringLiteral("; бланк %1 остается выданным").arg(w.blank()) : QString()));
    } else if (r.outcome == JobOutcome::Cancelled && !ran) {
        const BlankBack back = GiveBack(f);
        Tell(w.head() + QStringLiteral(": задание %1 отменено до начала печати, документ не напечатан.").arg(f.jobId) +
                 back.told,
             back.logged.contains(QStringLiteral("не возвращен")) ? ui::Icon::Warning : ui::Icon::Information,
             parent);
        WriteLog(w.job() + QStringLiteral("отменено до начала печати: документ не напечатан") + back.logged);
    } else if (ran) {
        const QString question =
            QStringLiteral("Неизвестно, напечатан ли документ %1 на принтере %2: ").arg(w.document(), w.printer()) +
            (f.leftWaiting ? QStringLiteral("задание оставалось в очереди при завершении программы, и принтер уже "
                                            "получал его")
                           : QStringLiteral("печать была прервана завершением программы, когда принтер уже получал "
                                            "задание")) +
            QStringLiteral("; задание %1 ").arg(f.jobId) +
            (r.outcome == JobOutcome::Gone ? QStringLiteral("больше не известно службе печати")
                                           : QStringLiteral("отменено")) +
            QStringLiteral(". Проверьте, вышел ли документ из принтера. ") + Quoted(QStringLiteral("Да")) +
            QStringLiteral(" - документ напечатан") +
            (w.ownBlank() ? QStringLiteral(": бланк %1 останется выданным").arg(w.blank()) : QString()) +
            QStringLiteral(". ") + Quoted(QStringLiteral("Нет")) + QStringLiteral(" - документ не напечатан") +
            (w.ownBlank() ? QStringLiteral(": бланк вернется в реестр") : QString()) + QStringLiteral(".");
        const bool printed = ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Question, {}, parent,
                                                  ui::Answer::Yes, ui::SafeAnswer{ui::Answer::Yes}) == ui::Answer::Yes;
        const QString asked = w.job() + QStringLiteral("отменено после начала печати; выбрано: ");
        if (printed) {
            WriteLog(asked + QStringLiteral("документ напечатан") +
                     (w.ownBlank() ? QStringLiteral(", бланк %1 остается выданным").arg(w.blank()) : QString()));
        } else {
            const BlankBack back = GiveBack(f);
            WriteLog(asked + QStringLiteral("документ не напечатан") + back.logged);
            if (back.logged.contains(QStringLiteral("не возвращен")))
                Tell(back.told.trimmed(), ui::Icon::Warning, parent);
        }
    } else {
        // The print system answered and did not cancel the job: it may still print.
        Tell(w.head() + QStringLiteral(": ") + r.error +
                 (w.ownBlank() ? QStringLiteral(" Бланк %1 остается выданным.").arg(w.blank()) : QString()) +
                 QStringLiteral(" Отмените задание в очереди принтера, иначе документ может быть напечатан."),
             ui::Icon::Warning, parent);
        WriteLog(w.job() + QStringLiteral("не отменено: ") + r.error +
                 (w.ownBlank() ? QStringLiteral("; бланк %1 остается выданным").arg(w.blank()) : QString()));
    }
    RemoveRecord(f.name);
}

}  // namespace

QString FormatFlights(const std::vector<Flight>& flights)
{
    if (flights.empty())
        return {};
    QJsonArray array;
    for (const Flight& f : flights)
        array.append(QJsonObject{{QStringLiteral("name"), f.name},
                                 {QStringLiteral("host"), f.host},
                                 {QStringLiteral("job"), f.jobId},
                                 {QStringLiteral("printer"), f.printer},
                                 {QStringLiteral("document"), f.document},
                                 {QStringLiteral("files"), QJsonArray::fromStringList(f.files)},
                                 {QStringLiteral("blank"), f.blank},
                                 {QStringLiteral("database"), f.database},
                                 {QStringLiteral("undo"), f.undo},
                                 {QStringLiteral("madeAt"), double(f.madeAt)},
                                 {QStringLiteral("waiting"), f.leftWaiting}});
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))));
}

std::vector<Flight> ParseFlights(const QString& value, QStringList* unreadable)
{
    std::vector<Flight> flights;
    if (value.trimmed().isEmpty())
        return flights;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QUrl::fromPercentEncoding(value.toLatin1()).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        if (unreadable)
            *unreadable << value;
        return flights;
    }
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        Flight f;
        f.name = o.value(QStringLiteral("name")).toString();
        f.host = o.value(QStringLiteral("host")).toString();
        f.jobId = o.value(QStringLiteral("job")).toInt();
        f.printer = o.value(QStringLiteral("printer")).toString();
        f.document = o.value(QStringLiteral("document")).toString();
        for (const QJsonValue& file : o.value(QStringLiteral("files")).toArray())
            if (file.isString() && !file.toString().isEmpty())
                f.files << file.toString();
        f.blank = o.value(QStringLiteral("blank")).toString();
        f.database = o.value(QStringLiteral("database")).toString();
        f.undo = o.value(QStringLiteral("undo")).toString();
        f.madeAt = o.value(QStringLiteral("madeAt")).toInteger();
        f.leftWaiting = o.value(QStringLiteral("waiting")).toBool();
        if (PlainName(f.name) && f.jobId > 0 && !f.printer.isEmpty())
            flights.push_back(f);
        else if (unreadable)
            *unreadable << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    return flights;
}

std::vector<Flight> KeptFlights()
{
    return Read(true);
}

FlightRecord::FlightRecord(const QString& printer, const QString& document, const QStringList& files,
                           const QString& blank, const QString& database, const QString& undo)
{
    flight_.printer = printer;
    flight_.document = document;
    flight_.files = files;
    flight_.blank = blank;
    flight_.database = database;
    flight_.undo = undo;
}

FlightRecord::~FlightRecord()
{
    if (recorded_ && !waiting_)
        Remove();
}

bool FlightRecord::Record(int jobId)
{
    flight_.name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    flight_.host = QSysInfo::machineHostName();
    flight_.jobId = jobId;
    flight_.madeAt = QDateTime::currentSecsSinceEpoch();
    owner_ = OwnerLock(flight_.name);
    if (!owner_->tryLock(0)) {
        WriteLog(QStringLiteral("Задание %1 на принтере %2 не записано: файл блокировки %3 не создан")
                     .arg(jobId)
                     .arg(Quoted(flight_.printer), owner_->fileName()));
        owner_.reset();
        return false;
    }
    const Flight f = flight_;
    if (!Change([f](std::vector<Flight>& flights) {
            if (std::none_of(flights.begin(), flights.end(), [&](const Flight& g) { return g.name == f.name; }))
                flights.push_back(f);
        })) {
        // A record still waiting for the settings file is taken out again right after it is made.
        platform::UpdateSetting(kSection, kKey, [name = f.name](const std::optional<QString>& current) -> std::optional<QString> {
            const QString value = current.value_or(QString());
            std::vector<Flight> flights = ParseFlights(value);
            flights.erase(std::remove_if(flights.begin(), flights.end(),
                                         [&](const Flight& g) { return g.name == name; }),
                          flights.end());
            const QString anew = FormatFlights(flights);
            return anew == value ? std::nullopt : std::optional<QString>(anew);
        });
        owner_.reset();
        return false;
    }
    recorded_ = true;
    return true;
}

void FlightRecord::LeaveWaiting()
{
    if (!recorded_ || waiting_)
        return;
    const QString name = flight_.name;
    Change([name](std::vector<Flight>& flights) {
        for (Flight& f : flights)
            if (f.name == name)
                f.leftWaiting = true;
    });
    waiting_ = true;
    const std::lock_guard<std::mutex> hold(Waiting().lock);
    Waiting().held.emplace_back(name, std::move(owner_));
}

void FlightRecord::Remove()
{
    RemoveRecord(flight_.name);
    owner_.reset();
}

void CancelWaitingPrintsAtEnd(const platform::printer::Limits& limits)
{
    std::vector<std::pair<QString, std::unique_ptr<QLockFile>>> held;
    {
        const std::lock_guard<std::mutex> hold(Waiting().lock);
        held.swap(Waiting().held);
    }
    if (held.empty())
        return;
    std::vector<Flight> mine;
    for (const Flight& f : KeptFlights())
        for (const auto& [name, lock] : held)
            if (f.name == name)
                mine.push_back(f);
    // The print system is asked off this thread; each call ends at the limits.
    const std::vector<PrintResult> results = QtConcurrent::run([mine, limits] {
                                                 std::vector<PrintResult> out;
                                                 for (const Flight& f : mine)
                                                     out.push_back(platform::printer::CancelJob(f.printer, f.jobId,
                                                                                                limits));
                                                 return out;
                                             }).result();
    for (std::size_t i = 0; i < mine.size() && i < results.size(); ++i) {
        const Flight& f = mine[i];
        const PrintResult& r = results[i];
        const QString job = QStringLiteral("Задание %1 (документ %2), оставленное в очереди принтера %3, ")
                                .arg(f.jobId)
                                .arg(Quoted(f.document), Quoted(f.printer));
        switch (r.outcome) {
        case JobOutcome::Cancelled:
        case JobOutcome::CancelledPrinting:
            WriteLog(job + QStringLiteral("отменено при завершении программы"));
            break;
        case JobOutcome::PrintedBeforeCancel:
            WriteLog(job + QStringLiteral("выполнено до завершения программы"));
            break;
        default:
            WriteLog(job + QStringLiteral("не отменено при завершении программы: ") + r.error);
            break;
        }
    }
    // The records stay for the next start; their locks go with this program.
}

void SettleLeftPrints(QWidget* parent)
{
    const QString host = QSysInfo::machineHostName();
    struct Left {
        Flight flight;
        std::unique_ptr<QLockFile> lock;
    };
    std::vector<Left> left;
    for (const Flight& f : KeptFlights()) {
        if (!f.host.isEmpty() && f.host != host)
            continue;  // another workstation's: its own start settles it
        std::unique_ptr<QLockFile> lock = OwnerLock(f.name);
        // Taken only from a program that is gone: a running one's print is its own.
        if (!lock->tryLock(0))
            continue;
        left.push_back({f, std::move(lock)});
    }
    if (left.empty())
        return;
    // Each job is cancelled first: whatever the print system says of it, nothing of it prints later.
    std::vector<PrintResult> results;
    {
        ui::LongWork work(QStringLiteral("Проверка заданий печати, оставшихся от завершенной программы"), 0, true,
                          parent);
        work.ShowNow();
        const std::atomic<bool>* cancel = &work.CancelFlag();
        const platform::printer::Limits limits = PrinterLimits();
        std::vector<Flight> flights;
        for (const Left& l : left)
            flights.push_back(l.flight);
        results = ui::LongWork::Call([&] {
            std::vector<PrintResult> out;
            for (const Flight& f : flights)
                out.push_back(platform::printer::CancelJob(f.printer, f.jobId, limits, {cancel, {}}));
            return out;
        });
    }
    QStringList unanswered;
    for (std::size_t i = 0; i < left.size() && i < results.size(); ++i) {
        const Flight& f = left[i].flight;
        const PrintResult& r = results[i];
        if (r.outcome == JobOutcome::NotCancelled && r.unreachable) {
            // Tried again at the next print or the next start.
            WriteLog(Words{f}.job() + QStringLiteral("не проверено: ") + r.error);
            unanswered << QStringLiteral("задание %1 (документ %2)").arg(f.jobId).arg(Quoted(f.document));
            continue;
        }
        SettleOne(f, r, parent);
    }
    if (!unanswered.isEmpty())
        Tell(QStringLiteral("Печать, прерванная завершением программы, не проверена: служба печати не отвечает (%1). "
                            "Программа проверит ее при следующей печати или следующем запуске.")
                 .arg(unanswered.join(QStringLiteral(", "))),
             ui::Icon::Warning, parent);
}

}  // namespace print
