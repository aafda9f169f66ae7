// What the runner's judgement of the reference store (whether a git child would wait on a named
// pipe among the loose references, the pseudo-references or the reflogs it opens) costs, against
// git's own command it is made before. A repository of one commit and TAGS tags (1,008 by
// default, as many as git's own) is made in a scratch folder, once with every tag a loose file
// and once packed. Each round times the judgement of `tag --list`, `log -1 main` and `status`
// through the runner's entry point, then git's own run of the same command. Prints per case the
// median times and the median of the rounds' ratios (judgement / git); asserts nothing about time.
//
//   qm_ref_fence_bench [TAGS] [rounds]
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "../bench_timing.hpp"
#include "fence_scratch.hpp"
#include "git/runner.hpp"

namespace fs = std::filesystem;

using fence_bench::git;
using fence_bench::median;

int main(int argc, char** argv) {
    const int tags = argc > 1 ? std::atoi(argv[1]) : 1008;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 30;
    const std::optional<fence_bench::Scratch> made = fence_bench::make_scratch("qm-ref-fence-bench");
    if (!made) return 1;
    const fs::path repo = made->repo;
    int code = 0;
    try {
        fence_bench::init_repo(repo);
        std::ofstream(repo / "a.txt") << "a\n";
        git(repo, {"add", "a.txt"});
        git(repo, {"commit", "-q", "-m", "first"});
        const std::string head = bench::run_output({"git", "rev-parse", "HEAD"}, repo.string()).substr(0, 40);
        {
            std::ofstream script(made->root / "tags.txt");
            for (int i = 0; i < tags; ++i) script << fmt::format("create refs/tags/v{}.{}.{} {}\n", i / 100, (i / 10) % 10, i % 10, head);
        }
        bench::run_output({"sh", "-c", "git update-ref --stdin < ../tags.txt"}, repo.string());
        const std::vector<std::vector<std::string>> cases = {{"tag", "--list"}, {"log", "-1", "--format=%H", "main"}, {"status"}};
        for (const bool packed : {false, true}) {
            if (packed) git(repo, {"pack-refs", "--all"});
            for (const auto& args : cases) {
                std::vector<double> judged, own, ratios;
                for (int r = 0; r < rounds; ++r) {
                    auto start = bench::Clock::now();
                    qm::git::refuse_irregular_references(repo.string(), args);
                    judged.push_back(bench::ms_since(start));
                    std::vector<std::string> argv{"git"};
                    argv.insert(argv.end(), args.begin(), args.end());
                    start = bench::Clock::now();
                    bench::run_output(argv, repo.string());
                    own.push_back(bench::ms_since(start));
                    ratios.push_back(judged.back() / own.back());
                }
                std::string shown;
                for (const auto& a : args) shown += " " + a;
                fmt::print("{} tags {}, git{}: judgement {:.3f} ms, git {:.2f} ms, ratio {:.4f}\n", tags,
                           packed ? "packed" : "loose", shown, median(judged), median(own), median(ratios));
            }
        }
    } catch (const std::exception& e) {
        fmt::print(stderr, "{}\n", e.what());
        code = 1;
    }
    fs::remove_all(made->root);
    return code;
}
