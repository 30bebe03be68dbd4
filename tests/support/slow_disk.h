#pragma once
// A disk that answers slowly, as SQLite meets it: a VFS of SQLite's that wraps the default one and
// is made the default on the first use (for the rest of the test program; a connection opened before
// it goes past it). Every read and write of a file of SQLite's (a database, its journal, a copy)
// goes through it; while a SlowDisk lives they may take longer, or be held until the test lets them
// go, as on a network share that stops answering. Without a SlowDisk the files are read and written
// as they are.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace blankor::test {

class SlowDisk {
public:
    SlowDisk()
    {
        Install();
        Reset();
    }
    ~SlowDisk()
    {
        Reset();
        Release();
    }
    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;

    // Every nth read (write) from now on takes `ms` longer; n 0 stops it.
    void DelayReads(int n, int ms)
    {
        State().readEvery = n;
        State().readMs = ms;
    }
    void DelayWrites(int n, int ms)
    {
        State().writeEvery = n;
        State().writeMs = ms;
    }
    // The nth read or write from now on (1: the next one) and every one after it waits until
    // Release(), or until 20 seconds have passed (Expired() then tells it: a test that never lets
    // them go fails instead of hanging).
    void HoldFrom(long long n)
    {
        Shared& s = State();
        const std::lock_guard<std::mutex> hold(s.lock);
        s.holdAt = s.count + std::max(1LL, n);
        s.released = false;
        s.expired = false;
    }
    void Hold() { HoldFrom(1); }
    // Every write to a file whose name holds `fragment` (a copy's hidden ".part" file) waits from now
    // on, as HoldFrom's do; the file itself is there, made before its first write.
    void HoldWritesTo(const char* fragment)
    {
        Shared& s = State();
        const std::lock_guard<std::mutex> hold(s.lock);
        s.holdWritesTo = fragment;
        s.released = false;
        s.expired = false;
    }
    void Release()
    {
        Shared& s = State();
        {
            const std::lock_guard<std::mutex> hold(s.lock);
            s.holdAt = 0;
            s.holdWritesTo.clear();
            s.released = true;
        }
        s.wake.notify_all();
    }
    // The reads and writes held just now.
    int Waiting() const { return State().waiting; }
    // Whether one was held so long that it went on by itself.
    bool Expired() const { return State().expired; }
    // The reads and writes made on the thread that made the SlowDisk (the window's) since.
    long long OnThisThread() const { return State().onOwner - ownerStart_; }
    // The reads and writes made since the SlowDisk was made.
    long long Count() const
    {
        const std::lock_guard<std::mutex> hold(State().lock);
        return State().count - start_;
    }

private:
    struct Shared {
        sqlite3_vfs* real = nullptr;
        sqlite3_vfs vfs{};
        sqlite3_io_methods methods{};
        std::atomic<int> readEvery{0}, readMs{0}, writeEvery{0}, writeMs{0};
        std::atomic<long long> reads{0}, writes{0};
        mutable std::mutex lock;
        std::condition_variable wake;
        long long count = 0;   // reads and writes so far, under lock
        long long holdAt = 0;  // the first one held (0: none)
        std::string holdWritesTo;  // writes to the files whose names hold it are held (empty: none)
        bool released = false;
        std::atomic<int> waiting{0};
        std::atomic<bool> expired{false};
        std::atomic<std::thread::id> owner{};
        std::atomic<long long> onOwner{0};
    };
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        const char* name;  // SQLite keeps it until the file is closed; null for a temporary file
    };

    static Shared& State()
    {
        static Shared s;
        return s;
    }

    void Reset()
    {
        Shared& s = State();
        s.readEvery = s.readMs = s.writeEvery = s.writeMs = 0;
        s.expired = false;
        s.owner = std::this_thread::get_id();
        ownerStart_ = s.onOwner;
        const std::lock_guard<std::mutex> hold(s.lock);
        s.holdAt = 0;
        start_ = s.count;
    }

    // One read or write: counted, held while the disk holds, then slowed as told.
    static void Pass(bool write, const char* name)
    {
        Shared& s = State();
        if (std::this_thread::get_id() == s.owner.load())
            ++s.onOwner;
        {
            std::unique_lock<std::mutex> hold(s.lock);
            const long long n = ++s.count;
            const bool named = write && !s.holdWritesTo.empty() && name && std::strstr(name, s.holdWritesTo.c_str());
            if ((s.holdAt > 0 && n >= s.holdAt) || named) {
                ++s.waiting;
                if (!s.wake.wait_for(hold, std::chrono::seconds(20), [&s] { return s.released; }))
                    s.expired = true;
                --s.waiting;
            }
        }
        const long long nth = write ? ++s.writes : ++s.reads;
        const int every = write ? s.writeEvery : s.readEvery;
        const int ms = write ? s.writeMs : s.readMs;
        if (every > 0 && ms > 0 && nth % every == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static void Install()
    {
        Shared& s = State();
        if (s.real)
            return;
        s.real = sqlite3_vfs_find(nullptr);
        s.vfs = *s.real;
        s.vfs.zName = "blankor-slow-disk";
        s.vfs.pNext = nullptr;
        s.vfs.szOsFile = int(sizeof(File)) + s.real->szOsFile;
        s.vfs.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
            File* file = reinterpret_cast<File*>(f);
            file->real = reinterpret_cast<sqlite3_file*>(file + 1);
            file->name = name;
            const int rc = State().real->xOpen(State().real, name, file->real, flags, out);
            file->base.pMethods = file->real->pMethods ? &State().methods : nullptr;
            return rc;
        };
        s.vfs.xDelete = [](sqlite3_vfs*, const char* name, int sync) { return State().real->xDelete(State().real, name, sync); };
        s.vfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
            return State().real->xAccess(State().real, name, flags, out);
        };
        s.vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
            return State().real->xFullPathname(State().real, name, n, out);
        };
        s.vfs.xDlOpen = [](sqlite3_vfs*, const char* name) { return State().real->xDlOpen(State().real, name); };
        s.vfs.xDlError = [](sqlite3_vfs*, int n, char* out) { State().real->xDlError(State().real, n, out); };
        s.vfs.xDlSym = [](sqlite3_vfs*, void* h, const char* sym) { return State().real->xDlSym(State().real, h, sym); };
        s.vfs.xDlClose = [](sqlite3_vfs*, void* h) { State().real->xDlClose(State().real, h); };
        s.vfs.xRandomness = [](sqlite3_vfs*, int n, char* out) { return State().real->xRandomness(State().real, n, out); };
        s.vfs.xSleep = [](sqlite3_vfs*, int us) { return State().real->xSleep(State().real, us); };
        s.vfs.xCurrentTime = [](sqlite3_vfs*, double* t) { return State().real->xCurrentTime(State().real, t); };
        s.vfs.xGetLastError = [](sqlite3_vfs*, int n, char* out) { return State().real->xGetLastError(State().real, n, out); };
        s.vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* t) { return State().real->xCurrentTimeInt64(State().real, t); };
        s.vfs.xSetSystemCall = [](sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p) {
            return State().real->xSetSystemCall(State().real, name, p);
        };
        s.vfs.xGetSystemCall = [](sqlite3_vfs*, const char* name) { return State().real->xGetSystemCall(State().real, name); };
        s.vfs.xNextSystemCall = [](sqlite3_vfs*, const char* name) { return State().real->xNextSystemCall(State().real, name); };

        sqlite3_io_methods& m = s.methods;
        m.iVersion = 3;
        m.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
        m.xRead = [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
            Pass(false, reinterpret_cast<File*>(f)->name);
            return Real(f)->pMethods->xRead(Real(f), out, n, at);
        };
        m.xWrite = [](sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
            Pass(true, reinterpret_cast<File*>(f)->name);
            return Real(f)->pMethods->xWrite(Real(f), in, n, at);
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); };
        m.xSync = [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); };
        m.xLock = [](sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); };
        m.xUnlock = [](sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); };
        m.xFileControl = [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); };
        m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); };
        m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
            return Real(f)->pMethods->iVersion >= 2 ? Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out)
                                                    : SQLITE_IOERR;
        };
        m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return Real(f)->pMethods->iVersion >= 2 ? Real(f)->pMethods->xShmLock(Real(f), offset, n, flags) : SQLITE_IOERR;
        };
        m.xShmBarrier = [](sqlite3_file* f) {
            if (Real(f)->pMethods->iVersion >= 2)
                Real(f)->pMethods->xShmBarrier(Real(f));
        };
        m.xShmUnmap = [](sqlite3_file* f, int remove) {
            return Real(f)->pMethods->iVersion >= 2 ? Real(f)->pMethods->xShmUnmap(Real(f), remove) : SQLITE_OK;
        };
        // No memory-mapped reads: every page is read through xRead, as the disk answers it.
        m.xFetch = [](sqlite3_file*, sqlite3_int64, int, void** out) {
            *out = nullptr;
            return SQLITE_OK;
        };
        m.xUnfetch = [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; };
        sqlite3_vfs_register(&s.vfs, 1);
    }

    long long start_ = 0;
    long long ownerStart_ = 0;
};

}  // namespace blankor::test
