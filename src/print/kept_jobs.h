#pragma once
// The print jobs whose fate the program could not learn: sent, then the print service stopped
// answering, and the cancel the user's answer called for did not reach it. Each is kept in
// "[User] sCancelJobs" and cancelled as soon as the print service answers again: by a watch that
// asks every few seconds on a thread of QtConcurrent's pool while any is kept (started with the
// program), and before the next print. When the print service ran the job after the user's answer (it was
// printing it, or printed it, or no longer knows it), the user is told once which document and
// blank the paper may have used, so that the blank can be written off; the log keeps each outcome.
#include "platform/printer/printer.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

namespace print {

struct KeptJob {
    int id = 0;
    QString printer;        // the destination the job went to
    QString document;       // the document's file name (empty in entries of older versions)
    QString blank;          // series and number of the document's blank (empty in older entries)
    qint64 answeredAt = 0;  // when the user answered about the job, seconds since 1970 (0: not known)
};

// The setting's value and back. Entries are written "<id>,<answeredAt>,<printer>,<blank>,<document>"
// with the texts percent-encoded (so any queue name, blanks, commas and "|" included, reads back as
// itself) and joined by ";". The older form "<id> <printer>" joined by "|" is still read (a queue
// name never holds a blank, so a "|" followed by anything but "<digits> " belongs to the name).
// Entries that cannot be read are returned in `unreadable`.
QString FormatKeptJobs(const std::vector<KeptJob>& jobs);
std::vector<KeptJob> ParseKeptJobs(const QString& value, QStringList* unreadable = nullptr);

// Every running copy of the program shares the setting: each change of it is made from the value
// the settings file holds under the lock of the settings store that every copy takes
// (platform::UpdateSetting), so that another copy's write of this or any other setting never drops
// a job; while another copy holds the lock, the change is made later on the store's writer thread,
// and this copy reads it meanwhile. Nothing waits for the lock on the calling thread.

// The jobs kept now (entries that cannot be read are logged and dropped).
std::vector<KeptJob> KeptJobs();
// Keeps the job (once: the same job on the same printer replaces the older entry) and starts the
// watch. False when the setting could not be written (logged): the job is then not kept, and the
// caller tells the user to cancel it. A change made later that fails is logged.
bool KeepJob(const KeptJob& job);

// What a try to cancel the kept jobs found, one result per job, on the thread that asks (it waits
// on the print system; a raised `stop` ends the try, the jobs not asked about yet counting as not
// answered); and what follows from it, on the windows' thread: the jobs cancelled or found ended
// leave the setting, those the print service still did not answer about stay, and the user is told
// (once, when no long work runs) about a job the print service ran after the user's answer. A job
// already settled by another try, of this copy of the program or another, is passed over; while
// another copy holds the lock, the jobs are settled (and the user told) once the store's writer
// thread has made the change.
std::vector<platform::printer::PrintResult> CancelKeptJobs(const std::vector<KeptJob>& jobs,
                                                           const platform::printer::Limits& limits,
                                                           const std::atomic<bool>* stop = nullptr);
void SettleKeptJobs(const std::vector<KeptJob>& jobs, const std::vector<platform::printer::PrintResult>& results);

// Starts the watch: a first try at once (off the windows' thread), then one every intervalMs while
// any job is kept. Called at the program's start; KeepJob starts it too.
void WatchKeptJobs(int intervalMs = 3000);
// Whether a try of the watch is under way (tests wait for it to end).
bool KeptJobsWatchBusy();

}  // namespace print
