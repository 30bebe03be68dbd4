#pragma once
// The printer's part of a print: the check of the chosen printer before anything is reserved, and
// the job that sends the made PDF (output.h CheckPrinter and SendToPrinter). The printer layer
// runs on a thread of its own while the window stays live: a busy cursor and a progress dialog
// whose "Отмена" cancels the job (the print run then puts the register back). The print counts as
// done only when the print system reports the job completed; the dialog stays while the printer
// prints, for as long as it takes. A job the printer aborts or cancels fails the print. A job still
// waiting in the printer's queue when the watch ends is the user's to cancel or to leave queued; a
// job whose state cannot be read is the user's to count as printed (the blank stays issued) or to
// cancel (the blank goes back), and the log says which.
#include "platform/printer/printer.h"
#include "print/output.h"

#include <QStringList>

#include <atomic>

namespace print {

// How long a printer may keep a print waiting; one set for the program run.
platform::printer::Limits& PrinterLimits();

// Raised once the program's event loop has ended (QCoreApplication::aboutToQuit): the print
// system's work still running on QtConcurrent's pool (the printer list, a try of the kept jobs)
// gives up at its next check instead of holding the program's end, which waits for the pool.
const std::atomic<bool>& ProgramEnding();

// The printers of this workstation for "Параметры печати", asked of the print system on a thread of
// QtConcurrent's pool and waited for at most waitMs, so that the dialog never waits on a print
// system that does not answer; the caller never receives a later answer. `fresh`: the print system's answer came in time (serviceAnswers says whether it
// answered at all); otherwise `names` are those of its last answer in this run, and the one asked
// now still updates them when it comes.
struct PrinterListing {
    QStringList names;
    bool fresh = false;
    bool serviceAnswers = false;
    QString error;  // why there is no fresh list
};
PrinterListing ListPrinters(int waitMs);

}  // namespace print
