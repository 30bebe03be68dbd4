// The office thread, and LibreOffice's documents and sheets as callers see them: each of their calls
// is made on that thread.
#include "platform/office/office_thread.h"

#include "platform/office/libreoffice_internal.h"
#include "platform/office/libreoffice_testing.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <type_traits>

namespace office {

namespace {

thread_local bool t_officeThread = false;

// The thread and its queue: an actor that takes its jobs one after the other until it is told to
// quit (an empty job, the last one it takes), at the program's end, where it is joined.
struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::thread thread;
    bool started = false;
    bool ended = false;    // told to quit: no job is taken from then on
    std::mutex waiterMutex;
    Waiter waiter;
};

Queue& Q()
{
    static Queue* queue = new Queue;
    return *queue;
}

const QString kCallCancelled = QStringLiteral("Работа с LibreOffice отменена пользователем");
// A call after the office thread has ended (the program ends).
const QString kProgramEnds = QStringLiteral("Не удалось запустить LibreOffice: программа завершается");

// The call under way on the office thread, to be cut short from another: each call has a number
// of its own; `running` is the one under way (0: none), `cancelled` the one cut short. The
// mutex makes a cancel and a call's end exclusive: a call is either killed while it runs (and
// fails as cancelled) or has ended untouched.
struct Calls {
    std::mutex mutex;
    unsigned long long next = 0;
    unsigned long long running = 0;
    unsigned long long cancelled = 0;
    // Every call that begins fails at once as cancelled, unmade (RefuseCalls).
    bool refusing = false;
    // How long the office has done nothing for the call under way.
    std::mutex watchMutex;
    detail::ProgressWatch watch;
    unsigned long long watched = 0;
};

Calls& C()
{
    static Calls* calls = new Calls;
    return *calls;
}

// Writes a failed call to the log (office::SetLog): its number, its description and what only
// the log gets. The same failure again within moments (a loop of calls over an office that has
// gone) is written once.
void LogFailure(const std::exception_ptr& failure)
{
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        text = QStringLiteral("Ошибка LibreOffice %1: %2").arg(e.number()).arg(e.description());
        if (!e.detail().isEmpty())
            text += QStringLiteral(" [") + e.detail() + QLatin1Char(']');
    } catch (const std::exception& e) {
        text = QStringLiteral("Ошибка LibreOffice: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Ошибка LibreOffice: неизвестная ошибка");
    }
    static std::mutex mutex;
    static QString last;
    static std::chrono::steady_clock::time_point lastAt;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (text == last && now - lastAt < std::chrono::seconds(2)) {
            lastAt = now;
            return;
        }
        last = text;
        lastAt = now;
    }
    lo::Log(text);
}

void Loop()
{
    t_officeThread = true;
    pthread_setname_np(pthread_self(), "office");
    // A write to an office that has gone fails here instead of ending the program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    Queue& q = Q();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(q.mutex);
            q.wake.wait(lock, [&q] { return !q.jobs.empty(); });
            job = std::move(q.jobs.front());
            q.jobs.pop_front();
        }
        if (!job)
            return;   // told to quit: the jobs before it are done
        job();   // jobs keep what they throw for their caller
    }
}

void EndThreadAtExit()
{
    EndOfficeThread();
}

// Starts the thread on first use; kErrOfficeMissing when it cannot be, or once it has ended (the
// program ends).
void EnsureThread()
{
    Queue& q = Q();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (q.ended)
            throw Error(kErrOfficeMissing, kProgramEnds);
        if (q.started)
            return;
        try {
            q.thread = std::thread(Loop);
        } catch (const std::system_error& e) {
            throw Error(kErrOfficeMissing, QStringLiteral("Не удалось запустить LibreOffice: поток не создан: %1")
                                               .arg(QString::fromLocal8Bit(e.what())));
        }
        q.started = true;
    }
    // The thread ends with the application object, where the program has one (EndOfficeThread
    // once more, when the program has not ended it itself).
    if (QCoreApplication::instance())
        qAddPostRoutine(EndThreadAtExit);
}

// Whether the thread takes jobs: started and not told to quit.
bool ThreadStarted()
{
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.started && !q.ended;
}

// Hands a job to the thread; false (the job dropped) once the thread has been told to quit.
bool Post(std::function<void()> job)
{
    Queue& q = Q();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (q.ended)
            return false;
        q.jobs.push_back(std::move(job));
    }
    q.wake.notify_one();
    return true;
}

