#pragma once
// What `git log --numstat --no-renames` says each commit changed, for comparing the analytics'
// own reading of history with Git's: commit id -> path -> (added, deleted) lines. Binary files
// ("-") and files without changed lines (a mode change, an empty file) are left out, as the
// analytics store keeps no row for them.
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "git_repo.hpp"

namespace qm::test {

using LineCounts = std::map<std::string, std::pair<std::int64_t, std::int64_t>>;
using HistoryCounts = std::map<std::string, LineCounts>;

inline HistoryCounts git_numstat(const GitRepo& repo, const std::string& range = "HEAD") {
    const std::string out = repo.git({"log", "--numstat", "--no-renames", "--format=@%H", range});
    HistoryCounts counts;
    std::string current;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (line[0] == '@') {
            current = line.substr(1);
            counts[current];
            continue;
        }
        const auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        const std::string add = line.substr(0, t1), del = line.substr(t1 + 1, t2 - t1 - 1);
        if (add == "-" || del == "-") continue;
        const std::int64_t a = std::stoll(add), d = std::stoll(del);
        if (a == 0 && d == 0) continue;
        counts[current][line.substr(t2 + 1)] = {a, d};
    }
    return counts;
}

// Sets the author and committer dates of the commits made while it lives.
class CommitDates {
public:
    explicit CommitDates(const std::string& when) { set(when); }
    ~CommitDates() {
        ::unsetenv("GIT_AUTHOR_DATE");
        ::unsetenv("GIT_COMMITTER_DATE");
    }
    void set(const std::string& when) {
        ::setenv("GIT_AUTHOR_DATE", when.c_str(), 1);
        ::setenv("GIT_COMMITTER_DATE", when.c_str(), 1);
    }
};

}  // namespace qm::test
