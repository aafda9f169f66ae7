// Repository discovery over a home-like tree, against `find ROOT -maxdepth N -name .git` in the
// same run. Prints the best time of each and their ratio; asserts nothing about time. Exits
// non-zero only when the two disagree on the repositories or something fails to run.
//
//   qm_discovery_bench TREE-FOLDER [runs] [max-depth]   (defaults: 5 runs, depth 6)
//
// The tree (20,000 folders, 300 of them repositories, made once with a fixed seed and reused):
// hidden folders, dependency and build folders, documents and projects several levels deep, and
// repositories with a Git folder and a few folders of their own at depths 1 to 6.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "features/discovery/find_repos.hpp"
#include "core/platform/process.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 20000;
constexpr int kRepos = 300;
constexpr const char* kMarker = ".qm-bench-tree-v1";

struct Folder {
    fs::path path;
    int depth;
    bool walkable;  // discovery would enter it (no hidden or dependency folder on the way)
};

bool skipped(const std::string& name) {
    static const std::vector<std::string> names = {"node_modules", "target", "vendor", "dist", "build",
                                                   "tmp", "venv", "__pycache__", "bower_components"};
    return (name.starts_with('.') && name != ".github") || std::find(names.begin(), names.end(), name) != names.end();
}

int make_tree(const fs::path& root) {
    std::mt19937 rng(42);
    const std::vector<std::string> top = {"Documents", "Downloads", "Pictures", "Music", "Projects", "src", "work",
                                          ".cache", ".config", ".local", ".npm", "snap", "Desktop"};
    const std::vector<std::string> names = {"notes", "2023", "2024", "archive", "clients", "drafts", "photos",
                                            "misc", "lib", "tools", "old", "shared", "reports", "assets",
                                            "node_modules", "build", ".cache", "data", "backup", "team",
                                            "experiments", "docs", "include", "scripts", "target", "vendor"};
    int made = 0;
    std::vector<Folder> folders;
    auto add = [&](const fs::path& p, int depth, bool walkable) {
        fs::create_directory(p);
        ++made;
        folders.push_back({p, depth, walkable});
    };
    fs::create_directories(root);
    for (const auto& t : top) add(root / t, 1, !skipped(t));

    const int repo_folders = kRepos * 9;  // the repository, its .git with 5 folders, src, docs, tests
    while (made < kFolders - repo_folders) {
        // Shallow parents are more likely, as in a real home folder.
        std::size_t pick = std::uniform_int_distribution<std::size_t>(0, folders.size() - 1)(rng);
        const Folder parent = folders[std::min(pick, std::uniform_int_distribution<std::size_t>(0, folders.size() - 1)(rng))];
        if (parent.depth >= 8) continue;
        std::string name = names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(rng)] + "-" +
                           std::to_string(made);
        if (std::uniform_int_distribution<int>(0, 9)(rng) == 0)
            name = names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(rng)];
        fs::path p = parent.path / name;
        if (fs::exists(p)) continue;
        add(p, parent.depth + 1, parent.walkable && !skipped(name));
    }
    std::vector<Folder> homes;
    for (const auto& f : folders)
        if (f.walkable && f.depth <= 5) homes.push_back(f);
    for (int r = 0; r < kRepos; ++r) {
        const Folder& home = homes[std::uniform_int_distribution<std::size_t>(0, homes.size() - 1)(rng)];
        fs::path repo = home.path / ("repo-" + std::to_string(r));
        fs::create_directory(repo);
        for (const char* sub : {".git", ".git/objects", ".git/refs", ".git/refs/heads", ".git/hooks", ".git/info",
                                "src", "docs", "tests"})
            fs::create_directory(repo / sub);
        std::ofstream(repo / ".git/HEAD") << "ref: refs/heads/main\n";
        made += 9;
    }
    std::ofstream(root / kMarker) << made << "\n";
    return made;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qm_discovery_bench TREE-FOLDER [runs] [max-depth]\n");
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::uint32_t depth = argc > 3 ? static_cast<std::uint32_t>(std::atoi(argv[3])) : 6;

    if (!fs::exists(root / kMarker)) {
        fs::remove_all(root);
        auto start = std::chrono::steady_clock::now();
        int made = make_tree(root);
        std::printf("made a tree of %d folders with %d repositories in %.1f s\n", made, kRepos, seconds_since(start));
    }

    // A repository at depth d has its .git entry at depth d + 1.
    qm::process::Command find;
    find.program = "find";
    find.args = {root.string(), "-maxdepth", std::to_string(depth + 1), "-name", ".git"};

    double best_qm = 1e9, best_find = 1e9;
    std::size_t found_qm = 0, found_find = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        auto repos = qm::discovery::find_repos({root.string()}, {}, depth);
        best_qm = std::min(best_qm, seconds_since(start));
        found_qm = repos.size();

        start = std::chrono::steady_clock::now();
        auto out = qm::process::run(find);
        best_find = std::min(best_find, seconds_since(start));
        if (!out || !out->success()) {
            std::fprintf(stderr, "find could not be run\n");
            return 1;
        }
        found_find = static_cast<std::size_t>(std::count(out->out.begin(), out->out.end(), '\n'));
    }
    std::printf("discovery (depth %u): %zu repositories, best of %d: %.2f ms\n", depth, found_qm, runs, best_qm * 1e3);
    std::printf("find -maxdepth %u -name .git: %zu entries, best of %d: %.2f ms\n", depth + 1, found_find, runs,
                best_find * 1e3);
    std::printf("ratio discovery / find: %.2f\n", best_qm / best_find);
    if (found_qm != found_find) {
        std::fprintf(stderr, "the two disagree: %zu repositories against %zu .git entries\n", found_qm, found_find);
        return 1;
    }
    return 0;
}
