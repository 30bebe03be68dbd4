// What guards a connection: SQLite's defensive settings and the program's functions on every
// connection, and the progress handler through which a long statement is cut short.
#include "platform/dao/dao_internal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace dao {

using namespace detail;

namespace detail {

// What SQLite advises for a connection to a file the program may not have written: the defensive
// flag (no SQL may corrupt the file on purpose: writable_schema, the page table, shadow tables),
// PRAGMA trusted_schema = OFF (a file's views, triggers and column expressions may call only
// functions registered SQLITE_INNOCUOUS), no virtual-table module (the program uses none; a
// virtual table in a file from elsewhere then finds no code to run: "no such module"), then the
// program's functions and collation. SQLITE_OK or the code of the step that failed.
int PrepareConnection(sqlite3* db)
{
    sqlite3_extended_result_codes(db, 1);
    int defensive = 0;
    int rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive);
    if (rc == SQLITE_OK && defensive != 1) rc = SQLITE_ERROR;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr);
    int trusted = 1;
    if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
    if (rc == SQLITE_OK && trusted != 0) rc = SQLITE_ERROR;
    // Before anything reads the schema. SQLite's table-valued pragmas (pragma_table_xinfo, ...)
    // are no modules of this list: they stay.
    if (rc == SQLITE_OK) rc = sqlite3_drop_modules(db, nullptr);
    if (rc == SQLITE_OK) rc = jet::RegisterFunctions(db);
    return rc;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Work that the user may stop (CancelScope)

namespace {

// The flag of this thread's innermost CancelScope.
thread_local const std::atomic<bool>* t_cancel = nullptr;

// The connections whose statements are interrupted once their flag is raised (InterruptOnCancel).
// A connection leaves the list before it closes: the scopes' watchers interrupt only what is in
// it, under its lock.
struct Watched {
    std::uint64_t token;
    sqlite3* db;
    const std::atomic<bool>* cancel;
};
std::mutex g_watchLock;
std::vector<Watched> g_watched;
std::uint64_t g_lastToken = 0;

}  // namespace

// Looks at the scope's flag every few milliseconds and, once it is up, interrupts the statements
// under way on the connections watched for it (again and again: an interrupt that comes between two
// statements is forgotten when the next one starts).
struct CancelScope::Watcher {
    explicit Watcher(const std::atomic<bool>& flag) : cancel(flag), thread([this] { Run(); }) {}
    ~Watcher()
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }
    void Run()
    {
        std::unique_lock<std::mutex> hold(lock);
        while (!wake.wait_for(hold, std::chrono::milliseconds(10), [this] { return stop; })) {
            if (!cancel.load())
                continue;
            const std::lock_guard<std::mutex> watched(g_watchLock);
            for (const Watched& w : g_watched)
                if (w.cancel == &cancel)
                    sqlite3_interrupt(w.db);
        }
    }

    const std::atomic<bool>& cancel;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;  // last: it starts once the rest is there
};

CancelScope::CancelScope(const std::atomic<bool>& cancel) : outer_(t_cancel), watcher_(std::make_unique<Watcher>(cancel))
{
    t_cancel = &cancel;
}

CancelScope::~CancelScope()
{
    watcher_.reset();
    t_cancel = outer_;
}

bool CancelScope::Active() { return t_cancel != nullptr; }

bool CancelScope::Raised() { return t_cancel && t_cancel->load(); }

void CancelScope::ThrowIfRaised()
{
    if (Raised()) throw DaoError::Make(err::Cancelled);
}

namespace detail {

InterruptOnCancel::InterruptOnCancel(sqlite3* db) : InterruptOnCancel(db, t_cancel) {}

InterruptOnCancel::InterruptOnCancel(sqlite3* db, const std::atomic<bool>* cancel)
{
    if (!db || !cancel) return;
    const std::lock_guard<std::mutex> hold(g_watchLock);
    token_ = ++g_lastToken;
    g_watched.push_back({token_, db, cancel});
}

const std::atomic<bool>* CancelFlag() { return t_cancel; }

InterruptOnCancel::~InterruptOnCancel()
{
    if (!token_) return;
    const std::lock_guard<std::mutex> hold(g_watchLock);
    for (auto it = g_watched.begin(); it != g_watched.end(); ++it)
        if (it->token == token_) {
            g_watched.erase(it);
            break;
        }
}

void ForgetHandle(sqlite3* db)
{
    const std::lock_guard<std::mutex> hold(g_watchLock);
    for (auto it = g_watched.begin(); it != g_watched.end();)
        it = it->db == db ? g_watched.erase(it) : it + 1;
}

}  // namespace detail

// How deep this thread is in ticks of progress handlers: a statement is mid-step on the
// connection meanwhile, and SQLite forbids running another one on it.
static thread_local int t_tickDepth = 0;

// Told when a thread's outermost tick has returned (SetTickEndedHook).
static std::atomic<void (*)()> s_tickEnded{nullptr};

// SQLite's progress handler: the tick of ProgressTick; a nonzero result interrupts the statement.
static int CallTick(void* tick)
{
    const ProgressTick& f = *static_cast<const ProgressTick*>(tick);
    if (!f)
        return 0;
    struct Depth {
        Depth() { ++t_tickDepth; }
        ~Depth()
        {
            if (--t_tickDepth == 0)
                if (void (*hook)() = s_tickEnded.load(std::memory_order_acquire))
                    hook();
        }
    } depth;
    return f() ? 0 : 1;
}

bool Database::InProgressTick() { return t_tickDepth > 0; }

void Database::SetTickEndedHook(void (*hook)()) { s_tickEnded.store(hook, std::memory_order_release); }

// How many virtual-machine steps of SQLite pass between two ticks: a few milliseconds of work.
constexpr int kStepsPerTick = 20000;

namespace detail {

void InstallTick(sqlite3* db, const ProgressTick* tick)
{
    if (tick && *tick)
        sqlite3_progress_handler(db, kStepsPerTick, &CallTick, const_cast<ProgressTick*>(tick));
    else
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
}

}  // namespace detail

void Database::SetProgressTick(ProgressTick tick)
{
    d->ensureOpen();
    d->tick = std::move(tick);
    InstallTick(d->db, &d->tick);
}

}  // namespace dao
