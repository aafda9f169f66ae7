// What the runner's judgement of the attributes files a git child opens (whether one is a named
// pipe it would wait on) costs, against the child's own run. A repository of FILES files in
// FOLDERS folders (10,000 in 500 by default, two levels deep) is made in a scratch folder, a
// regular .gitattributes at the top. Each round times, for each command, the judgement through
// the runner's entry point and then git's own run of it. update-index --refresh and log -p took no
// judgement before the attributes were judged, so theirs is the attributes' cost alone; status
// and diff also take the ignore files' judgement (and status its walk of the untracked folders);
// commit --allow-empty (set back untimed) that of whether git's gc --auto follows it, whose
// config is asked where objects/17 holds loose objects, as it does here.
// Prints per command the median times and the median of the rounds' ratios (judgement / git),
// and the time of the one git child the judgement starts (its config); asserts nothing about time.
//
//   qm_attributes_fence_bench [FILES FOLDERS] [rounds]
#include <cstdio>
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
    const int files = argc > 2 ? std::atoi(argv[1]) : 10000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 500;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : (argc == 2 ? std::atoi(argv[1]) : 15);
    const std::optional<fence_bench::Scratch> made = fence_bench::make_scratch("qm-attr-fence-bench");
    if (!made) return 1;
    const fs::path scratch = made->root, repo = made->repo;
    int code = 0;
    try {
        fence_bench::init_repo(repo);
        const auto file = [&](int i) {
            return fmt::format("src/g{:02d}/m{:03d}/f{:05d}.cpp", (i % folders) % 20, i % folders, i);
        };
        for (int i = 0; i < files; ++i) {
            fs::create_directories((repo / file(i)).parent_path());
            std::ofstream(repo / file(i)) << "int value" << i << " = " << i << ";\n";
        }
        std::ofstream(repo / ".gitattributes") << "*.cpp diff=cpp\n";
        git(repo, {"add", "-A"});
        git(repo, {"commit", "-q", "-m", "base"});
        for (int i = 0; i < files; i += 10) std::ofstream(repo / file(i), std::ios::app) << "// more\n";
        git(repo, {"commit", "-q", "-a", "-m", "more"});
        git(repo, {"update-index", "-q", "--refresh"});

        struct Case {
            const char* name;
            std::vector<std::string> args;
            std::vector<double> judged, own, ratios;
        };
        std::vector<Case> cases{{"update-index -q --refresh", {"update-index", "-q", "--refresh"}, {}, {}, {}},
                                {"status --porcelain -uno", {"status", "--porcelain", "-uno"}, {}, {}, {}},
                                {"diff --quiet", {"diff", "--quiet"}, {}, {}, {}},
                                {"log -p -1", {"log", "-p", "-1"}, {}, {}, {}},
                                {"show --stat", {"show", "--stat"}, {}, {}, {}},
                                {"commit --allow-empty", {"commit", "-q", "--allow-empty", "-m", "x"}, {}, {}, {}}};
        for (int r = 0; r < rounds; ++r)
            for (Case& c : cases) {
                auto start = bench::Clock::now();
                qm::git::refuse_waiting_untracked_walk(repo.string(), c.args, std::nullopt, std::nullopt);
                c.judged.push_back(bench::ms_since(start));
                start = bench::Clock::now();
                git(repo, c.args);
                c.own.push_back(bench::ms_since(start));
                c.ratios.push_back(c.judged.back() / c.own.back());
                if (c.args.front() == "commit") git(repo, {"reset", "-q", "--soft", "HEAD~1"});
            }
        // The one git child the judgement starts (its config), for comparison.
        std::vector<double> config;
        for (int r = 0; r < rounds; ++r) {
            const auto start = bench::Clock::now();
            qm::git::run_git(repo.string(), {"config", "--path", "--get-regexp", "^core\\.(excludesfile|attributesfile)$"});
            config.push_back(bench::ms_since(start));
        }
        fmt::print("{} files in {} folders, {} rounds; the judgement's git config child alone: median {:.2f} ms\n", files,
                   folders, rounds, median(config));
        for (const Case& c : cases)
            fmt::print("  {:<28} judgement median {:6.2f} ms   git {:7.2f} ms   ratio: median {:.3f}\n", c.name,
                       median(c.judged), median(c.own), median(c.ratios));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        code = 1;
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return code;
}
