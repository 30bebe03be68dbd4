#pragma once
// Printing a finished PDF on a printer of the workstation through the print system (CUPS): the
// list of its printers, whether a printer can take a job now, one job per file with a name and a
// number of copies, and the cancellation of a job. Windows never call libcups themselves; they
// call this.
//
// Every call may wait on the network for as long as its Limits allow (and no longer: the print
// system's scheduler is asked on a connection of the call's own, whose every wait ends at the limit
// or at the caller's flag): the print layer makes them on a thread of its own, never on the thread
// of the windows. Each call reads the print system's address anew (CUPS_SERVER, client.conf), so a
// scheduler started or moved since the last call is found.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace platform::printer {

struct PrintJob {
    QString destination;  // a name from ListDestinations(), or a printer's ipp:// or ipps:// address
    QString file;         // the PDF to print
    QString title;        // the job's name as the printer's queue shows it (clipped to 255 bytes)
    int copies = 1;
};

// How long a printer may keep the program waiting.
struct Limits {
    int connectMs = 10000;  // to connect
    int replyMs = 20000;    // for each answer once connected
    int watchMs = 5000;     // for a sent job to leave the queue (pending, held, stopped) before the caller
                            // is asked about it; a job the printer is printing is watched until it ends
};

// How the caller follows a job from another thread: a flag that asks for the job to be cancelled
// (checked between the steps and while an answer is awaited), and the job's state in words as it
// changes (called on the calling thread).
struct Watch {
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(const QString& state)> state;
};

// The printers of this workstation as the print system names them ("name", or "name/instance"
// for an instance of a printer), in its order.
struct Destinations {
    QStringList names;
    bool serviceAnswers = true;   // false: the print service did not answer, so no printer is known
    QString error;                // why not, in Russian (refused, no answer in time, cancelled)
};
Destinations ListDestinations(const Limits& limits = {}, const Watch& watch = {});

// Empty when the destination can take a job now; otherwise why not, in Russian: the print service
// does not answer, no such printer, the printer does not answer, it is stopped or paused, it does
// not accept jobs, it does not print PDF. Asked before anything is reserved for a print.
QString CheckDestination(const QString& destination, const Limits& limits = {}, const Watch& watch = {});

// What became of a job. Only the print system's word that the job is completed counts as printed.
enum class JobOutcome {
    Printed,              // the print system reports the job completed
    PrintedBeforeCancel,  // the caller asked to cancel it, but the printer had printed it already
    CancelledPrinting,    // cancelled at the caller's request while the print system was sending it to
                          // the printer: nothing more of it prints, but part of it may have printed
    Waiting,              // it still waits in the queue (pending, held, stopped) when the watch ends,
                          // and the print system never began to send it to the printer: it may print
                          // whenever the queue moves; error says why it waits
    Interrupted,          // the print system began to send it to the printer, and then it waits again
                          // (the printer paused or stopped, the job stopped or held) when the watch
                          // ends: the printer may have printed it, and it may print again whenever the
                          // queue moves; error says why it waits
    Failed,               // refused, aborted or cancelled by the printer or the print system before it
                          // was sent to the printer, or its document never reached the print system:
                          // nothing of it prints (a job the printer took is cancelled)
    AbortedPrinting,      // aborted or cancelled by the printer or the print system after it began to
                          // send it to the printer (a jam, a cancel at the server): part or all of it
                          // may have printed, nothing more of it prints; error says why it ended
    NotSent,              // the print system made the job, and the document never reached it (the
                          // connection dropped before the document was sent whole): nothing of it
                          // prints, and the empty job could not be cancelled (`unreachable` when the
                          // print system did not answer); error says both
    Cancelled,            // cancelled at the caller's request: nothing more of it prints
    NotCancelled,         // the caller asked to cancel it, and the printer did not: it may still print
    Gone,                 // the caller asked to cancel it, and the print system no longer knows the job (it
                          // removed it once it ended): nothing more of it prints, but it may have printed
    Unknown,              // sent, and then its state could not be read (the print service or the
                          // printer stopped answering): it may have printed, or may print later;
                          // error says why the state is not known
};

struct PrintResult {
    JobOutcome outcome = JobOutcome::Failed;
    bool ok = false;  // Printed or PrintedBeforeCancel
    int jobId = 0;    // the printer's number of the job, once it has one
    QString error;    // Russian text of the failure or of the wait, empty when printed
    bool unreachable = false;  // NotCancelled because the print service or the printer did not answer
    // When the print system last began to send the job to the printer and when it ended it, as its
    // clock says (seconds since 1970), 0 when it never did or does not say: read by CancelJob, and
    // by PrintPdf for a job it leaves Interrupted (a later cancel that reads a later time found the
    // job sent to the printer again since).
    qint64 lastRunAt = 0;
    qint64 endedAt = 0;
};

// Sends the file as one job and watches it until the printer has printed it, fails it or lets it
// wait in the queue longer than Limits::watchMs, or until its state cannot be read for longer than
// Limits::replyMs. A refused or failed job is cancelled, so that nothing of it prints later; a
// waiting, interrupted job or one of unknown state is left to the caller (CancelJob). A job the print
// system ever began to send to the printer is never reported as merely waiting (Interrupted), nor as
// failed when it is aborted or cancelled later (AbortedPrinting). A document sent whole whose answer
// never came (a dropped connection, a timeout), or whose job was refused once created, may be printed
// by the print system: the job is cancelled on a new connection, and it fails only when the print
// system confirms the cancel; otherwise the caller gets what the cancel found (Unknown for a document
// whose answer never came). A document the connection dropped before it was sent whole never reaches
// the print system: its empty job is cancelled on a new connection, and the print fails as not sent
// (NotSent when the cancel did not take). `created`, when given, is called with the job's number once
// the print system has made the job and before the document is sent; false from it cancels the job
// and fails the print with `refusal` as its error. Never throws.
struct Created {
    std::function<bool(int jobId)> call;
    QString refusal;
};
PrintResult PrintPdf(const PrintJob& job, const Limits& limits = {}, const Watch& watch = {},
                     const Created& created = {});

// Cancels a job that PrintPdf left waiting or of unknown state: Cancelled, CancelledPrinting (the
// print system was sending it to the printer), PrintedBeforeCancel, Gone (the print system no
// longer knows it) or NotCancelled (also when the print system does not answer: then
// `unreachable`). lastRunAt says when the print system last began to send the job to the printer.
// The watch's flag ends the connecting and the look-up of the destination (NotCancelled,
// `unreachable`); the cancel itself, once asked, is waited for.
PrintResult CancelJob(const QString& destination, int jobId, const Limits& limits = {}, const Watch& watch = {});

// The job name as IPP carries it: at most 255 bytes of UTF-8, cut between characters.
QByteArray JobName(const QString& title);

}  // namespace platform::printer
