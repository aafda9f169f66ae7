// The window's memory with a real history among its repositories: the real program starts in a
// virtual display with COUNT small repositories and one large one (a local clone of LARGE, made
// once) in its folders, in a fresh home, so that its start-up pass indexes every history. The
// main process's PSS (proportional set size, from /proc/PID/smaps_rollup) is sampled every
// 100 ms from its start: its peak, its value at 30 s, and its value after opening, on the large
// repository, the History tab, the Insights tab (whose reports read the analytics store) and the
// IDE tab, each once the tab shows its content. The WebKit processes and the history helper (the
// index, a long history's first graph page, its heavier insights) are processes of their own and
// are not counted; the helper's own peak is printed beside.
// Several runs, each from a fresh home; the minimum and median of each figure are printed.
//
//   qm_memory_bench BUILD FIXTURES COUNT LARGE RUNS
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "background.hpp"
#include "ports.hpp"
#include "text.hpp"
#include "webdriver.hpp"
#include "window_bench.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace qm::test;
using namespace qm::bench;
using namespace std::chrono_literals;

namespace {

struct Run {
    double at_30s = 0, peak = 0, history = 0, insights = 0, ide = 0, helper_peak = 0;
    // The peak so far at the end of each stage: where the highest mark was reached.
    double peak_30s = 0, peak_history = 0, peak_insights = 0;
};

// A local clone of the large repository in a folder of its own (objects linked, made once).
fs::path large_root(const fs::path& fixtures, const fs::path& large) {
    const fs::path root = fixtures.string() + "-large";
    const fs::path clone = root / "history";
    if (!fs::exists(clone / ".git" / "HEAD")) {
        fs::remove_all(root);
        fs::create_directories(root);
        auto made = run_command({"git", "clone", "-q", "--local", large.string(), clone.string()});
        if (made.exit_code != 0) throw std::runtime_error("clone failed: " + made.err);
    }
    return root;
}

Run one_run(const fs::path& build, const fs::path& fixtures, const fs::path& root) {
    TempEnv env;
    configure_home(build, {fixtures, root});
    const fs::path large = root / "history";
    const std::string head_subject = trimmed(run_command({"git", "-C", large.string(), "log", "-1", "--format=%s"}).out);
    int inspector = free_port();
    env.set("QVX_TEST_AUTOMATION", "1");
    env.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector));
    env.set("RUST_LOG", "warn");
    const auto started = std::chrono::steady_clock::now();
    BackgroundProcess app({(build / "bin" / "quillmoor").string()}, env.root() / "app.log");
    PeakSampler sampler(app.pid(), 100ms, "quillmoor-history-index");
    int port = free_port();
    BackgroundProcess driver({"WebKitWebDriver", "--port=" + std::to_string(port), "--target=127.0.0.1:" + std::to_string(inspector)},
                             env.root() / "driver.log");
    WebDriver wd(port, inspector);
    Run r;
    std::this_thread::sleep_until(started + 30s);
    r.at_30s = pss_kb(app.pid()) / 1024.0;
    r.peak_30s = sampler.peak_mb();

    auto shows = [&](const std::string& css, const std::function<bool(const std::string&)>& pred) {
        const auto text = wd.wait_text(css, pred, 300s);
        if (text && pred(*text)) return true;
        std::fprintf(stderr, "%s shows: %s\n", css.c_str(), text ? text->substr(0, 2000).c_str() : "nothing");
        return false;
    };
    // Each tab once it shows what it is for, then a moment for what it started to settle.
    auto after = [&](const char* what) {
        std::this_thread::sleep_for(2s);
        const double mb = pss_kb(app.pid()) / 1024.0;
        if (mb == 0) throw std::runtime_error(std::string("the program ended before ") + what + "\n" + app.output());
        return mb;
    };
    // The list draws only the rows in view: the search brings the large one up.
    if (!wd.type(".repos-search", large.filename().string(), 60s)) throw std::runtime_error("no search field\n" + app.output());
    if (!wd.click("[data-repo-path=\"" + large.string() + "\"]", 60s)) throw std::runtime_error("no row for the large repository\n" + app.output());
    if (!wd.click("#qm-repo-tab-history", 60s)) throw std::runtime_error("no History tab");
    if (!shows(".qm-repo-view .qm-tab-panel", [&](const std::string& t) { return t.find(head_subject) != std::string::npos; }))
        throw std::runtime_error("the history never showed HEAD's commit");
    r.history = after("History");
    r.peak_history = sampler.peak_mb();
    std::fprintf(stderr, "History shown\n");
    if (!wd.click("#qm-repo-tab-insights", 60s)) throw std::runtime_error("no Insights tab");
    // Every report of the tab's summary has come (none still counting).
    const char* counted = R"JS(