// The caller's thread blocks until the work has ended.
void BlockingWait(const HandOff& handOff)
{
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool finished = false;
    };
    auto state = std::make_shared<State>();
    handOff([state] {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->finished = true;
        }
        state->ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(state->mutex);
    state->ended.wait(lock, [&state] { return state->finished; });
}

bool IsCancelled(const std::exception_ptr& failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        return e.number() == kErrCancelled;
    } catch (...) {
        return false;
    }
}

// Runs on the office thread after each call handed over has returned, before its end is taken
// (tests: a cancel landing just then).
std::function<void()>& CallReturnedHook()
{
    static std::function<void()> hook;
    return hook;
}

// The hand-off of one call to the office thread: what it throws is kept in `failure` for the
// caller, and `done` is said either way. A call cut short (CancelCurrentCall) fails as cancelled,
// whatever it did meanwhile: a failure the killed office gave it, or a result, which is of that
// office all the same (`discard` drops it, there); and that office is forgotten, so that the next
// use starts a new one.
HandOff CallOnOfficeThread(const std::function<void()>& call, const std::function<void()>& discard,
                           std::exception_ptr& failure)
{
    return [&call, &discard, &failure](std::function<void()> done) {
        const bool taken = Post([&call, &discard, &failure, done] {
            Calls& c = C();
            unsigned long long id = 0;
            bool refused = false;
            {
                std::lock_guard<std::mutex> lock(c.mutex);
                id = ++c.next;
                refused = c.refusing;
                if (!refused)
                    c.running = id;
            }
            if (refused) {
                failure = std::make_exception_ptr(Error(kErrCancelled, kCallCancelled));
                done();
                return;
            }
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            if (CallReturnedHook())
                CallReturnedHook()();
            bool cancelled = false;
            {
                std::lock_guard<std::mutex> lock(c.mutex);
                c.running = 0;
                cancelled = c.cancelled == id;
            }
            if (cancelled) {
                try {
                    lo::Session::Get().Lost();
                } catch (...) {
                    // The office is gone either way; the call's failure is the cancel.
                    LogFailure(std::current_exception());
                }
                lo::Session::Get().ClearCancel();
                if (!failure && discard) {
                    try {
                        discard();
                    } catch (...) {
                        // What the killed office made is given up either way.
                        LogFailure(std::current_exception());
                    }
                }
                if (!IsCancelled(failure))
                    failure = std::make_exception_ptr(Error(kErrCancelled, kCallCancelled));
            }
            done();
        });
        if (!taken) {
            failure = std::make_exception_ptr(Error(kErrOfficeMissing, kProgramEnds));
            done();
        }
    };
}

void Run(const std::function<void()>& call, bool starting, const std::function<void()>& discard);

template <class F>
auto On(F&& call, bool starting = false) -> std::invoke_result_t<F&>
{
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
        Run([&call] { call(); }, starting, {});
    } else {
        std::optional<Result> result;
        Run([&call, &result] { result.emplace(call()); }, starting, [&result] { result.reset(); });
        return std::move(*result);
    }
}

// Something of the office's that goes away on the office thread, after the calls handed over
// before it; the caller does not wait.
template <class T>
void DeleteThere(std::unique_ptr<T> object)
{
    if (!object)
        return;
    if (t_officeThread || !ThreadStarted()) {
        object.reset();
        return;
    }
    T* raw = object.release();
    if (!Post([raw] { delete raw; }))
        delete raw;   // the thread has ended, and the office with it
}

class ThreadSheet final : public Sheet {
public:
    explicit ThreadSheet(Sheet& sheet) : s_(sheet) {}

