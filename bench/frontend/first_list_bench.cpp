// Time from starting the program to the first painted repository list, with N fixture
// repositories under the configured folder, and to the moment every status has arrived. The page
// marks both moments in its performance timeline ("qm:first-list", "qm:statuses-done"); their
// wall-clock times are compared with the moment the process was started. The baseline, run in
// the same process: `git status` over the same repositories one after another, which is what the
// list replaces. Both moments are timed for a first start (a fresh home: nothing saved, no
// caches) and for later starts in one home (the list the change index saved and WebKit's caches
// left by the run before), each as best, median and worst of the runs.
//
// The platform's floor, alternated with the first starts and with the later ones: a bare GTK
// window with one web view showing a one-line page (qm_bare_view), timed from its process start
// to its first frame. What the program takes beyond it is its own, printed pair by pair.
//
// Once the statuses have settled it also reads the memory of the program (its proportional set
// size, PSS: shared pages split among the processes that map them), the main process apart from
// the two WebKit helper processes it starts. And it times the start of the headless driver for a
// trivial command against `git --version`, the two alternated, both started the same way.
//
//   qm_frontend_bench BUILD FIXTURES COUNT RUNS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "background.hpp"
#include "window_bench.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "webdriver.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace qm::test;
using namespace qm::bench;
using namespace std::chrono_literals;

namespace {

// The memory of the program's processes, in MB of PSS.
struct Memory {
    double main_mb = 0;
    double web_mb = 0;      // every WebKitWebProcess the program started
    double network_mb = 0;  // its WebKitNetworkProcess
};

Memory measure_memory(pid_t app) {
    Memory m;
    m.main_mb = pss_kb(app) / 1024.0;
    for (const pid_t pid : children_named(app, "WebKitWebProcess")) m.web_mb += pss_kb(pid) / 1024.0;
    for (const pid_t pid : children_named(app, "WebKitNetworkProcess")) m.network_mb += pss_kb(pid) / 1024.0;
    return m;
}

// Where a start's time went, from the page's own timeline: the moment the page's navigation
// began (everything before it is the program's and WebKit's start), and the moment its first
// script had run (the document's DOMContentLoaded, which waits for it), both from process start;
// and the page's own share, from its navigation to the first painted list.
struct Stages {
    double navigation_ms = 0;
    double script_run_ms = 0;
    double page_ms = 0;
};

struct Run {
    double first_list_ms = 0;
    double live_list_ms = 0;  // the application's own list, drawn by its first render
    double statuses_ms = 0;
    Stages stages;
    Memory memory;
};

// One start of the program in the home `env` points at, until every status is shown.
Run one_start(TempEnv& env, const fs::path& build) {
    int inspector = free_port();
    env.set("QVX_TEST_AUTOMATION", "1");
    env.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector));
    env.set("RUST_LOG", "warn");
    const double started = epoch_ms();
    BackgroundProcess app({(build / "bin" / "quillmoor").string()}, env.root() / "app.log");
    int port = free_port();
    BackgroundProcess driver({"WebKitWebDriver", "--port=" + std::to_string(port), "--target=127.0.0.1:" + std::to_string(inspector)},
                             env.root() / "driver.log");
    WebDriver wd(port, inspector);
    auto mark_at = [&](const std::string& name) -> double {
        json v = wd.execute(
            "const m = performance.getEntriesByName(arguments[0], 'mark')[0];"
            "return m ? performance.timeOrigin + m.startTime : null;",
            json::array({name}));
        return v.is_number() ? v.get<double>() : 0.0;
    };
    Run r;
    if (!wait_until([&] { return (r.first_list_ms = mark_at("qm:first-list")) > 0; }, 60s))
        throw std::runtime_error("the list was never painted\n" + app.output());
    if (!wait_until([&] { return (r.live_list_ms = mark_at("qm:list-live")) > 0; }, 60s))
        throw std::runtime_error("the application never drew its list\n" + app.output());
    if (!wait_until([&] { return (r.statuses_ms = mark_at("qm:statuses-done")) > 0; }, 120s))
        throw std::runtime_error("the statuses never all arrived\n" + app.output());
    r.first_list_ms -= started;
    r.live_list_ms -= started;
    r.statuses_ms -= started;
    const json stages = wd.execute(
        "const n = performance.getEntriesByType('navigation')[0];"
        "return [performance.timeOrigin, n ? n.domContentLoadedEventStart : 0];",
        json::array());
    if (stages.is_array() && stages.size() == 2 && stages[0].is_number() && stages[1].is_number()) {
        r.stages.navigation_ms = stages[0].get<double>() - started;
        r.stages.script_run_ms = r.stages.navigation_ms + stages[1].get<double>();
        r.stages.page_ms = r.first_list_ms - r.stages.navigation_ms;
    }
    // Settled: the statuses are in and the page has had time to finish what they started.
    std::this_thread::sleep_for(2s);
    r.memory = measure_memory(app.pid());
    return r;
}

