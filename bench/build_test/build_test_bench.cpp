// The builds and searches across repositories, and the streamed task run, timed against what a
// user would compare them with, in one run:
//
//   grep    a rare literal over every repository under --root (the toolbox benchmark's data),
//           the search as the window's command runs it, against `git grep -n -F` run in each
//           repository in turn and one `rg -n -F` over them all; the hits must agree.
//   stream  a task running `seq N`, each line handed on as its event (to a sink that checks their
//           order), in lines per second, with how much this process's memory grew during it,
//           against `seq N` read through a pipe with nothing done per line.
//   build   `true` built in 64 fresh repositories at once under the worker pool's permits, against
//           the same 64 `true` children started directly under the same permits: the time each
//           repository costs beyond its child.
//
// Prints the best of N runs of each and the ratios; asserts nothing about time. Exits non-zero
// only when something fails to run or the ways disagree on the work done.
//
//   qm_build_test_bench grep --root DIR [--runs N]
//   qm_build_test_bench stream [--lines N] [--runs N]
//   qm_build_test_bench build --work DIR [--repos N] [--runs N]
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../bench_timing.hpp"
#include "core/call/call.hpp"
#include "core/platform/process.hpp"
#include "features/build_test/grep.hpp"
#include "features/build_test/multi_repo.hpp"
#include "features/build_test/tasks.hpp"
#include "features/indexer/worker_pool.hpp"

namespace bench {
namespace fs = std::filesystem;
using qm::call::Json;

// This process's resident memory at its highest so far, in KiB (VmHWM).
long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

std::string option(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    if (fallback == nullptr) throw std::runtime_error(fmt::format("{} is required", name));
    return fallback;
}

void grep(const fs::path& root, int runs) {
    const std::string needle = "zanzibarQuux";
    std::vector<std::string> repos;
    for (const auto& e : fs::directory_iterator(root))
        if (e.is_directory() && fs::exists(e.path() / ".git")) repos.push_back(e.path().string());
    std::sort(repos.begin(), repos.end());
    if (repos.empty()) throw std::runtime_error("no repositories under " + root.string());
    // Warm the page cache for every reader alike.
    run_output({"rg", "-n", "-F", "-e", needle, root.string()});

    std::uint32_t files = 0;
    Timed ours = best_of(runs, [&] {
        auto r = qm::build_test::grep_repositories(needle, repos, false, false);
        if (r.truncated) throw std::runtime_error("the rare literal reached the hit limit");
        files = r.files_scanned;
        return r.hits.size();
    });
    Timed git = best_of(runs, [&] {
        std::size_t hits = 0;
        for (const auto& repo : repos) hits += lines_in(run_output({"git", "grep", "-n", "-F", "-e", needle}, repo));
        return hits;
    });
    Timed rg = best_of(runs, [&] { return lines_in(run_output({"rg", "-n", "-F", "-e", needle, root.string()})); });
    if (ours.work != git.work || ours.work != rg.work)
        std::fprintf(stderr, "the searches disagree: ours %zu hits, git grep %zu, rg %zu\n", ours.work, git.work, rg.work);
    fmt::print("multi_repo_grep, {} repositories, {} files, {} hits: ours {:.0f} ms, git grep per repository {:.0f} ms, "
               "rg over all {:.0f} ms; ratio to git grep {:.2f} (aim <= 2), to rg {:.2f}\n",
               repos.size(), files, ours.work, ours.best_ms, git.best_ms, rg.best_ms, ours.best_ms / git.best_ms,
               ours.best_ms / rg.best_ms);
    if (ours.work != git.work || ours.work != rg.work) std::exit(1);
}

// Counts the streamed lines and checks that they come as `seq` printed them.
class OrderSink : public qm::call::AppHandle {
public:
    bool emit(std::string_view, const Json&) override { return true; }
    bool emit_json(std::string_view event, const std::string& payload) override {
        if (event != "task_run:line") return true;
        const std::string_view key = "\"text\":\"";
        const std::size_t at = payload.find(key);
        std::uint64_t value = 0;
        if (at != std::string::npos) {
            const char* from = payload.data() + at + key.size();
            std::from_chars(from, payload.data() + payload.size(), value);
        }
        if (value != ++lines) out_of_order = true;
        return true;
    }
    std::optional<std::string> notify(std::string_view, std::string_view) override { return std::nullopt; }
    void show_main_window() override {}
    bool main_window_exists() override { return false; }
    bool main_window_focused() override { return false; }
    void request_exit(int) override {}
    qm::call::ManagedState& managed() override { return state_; }

