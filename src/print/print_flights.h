#pragma once
// The prints under way to the print system, kept in "[User] sPrintsInFlight" from the moment the
// print system has made the job until the print is settled, so that a program ended meanwhile
// (killed, the machine switched off) leaves what it knew to the next start: the queue, the job,
// the document, the blank it took and the database file whose register holds it, and the rows as
// they were before the print.
//
// Why the settings and not the database: every start of the program opens a database file of its
// own (a new one), never the one the print took its blank from, while the settings file is the
// user's one file that every start and every copy reads; the record names the database file, and
// the blank goes back there.
//
// A print's record is kept by the program that prints, which holds a lock file named after the
// record ("<settings file>.print-<name>.lock") while it runs: a record whose program is gone (on
// this workstation) is the next start's to settle, never one a running copy still prints. A job
// the user left queued ("Нет" to the waiting job's question) keeps its record while the program
// runs; at the program's end its job is cancelled, so that it never prints unattended, and the next
// start settles it. The start asks the print system and tells the user: printed, the blank stays
// issued; never printed, the job cancelled and the blank back in its register (the files the print
// made in "Документы" removed with it: no document outlives its blank); unknown (the printer
// had the job), the job cancelled and the user asked, "Да" (the safe answer) keeping the blank
// issued. A print system that does not answer leaves the record for the next try (the next print's
// check, the next start).
#include "platform/printer/printer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLockFile;
class QWidget;

namespace print {

struct Flight {
    QString name;          // the record's own name (and its program's lock file's)
    QString host;          // the workstation whose program printed
    int jobId = 0;
    QString printer;       // the destination the job went to
    QString document;      // the document's file name
    QStringList files;     // the files the print made (the document and its PDF), full paths
    QString blank;         // the blank the print took from the register; empty when it took none
    QString database;      // the database file whose register holds the blank
    QString undo;          // the rows as they were before the print (ReservationText)
    qint64 madeAt = 0;     // when the job was made, seconds since 1970
    bool leftWaiting = false;  // the user left the job queued
};

// The setting's value and back: a JSON array of records, percent-encoded into one line. Records
// that cannot be read are returned in `unreadable` (and dropped).
QString FormatFlights(const std::vector<Flight>& flights);
std::vector<Flight> ParseFlights(const QString& value, QStringList* unreadable = nullptr);
// The records kept now (unreadable ones logged).
std::vector<Flight> KeptFlights();

// One print of this program, from the job's making to the print's end.
class FlightRecord {
public:
    FlightRecord(const QString& printer, const QString& document, const QStringList& files, const QString& blank,
                 const QString& database, const QString& undo);
    // The record goes, unless the job was left waiting.
    ~FlightRecord();
    FlightRecord(const FlightRecord&) = delete;
    FlightRecord& operator=(const FlightRecord&) = delete;

    // Keeps the record of the job just made (from any thread); false, logged, when it could not be
    // kept: the print must then not send its document.
    bool Record(int jobId);
    // The user left the job queued: the record stays while the program runs (CancelWaitingPrintsAtEnd).
    void LeaveWaiting();

private:
    void Remove();

    Flight flight_;
    std::unique_ptr<QLockFile> owner_;
    bool recorded_ = false;
    bool waiting_ = false;
};

// The program's end: the jobs this run left waiting are cancelled (each call waits at most the
// limits), so that none prints unattended; their records stay for the next start to settle.
void CancelWaitingPrintsAtEnd(const platform::printer::Limits& limits = {2000, 2000, 0});

// The prints that a program ended without settling left on this workstation, settled now as the
// header says (the print system asked on a thread of its own, the user told on the windows'
// thread). Does nothing when there are none.
void SettleLeftPrints(QWidget* parent = nullptr);

}  // namespace print