// One start of the bare web view in a fresh home: its first frame and its navigation, from
// process start, as the page itself reports them.
struct BareRun {
    double frame_ms = 0;
    double navigation_ms = 0;
};

BareRun bare_start(const fs::path& build) {
    TempEnv env;
    const double started = epoch_ms();
    BackgroundProcess bare({(build / "bench" / "qm_bare_view").string()}, env.root() / "bare.log");
    BareRun r;
    const bool drawn = wait_until(
        [&] {
            const std::string out = bare.output();
            const auto at = out.find("FRAME ");
            double frame = 0, navigation = 0;
            if (at == std::string::npos || std::sscanf(out.c_str() + at, "FRAME %lf NAV %lf", &frame, &navigation) != 2)
                return false;
            r.frame_ms = frame - started;
            r.navigation_ms = navigation - started;
            return true;
        },
        60s);
    if (!drawn) throw std::runtime_error("the bare web view never drew its page\n" + bare.output());
    bare.stop();
    return r;
}

// Best times of `quillmoor-invoke distribution_channel` (answered without reading any
// repository or file) and of `git --version`, alternated, each started by the same runner.
// A first start: a fresh home, nothing saved from an earlier run (no list, no caches).
Run first_start(const fs::path& build, const fs::path& fixtures) {
    TempEnv env;
    configure_home(build, {fixtures});
    return one_start(env, build);
}

// Later starts in one home: a start that is not counted leaves what a run leaves (the change
// index's saved list, WebKit's caches), then each counted start begins from what the one before
// it left, as a user's next start does. `between` runs after each counted start (the bare web
// view's start, so that the two alternate as the first starts and theirs do).
std::vector<Run> later_starts(const fs::path& build, const fs::path& fixtures, int runs,
                              const std::function<void()>& between) {
    TempEnv env;
    configure_home(build, {fixtures});
    one_start(env, build);
    std::vector<Run> out;
    for (int i = 0; i < runs; ++i) {
        out.push_back(one_start(env, build));
        between();
    }
    return out;
}

// Best, median and worst of the runs' times.
struct Spread {
    double best = 0, median = 0, worst = 0;
};

Spread spread_of(std::vector<double> v) {
    std::ranges::sort(v);
    return {v.front(), v[v.size() / 2], v.back()};
}

// What the program's first painted list takes beyond the bare web view's first frame, pair by
// pair (each start beside the bare start that followed it): best and median of the differences.
void print_pair_gap(const char* what, const std::vector<double>& ours, const std::vector<double>& bare) {
    std::vector<double> gaps;
    for (std::size_t i = 0; i < ours.size() && i < bare.size(); ++i) gaps.push_back(ours[i] - bare[i]);
    if (gaps.empty()) return;
    const Spread s = spread_of(gaps);
    std::printf("%-24s%+8.0f ms (median %+.0f, worst %+.0f), %zu pairs\n", what, s.best, s.median, s.worst, gaps.size());
}

void print_spread(const char* what, const std::vector<double>& times) {
    const Spread s = spread_of(times);
    std::printf("%-24s%8.0f ms from process start (median %.0f, worst %.0f)\n", what, s.best, s.median, s.worst);
}

// The stages' medians: what comes before the page, and what the page's first files take.
void print_stages(const std::vector<Stages>& runs) {
    std::vector<double> navigation, script, page;
    for (const Stages& s : runs) {
        navigation.push_back(s.navigation_ms);
        script.push_back(s.script_run_ms);
        page.push_back(s.page_ms);
    }
    std::printf("    stages (medians)    %8.0f ms to the page's navigation, %.0f ms to its first script run;"
                " the page's own share %.0f ms\n",
                spread_of(navigation).median, spread_of(script).median, spread_of(page).median);
}

struct StartPair {
    double invoke_ms = 1e18;
    double git_ms = 1e18;
};

StartPair start_pair(const fs::path& build, int rounds) {
    TempEnv env;
    const std::string invoke = (build / "bin" / "quillmoor-invoke").string();
    auto timed = [](const std::vector<std::string>& argv) {
        const double t0 = epoch_ms();
        auto r = run_command(argv);
        const double spent = epoch_ms() - t0;
        if (r.exit_code != 0) throw std::runtime_error(argv[0] + " failed: " + r.out + r.err);
        return spent;
    };
    StartPair best;
    for (int i = 0; i < rounds; ++i) {
        best.invoke_ms = std::min(best.invoke_ms, timed({invoke, "distribution_channel", "{}"}));
        best.git_ms = std::min(best.git_ms, timed({"git", "--version"}));
    }
    return best;
}

