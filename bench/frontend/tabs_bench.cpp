// Two tabs of one long history in the real window, from the click on the tab to the frame after
// the last of what it shows: the Tags tab (its list drawn) and the Insights tab (every report of
// its summary, the fleet card and the charts shown, none still counting). The program starts in a
// virtual display with the repository (a local clone, its pack files linked, in a folder of its own) as its
// one folder; the analytics store is brought up to date once beforehand, as a user's first start
// would have done, and each run starts the program afresh without the insights' saved answers, so
// every report is made again. The times are taken in the page (performance.now()), the click
// dispatched there too. Prints each run, then the minimum and median. Before them, once: the
// Insights tab just after a first start, the history not yet in the store, until Hot and cold
// files shows (the start-up pass and the tab read the history for it).
//
//   qm_tabs_bench BUILD REPOSITORY RUNS [PROGRAM-FOLDER]
//
// PROGRAM-FOLDER holds the quillmoor and quillmoor-invoke to time (default BUILD/bin): an earlier
// build, for the figures before a change.
#include <algorithm>
#include <cstdio>
#include <iostream>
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

// Clicks the tab in the page once the view that holds it is there, and leaves in
// window.__qmTabMs the milliseconds until the frame after `shown` (the body of a function
// returning whether the tab shows all of it) first held. The page's content policy runs no script
// made from text, so each condition is its own script; the time is read back by polling, as a
// tab may take longer than a script may run.
std::string timed_click(const std::string& tab, const std::string& shown) {
    return fmt::format(R"JS(
window.__qmTabMs = null;
const shown = () => {{ {} }};
let start = 0;
const check = () => {{
  let ok = false;
  try {{ ok = shown(); }} catch (e) {{ ok = false; }}
  if (ok) requestAnimationFrame(() => {{ window.__qmTabMs = performance.now() - start; }});
  else setTimeout(check, 4);
}};
const click = () => {{
  const tab = document.querySelector('{}');
  if (!tab) return void setTimeout(click, 4);
  start = performance.now();
  tab.click();
  check();
}};
click();)JS", shown, tab);
}

constexpr const char* kTagsShown = R"JS(
const rows = document.querySelectorAll('[aria-label="Tag list"] [role="listitem"], ul[aria-label="Tag list"] > li');
return rows.length > 0 && !document.querySelector('.rf-tab .qm-spinner');)JS";

constexpr const char* kInsightsShown = R"JS(
const tab = document.querySelector('.ins-tab');
if (!tab || tab.querySelector('.qm-spinner')) return false;
const charts = [...tab.querySelectorAll('section.ins-chart')];
return charts.length > 8 && !!tab.querySelector('article.ins-card') &&
  !!tab.querySelector('section[aria-label="Bus factor"] [data-testid="bus-factor"], section[aria-label="Bus factor"] .ins-empty');)JS";

// Hot and cold files shown (its lists, or its empty line), and whether the history index's
// progress line was drawn on the way.
constexpr const char* kHotColdShown = R"JS(
const s = document.querySelector('section[aria-label="Hot and cold files"]');
if (s && s.querySelector('[aria-label="Reading the history"]')) window.__qmSawProgress = true;
return !!s && !s.querySelector('.qm-spinner') && !!s.querySelector('ul[aria-label="Cold files"], .ins-empty');)JS";

struct Run {
    double tags = 0, insights = 0;
};

// The program and a WebDriver session on its window, for one run.
struct Window {
    Window(const fs::path& programs, const TempEnv& env, int inspector)
        : app({(programs / "quillmoor").string()}, env.root() / "app.log"),
          port(free_port()),
          driver({"WebKitWebDriver", "--port=" + std::to_string(port), "--target=127.0.0.1:" + std::to_string(inspector)},
                 env.root() / "driver.log"),
          wd(port, inspector) {}
    ~Window() { app.stop(); }

    // Opens the repository's view.
    void open(const fs::path& repo) {
        if (!wd.click("[data-repo-path=\"" + repo.string() + "\"]", 120s))
            throw std::runtime_error("no row for the repository\n" + app.output());
    }
    // The milliseconds from a click on `tab` to the frame after `shown` first held.
    double time_tab(const char* tab, const char* shown) {
        wd.execute(timed_click(tab, shown));
        json ms;
        if (!wait_until([&] { return (ms = wd.execute("return window.__qmTabMs;")).is_number(); }, 600s))
            throw std::runtime_error(std::string("no time for ") + tab + ": " + ms.dump().substr(0, 300));
        return ms.get<double>();
    }

