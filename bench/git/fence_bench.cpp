// What the runner's judgement of a merge (whether git would wait on a named pipe it opens, the
// untracked files in the way of what the merge adds among them) costs, against git's own merge it
// is made before. A repository of FILES files in FOLDERS folders (4,000 in 80 by default) is
// made in a scratch folder: main and a branch `other` that each changed a part of the files, and
// `other` added a folder of 100 files, with an untracked file beside them (nothing in the way).
// Each round times the judgement of `merge -q --no-edit other` through the runner's entry point,
// then git's merge itself (`git merge -q --no-edit other`, the work tree set back with `git reset
// --hard` untimed); the judgement of a fast-forward (from the merge base), of `read-tree -u -m
// HEAD other`, of a pull of `other` from the repository itself, of a merge of FETCH_HEAD (other
// fetched from the repository itself), of a subtree merge whose shift git guesses, and of
// `read-tree --prefix=copy/ -u other` is timed too, and so are those of `rebase -q other` and
// `cherry-pick other`, and of a merge and a pick of branch `renamed`, which takes a folder
// elsewhere whole (where the judgement asks git's merge-tree where each file lands), each against
// git's own run of that command (HEAD set back untimed). Prints per case the median times and the lowest and the median of the
// rounds' ratios (judgement / git's merge, or git's own command where it is timed); asserts nothing about time.
//
//   qm_fence_bench [FILES FOLDERS] [rounds]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "../bench_timing.hpp"
#include "fence_scratch.hpp"
#include "git/runner.hpp"

namespace fs = std::filesystem;

using fence_bench::git;
using fence_bench::median;

