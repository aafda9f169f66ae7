// Arms the crash marker as the program does, then fails the way its argument names:
//   (none)     a fatal error through the panic path, as a failed start-up step does
//   signal     a segmentation fault
//   terminate  std::terminate, as an exception escaping a plain thread causes
//   task       an exception escaping a runtime task; the process survives and exits 0
#include <csignal>
#include <cstring>
#include <exception>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/config/paths.hpp"
#include "core/platform/panic.hpp"
#include "core/platform/runtime.hpp"

int main(int argc, char** argv) {
    qm::state::install_panic_hook();
    qm::panic::install_terminate_handler();
    const char* mode = argc > 1 ? argv[1] : "panic";
    if (std::strcmp(mode, "signal") == 0) {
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
