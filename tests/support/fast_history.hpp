#pragma once
// Histories for tests of history readers, made by `git fast-import` so that every commit has the committer
// time, time zone and author the test names (a non-UTF-8 name too).
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "git_repo.hpp"

namespace qm::test {

struct FakeCommit {
    std::int64_t time = 0;
    std::string author = "Ann";
    std::vector<std::string> ops;  // "M path content" or "D path"
    std::string message = "change";
    std::string tz = "+0000";
    std::string branch = "main";
    std::string merge;  // a branch merged into this commit, second parent
    std::string email = "a@example.com";
};

inline void fast_history(const GitRepo& repo, const std::vector<FakeCommit>& commits) {
    std::string s;
    for (const auto& c : commits) {
        const std::string msg = c.message + "\n";
        s += fmt::format("commit refs/heads/{}\nauthor {} <{}> {} {}\ncommitter {} <{}> {} {}\ndata {}\n{}", c.branch, c.author,
                         c.email, c.time, c.tz, c.author, c.email, c.time, c.tz, msg.size(), msg);
        if (!c.merge.empty()) s += fmt::format("merge refs/heads/{}\n", c.merge);
        for (const auto& op : c.ops) {
            if (op.starts_with("D ")) {
                s += op + "\n";
                continue;
            }
            auto sp = op.find(' ', 2);
            auto path = op.substr(2, sp - 2), body = op.substr(sp + 1);
            s += fmt::format("M 644 inline {}\ndata {}\n{}\n", path, body.size(), body);
        }
    }
    auto r = run_command({"git", "fast-import", "--quiet"}, repo.path(), s);
    if (r.exit_code != 0) throw std::runtime_error("fast-import: " + r.err);
    repo.git({"reset", "-q", "--hard"});
}

}  // namespace qm::test
