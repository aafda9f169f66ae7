#pragma once
// A program started in the background for a test: its output goes to a file, and it is ended
// (SIGTERM, then SIGKILL) when the object goes.
//
// It runs through the program's own runner (core/platform/process) on a thread of its own. The
// runner keeps no process id, so a fixed `sh` prologue writes its id to a file and then
// replaces itself with the program (`exec`); the arguments reach the program untouched as the
// script's positional parameters.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "temp_env.hpp"

namespace qm::test {

class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& output);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool alive();
    // Waits for the process to end; its exit code, or nothing when the time ran out.
    std::optional<int> wait_exit(std::chrono::milliseconds limit);
    std::string output() const;
    void stop();

private:
    TempDir dir_{"qm-background"};
    std::filesystem::path output_;
    pid_t pid_ = -1;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::optional<int> status_;
    std::thread runner_;
};

}  // namespace qm::test