const charts = [...document.querySelectorAll('.ins-tab section.ins-chart')];
return charts.length > 0 && !charts.some((c) => c.querySelector('.qm-spinner')) &&
  !!document.querySelector('section[aria-label="Bus factor"] [data-testid="bus-factor"], section[aria-label="Bus factor"] .ins-empty');)JS";
    if (!wait_until([&] { return wd.execute(counted) == true; }, 600s)) throw std::runtime_error("the insights never all showed");
    r.insights = after("Insights");
    r.peak_insights = sampler.peak_mb();
    std::fprintf(stderr, "Insights shown\n");
    if (!wd.click("#qm-repo-tab-ide", 60s)) throw std::runtime_error("no IDE tab");
    if (!wait_until([&] { return wd.execute("return !!document.querySelector('.ide-tree, .ide-trust');") == true; }, 120s))
        throw std::runtime_error("the IDE never showed");
    r.ide = after("IDE");
    r.peak = sampler.peak_mb();
    r.helper_peak = sampler.helper_peak_mb();
    return r;
}

std::pair<double, double> min_median(std::vector<double> v) {
    std::ranges::sort(v);
    return {v.front(), v[v.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = arguments(argc, argv, 5, "qm_memory_bench BUILD FIXTURES COUNT LARGE RUNS");
    try {
        const fs::path build = fs::absolute(args[0]), fixtures = fs::absolute(args[1]), large = fs::absolute(args[3]);
        const int count = std::stoi(args[2]);
        const int runs = std::max(1, std::stoi(args[4]));
        fs::path root;
        {
            TempEnv env;  // the fixtures' commits use a throw-away HOME as well
            make_fixtures(fixtures, count);
            root = large_root(fixtures, large);
        }
        const std::string commits = trimmed(run_command({"git", "-C", (root / "history").string(), "rev-list", "--count", "HEAD"}).out);
        std::vector<Run> all;
        for (int i = 0; i < runs; ++i) {
            all.push_back(one_run(build, fixtures, root));
            const Run& r = all.back();
            std::printf("run %d: 30 s %.1f, peak %.1f, History %.1f, Insights %.1f, IDE %.1f MB (helper peak %.1f MB); "
                        "peak by 30 s %.1f, by History %.1f, by Insights %.1f MB\n",
                        i + 1, r.at_30s, r.peak, r.history, r.insights, r.ide, r.helper_peak, r.peak_30s, r.peak_history,
                        r.peak_insights);
            std::fflush(stdout);
        }
        auto column = [&](double Run::*field) {
            std::vector<double> v;
            for (const Run& r : all) v.push_back(r.*field);
            return min_median(v);
        };
        std::printf("window main process PSS, %d small repositories and one of %s commits, %d runs (min / median)\n", count,
                    commits.c_str(), runs);
        const std::pair<const char*, double Run::*> rows[] = {{"at 30 s", &Run::at_30s},         {"peak", &Run::peak},
                                                              {"after History", &Run::history},  {"after Insights", &Run::insights},
                                                              {"after IDE", &Run::ide},          {"history helper peak", &Run::helper_peak}};
        for (const auto& [name, field] : rows) {
            const auto [lo, mid] = column(field);
            std::printf("  %-20s %8.1f MB  %8.1f MB\n", name, lo, mid);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qm_memory_bench: " << e.what() << "\n";
        return 1;
    }
}
