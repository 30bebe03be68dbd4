#pragma once
// Long work, run one way by the whole program (opening and checking a file, exports, imports,
// deletes, books, grade tools, prints...). A LongWork is one job: while it lives,
// - its progress dialog (work_dialog.h: shown once the work has run half a second, or at once
//   with ShowNow) takes the user's input, and before it shows the input waits; the windows keep
//   painting; a message shown meanwhile stands above it and takes the answer;
// - the windows that were up when it began take no input and their commands are off
//   (command_lock.h), so that a command that would run on the state the work is changing is not
//   taken, also when code presses it;
// - closing a window waits (close_deferral.h): the close is put off (the work is cancelled where
//   it offers "Отмена", and what it waits on outside the program, the office, is cut short and
//   refused either way), the dialog says so, and the window closes once the command has
//   returned; the end of the session is taken the same way for every window.
// The dialog without "Отмена" cannot be dismissed (Escape and its close button do nothing); with
// "Отмена" both act as "Отмена". One job at a time: a LongWork made while another lives is a stage
// of it (same dialog, its own text).
//
// Work runs one of two ways: in steps on the GUI thread (database work stays on its connection's
// thread), calling Step between them; or as a call that blocks (an office call, the check of a
// file's pages, a file's write, a print job), made by Call on a thread of its own while the GUI
// thread waits here, in the only wait of the program that handles events. That wait ends when the
// work does; it takes no input until the dialog is up. A call made outside any job becomes a job
// of its own once it has run about a second: its dialog shows, with "Отмена" where the call can
// stop. Once the application has been told to end (QCoreApplication::exit) no wait handles events
// again: the work is stopped where it may be, and waited for.
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QProgressDialog;
class QWidget;

namespace ui {

class LongWork {
public:
    // text: what the dialog says (the status bar's text of the command); total: the number of
    // steps, 0 when unknown; cancellable: whether "Отмена" is offered; parent: the dialog's
    // window (the active window when none).
    LongWork(const QString& text, int total, bool cancellable, QWidget* parent = nullptr);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

    // Called before step `done` (0-based) of the total (a total above 0 replaces it). The windows
    // paint; false once the work is cancelled ("Отмена", or its window was closed): it stops.
    bool Step(int done, int total = 0);
    // Step before one long call (a commit): the windows paint first when they have not for half
    // the usual time, so that the call's wait does not come on top of a whole interval.
    bool StepBeforeLongCall(int done, int total = 0);
    bool Cancelled() const;
    // The flag that cancelling raises, for work on another thread to watch.
    const std::atomic<bool>& CancelFlag() const;
    // Cancelling the work raises this flag too (at once when it is cancelled already), for work
    // handed to another thread that stops at a flag of its own; null: none from now on.
    void RaiseOnCancel(std::atomic<bool>* flag);
    // The text of the next stage of the same work.
    void SetText(const QString& text);
    // The text, from any thread: shown once the GUI thread takes it (while this job lives).
    void PostText(const QString& text);
    // A line under the text once the work is cancelled and stopping (none by default: the
    // dialog's "Отмена" is off until the work has stopped).
    void SetCancelText(const QString& text);
    // Shows the dialog now, painted: for a stage that cannot report its steps.
    void ShowNow();
    // The dialog while it is shown, else nullptr.
    QProgressDialog* Dialog() const;

    // What a call made outside any job shows once it has run about a second (a call inside a job
    // shows the job's dialog): its text, and `cancel`, the flag that the call watches and stops
    // at, which "Отмена" raises (offered only with one; the caller tells a cancelled call by it).
    // A close of a window or the end of the session meanwhile raises it too.
    struct Outside {
        QString text;
        std::atomic<bool>* cancel = nullptr;
    };
    // What a call outside any job shows when its caller says nothing.
    static const QString kWaitingText;

    // Makes call on a thread of its own and returns its result once it has
    // ended, rethrowing what it threw; meanwhile the GUI thread waits as the running job's does
    // (without a job: the windows paint, no input is taken until the dialog shows, after about a
    // second). Off the GUI thread the call is simply made here.
    template <class F>
    static auto Call(F&& call) -> std::invoke_result_t<F&>
    {
        return Call(Outside{kWaitingText, nullptr}, std::forward<F>(call));
    }
    template <class F>
    static auto Call(const Outside& outside, F&& call) -> std::invoke_result_t<F&>
    {
        using Result = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<Result>) {
            CallBlocking([&call] { call(); }, outside);
        } else {
            std::optional<Result> result;
            CallBlocking([&call, &result] { result.emplace(call()); }, outside);
            return std::move(*result);
        }
    }

    // Hands work elsewhere (another thread of the program's, such as the office's) and waits here,
    // as Call does, until that work calls `done` (from any thread; more than once does no harm).
    // handOff returns at once; what the work throws it keeps for its caller.
    static void Await(const std::function<void(std::function<void()> done)>& handOff);

    // What a job may wait on outside the program (the office), the same for every job. While a job
    // waits here (Await), `stalled` is asked now and then: a text when that outside work does not
    // answer (empty while it does); the dialog shows it under the job's text, with "Отмена" also
    // for work that offers none. `cancel` cuts the outside work under way short: called whenever
    // the job is cancelled ("Отмена"), on "Отмена" under such a text, and on a close or the end of
    // the session during the job, whether the job offers "Отмена" or not. `refuse`(true) then also
    // comes (once a job): outside work the job would start from then on is refused (it fails as
    // cut short), until `refuse`(false) when the job has ended.
    static void SetOutsideWork(std::function<QString()> stalled, std::function<void()> cancel,
                               std::function<void(bool)> refuse = {});

    // Whether a job runs.
    static bool Running();
    // True while the GUI thread waits for a Call's call made on its own thread: that call may be
    // working on the open file, so the windows' own reads of it (a list reading rows as the windows
    // paint) wait until it has ended.
    static bool CallUnderWay();
    // One function of the program's, called on the GUI thread each time the last Call it waited
    // for has ended (CallUnderWay() is false from then on): what waited for the call looks again
    // once the thread next handles events. Null removes it. It must return at once.
    static void SetCallEndedHook(void (*hook)());
    // True while the GUI thread waits here for a call or for work handed elsewhere (Call, Await),
    // in a job or outside any: the command that waits has not returned.
    static bool Waiting();
    // Tests: the dialog shows at the first step and every step updates it.
    static void SetImmediate(bool on);

    struct Impl;

private:
    static void CallBlocking(const std::function<void()>& call, const Outside& outside);
    bool StepAfter(long long interval, int done, int total);

    std::unique_ptr<Impl> d;
};

}  // namespace ui
