// The toolbox's search and refactor timed against the tools a user would compare them with, in
// one run, on the data bench/toolbox/make_data.py makes:
//
//   search     each of the repositories searched in turn for a rare and a common word, literally
//              (against `git grep -n -F -I` and `rg -n -F`) and as a pattern (against
//              `git grep -n -I -P` and `rg -n`); ours is the engine call and the writing of its
//              JSON answer in this process, as the window's dispatcher runs it.
//   refactor   one literal replaced in every file of the folders, on identical fresh copies, by
//              the refactor's apply (in a process of its own, which also reports how much its
//              memory grew), `sed -i` and `perl -pi -e`.
//
// Prints the best of N runs of each and the ratios; asserts nothing about time. Where the ways
// disagree on the work done (hits, files changed) it says so on standard error.
//
//   qm_toolbox_bench search --root DIR [--runs N]
//   qm_toolbox_bench refactor --pristine DIR --work DIR [--runs N]
//   qm_toolbox_bench apply --find TEXT --replace TEXT DIR...   (the refactor's own process)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/platform/process.hpp"
#include "core/records/record.hpp"
#include "features/toolbox/code/code_search.hpp"
#include "features/toolbox/code/refactor.hpp"

namespace bench {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs a program to its end; the number of lines it printed.
std::size_t run_lines(const std::vector<std::string>& argv, const std::string& cwd = {}) {
    qm::process::Command c;
    c.program = argv.at(0);
    c.args.assign(argv.begin() + 1, argv.end());
    if (!cwd.empty()) c.cwd = cwd;
    auto ran = qm::process::run(c);
    if (!ran) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(ran.error().code));
    if (ran->exit_code != 0 && ran->exit_code != 1)
        throw std::runtime_error(argv[0] + " failed: " + ran->err.substr(0, 400));
    return static_cast<std::size_t>(std::count(ran->out.begin(), ran->out.end(), '\n'));
}

// The best of `runs` timings of `work`, which answers the amount of work it did.
struct Timed {
    double best_ms = 1e300;
    std::size_t work = 0;
};

Timed best_of(int runs, const std::function<std::size_t()>& work, const std::function<void()>& before = {}) {
    Timed t;
    for (int i = 0; i < runs; ++i) {
        if (before) before();
        const auto start = Clock::now();
        t.work = work();
        t.best_ms = std::min(t.best_ms, ms_since(start));
    }
    return t;
}

