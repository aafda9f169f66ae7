#pragma once
// Repositories with commits at chosen times, written in one `git fast-import` run so that even
// thousands of commits take a moment, and the settings file that makes them the configured
// repositories.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git_repo.hpp"
#include "suite_driver.hpp"

namespace qm::test {

struct DatedCommit {
    std::int64_t time = 0;  // committer time, Unix seconds
    std::string message = "work";
    std::string author = "Ann";
    std::string email = "ann@example.com";
    std::string tz = "+0000";
    std::optional<std::int64_t> author_time;  // the committer time when absent
};

inline std::int64_t unix_now_s() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Appends the commits, oldest first, to refs/heads/main of a fresh repository at `path` (HEAD
// points there); each commit changes one file.
inline GitRepo dated_repo(const std::filesystem::path& path, const std::vector<DatedCommit>& commits) {
    GitRepo repo(path);
    std::string stream;
    for (std::size_t i = 0; i < commits.size(); ++i) {
        const DatedCommit& c = commits[i];
        const std::string content = std::to_string(i) + "\n";
        stream += "commit refs/heads/main\nmark :" + std::to_string(i + 1) + "\n";
        stream += "author " + c.author + " <" + c.email + "> " + std::to_string(c.author_time.value_or(c.time)) +
                  " " + c.tz + "\n";
        stream += "committer " + c.author + " <" + c.email + "> " + std::to_string(c.time) + " " + c.tz + "\n";
        stream += "data " + std::to_string(c.message.size()) + "\n" + c.message + "\n";
        if (i > 0) stream += "from :" + std::to_string(i) + "\n";
        stream += "M 644 inline f.txt\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
    }
    if (!commits.empty()) {
        CommandResult r = run_command({"git", "fast-import", "--quiet"}, path, stream);
        if (r.exit_code != 0) throw std::runtime_error("fast-import: " + r.err);
    }
    return repo;
}

// `n` commits `step_s` seconds apart, the newest `newest_age_s` seconds ago, messages "c0" (the
// oldest) to "c{n-1}".
inline std::vector<DatedCommit> spaced(std::size_t n, std::int64_t newest_age_s, std::int64_t step_s,
                                       const std::string& author = "Ann", const std::string& email = "ann@example.com") {
    std::vector<DatedCommit> out;
    const std::int64_t newest = unix_now_s() - newest_age_s;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({.time = newest - static_cast<std::int64_t>(n - 1 - i) * step_s,
                       .message = "c" + std::to_string(i),
                       .author = author,
                       .email = email});
    return out;
}

// `git rev-list --count` of HEAD limited by the options (for cross-checks).
inline int git_count(const GitRepo& repo, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"rev-list", "--count"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("HEAD");
    return std::stoi(repo.git(args));
}

class HistoryDriver : public SuiteDriver {
protected:
    // The settings search `roots` (depth 2) and nothing else.
    void configure_roots(const std::vector<std::filesystem::path>& roots) const {
        std::string list;
        for (const auto& r : roots) list += (list.empty() ? "\"" : ", \"") + r.string() + "\"";
        std::filesystem::create_directories(env_.program_config_dir());
        write_file(env_.program_config_dir() / "config.toml",
                   "roots = [" + list +
                       "]\nextra_paths = []\nmax_depth = 2\nrefresh_interval_secs = 60\nauto_fetch = false\n"
                       "auto_fetch_interval_secs = 300\ntheme = \"dark\"\n");
    }
    std::filesystem::path root() const { return std::filesystem::canonical(env_.root()); }
};

}  // namespace qm::test