    std::uint64_t lines = 0;
    bool out_of_order = false;

private:
    qm::call::ManagedState state_;
};

void stream(std::uint64_t count, int runs, const fs::path& folder) {
    const std::string command = fmt::format("seq {}", count);
    const long before = peak_kib();
    bool ordered = true;
    Timed ours = best_of(runs, [&] {
        OrderSink sink;
        auto r = qm::build_test::task_run_stream(&sink, "bench", folder.string(), command, {}, true);
        if (!r.success || sink.lines != count) throw std::runtime_error(fmt::format("{} lines of {}", sink.lines, count));
        ordered = ordered && !sink.out_of_order;
        return sink.lines;
    });
    const long grown = peak_kib() - before;
    Timed raw = best_of(runs, [&] { return lines_in(run_output({"sh", "-c", command})); });
    fmt::print("task_run_stream of `{}`: {:.0f} ms, {:.0f} lines/s (aim >= 200,000), order {}, peak memory grew {} KiB; "
               "`{}` through a pipe {:.0f} ms; ratio {:.2f}\n",
               command, ours.best_ms, static_cast<double>(ours.work) * 1000.0 / ours.best_ms,
               ordered ? "kept" : "BROKEN", grown, command, raw.best_ms, ours.best_ms / raw.best_ms);
    if (!ordered) std::exit(1);
}

void build(const fs::path& work, std::size_t count, int runs) {
    fs::remove_all(work);
    std::vector<std::string> repos;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path repo = work / fmt::format("repo-{:02}", i);
        fs::create_directories(repo);
        run_output({"git", "init", "-q", repo.string()});
        repos.push_back(repo.string());
    }
    std::size_t permits = qm::indexer::worker_pool_max();
    Timed ours = best_of(runs, [&] {
        auto entries = qm::build_test::multi_repo_build(repos, {"true"});
        std::size_t ok = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].repo != repos[i]) throw std::runtime_error("the entries came out of order");
            ok += entries[i].ok ? 1 : 0;
        }
        return ok;
    });
    if (ours.work != count) throw std::runtime_error(fmt::format("{} of {} builds succeeded", ours.work, count));
    // The same children under the same permits, started directly: what is left is ours.
    Timed direct = best_of(runs, [&] {
        qm::indexer::worker_pool_run(count, [&](std::size_t i) { run_output({"true"}, repos[i]); });
        return count;
    });
    const double share = static_cast<double>(std::min(permits, count)) / static_cast<double>(count);
    fmt::print("multi_repo_build of `true` over {} repositories, {} permits: {:.0f} ms in all; the same `true` children "
               "under the same permits {:.0f} ms; overhead each {:.2f} ms (aim < 5 ms)\n",
               count, permits, ours.best_ms, direct.best_ms, (ours.best_ms - direct.best_ms) * share);
    fs::remove_all(work);
}

}  // namespace bench

int main(int argc, char** argv) {
    try {
        if (argc < 2) throw std::runtime_error("usage: qm_build_test_bench grep|stream|build [options]");
        const std::string what = argv[1];
        const int runs = std::stoi(bench::option(argc, argv, "--runs", "3"));
        if (what == "grep") bench::grep(bench::option(argc, argv, "--root", nullptr), runs);
        else if (what == "stream")
            bench::stream(std::stoull(bench::option(argc, argv, "--lines", "1000000")), runs,
                          bench::option(argc, argv, "--folder", "."));
        else if (what == "build")
            bench::build(bench::option(argc, argv, "--work", nullptr), std::stoul(bench::option(argc, argv, "--repos", "64")),
                         runs);
        else throw std::runtime_error("unknown case " + what);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qm_build_test_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