    QString Name() override { return On([&] { return s_.Name(); }); }
    void SetName(const QString& name) override { On([&] { s_.SetName(name); }); }
    void SetValues(int row, int column, const Block& block) override { On([&] { s_.SetValues(row, column, block); }); }
    void SetCell(int row, int column, const CellValue& value) override { On([&] { s_.SetCell(row, column, value); }); }
    void SetFormula(int row, int column, const QString& formula) override { On([&] { s_.SetFormula(row, column, formula); }); }
    Range UsedRange() override { return On([&] { return s_.UsedRange(); }); }
    std::vector<QStringList> Texts(const Range& range) override { return On([&] { return s_.Texts(range); }); }
    Block Values(const Range& range) override { return On([&] { return s_.Values(range); }); }
    std::vector<Range> ContentRanges(const Range& range) override { return On([&] { return s_.ContentRanges(range); }); }
    QString Formula(int row, int column) override { return On([&] { return s_.Formula(row, column); }); }
    void SetNumberFormat(const Range& range, const QString& code) override { On([&] { s_.SetNumberFormat(range, code); }); }
    void SetBold(const Range& range, bool bold) override { On([&] { s_.SetBold(range, bold); }); }
    void SetFontSize(const Range& range, double points) override { On([&] { s_.SetFontSize(range, points); }); }
    void SetHorizontalAlignment(const Range& range, HAlign align) override
    {
        On([&] { s_.SetHorizontalAlignment(range, align); });
    }
    void SetHorizontalAlignments(const std::vector<Range>& ranges, HAlign align) override
    {
        On([&] { s_.SetHorizontalAlignments(ranges, align); });
    }
    void SetVerticalAlignment(const Range& range, VAlign align) override { On([&] { s_.SetVerticalAlignment(range, align); }); }
    void SetWrap(const Range& range, bool wrap) override { On([&] { s_.SetWrap(range, wrap); }); }
    void SetRotation(const Range& range, int degrees) override { On([&] { s_.SetRotation(range, degrees); }); }
    void Merge(const Range& range) override { On([&] { s_.Merge(range); }); }
    void SetBorder(const Range& range, const TableBorder& border) override { On([&] { s_.SetBorder(range, border); }); }
    void SetColumnWidth(int column, int width) override { On([&] { s_.SetColumnWidth(column, width); }); }
    void SetColumnWidths(const std::vector<std::pair<int, int>>& widths) override { On([&] { s_.SetColumnWidths(widths); }); }
    int ColumnWidth(int column) override { return On([&] { return s_.ColumnWidth(column); }); }
    void SetRowHeight(int row, int height) override { On([&] { s_.SetRowHeight(row, height); }); }
    int RowHeight(int row) override { return On([&] { return s_.RowHeight(row); }); }
    void SetRowsHidden(int firstRow, int lastRow, bool hidden) override { On([&] { s_.SetRowsHidden(firstRow, lastRow, hidden); }); }
    bool RowHidden(int row) override { return On([&] { return s_.RowHidden(row); }); }
    void DeleteColumns(int column, int count) override { On([&] { s_.DeleteColumns(column, count); }); }
    void SetRowsFitContents(bool on) override { On([&] { s_.SetRowsFitContents(on); }); }
    void FitRowHeights(int firstRow, int lastRow) override { On([&] { s_.FitRowHeights(firstRow, lastRow); }); }
    CellFormat Format(int row, int column) override { return On([&] { return s_.Format(row, column); }); }
    std::optional<CellFont> UniformFont(const Range& range) override { return On([&] { return s_.UniformFont(range); }); }
    void SetPageSetup(const PageSetup& setup) override { On([&] { s_.SetPageSetup(setup); }); }
    PageSetup GetPageSetup() override { return On([&] { return s_.GetPageSetup(); }); }
    void SetPrintLayout(const PrintLayout& layout) override { On([&] { s_.SetPrintLayout(layout); }); }
    PrintLayout GetPrintLayout() override { return On([&] { return s_.GetPrintLayout(); }); }
    int PrintableWidth(bool landscape) override { return On([&] { return s_.PrintableWidth(landscape); }); }
    void BeginChanges() override { On([&] { s_.BeginChanges(); }); }
    std::vector<RefusedChange> EndChanges() override { return On([&] { return s_.EndChanges(); }); }

private:
    Sheet& s_;
};

class ThreadSpreadsheet final : public SpreadsheetDocument {
public:
    explicit ThreadSpreadsheet(std::unique_ptr<SpreadsheetDocument> doc) : d_(std::move(doc)) {}
    ~ThreadSpreadsheet() override { DeleteThere(std::move(d_)); }

    QStringList SheetNames() override { return On([&] { return d_->SheetNames(); }); }
    Sheet& SheetAt(int index) override { return Wrap(On([&]() -> Sheet* { return &d_->SheetAt(index); })); }
    Sheet* SheetByName(const QString& name) override
    {
        Sheet* sheet = On([&] { return d_->SheetByName(name); });
        return sheet ? &Wrap(sheet) : nullptr;
    }
    Sheet& ActiveSheet() override { return Wrap(On([&]() -> Sheet* { return &d_->ActiveSheet(); })); }
    void SaveAs(const QString& path, bool overwrite) override { On([&] { d_->SaveAs(path, overwrite); }); }
    void Close() override { On([&] { d_->Close(); }); }

private:
    Sheet& Wrap(Sheet* sheet)
    {
        std::unique_ptr<ThreadSheet>& wrapped = sheets_[sheet];
        if (!wrapped)
            wrapped = std::make_unique<ThreadSheet>(*sheet);
        return *wrapped;
    }
    // Declared first: the sheets (which hold only references) go after the document.
    std::map<Sheet*, std::unique_ptr<ThreadSheet>> sheets_;
    std::unique_ptr<SpreadsheetDocument> d_;
};