    BackgroundProcess app;
    int port;
    BackgroundProcess driver;
    WebDriver wd;
};

Run one_run(const fs::path& programs, const fs::path& repo, const TempEnv& env, int inspector) {
    Window w(programs, env, inspector);
    w.open(repo);
    if (!w.wd.click("#qm-repo-tab-changes", 60s)) throw std::runtime_error("no Changes tab");
    Run r;
    r.tags = w.time_tab("#qm-repo-tab-tags", kTagsShown);
    r.insights = w.time_tab("#qm-repo-tab-insights", kInsightsShown);
    return r;
}

// The Insights tab of a history the store does not hold yet: from the click to Hot and cold
// files shown, with the program started just before (its start-up pass indexes the repository).
double first_index_run(const fs::path& programs, const fs::path& repo, const TempEnv& env, int inspector, bool& progress) {
    Window w(programs, env, inspector);
    w.open(repo);
    const double ms = w.time_tab("#qm-repo-tab-insights", kHotColdShown);
    progress = w.wd.execute("return window.__qmSawProgress === true;") == true;
    return ms;
}

std::pair<double, double> min_median(std::vector<double> v) {
    std::ranges::sort(v);
    return {v.front(), v[(v.size() - 1) / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = arguments(argc, argv, 3, "qm_tabs_bench BUILD REPOSITORY RUNS [PROGRAM-FOLDER]");
    try {
        const fs::path build = fs::absolute(args[0]), source = fs::absolute(args[1]);
        const int runs = std::max(1, std::stoi(args[2]));
        const fs::path programs = args.size() > 3 ? fs::absolute(args[3]) : build / "bin";
        TempEnv env;
        const fs::path root = env.root() / "code", repo = root / "history";
        fs::create_directories(root);
        auto cloned = run_command({"git", "clone", "-q", "--local", source.string(), repo.string()});
        if (cloned.exit_code != 0) throw std::runtime_error("clone failed: " + cloned.err);
        configure_home(build, {root});
        env.set("QVX_TEST_AUTOMATION", "1");
        env.set("RUST_LOG", "warn");
        {
            const int inspector = free_port();
            env.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector));
            bool progress = false;
            const double ms = first_index_run(programs, repo, env, inspector, progress);
            std::printf("first start, the history not indexed yet: Hot and cold files %.1f s after the click (progress %s)\n",
                        ms / 1000, progress ? "shown" : "not seen");
            std::fflush(stdout);
        }
        // The store as a first start leaves it.
        auto indexed = run_command({(programs / "quillmoor-invoke").string(), "repo_insights_compare_last_week",
                                    json{{"path", repo.string()}}.dump()});
        if (indexed.exit_code != 0) throw std::runtime_error("the first index failed: " + indexed.out + indexed.err);
        const std::string tags = trimmed(run_command({"git", "-C", repo.string(), "tag", "-l"}).out);
        const std::string commits = trimmed(run_command({"git", "-C", repo.string(), "rev-list", "--count", "HEAD"}).out);
        std::vector<Run> all;
        for (int i = 0; i < runs; ++i) {
            fs::remove(env.config_home() / "quillmoor" / "analytics" / "cache.json");
            const int inspector = free_port();
            env.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector));
            all.push_back(one_run(programs, repo, env, inspector));
            std::printf("run %d: Tags tab %.0f ms, Insights tab %.0f ms\n", i + 1, all.back().tags, all.back().insights);
            std::fflush(stdout);
        }
        std::vector<double> t, in;
        for (const Run& r : all) {
            t.push_back(r.tags);
            in.push_back(r.insights);
        }
        const auto [tmin, tmed] = min_median(t);
        const auto [imin, imed] = min_median(in);
        std::printf("%s commits, %zu tags, %d runs (min / median): Tags tab %.0f / %.0f ms, Insights tab %.0f / %.0f ms\n",
                    commits.c_str(), static_cast<std::size_t>(std::count(tags.begin(), tags.end(), '\n') + (tags.empty() ? 0 : 1)),
                    runs, tmin, tmed, imin, imed);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qm_tabs_bench: " << e.what() << "\n";
        return 1;
    }
}
