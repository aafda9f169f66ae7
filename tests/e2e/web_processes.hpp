#pragma once
// The web engine's processes that run the program's pages: children of the program named after
// the engine's web process, one for each window's page, in no order that means anything (process
// numbers wrap: a page started later may have the smaller number).
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qm::test {

inline std::vector<pid_t> web_processes(pid_t program) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (comm) state ppid ...": the name may hold spaces and brackets, the last ")" ends it.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == program && comm.starts_with("WebKitWebProc")) found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

}  // namespace qm::test