class ThreadText final : public TextDocument {
public:
    explicit ThreadText(std::unique_ptr<TextDocument> doc) : d_(std::move(doc)) {}
    ~ThreadText() override { DeleteThere(std::move(d_)); }

    std::vector<FrameInfo> Frames() override { return On([&] { return d_->Frames(); }); }
    std::vector<TableInfo> Tables() override { return On([&] { return d_->Tables(); }); }
    PageMargins Margins() override { return On([&] { return d_->Margins(); }); }
    void MoveFrame(int ordinal, int dx, int dy) override { On([&] { d_->MoveFrame(ordinal, dx, dy); }); }
    void MoveFrames(const std::vector<int>& ordinals, int dx, int dy) override { On([&] { d_->MoveFrames(ordinals, dx, dy); }); }
    void MoveTable(int number, int dy) override { On([&] { d_->MoveTable(number, dy); }); }
    int Replace(const QString& placeholder, const QString& text) override { return On([&] { return d_->Replace(placeholder, text); }); }
    int ReplaceAll(const std::vector<std::pair<QString, QString>>& replacements) override
    {
        return On([&] { return d_->ReplaceAll(replacements); });
    }
    QString Text() override { return On([&] { return d_->Text(); }); }
    void SetPageBackground(const QString& imagePath) override { On([&] { d_->SetPageBackground(imagePath); }); }
    void Save() override { On([&] { d_->Save(); }); }
    void SaveAs(const QString& path, bool overwrite) override { On([&] { d_->SaveAs(path, overwrite); }); }
    void Print(const QString& printer) override { On([&] { d_->Print(printer); }); }
    void Close() override { On([&] { d_->Close(); }); }
    QStringList Placeholders() override { return On([&] { return d_->Placeholders(); }); }
    std::vector<QStringList> TableTexts(const QString& table) override { return On([&] { return d_->TableTexts(table); }); }
    void FillTableRows(const QString& table, int row, const std::vector<QStringList>& rows) override
    {
        On([&] { d_->FillTableRows(table, row, rows); });
    }
    int PageCount() override { return On([&] { return d_->PageCount(); }); }

private:
    std::unique_ptr<TextDocument> d_;
};

// An office (LibreOffice, or another in tests) whose every call is made on the office thread.
class ThreadOffice final : public Office {
public:
    ThreadOffice(Office& inner, bool libreOffice) : o_(inner), libreOffice_(libreOffice) {}

    void Start() override
    {
        if (!libreOffice_)
            return On([&] { o_.Start(); });
        if (lo::Session::Get().Up())
            return On([&] { o_.Start(); });
        // A start: the waiter may show it and offer to call it off. A cancel of an earlier start
        // is forgotten first.
        lo::Session::Get().ClearCancel();
        On([&] { o_.Start(); }, true);
    }
    bool Running() const override
    {
        if (libreOffice_)
            return lo::Session::Get().Up();
        return On([&] { return o_.Running(); });
    }

    std::unique_ptr<SpreadsheetDocument> NewSpreadsheet(const QString& templatePath) override
    {
        StartFirst();
        return Wrap(On([&] { return o_.NewSpreadsheet(templatePath); }));
    }
    std::unique_ptr<SpreadsheetDocument> NewSpreadsheetFromRows(const RowsFile& rows) override
    {
        StartFirst();
        return Wrap(On([&] { return o_.NewSpreadsheetFromRows(rows); }));
    }
    std::unique_ptr<SpreadsheetDocument> OpenSpreadsheet(const QString& path) override
    {
        StartFirst();
        return Wrap(On([&] { return o_.OpenSpreadsheet(path); }));
    }
    std::unique_ptr<TextDocument> OpenText(const QString& path, bool asTemplate) override
    {
        StartFirst();
        std::unique_ptr<TextDocument> doc = On([&] { return o_.OpenText(path, asTemplate); });
        return std::make_unique<ThreadText>(std::move(doc));
    }

private:
    // An office not yet up is started as a start (shown, can be called off), not inside a load.
    void StartFirst()
    {
        if (libreOffice_ && !lo::Session::Get().Up())
            Start();
    }
    static std::unique_ptr<SpreadsheetDocument> Wrap(std::unique_ptr<SpreadsheetDocument> doc)
    {
        return std::make_unique<ThreadSpreadsheet>(std::move(doc));
    }

    Office& o_;
    const bool libreOffice_;
};

}  // namespace