std::vector<std::string> folders_in(const fs::path& root, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root))
        if (e.is_directory() && e.path().filename().string().starts_with(prefix)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

int search(const fs::path& root, int runs) {
    const auto repos = folders_in(root, "repo-");
    std::printf("%zu repositories; best of %d runs; ours in-process with its JSON answer\n", repos.size(), runs);
    std::printf("%-34s %10s %10s %10s %10s %9s %9s\n", "case", "ours ms", "git ms", "rg ms", "hits", "ours/git", "ours/rg");
    struct Case {
        const char* name;
        std::string text;
        bool pattern;
    };
    const Case cases[] = {
        {"plaintext, rare word", "zanzibarQuux", false},
        {"plaintext, common word", "return", false},
        {"pattern, rare", "zanzibar\\w+ =", true},
        {"pattern, common", "fn\\s+handle_\\w+\\(", true},
    };
    for (const Case& c : cases) {
        const Timed ours = best_of(runs, [&] {
            std::size_t hits = 0, bytes = 0;
            for (const auto& repo : repos) {
                auto found = c.pattern ? qm::toolbox::code_treesitter_search(repo, c.text, UINT32_MAX)
                                       : qm::toolbox::code_plaintext_search(repo, c.text, UINT32_MAX);
                hits += found.size();
                bytes += qm::records::to_json(found).size();
            }
            (void)bytes;
            return hits;
        });
        const Timed git = best_of(runs, [&] {
            std::size_t lines = 0;
            for (const auto& repo : repos)
                lines += run_lines(c.pattern ? std::vector<std::string>{"git", "grep", "-n", "-I", "-P", "-e", c.text}
                                             : std::vector<std::string>{"git", "grep", "-n", "-F", "-I", "-e", c.text},
                                   repo);
            return lines;
        });
        const Timed rg = best_of(runs, [&] {
            std::size_t lines = 0;
            for (const auto& repo : repos)
                lines += run_lines(c.pattern ? std::vector<std::string>{"rg", "-n", "-e", c.text, "."}
                                             : std::vector<std::string>{"rg", "-n", "-F", "-e", c.text, "."},
                                   repo);
            return lines;
        });
        if (ours.work != git.work || ours.work != rg.work)
            std::fprintf(stderr, "%s: hits differ: ours %zu, git %zu, rg %zu\n", c.name, ours.work, git.work, rg.work);
        std::printf("%-34s %10.1f %10.1f %10.1f %10zu %8.2fx %8.2fx\n", c.name, ours.best_ms, git.best_ms, rg.best_ms,
                    ours.work, ours.best_ms / git.best_ms, ours.best_ms / rg.best_ms);
    }
    return 0;
}

long max_rss_kb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int apply(const std::string& find, const std::string& replace, const std::vector<std::string>& dirs) {
    const long before = max_rss_kb();
    const std::uint32_t files = qm::toolbox::multi_repo_refactor_apply(dirs, find, replace, "");
    std::printf("%u %ld %ld\n", files, before, max_rss_kb());
    return 0;
}

// The regular files below `dir`, for the programs that take them as arguments.
std::vector<std::string> files_below(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

int refactor(const char* self, const fs::path& pristine, const fs::path& work, int runs) {
    const std::string find = "legacyClientName", replace = "modernClientName";
    const auto parts = folders_in(pristine, "part-");
    std::uintmax_t largest = 0;
    std::size_t count = 0;
    for (const auto& p : parts)
        for (const auto& f : files_below(p)) {
            largest = std::max(largest, fs::file_size(f));
            ++count;
        }
    // A fresh copy of the pristine folders for the way `name`, made before each timed run.
    auto fresh = [&](const std::string& name) {
        const fs::path to = work / name;
        fs::remove_all(to);
        fs::create_directories(to);
        run_lines({"cp", "-a", "--", pristine.string() + "/.", to.string()});
        std::vector<std::string> dirs;
        for (const auto& p : parts) dirs.push_back((to / fs::path(p).filename()).string());
        return dirs;
    };
    std::printf("%zu folders, %zu files, the largest %.1f MiB; best of %d runs on fresh copies\n", parts.size(), count,
                largest / 1048576.0, runs);
    std::vector<std::string> dirs;
    long rss_growth_kb = 0;
    std::size_t ours_files = 0;
    const Timed ours = best_of(
        runs,
        [&] {
            std::vector<std::string> argv{self, "apply", "--find", find, "--replace", replace};
            argv.insert(argv.end(), dirs.begin(), dirs.end());
            qm::process::Command c;
            c.program = argv[0];
            c.args.assign(argv.begin() + 1, argv.end());
            auto ran = qm::process::run(c);
            if (!ran || ran->exit_code != 0) throw std::runtime_error("the apply failed: " + (ran ? ran->err : ""));
            long before = 0, after = 0;
            std::sscanf(ran->out.c_str(), "%zu %ld %ld", &ours_files, &before, &after);
            rss_growth_kb = after - before;
            return ours_files;
        },
        [&] { dirs = fresh("ours"); });
    // One run per folder, so that no argument list grows past the system's limit.
    auto per_folder = [&](const std::vector<std::string>& head) {
        std::vector<std::vector<std::string>> runs_of;
        for (const auto& d : dirs) {
            std::vector<std::string> argv = head;
            auto f = files_below(d);
            argv.insert(argv.end(), f.begin(), f.end());
            runs_of.push_back(std::move(argv));
        }
        return runs_of;
    };
    auto run_all = [](const std::vector<std::vector<std::string>>& all) {
        std::size_t lines = 0;
        for (const auto& argv : all) lines += run_lines(argv);
        return lines;
    };
    std::vector<std::vector<std::string>> sed_runs, perl_runs;
    const Timed sed = best_of(
        runs, [&] { return run_all(sed_runs); },
        [&] {
            dirs = fresh("sed");
            sed_runs = per_folder({"sed", "-i", "-e", "s/" + find + "/" + replace + "/g", "--"});
        });
    const Timed perl = best_of(
        runs, [&] { return run_all(perl_runs); },
        [&] {
            dirs = fresh("perl");
            perl_runs = per_folder({"perl", "-pi", "-e", "s/" + find + "/" + replace + "/g", "--"});
        });
    // The same result on disk: no file of the sed copy differs from ours.
    const bool same = run_lines({"diff", "-r", "-q", (work / "ours").string(), (work / "sed").string()}) == 0;
    if (!same) std::fprintf(stderr, "refactor: the apply and sed -i left different files\n");
    std::printf("%-34s %10s %10s %10s %9s %9s\n", "case", "ours ms", "sed ms", "perl ms", "ours/sed", "ours/perl");
    std::printf("%-34s %10.1f %10.1f %10.1f %8.2fx %8.2fx\n", "one literal, every file", ours.best_ms, sed.best_ms,
                perl.best_ms, ours.best_ms / sed.best_ms, ours.best_ms / perl.best_ms);
    std::printf("files rewritten by ours: %zu (sed and perl rewrite all %zu); memory growth of the apply %.1f MiB, "
                "%.2fx the largest file\n",
                ours_files, count, rss_growth_kb / 1024.0, (rss_growth_kb * 1024.0) / static_cast<double>(largest));
    fs::remove_all(work);
    return 0;
}

}  // namespace bench

int main(int argc, char** argv) {
    try {
        std::vector<std::string> a(argv + 1, argv + argc);
        auto value = [&](const std::string& key, const std::string& fallback = {}) {
            auto it = std::find(a.begin(), a.end(), key);
            return it != a.end() && it + 1 != a.end() ? *(it + 1) : fallback;
        };
        const int runs = std::stoi(value("--runs", "3"));
        if (!a.empty() && a[0] == "search") return bench::search(value("--root"), runs);
        if (!a.empty() && a[0] == "refactor")
            return bench::refactor(argv[0], value("--pristine"), value("--work"), runs);
        if (!a.empty() && a[0] == "apply" && a.size() >= 6)
            return bench::apply(value("--find"), value("--replace"), std::vector<std::string>(a.begin() + 5, a.end()));
        std::fprintf(stderr, "usage: see bench/toolbox/toolbox_bench.cpp\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qm_toolbox_bench: %s\n", e.what());
        return 1;
    }
}
