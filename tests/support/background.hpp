#pragma once
// A program started in the background for a test: its output goes to a file, and it is ended
// (SIGTERM, then SIGKILL) when the object goes.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path output_;
};

}  // namespace qm::test
