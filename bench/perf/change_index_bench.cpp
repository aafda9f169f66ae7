// A change-index pass over many repositories of which a few changed, against running
// `git status` in every one of them, in the same run; and a full pass that reads every repository
// (the index's fingerprints forgotten first, as after repo_indexer_cache_clear), against
// `xargs -P15 git status` over all of them. Prints the best time of each and their ratios; asserts
// nothing about time. Exits non-zero only when something fails to run or a pass does not read
// exactly the repositories it should.
//
//   qm_change_index_bench TREE-FOLDER [repositories] [changed] [runs]   (defaults: 300, 3, 5)
//
// The repositories (made once with `git` and reused while their number stays the same): 48 files
// in six folders, two commits each. Before every run `changed` of them change, in turn by a
// commit, an edit of a tracked file and a checkout of a new branch; those changes are not timed
// (their texts name the program's run too, so that a tree made by an earlier run changes again).
// `git status` runs with GIT_OPTIONAL_LOCKS=0, so that it never rewrites an index and every run
// starts from the same repositories.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "features/indexer/indexer.hpp"
#include "core/platform/process.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarker = ".qm-bench-repos-v1";

qm::process::Command git(const fs::path& repo, std::vector<std::string> args) {
    qm::process::Command c;
    c.program = "git";
    c.args = std::move(args);
    c.cwd = repo;
    c.env = {{"GIT_AUTHOR_NAME", "Bench"},        {"GIT_AUTHOR_EMAIL", "bench@example.invalid"},
             {"GIT_COMMITTER_NAME", "Bench"},     {"GIT_COMMITTER_EMAIL", "bench@example.invalid"},
             {"GIT_CONFIG_NOSYSTEM", "1"},        {"GIT_TERMINAL_PROMPT", "0"},
             {"GIT_OPTIONAL_LOCKS", "0"}};
    return c;
}

bool run_git(const fs::path& repo, std::vector<std::string> args) {
    auto out = qm::process::run(git(repo, args));
    if (out && out->success()) return true;
    std::string line;
    for (const auto& a : args) line += " " + a;
    std::fprintf(stderr, "git%s failed in %s: %s\n", line.c_str(), repo.c_str(), out ? out->err.c_str() : "not started");
    return false;
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool make_repo(const fs::path& repo, int n) {
    const char* folders[] = {"src", "src/core", "include", "docs", "tests", "scripts"};
    for (int f = 0; f < 48; ++f)
        write(repo / folders[f % 6] / ("file" + std::to_string(f) + ".txt"),
              "repository " + std::to_string(n) + " file " + std::to_string(f) + "\n" + std::string(200 + f * 7, 'x'));
    return run_git(repo, {"init", "-q", "-b", "main"}) && run_git(repo, {"add", "-A"}) &&
           run_git(repo, {"commit", "-q", "-m", "first"}) &&
           (write(repo / "README", "readme\n"), run_git(repo, {"add", "README"})) &&
           run_git(repo, {"commit", "-q", "-m", "second"});
}

bool make_repos(const fs::path& root, const std::vector<fs::path>& repos) {
    fs::remove_all(root);
    fs::create_directories(root);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < repos.size();)
                if (!make_repo(repos[i], static_cast<int>(i))) ok = false;
        });
    for (auto& w : workers) w.join();
    if (ok) std::ofstream(root / kMarker) << repos.size() << "\n";
    return ok;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `git status --porcelain` in every repository, 15 at once, as `xargs -P15` runs it.
bool parallel_git_status(const fs::path& root, const std::vector<std::string>& paths) {
    std::string input;
    for (const std::string& path : paths) input += path + '\0';
    qm::process::Command c = git(root, {"-0", "-P15", "-I{}", "git", "-C", "{}", "status", "--porcelain"});
    c.program = "xargs";
    c.input = std::move(input);
    auto out = qm::process::run(c);
    if (out && out->success()) return true;
    std::fprintf(stderr, "xargs -P15 git status failed: %s\n", out ? out->err.c_str() : "not started");
    return false;
}

