// Arms the crash marker as the program does, then fails the way its argument names:
//   (none)     a fatal error through the panic path, as a failed start-up step does
//   signal     a segmentation fault
//   terminate  std::terminate, as an exception escaping a plain thread causes
//   task       an exception escaping a runtime task; the process survives and exits 0
//   chained    a segmentation fault with a handler installed after ours that calls ours for
//              faults it does not handle and then returns, as the web engine's JavaScript
//              runtime does (the fault comes back, and so does the handler)
//   replaced   a segmentation fault with a handler installed before ours that returns at once
#include <csignal>
#include <cstring>
#include <exception>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/config/paths.hpp"
#include "core/platform/panic.hpp"
#include "core/platform/runtime.hpp"

namespace {

struct sigaction g_theirs_saw;  // the handler that was there before the chained one

void chaining_handler(int sig, siginfo_t* info, void* context) {
    // Not a fault of ours: hand it to whoever was there before, then return.
    if (g_theirs_saw.sa_flags & SA_SIGINFO) g_theirs_saw.sa_sigaction(sig, info, context);
    else if (g_theirs_saw.sa_handler != SIG_DFL && g_theirs_saw.sa_handler != SIG_IGN) g_theirs_saw.sa_handler(sig);
}

void returning_handler(int) {}

void install(int sig, struct sigaction& sa, struct sigaction* old) {
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, old);
}

// A real fault: the instruction runs again whenever a handler returns.
[[gnu::noinline]] void fault() {
    // The pointer itself is volatile, so the compiler cannot see that it is null.
    int* volatile nowhere = nullptr;
    *static_cast<volatile int*>(nowhere) = 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "panic";
    if (std::strcmp(mode, "replaced") == 0) {
        struct sigaction sa {};
        sa.sa_handler = returning_handler;
        install(SIGSEGV, sa, nullptr);
    }
    qm::state::install_panic_hook();
    qm::panic::install_terminate_handler();
    if (std::strcmp(mode, "chained") == 0) {
        struct sigaction sa {};
        sa.sa_sigaction = chaining_handler;
        sa.sa_flags = SA_SIGINFO;
        install(SIGSEGV, sa, &g_theirs_saw);
        fault();
    } else if (std::strcmp(mode, "replaced") == 0) {
        fault();
    } else if (std::strcmp(mode, "signal") == 0) {
        std::raise(SIGSEGV);
    } else if (std::strcmp(mode, "terminate") == 0) {
        std::thread([] { throw std::runtime_error("thread failed on purpose"); }).join();
    } else if (std::strcmp(mode, "task") == 0) {
        std::promise<void> ran;
        qm::rt::spawn([&ran] {
            ran.set_value();
            throw std::runtime_error("task failed on purpose");
        });
        ran.get_future().wait();
        for (int i = 0; i < 200; ++i) qm::rt::sleep_for(std::chrono::milliseconds(10));
        return 0;
    }
    qm::panic::panic("helper failed on purpose");
}
