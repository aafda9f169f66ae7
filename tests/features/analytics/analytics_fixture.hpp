#pragma once
// A fresh analytics store per test (its own HOME and XDG folders, nothing open yet), the SQLite
// shell to read store.db as another program would, and a quick way to make long histories.
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "features/analytics/store.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {

struct StoreEnv {
    TempEnv env;
    StoreEnv() { analytics::forget_analytics_store(); }
    ~StoreEnv() { analytics::forget_analytics_store(); }
    std::filesystem::path db_path() const { return env.config_home() / "quillmoor" / "analytics" / "store.db"; }

    // The rows of a query through the sqlite3 shell, "|" between columns, one row a line.
    std::string sql(const std::string& query) const {
        auto r = run_command({"sqlite3", "-batch", "-noheader", db_path().string(), query});
        if (r.exit_code != 0) throw std::runtime_error("sqlite3: " + r.err);
        return r.out;
    }
};

// Appends `count` commits to `branch` of the repository in one `git fast-import` run, each
// changing one line of "big.txt", committer times one minute apart from `start`.
inline void fast_commits(const GitRepo& repo, int count, std::int64_t start, const std::string& branch = "main") {
    std::string stream;
    for (int i = 1; i <= count; ++i) {
        const std::string msg = fmt::format("change {}\n", i);
        const std::string body = fmt::format("line {}\n", i);
        stream += fmt::format("commit refs/heads/{}\nmark :{}\ncommitter Bulk <bulk@example.com> {} +0000\ndata {}\n{}",
                              branch, i, start + 60 * i, msg.size(), msg);
        if (i > 1) stream += fmt::format("from :{}\n", i - 1);
        stream += fmt::format("M 644 inline big.txt\ndata {}\n{}\n", body.size(), body);
    }
    auto r = run_command({"git", "fast-import", "--quiet"}, repo.path(), stream);
    if (r.exit_code != 0) throw std::runtime_error("fast-import: " + r.err);
}

}  // namespace qm::test
