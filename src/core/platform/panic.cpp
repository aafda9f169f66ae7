#include "core/platform/panic.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace qm::panic {
namespace {

thread_local std::string t_thread_name;

void default_hook(const PanicInfo& info) {
    std::string line = "thread '" + info.thread + "' panicked:\n" + info.message + "\n";
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

std::mutex& hook_mutex() {
    static auto* m = new std::mutex();
    return *m;
}

Hook& hook_slot() {
    static auto* h = new Hook();
    return *h;
}

std::string current_thread_name() {
    if (!t_thread_name.empty()) return t_thread_name;
    return ::getpid() == ::gettid() ? "main" : "<unnamed>";
}

void on_terminate() {
    std::string what = "terminate called without an active exception";
    if (auto ep = std::current_exception()) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "unknown exception";
        }
    }
    panic(what);
}

// The marker path for the signal handler: written once before the handlers are armed, read only
// by them.
char g_signal_marker[4096];
std::atomic<bool> g_signal_marker_set{false};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Set by the first fatal signal: the marker and the note are left once, however often the
// signal comes back.
std::atomic<bool> g_fatal_signal_seen{false};

// Only async-signal-safe calls: open, close, write, sigaction, pthread_sigmask, raise, _exit.
//
// Another library may install its handler after ours and call ours for the faults it does not
// handle itself (the web engine's JavaScript runtime does), and it may have installed one before
// ours. Neither may bring the signal back here without end: the default action is put back
// here, the signal unblocked and raised again, so the process dies of it at once; should it
// still live, it ends with the status a death by that signal shows.
void on_fatal_signal(int sig) {
    if (!g_fatal_signal_seen.exchange(true)) {
        int saved = errno;
        if (g_signal_marker_set.load(std::memory_order_acquire)) {
            int fd = ::open(g_signal_marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd >= 0) ::close(fd);
        }
        static const char note[] = "quillmoor: fatal signal\n";
        ssize_t ignored = ::write(STDERR_FILENO, note, sizeof note - 1);
        (void)ignored;
        errno = saved;
    }
    die_of_signal(sig);
}

// A stack of its own for the handler, so that a stack overflow on the main thread still gets
// the marker.
void give_main_thread_an_alternate_stack() {
    static char* stack = new char[64 * 1024];
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = 64 * 1024;
    ::sigaltstack(&ss, nullptr);
}

void install_fatal_signal_handlers() {
    give_main_thread_an_alternate_stack();
    struct sigaction sa{};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

[[noreturn]] void die_of_signal(int sig) noexcept {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void arm_signal_marker(const std::string& path) noexcept {
    if (path.empty() || path.size() >= sizeof g_signal_marker) return;
    std::memcpy(g_signal_marker, path.c_str(), path.size() + 1);
    g_signal_marker_set.store(true, std::memory_order_release);
}

void task_panicked(std::string message) noexcept {
    try {
        Hook h;
        {
            std::lock_guard lock(hook_mutex());
            h = hook_slot() ? hook_slot() : Hook(default_hook);
        }
        h(PanicInfo{std::move(message), current_thread_name()});
    } catch (...) {
    }
}

Hook take_hook() {
    std::lock_guard lock(hook_mutex());
    Hook h = std::move(hook_slot());
    hook_slot() = nullptr;
    if (!h) h = default_hook;
    return h;
}

void set_hook(Hook hook) {
    std::lock_guard lock(hook_mutex());
    hook_slot() = std::move(hook);
}

void panic(std::string message) {
    static std::once_flag once;
    // Only the first panic reports; a second one (from another thread) just waits for the exit.
    bool first = false;
    std::call_once(once, [&] { first = true; });
    if (first) {
        Hook h;
        {
            std::lock_guard lock(hook_mutex());
            h = hook_slot() ? hook_slot() : Hook(default_hook);
        }
        PanicInfo info{std::move(message), current_thread_name()};
        try {
            h(info);
        } catch (...) {
        }
        std::fflush(nullptr);
        std::_Exit(101);
    }
    for (;;) ::pause();
}

void install_terminate_handler() {
    std::set_terminate(on_terminate);
    install_fatal_signal_handlers();
}

void set_thread_name(std::string name) { t_thread_name = std::move(name); }

}  // namespace qm::panic