double git_baseline(const fs::path& fixtures) {
    std::vector<fs::path> repos;
    for (const auto& e : fs::directory_iterator(fixtures))
        if (e.is_directory()) repos.push_back(e.path());
    const double t0 = epoch_ms();
    for (const auto& p : repos) {
        auto r = run_command({"git", "-C", p.string(), "status", "--porcelain=v2", "--branch"});
        if (r.exit_code != 0) throw std::runtime_error("git status failed in " + p.string());
    }
    return epoch_ms() - t0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = arguments(argc, argv, 4, "qm_frontend_bench BUILD FIXTURES COUNT RUNS");
    try {
        const fs::path build = fs::absolute(args[0]), fixtures = fs::absolute(args[1]);
        const int count = std::stoi(args[2]);
        const int runs = std::max(1, std::stoi(args[3]));
        {
            TempEnv env;  // the fixtures' commits use a throw-away HOME as well
            make_fixtures(fixtures, count);
        }
        std::vector<double> first, all, later_first, later_all, first_live, later_live;
        std::vector<Stages> first_stages, later_stages;
        std::vector<double> bare_frame, bare_navigation, later_bare_frame;
        double best_git = 1e18;
        Memory most;  // the largest of the runs, per process kind
        auto keep_memory = [&](const Run& r) {
            most.main_mb = std::max(most.main_mb, r.memory.main_mb);
            most.web_mb = std::max(most.web_mb, r.memory.web_mb);
            most.network_mb = std::max(most.network_mb, r.memory.network_mb);
        };
        for (int i = 0; i < runs; ++i) {
            Run r = first_start(build, fixtures);
            first.push_back(r.first_list_ms);
            first_live.push_back(r.live_list_ms);
            all.push_back(r.statuses_ms);
            first_stages.push_back(r.stages);
            keep_memory(r);
            const BareRun bare = bare_start(build);
            bare_frame.push_back(bare.frame_ms);
            bare_navigation.push_back(bare.navigation_ms);
            TempEnv env;
            best_git = std::min(best_git, git_baseline(fixtures));
        }
        const auto later_bare = [&] {
            const BareRun bare = bare_start(build);
            later_bare_frame.push_back(bare.frame_ms);
            bare_navigation.push_back(bare.navigation_ms);
        };
        for (const Run& r : later_starts(build, fixtures, runs, later_bare)) {
            later_first.push_back(r.first_list_ms);
            later_live.push_back(r.live_list_ms);
            later_all.push_back(r.statuses_ms);
            later_stages.push_back(r.stages);
            keep_memory(r);
        }
        const double best_first = spread_of(first).best, best_all = spread_of(all).best;
        std::printf("repositories            %d (best of %d runs)\n", count, runs);
        std::printf("first start, nothing saved yet\n");
        print_spread("  first painted list", first);
        print_spread("  its live list", first_live);
        print_spread("  all statuses shown", all);
        print_stages(first_stages);
        std::printf("later start, the list and caches of the run before\n");
        print_spread("  first painted list", later_first);
        print_spread("  its live list", later_live);
        print_spread("  all statuses shown", later_all);
        print_stages(later_stages);
        std::printf("git status, one by one  %8.0f ms\n", best_git);
        print_spread("bare web view, 1st frame", bare_frame);
        std::printf("    its navigation      %8.0f ms (median)\n", spread_of(bare_navigation).median);
        print_spread("  beside later starts", later_bare_frame);
        print_pair_gap("first list - bare frame", first, bare_frame);
        print_pair_gap("  later start", later_first, later_bare_frame);
        std::printf("ratio first list / bare %8.2f (first start)  %.2f (later start), medians\n",
                    spread_of(first).median / spread_of(bare_frame).median,
                    spread_of(later_first).median / spread_of(later_bare_frame).median);
        std::printf("ratio first list / git  %8.2f (first start)  %.2f (later start)\n", best_first / best_git,
                    spread_of(later_first).best / best_git);
        std::printf("ratio all shown / git   %8.2f (first start)  %.2f (later start)\n", best_all / best_git,
                    spread_of(later_all).best / best_git);
        std::printf("memory once settled (PSS, largest of the runs)\n");
        std::printf("  main process          %8.1f MB\n", most.main_mb);
        std::printf("  WebKit web process    %8.1f MB\n", most.web_mb);
        std::printf("  WebKit network proc.  %8.1f MB\n", most.network_mb);
        const StartPair start = start_pair(build, 30);
        std::printf("start of a trivial command (best of 30, alternated)\n");
        std::printf("  quillmoor-invoke      %8.1f ms\n", start.invoke_ms);
        std::printf("  git --version         %8.1f ms\n", start.git_ms);
        std::printf("  ratio                 %8.2f\n", start.invoke_ms / start.git_ms);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qm_frontend_bench: " << e.what() << "\n";
        return 1;
    }
}
