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

// Routes std::terminate (an exception escaping a thread) and fatal signals through the hook.
void install_terminate_handler();

// Names the calling thread for panic messages.
void set_thread_name(std::string name);

}  // namespace qm::panic
