// One program standing in for the secret managers' tools (aws, gcloud, op, az, vault, bw) under
// each of their names on a test's PATH. It appends its name and arguments to STUB_LOG, tells
// whether its standard input was empty and whether it had a terminal, and then plays what the
// test asks: STUB_SLEEP_MS, STUB_OUT and STUB_ERR (or STUB_BIG bytes on each pipe), STUB_SIGNAL,
// STUB_EXIT. "--version" answers STUB_VERSION_EXIT (0 when unset) after the same sleep; with
// STUB_BARRIER (a folder and a count) it first leaves its name there and waits up to 10 s for that
// many names, failing when they do not all come: only probes that run side by side pass it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string var(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    char probe = 0;
    const bool input_empty = ::read(0, &probe, 1) == 0;
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (tty >= 0) ::close(tty);
    if (const std::string log = var("STUB_LOG"); !log.empty()) {
        std::ofstream out(log, std::ios::app);
        out << name;
        for (int i = 1; i < argc; ++i) out << '\x1f' << argv[i];
        out << '\x1f' << (input_empty ? "stdin-empty" : "stdin-open") << '\x1f' << (tty >= 0 ? "tty" : "no-tty") << '\n';
    }
    if (const std::string ms = var("STUB_SLEEP_MS"); !ms.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(ms)));
    if (argc == 2 && std::string(argv[1]) == "--version") {
        if (const std::string barrier = var("STUB_BARRIER"); !barrier.empty()) {
            const std::size_t colon = barrier.rfind(':');
            const std::filesystem::path dir = barrier.substr(0, colon);
            const long want = std::stol(barrier.substr(colon + 1));
            std::ofstream(dir / name).put('x');
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (;;) {
                long seen = 0;
                for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++seen;
                if (seen >= want) break;
                if (std::chrono::steady_clock::now() > until) return 9;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        const std::string code = var("STUB_VERSION_EXIT");
        return code.empty() ? 0 : std::stoi(code);
    }
    if (const std::string big = var("STUB_BIG"); !big.empty()) {
        const std::string chunk(std::stoul(big), 'x');
        write_all(1, chunk);
        write_all(2, chunk);
    }
    write_all(1, var("STUB_OUT"));
    write_all(2, var("STUB_ERR"));
    if (const std::string sig = var("STUB_SIGNAL"); !sig.empty()) ::raise(std::stoi(sig));
    const std::string code = var("STUB_EXIT");
    return code.empty() ? 0 : std::stoi(code);
}
