// The scratch repository the fence's benchmarks time the runner's judgement in: a folder of its
// own under the temporary folder, with a HOME and settings of its own (no system settings,
// English messages), and an empty repository on branch main with a name to commit as.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../bench_timing.hpp"

namespace fence_bench {

namespace fs = std::filesystem;

inline void git(const fs::path& repo, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    bench::run_output(argv, repo.string());
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Scratch {
    fs::path root, home, repo;
};

// Made as `<temporary folder>/<name>-XXXXXX`, this process's HOME and settings pointed into it;
// none where the folder cannot be made. The repository itself is made by init_repo.
inline std::optional<Scratch> make_scratch(const std::string& name) {
    std::string root = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!::mkdtemp(root.data())) return std::nullopt;
    Scratch s{root, fs::path(root) / "home", fs::path(root) / "repo"};
    fs::create_directories(s.home);
    ::setenv("HOME", s.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (s.home / ".config").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("LC_ALL", "C", 1);
    return s;
}

inline void init_repo(const fs::path& repo) {
    fs::create_directories(repo);
    git(repo, {"init", "-q", "-b", "main"});
    git(repo, {"config", "user.name", "bench"});
    git(repo, {"config", "user.email", "bench@example.com"});
}

}  // namespace fence_bench
