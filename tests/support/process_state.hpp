#pragma once
// Whether processes a test started (or that its children left behind) still run, read from
// /proc. A killed process takes a moment to die, so the waits poll for a few seconds.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace qm::test {

// Gone, or dead and only waiting for its parent to collect it.
inline bool gone_or_zombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Whether a process of the group still runs (zombies do not count).
inline bool group_alive(pid_t group) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (::getpgid(pid) == group && !gone_or_zombie(pid)) return true;
    }
    return false;
}

// Polls `done` for a few seconds; whether it came true.
template <class Done>
bool eventually(Done&& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace qm::test