// The change of the `k`-th changed repository of run `run`: a commit, an edit or a checkout.
bool change(const fs::path& repo, int run, int k) {
    static const std::string program_run = std::to_string(::getpid()) + "." +
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    const std::string tag = program_run + "-" + std::to_string(run) + "-" + std::to_string(k);
    switch (k % 3) {
        case 0:
            write(repo / "docs/changes.txt", "change " + tag + "\n");
            return run_git(repo, {"add", "docs/changes.txt"}) && run_git(repo, {"commit", "-q", "-m", "change " + tag});
        case 1:
            write(repo / "src/file0.txt", "edited " + tag + "\n");
            return true;
        default:
            return run_git(repo, {"checkout", "-q", "-B", "run-" + tag});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qm_change_index_bench TREE-FOLDER [repositories] [changed] [runs]\n");
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]);
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
    const int changed = argc > 3 ? std::clamp(std::atoi(argv[3]), 0, count) : 3;
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;

    std::vector<fs::path> repos;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        repos.push_back(root / "repos" / ("repo-" + std::to_string(i)));
        paths.push_back(repos.back().string());
    }
    std::string marker;
    std::ifstream(root / kMarker) >> marker;
    if (marker != std::to_string(count)) {
        auto start = std::chrono::steady_clock::now();
        if (!make_repos(root, repos)) return 1;
        std::printf("made %d repositories in %.1f s\n", count, seconds_since(start));
    }

    // The index lives in the tree's own data folder and starts empty in every run of the program.
    const fs::path data = root / "data";
    fs::remove_all(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);

    try {
        auto start = std::chrono::steady_clock::now();
        std::uint64_t first = qm::indexer::indexer_refresh(paths);
        std::printf("first pass, every repository read: %llu in %.2f ms\n", static_cast<unsigned long long>(first),
                    seconds_since(start) * 1e3);
        if (first != static_cast<std::uint64_t>(count)) {
            std::fprintf(stderr, "the first pass indexed %llu of %d repositories\n",
                         static_cast<unsigned long long>(first), count);
            return 1;
        }

        double best_index = 1e9, best_status = 1e9, best_full = 1e9, best_parallel = 1e9;
        for (int run = 0; run < runs; ++run) {
            for (int k = 0; k < changed; ++k) {
                // Spread over the list, and different repositories in every run.
                const std::size_t at = (static_cast<std::size_t>(run) * changed + k) * 97 % repos.size();
                if (!change(repos[at], run, k)) return 1;
            }

            start = std::chrono::steady_clock::now();
            for (const fs::path& repo : repos)
                if (!run_git(repo, {"status", "--porcelain"})) return 1;
            best_status = std::min(best_status, seconds_since(start));

            start = std::chrono::steady_clock::now();
            std::uint64_t read = qm::indexer::indexer_refresh(paths);
            best_index = std::min(best_index, seconds_since(start));
            if (read != static_cast<std::uint64_t>(changed)) {
                std::fprintf(stderr, "run %d: the pass read %llu repositories, %d changed\n", run,
                             static_cast<unsigned long long>(read), changed);
                return 1;
            }

            start = std::chrono::steady_clock::now();
            if (!parallel_git_status(root, paths)) return 1;
            best_parallel = std::min(best_parallel, seconds_since(start));

            qm::indexer::indexer_cache_clear();
            start = std::chrono::steady_clock::now();
            read = qm::indexer::indexer_refresh(paths);
            best_full = std::min(best_full, seconds_since(start));
            if (read != static_cast<std::uint64_t>(count)) {
                std::fprintf(stderr, "run %d: the full pass read %llu of %d repositories\n", run,
                             static_cast<unsigned long long>(read), count);
                return 1;
            }
        }
        std::printf("change index pass over %d repositories, %d changed: best of %d: %.2f ms\n", count, changed, runs,
                    best_index * 1e3);
        std::printf("git status in all %d repositories: best of %d: %.2f ms\n", count, runs, best_status * 1e3);
        std::printf("ratio change index / git status: %.3f\n", best_index / best_status);
        std::printf("full change index pass over %d repositories: best of %d: %.2f ms\n", count, runs, best_full * 1e3);
        std::printf("git status in all %d repositories, 15 at once (xargs -P15): best of %d: %.2f ms\n", count, runs,
                    best_parallel * 1e3);
        std::printf("ratio full change index pass / parallel git status: %.3f\n", best_full / best_parallel);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the change index failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
