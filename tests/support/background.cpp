#include "background.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/platform/process.hpp"

namespace qm::test {
namespace fs = std::filesystem;
namespace {

// $1 the output file, $2 the file for the process id, then the program and its arguments. The
// id is written after the output is in place, so a caller that has the id can read the output.
constexpr const char* kPrologue = "exec >\"$1\" 2>&1 </dev/null; echo $$ >\"$2\"; shift 2; exec \"$@\"";

// Refuses a program that cannot be started before anything runs, as spawning it directly would.
void check_startable(const std::string& program) {
    int code = 0;
    if (program.find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        bool denied = false;
        if (!process::find_in_path(program, path ? path : "/usr/local/bin:/usr/bin:/bin", &denied))
            code = denied ? EACCES : ENOENT;
    } else if (::access(program.c_str(), X_OK) != 0) {
        code = errno;
    }
    if (code != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(code));
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const fs::path& output) : output_(output) {
    if (argv.empty()) throw std::runtime_error("BackgroundProcess: no program given");
    check_startable(argv[0]);
    const fs::path pid_file = dir_.path() / "pid";

    process::Command command;
    command.program = "/bin/sh";
    command.args = {"-c", kPrologue, "qm-background", output.string(), pid_file.string()};
    command.args.insert(command.args.end(), argv.begin(), argv.end());
    runner_ = std::thread([this, command = std::move(command)] {
        auto ran = process::run(command);
        int status = 127;
        if (ran) status = ran->exit_code ? *ran->exit_code : 128 + ran->signal.value_or(0);
        {
            std::lock_guard lock(mutex_);
            status_ = status;
        }
        ended_.notify_all();
    });

    // The id is there once its line is complete; a prologue that ended first never got that far.
    for (;;) {
        std::string text = read_file(pid_file);
        if (!text.empty() && text.back() == '\n') {
            pid_ = static_cast<pid_t>(std::stol(text));
            return;
        }
        std::unique_lock lock(mutex_);
        if (ended_.wait_for(lock, std::chrono::milliseconds(2), [&] { return status_.has_value(); })) break;
    }
    runner_.join();
    throw std::runtime_error("cannot start " + argv[0] + ": " + read_file(output_));
}

BackgroundProcess::~BackgroundProcess() {
    stop();
    if (runner_.joinable()) runner_.join();
}

bool BackgroundProcess::alive() {
    std::lock_guard lock(mutex_);
    return !status_.has_value();
}

std::optional<int> BackgroundProcess::wait_exit(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, limit, [&] { return status_.has_value(); });
    return status_;
}

std::string BackgroundProcess::output() const { return read_file(output_); }

void BackgroundProcess::stop() {
    if (!alive()) return;
    ::kill(pid_, SIGTERM);
    if (!wait_exit(std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        wait_exit(std::chrono::seconds(5));
    }
}

}  // namespace qm::test
