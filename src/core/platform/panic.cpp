#include "core/platform/panic.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>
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

}  // namespace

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

void install_terminate_handler() { std::set_terminate(on_terminate); }

void set_thread_name(std::string name) { t_thread_name = std::move(name); }

}  // namespace qm::panic
