#pragma once
// Printing a finished PDF on a printer of the workstation through the print system (CUPS): the
// list of its printers, and one job per file with a name and a number of copies. Windows never
// call libcups themselves; they call this.
#include <QString>
#include <QStringList>

namespace platform::printer {

// The printers of this workstation as the print system names them ("name", or "name/instance"
// for an instance of a printer), in its order. Empty when there is no print system.
QStringList DestinationNames();

struct PrintJob {
    QString destination;  // a name from DestinationNames(), or a printer's ipp:// or ipps:// address
    QString file;         // the PDF to print
    QString title;        // the job's name as the printer's queue shows it
    int copies = 1;
};

// How long a printer may keep the program waiting.
struct Limits {
    int connectMs = 10000;  // to connect
    int replyMs = 20000;    // for each answer once connected
    int watchMs = 5000;     // to watch the job after it was sent, until the printer finishes or fails it
};

struct PrintResult {
    bool ok = false;
    int jobId = 0;   // the printer's number of the job, once it has one
    QString error;   // Russian text of the failure, empty on success
};

// Sends the file as one job. ok: the printer took the job and did not fail it while it was watched
// (a job still in the printer's queue then counts as printing). Otherwise error says why: no such
// printer, no answer from it, the job refused, or the job failed (a refused or failed job is
// cancelled, so that nothing of it prints later). Never throws.
PrintResult PrintPdf(const PrintJob& job, const Limits& limits = {});

}  // namespace platform::printer