int main(int argc, char** argv) {
    const int files = argc > 2 ? std::atoi(argv[1]) : 4000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 80;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : (argc == 2 ? std::atoi(argv[1]) : 15);
    const std::optional<fence_bench::Scratch> made = fence_bench::make_scratch("qm-fence-bench");
    if (!made) return 1;
    const fs::path scratch = made->root, repo = made->repo;
    int code = 0;
    try {
        fence_bench::init_repo(repo);
        const auto file = [&](int i) { return fmt::format("src/m{:03d}/f{:05d}.cpp", i % folders, i); };
        for (int i = 0; i < files; ++i) {
            fs::create_directories((repo / file(i)).parent_path());
            std::ofstream(repo / file(i)) << "int value" << i << " = " << i << ";\n";
        }
        std::ofstream(repo / ".gitignore") << "*.o\n";
        git(repo, {"add", "-A"});
        git(repo, {"commit", "-q", "-m", "base"});
        git(repo, {"branch", "other"});
        for (int i = 0; i < files; i += 4) std::ofstream(repo / file(i), std::ios::app) << "// main\n";
        git(repo, {"commit", "-q", "-a", "-m", "main's"});
        git(repo, {"checkout", "-q", "other"});
        for (int i = 2; i < files; i += 4) std::ofstream(repo / file(i), std::ios::app) << "// other\n";
        fs::create_directories(repo / "added");
        for (int i = 0; i < 100; ++i) std::ofstream(repo / fmt::format("added/a{:03d}.txt", i)) << i << "\n";
        git(repo, {"add", "-A"});
        git(repo, {"commit", "-q", "-m", "other's"});
        // Branch `renamed` takes one folder elsewhere whole, which main changed files in: the
        // judgement of its merge and its pick asks git where each file lands.
        git(repo, {"checkout", "-q", "-b", "renamed", "other~1"});
        git(repo, {"mv", "src/m000", "src/moved"});
        git(repo, {"commit", "-q", "-m", "renamed"});
        git(repo, {"checkout", "-q", "main"});
        std::ofstream(repo / "notes.txt") << "untracked\n";
        const std::string base = bench::run_output({"git", "merge-base", "main", "other"}, repo.string());

        struct Case {
            const char* name;
            std::vector<std::string> args;
            std::vector<double> judged, ratios;
            // git's own run of the command, timed after the judgement, where it is set back.
            std::vector<std::string> own = {};
            std::vector<double> owns = {};
        };
        std::vector<Case> cases{{"merge (no fast-forward)", {"merge", "-q", "--no-edit", "other"}, {}, {}},
                                {"merge told --no-overwrite-ignore", {"merge", "-q", "--no-overwrite-ignore", "--no-edit", "other"}, {}, {}},
                                {"read-tree -u -m HEAD other", {"read-tree", "-u", "-m", "HEAD", "other"}, {}, {}},
                                {"pull --no-rebase . other", {"pull", "-q", "--no-rebase", ".", "other"}, {}, {}},
                                {"merge FETCH_HEAD", {"merge", "-q", "--no-edit", "FETCH_HEAD"}, {}, {}},
                                {"merge -X subtree other", {"merge", "-q", "--no-edit", "-X", "subtree", "other"}, {}, {}},
                                {"read-tree --prefix=copy/ -u other", {"read-tree", "--prefix=copy/", "-u", "other"}, {}, {}},
                                {"rebase other", {"rebase", "-q", "other"}, {}, {}, {"rebase", "-q", "other"}},
                                {"cherry-pick other", {"cherry-pick", "other"}, {}, {}, {"cherry-pick", "other"}},
                                {"merge renamed (a folder gone whole)", {"merge", "-q", "--no-edit", "renamed"}, {}, {},
                                 {"merge", "-q", "--no-edit", "renamed"}},
                                {"cherry-pick renamed", {"cherry-pick", "renamed"}, {}, {}, {"cherry-pick", "renamed"}}};
        const std::string tip = bench::run_output({"git", "rev-parse", "HEAD"}, repo.string());
        const std::string main_tip = tip.substr(0, tip.find('\n'));
        git(repo, {"fetch", "-q", ".", "other"});
        Case forward{"merge (fast-forward from the base)", {"merge", "-q", "other"}, {}, {}};
        std::vector<double> merged;
        for (int r = 0; r < rounds; ++r) {
            std::vector<double> judged;
            for (Case& c : cases) {
                const auto start = bench::Clock::now();
                qm::git::refuse_waiting_untracked_walk(repo.string(), c.args, std::nullopt, std::nullopt);
                judged.push_back(bench::ms_since(start));
            }
            const auto start = bench::Clock::now();
            git(repo, {"merge", "-q", "--no-edit", "other"});
            const double own = bench::ms_since(start);
            merged.push_back(own);
            git(repo, {"reset", "-q", "--hard", "HEAD~1"});
            for (std::size_t i = 0; i < cases.size(); ++i) {
                cases[i].judged.push_back(judged[i]);
                if (cases[i].own.empty()) {
                    cases[i].ratios.push_back(judged[i] / own);
                    continue;
                }
                const auto mine = bench::Clock::now();
                git(repo, cases[i].own);
                cases[i].owns.push_back(bench::ms_since(mine));
                cases[i].ratios.push_back(judged[i] / cases[i].owns.back());
                git(repo, {"reset", "-q", "--hard", main_tip});
            }
            // The fast-forward, judged from the merge base.
            git(repo, {"checkout", "-q", "--detach", std::string(base.substr(0, base.find('\n')))});
            const auto at = bench::Clock::now();
            qm::git::refuse_waiting_untracked_walk(repo.string(), forward.args, std::nullopt, std::nullopt);
            forward.judged.push_back(bench::ms_since(at));
            forward.ratios.push_back(forward.judged.back() / own);
            git(repo, {"checkout", "-q", "main"});
        }
        cases.push_back(std::move(forward));
        fmt::print("{} files in {} folders, {} rounds; git merge --no-edit other: median {:.1f} ms\n", files, folders,
                   rounds, median(merged));
        for (const Case& c : cases)
            if (!c.owns.empty())
                fmt::print("  git {:<32} median {:6.1f} ms\n", fmt::format("{}", fmt::join(c.own, " ")), median(c.owns));
        for (const Case& c : cases)
            fmt::print("  {:<36} judgement median {:6.1f} ms   ratio to git's {}: lowest {:.3f}, median {:.3f}\n",
                       c.name, median(c.judged), c.own.empty() ? "merge" : "own", *std::min_element(c.ratios.begin(), c.ratios.end()), median(c.ratios));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        code = 1;
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return code;
}