void SetWaiter(Waiter waiter)
{
    Queue& q = Q();
    std::lock_guard<std::mutex> lock(q.waiterMutex);
    q.waiter = std::move(waiter);
}

namespace {

// The call under way, cut short (c.mutex held).
void CutRunning(Calls& c)
{
    if (c.running == 0)
        return;
    c.cancelled = c.running;
    // A start under way stops at once (also one whose process is being made just now); any other
    // call fails as soon as the connection to the killed office has gone.
    lo::Session::Get().RequestCancel();
    lo::Session::Get().KillOffice();
}

}  // namespace

void CancelCurrentCall()
{
    Calls& c = C();
    std::lock_guard<std::mutex> lock(c.mutex);
    CutRunning(c);
}

void RefuseCalls()
{
    Calls& c = C();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.refusing = true;
    CutRunning(c);
}

void AcceptCalls()
{
    Calls& c = C();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.refusing = false;
}

void CancelStart()
{
    CancelCurrentCall();
}

long long CallStalledMs()
{
    Calls& c = C();
    unsigned long long running = 0;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        running = c.running;
    }
    std::lock_guard<std::mutex> lock(c.watchMutex);
    if (running == 0) {
        c.watched = 0;
        return 0;
    }
    if (running != c.watched) {
        c.watch.Reset();
        c.watched = running;
    }
    return c.watch.Idle(lo::Session::Get().OfficePid());
}

bool OnOfficeThread()
{
    return t_officeThread;
}

namespace {

void Run(const std::function<void()>& call, bool starting, const std::function<void()>& discard)
{
    if (t_officeThread) {
        call();
        return;
    }
    EnsureThread();
    Waiter waiter;
    {
        Queue& q = Q();
        std::lock_guard<std::mutex> lock(q.waiterMutex);
        waiter = q.waiter;
    }
    std::exception_ptr failure;
    const HandOff handOff = CallOnOfficeThread(call, discard, failure);
    if (waiter)
        waiter(handOff, starting);
    else
        BlockingWait(handOff);
    if (failure) {
        LogFailure(failure);
        std::rethrow_exception(failure);
    }
}

}  // namespace

void RunOnOfficeThread(const std::function<void()>& call, bool starting)
{
    Run(call, starting, {});
}

Office& ThreadedLibreOffice()
{
    static ThreadOffice office(LibreOffice(), true);
    return office;
}

std::unique_ptr<Office> ThreadedOffice(Office& inner)
{
    return std::make_unique<ThreadOffice>(inner, false);
}

void EndOfficeThread()
{
    if (t_officeThread)
        return;
    ShutdownLibreOffice();
    Queue& q = Q();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (!q.started || q.ended)
            return;
        q.ended = true;
        q.jobs.emplace_back();   // the last job: quit
        thread = std::move(q.thread);
    }
    q.wake.notify_one();
    // What was handed over before the end is done first (documents given up are closed); the
    // office has ended, so none of it waits on it.
    if (thread.joinable())
        thread.join();
}

void ShutdownLibreOffice()
{
    if (!ThreadStarted() || t_officeThread) {
        lo::Session::Get().Shutdown();
        return;
    }
    // The end goes to the office thread after the work handed over before it (documents given up
    // are closed there). Work that waits on an office that does not answer would hold it: when
    // the office is stopped, or the thread has not taken the end up within moments, the office is
    // killed, and the work before the end fails at once.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool taken = false;
        bool finished = false;
    };
    auto state = std::make_shared<State>();
    const bool taken = Post([state] {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->taken = true;
        }
        state->changed.notify_all();
        try {
            lo::Session::Get().Shutdown();
        } catch (...) {
            // Ended either way: nothing of it is for the caller, the log has it.
            LogFailure(std::current_exception());
        }
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->finished = true;
        }
        state->changed.notify_all();
    });
    if (!taken) {
        lo::Session::Get().Shutdown();
        return;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    const auto until = std::chrono::steady_clock::now() + lo::kEndLimit;
    while (!state->changed.wait_for(lock, std::chrono::milliseconds(10), [&state] { return state->taken; })) {
        if (std::chrono::steady_clock::now() >= until || lo::Session::Get().OfficeStopped()) {
            lo::Session::Get().KillOffice();
            lo::Log(lo::kKilledAtEnd);
            break;
        }
    }
    state->changed.wait(lock, [&state] { return state->finished; });
}

}  // namespace office

namespace office::testing {

void SetCallReturnedHook(std::function<void()> hook)
{
    CallReturnedHook() = std::move(hook);
}

}  // namespace office::testing
