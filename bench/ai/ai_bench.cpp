// The index by meaning and the cited answers over real-shaped trees, each beside `git grep` on
// the same files in the same run: a refresh against `git grep -c -i`, a search against
// `git grep -n -i`, a question that finds nothing against `git grep -n -i` of its word, and one
// refresh of a 100,000-file tree (held to the 20,000-chunk cap). Prints the best times and the
// ratios; asserts nothing about time. Exits non-zero only when something fails to run.
//
//   qm_ai_bench TREES-FOLDER [repos] [files-per-repo] [runs]   (defaults: 50, 2000, 3)
//
// The trees are made once with a fixed seed and reused: source files of 20 to 120 lines in
// several languages, words from a shared vocabulary, a few folders deep. The cache goes to a home
// folder of its own beside them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../bench_timing.hpp"
#include "features/ai/assist/repo_answers.hpp"
#include "features/ai/semantic/semantic_index.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarker = ".qm-ai-bench-v1";

const std::vector<std::string> kWords = {
    "parse",  "token",   "buffer", "render", "socket",  "retry",  "config", "cache",  "index",   "query",
    "commit", "branch",  "merge",  "stream", "encode",  "decode", "window", "layout", "session", "budget",
    "header", "payload", "worker", "thread", "channel", "signal", "schema", "record", "ledger",  "vector"};
const std::vector<std::string> kExts = {"rs", "ts", "py", "go", "cpp", "java"};

void make_repo(const fs::path& repo, int files, std::mt19937& rng) {
    std::uniform_int_distribution<int> word(0, static_cast<int>(kWords.size()) - 1);
    std::uniform_int_distribution<int> lines(20, 120);
    for (int f = 0; f < files; ++f) {
        const fs::path dir = repo / "src" / kWords[f % kWords.size()] / kWords[(f / 30) % kWords.size()];
        fs::create_directories(dir);
        std::ofstream out(dir / ("m" + std::to_string(f) + "." + kExts[f % kExts.size()]));
        const int n = lines(rng);
        for (int l = 0; l < n; ++l)
            out << "    let " << kWords[word(rng)] << "_" << l << " = " << kWords[word(rng)] << "(" << kWords[word(rng)]
                << ", " << l << ");\n";
    }
}

void ensure_trees(const fs::path& root, int repos, int files) {
    const fs::path marker = root / (std::string(kMarker) + "-" + std::to_string(repos) + "x" + std::to_string(files));
    if (fs::exists(marker)) return;
    std::printf("making %d trees of %d files in %s (once)\n", repos, files, root.c_str());
    fs::remove_all(root);
    std::mt19937 rng(7);
    for (int r = 0; r < repos; ++r) make_repo(root / ("repo" + std::to_string(r)), files, rng);
    make_repo(root / "big", 100000, rng);
    std::ofstream(marker) << "made\n";
}

std::vector<std::string> grep(const std::string& flags, const std::string& word) {
    return {"git", "grep", "--no-index", flags, "-i", word};
}

void report(const char* what, double ours, double git) {
    std::printf("%-34s ours %9.1f ms   git grep %9.1f ms   ratio %.2f\n", what, ours, git, git > 0 ? ours / git : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TREES-FOLDER [repos] [files-per-repo] [runs]\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]);
    const int repos = argc > 2 ? std::atoi(argv[2]) : 50;
    const int files = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
    try {
        ensure_trees(root / "trees", repos, files);
        const fs::path home = root / "home";
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);

        std::vector<std::string> paths;
        for (int r = 0; r < repos; ++r) paths.push_back((root / "trees" / ("repo" + std::to_string(r))).string());

        // Refresh every tree, beside counting a word's lines in the same files.
        const bench::Timed refresh = bench::best_of(runs, [&] {
            std::size_t rows = 0;
            for (const auto& p : paths) rows += qm::ai::build_embeddings_index(p).rows;
            return rows;
        });
        const bench::Timed grep_count = bench::best_of(runs, [&] {
            std::size_t n = 0;
            for (const auto& p : paths) n += bench::run_lines(grep("-c", "retry"), p);
            return n;
        });
        std::printf("%d trees of %d files: %zu chunks indexed\n", repos, files, refresh.work);
        report("refresh (all trees)", refresh.best_ms, grep_count.best_ms);

        // Search each full cache, beside finding the word's lines.
        const bench::Timed search = bench::best_of(runs, [&] {
            std::size_t hits = 0;
            for (const auto& p : paths) hits += qm::ai::semantic_search(p, "retry the socket session", 20).size();
            return hits;
        });
        const bench::Timed grep_lines = bench::best_of(runs, [&] {
            std::size_t n = 0;
            for (const auto& p : paths) n += bench::run_lines(grep("-n", "retry"), p);
            return n;
        });
        report("search (all trees)", search.best_ms, grep_lines.best_ms);
        std::printf("%-34s ours %9.2f ms per tree (aim: under 50)\n", "search, one full cache", search.best_ms / repos);

        // A cited question no line answers reads every file.
        const bench::Timed nohit = bench::best_of(runs, [&] {
            std::size_t n = 0;
            for (const auto& p : paths) n += qm::ai::search_repo_text(p, "zzqxv").size();
            return n;
        });
        const bench::Timed grep_none = bench::best_of(runs, [&] {
            std::size_t n = 0;
            for (const auto& p : paths) n += bench::run_lines(grep("-n", "zzqxv"), p);
            return n;
        });
        report("no-hit cited question", nohit.best_ms, grep_none.best_ms);

        // One tree of 100,000 files: the index stops at its cap.
        const std::string big = (root / "trees" / "big").string();
        const bench::Timed big_refresh = bench::best_of(1, [&] { return qm::ai::build_embeddings_index(big).rows; });
        const bench::Timed big_grep = bench::best_of(1, [&] { return bench::run_lines(grep("-c", "retry"), big); });
        std::printf("100,000-file tree: %zu chunks (cap 20000)\n", big_refresh.work);
        report("refresh (100,000 files)", big_refresh.best_ms, big_grep.best_ms);
        const bench::Timed big_search =
            bench::best_of(runs, [&] { return qm::ai::semantic_search(big, "retry the socket session", 20).size(); });
        const bench::Timed big_grep_n = bench::best_of(runs, [&] { return bench::run_lines(grep("-n", "retry"), big); });
        report("search (20,000-chunk cache)", big_search.best_ms, big_grep_n.best_ms);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
