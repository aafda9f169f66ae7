#pragma once
// Fatal errors ("panics"): a process-wide hook runs first (it leaves the crash marker), then
// the message goes to standard error and the process ends with status 101.
#include <functional>
#include <string>
#include <string_view>

namespace qm::panic {

struct PanicInfo {
    std::string message;
    std::string thread;  // "main" or the thread's name
};

using Hook = std::function<void(const PanicInfo&)>;

// Takes the current hook out (the default one, which prints to standard error, when none was set).
Hook take_hook();
void set_hook(Hook hook);

// Runs the hook and ends the process with status 101. Safe to call from any thread.
[[noreturn]] void panic(std::string message);

// A task of the runtime failed with an exception that it survives: runs the hook (which leaves
// the crash marker and prints the message) and returns; the process goes on.
void task_panicked(std::string message) noexcept;

// Routes std::terminate (an exception escaping a thread) through the hook, and makes the fatal
// signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) leave the crash marker before the process
// dies of them.
void install_terminate_handler();

// The file a fatal signal creates (empty), given once at start: a signal handler may not
// allocate or resolve folders, so it only opens and closes this path. Paths longer than the
// handler's buffer are not armed.
void arm_signal_marker(const std::string& path) noexcept;

// Dies of `sig` as if it had never been caught: the default action put back, the signal
// unblocked and raised again; should the process still live, it ends with the status a death by
// that signal shows. Only async-signal-safe calls (sigaction, pthread_sigmask, raise, _exit).
[[noreturn]] void die_of_signal(int sig) noexcept;

// Names the calling thread for panic messages.
void set_thread_name(std::string name);

}  // namespace qm::panic
