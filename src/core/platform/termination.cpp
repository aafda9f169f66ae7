#include "core/platform/termination.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "core/platform/panic.hpp"
#include "core/platform/process.hpp"

namespace qm::termination {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

struct Listed {
    int dir = AT_FDCWD;  // a copy of the folder's descriptor, owned here, or AT_FDCWD
    std::string name;
    std::vector<std::string> companions;
};

// The lock files this process holds. The mutex orders every making, letting go and renaming of
// one against the ending, which takes it and keeps it.
struct List {
    std::mutex lock;
    std::uint64_t next = 0;
    std::map<std::uint64_t, Listed> files;
};

// Never freed: threads may let a lock go while the process exits.
List& list() {
    static List* l = new List();
    return *l;
}

void forget(Listed& entry) noexcept {
    if (entry.dir != AT_FDCWD) ::close(entry.dir);
    entry.dir = AT_FDCWD;
}

// Where the handler tells the ending thread which signal came, and which process set it up.
int g_pipe[2] = {-1, -1};
std::atomic<pid_t> g_owner{0};

// How long the ending waits, once it has taken the lock files away, before the process dies: 0,
// or QVX_TEST_SIGNAL_ENDING_LINGER_MS milliseconds when that is set to a number (for tests: it
// widens the moment in which another thread's write could put a lock file back, to show none does).
std::chrono::milliseconds g_linger{0};

// Set by the handler once a signal came: the ending is under way, or about to be.
std::atomic<bool> g_told{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Only async-signal-safe calls: getpid, a lock-free atomic store, write.
void on_signal(int sig) {
    if (::getpid() != g_owner.load(std::memory_order_relaxed)) return;
    g_told.store(true, std::memory_order_relaxed);
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

[[noreturn]] void end_of(int sig) {
    List& l = list();
    // Kept to the end: no lock file is made, let go or renamed from here on, so what is listed
    // below is what this process holds, and a thread putting an index in place cannot put back
    // a lock after it was taken away.
    l.lock.lock();
    // A child writing a held lock file could put it back (renaming its own lock over it) after
    // its removal: the children end first.
    process::end_children_for_exit(kChildGrace, kChildBound);
    for (auto& [id, entry] : l.files) {
        for (const std::string& companion : entry.companions) ::unlinkat(entry.dir, companion.c_str(), 0);
        ::unlinkat(entry.dir, entry.name.c_str(), 0);
    }
    if (g_linger.count() > 0) std::this_thread::sleep_for(g_linger);
    panic::die_of_signal(sig);
}

void ending_thread() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (n == 1) end_of(byte);
        if (n < 0 && errno == EINTR) continue;
        // The pipe cannot close while this process lives; should a read fail, the signals go
        // back to ending the process outright, and an exit no longer waits for an ending.
        g_told.store(false, std::memory_order_relaxed);
        for (int sig : kSignals) {
            struct sigaction current {};
            if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == on_signal) ::signal(sig, SIG_DFL);
        }
        return;
    }
}

}  // namespace

void wait_out_an_ending() {
    if (!g_told.load(std::memory_order_relaxed) || ::getpid() != g_owner.load(std::memory_order_relaxed)) return;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void end_cleanly_on_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
        // The handler must never wait on a full pipe; one byte is all the ending reads.
        ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
        g_owner.store(::getpid(), std::memory_order_relaxed);
        if (const char* linger = std::getenv("QVX_TEST_SIGNAL_ENDING_LINGER_MS")) {
            char* end = nullptr;
            const long ms = std::strtol(linger, &end, 10);
            if (end != linger && *end == '\0' && ms > 0 && ms <= 60'000) g_linger = std::chrono::milliseconds(ms);
        }
        try {
            std::thread(ending_thread).detach();
        } catch (...) {
            return;
        }
        std::atexit(wait_out_an_ending);
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : kSignals) {
            struct sigaction before {};
            if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
            ::sigaction(sig, &sa, nullptr);
        }
    });
}

HeldLockFile& HeldLockFile::operator=(HeldLockFile&& other) noexcept {
    if (this != &other) {
        if (id_ != 0) {
            Turn turn;
            unlist_locked();
        }
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

HeldLockFile::~HeldLockFile() {
    if (id_ == 0) return;
    Turn turn;
    unlist_locked();
}

HeldLockFile::Turn::Turn() { list().lock.lock(); }
HeldLockFile::Turn::~Turn() { list().lock.unlock(); }

void HeldLockFile::unlist_locked() noexcept {
    if (id_ == 0) return;
    List& l = list();
    if (auto it = l.files.find(id_); it != l.files.end()) {
        forget(it->second);
        l.files.erase(it);
    }
    id_ = 0;
}

std::expected<files::UniqueFd, int> HeldLockFile::make(HeldLockFile& held, int dir, const std::string& name, int flags,
                                                       mode_t mode, std::vector<std::string> companions) {
    // Told to end from now on, the program takes this lock away before it goes.
    end_cleanly_on_signals();
    Listed entry;
    entry.name = name;
    entry.companions = std::move(companions);
    if (dir != AT_FDCWD) {
        entry.dir = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
        if (entry.dir < 0) return std::unexpected(errno);
    }
    Turn turn;
    files::UniqueFd fd(::openat(dir, name.c_str(), flags | O_CREAT | O_EXCL, mode));
    if (!fd.valid()) {
        const int err = errno;
        forget(entry);
        return std::unexpected(err);
    }
    held.unlist_locked();
    List& l = list();
    try {
        l.files.emplace(l.next + 1, std::move(entry));
    } catch (...) {
        ::unlinkat(dir, name.c_str(), 0);
        forget(entry);
        return std::unexpected(ENOMEM);
    }
    held.id_ = ++l.next;
    return fd;
}

}  // namespace qm::termination
