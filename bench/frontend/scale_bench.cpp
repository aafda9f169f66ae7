// The window with very many repositories: what the page's own process (WebKitWebProcess) costs as
// the list grows. For each COUNT: COUNT small repositories (the first COUNT of the largest set,
// made once in BUILD/bench/frontend-repos-LARGEST), one home whose settings name their folder,
// one start that is not counted (it leaves the change index's saved list and WebKit's caches, as
// a user's later start has them), then RUNS later starts of the real program in a virtual
// display, each measuring
//   - the web process's PSS 30 s after the program was started, its peak PSS until then (sampled
//     every 100 ms) and the CPU time it had used by then;
//   - the longest frame until then: the longest gap between two animation frames, seen by a probe
//     that goes in with the first script the page runs for us (and the longest task, where the
//     page's timeline reports long tasks);
//   - a search in the list once the 30 s are up: a name typed one key at a time, then taken back
//     one key at a time, each key timed from its key event to the end of the next painted frame
//     (the list's search draws its result in the key's own task).
// Printed: min / median of each figure over the runs, the goals beside them, and how each figure
// grows from one count to the next (for a linear figure the cost per repository stays the same).
// With QM_BENCH_VERBOSE set, each start also prints to standard error its long frames, the
// moments of its start-up from the page's timeline, and the page's own spans (lib/pageProfile.ts:
// answers taken, statuses settled, the list built and drawn, and the parts of a build) by 30 s
// and during the search, with each key's time to the start of its frame.
//
//   qm_window_scale_bench BUILD COUNTS RUNS   (COUNTS: comma-separated, e.g. 3000,10000,30000)
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "background.hpp"
#include "ports.hpp"
#include "webdriver.hpp"
#include "window_bench.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace qm::test;
using namespace qm::bench;
using namespace std::chrono_literals;

namespace {

// The CPU time (user and system) a process has used, in seconds; 0 when it cannot be read.
double cpu_seconds(pid_t pid) try {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    // After the command: state (3rd field of the line) ... utime is the 14th, stime the 15th.
    if (fields.size() < 13) return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
} catch (const std::exception&) {
    return 0;
}

// The frame probe: the gaps between two animation frames longer than two frames, as
// [start (wall clock), length], and the longest task the timeline reported (0 where it reports
// none). Installed once per page; answers [gaps, longest task, long tasks supported].
constexpr const char* kFrameProbe = R"(
const f = window.__qmScale || (window.__qmScale = (() => {
  const p = { gaps: [], last: performance.now(), task: 0, tasks: false };
  const step = () => {
    const now = performance.now();
    if (now - p.last > 33) p.gaps.push([performance.timeOrigin + p.last, now - p.last]);
    p.last = now;
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
  try {
    if (PerformanceObserver.supportedEntryTypes.includes('longtask')) {
      p.tasks = true;
      new PerformanceObserver((l) => { for (const e of l.getEntries()) p.task = Math.max(p.task, e.duration); })
        .observe({ type: 'longtask', buffered: true });
    }
  } catch (e) {}
  return p;
})());
return [f.gaps, f.task, f.tasks];
)";

// Each key event of the page timed to the end of the frame painted after it (a task queued from
// that frame's animation callback runs once the frame is drawn).
constexpr const char* kKeyProbe = R"(
if (!window.__qmKeys) {
  window.__qmKeys = [];
  window.__qmFrameStarts = [];
  document.addEventListener('keydown', (e) => {
    const at = e.timeStamp;
    requestAnimationFrame(() => {
      window.__qmFrameStarts.push(performance.now() - at);
      setTimeout(() => window.__qmKeys.push(performance.now() - at), 0);
    });
  }, true);
}
return window.__qmKeys.length;
)";

struct ScaleRun {
    double web_mb = 0, web_peak_mb = 0, web_cpu_s = 0, main_mb = 0;
    double longest_frame_ms = 0, longest_at_ms = 0, longest_task_ms = 0;
    double statuses_ms = 0;  // from process start to every status shown; 0 when not by 30 s
    double worst_key_ms = 0, median_key_ms = 0;
    bool tasks_reported = false;
};

// The peak PSS of the program's web processes, sampled until destroyed.
class WebPeak {
public:
    explicit WebPeak(pid_t app) : app_(app), thread_([this] { loop(); }) {}
    ~WebPeak() {
        stop_ = true;
        thread_.join();
    }
    double mb() const { return peak_kb_.load() / 1024.0; }

private:
    void loop() {
        while (!stop_) {
            long kb = 0;
            for (const pid_t pid : children_named(app_, "WebKitWebProcess")) kb += pss_kb(pid);
            peak_kb_ = std::max(peak_kb_.load(), kb);
            std::this_thread::sleep_for(100ms);
        }
    }
    pid_t app_;
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_kb_{0};
    std::thread thread_;
};

double median_of(std::vector<double> v) {
    if (v.empty()) return 0;
    std::ranges::sort(v);
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// With QM_BENCH_VERBOSE: where a web process's PSS lies, from its smaps. Anonymous memory is
// told apart by the run of neighbouring anonymous mappings it sits in: the script engine and its
// allocator reserve runs of gigabytes and commit pages inside them; glibc's thread heaps are runs
// of 64 MB; the program break's heap is named; what is left is other anonymous memory (the
// allocator's smaller chunks, the graphics buffers of the page). Files and shared memory apart.
void print_smaps_split(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/smaps", pid));
    struct Map {
        unsigned long from = 0, to = 0;
        std::string name;
        long pss = 0, anon = 0;
    };
    std::vector<Map> maps;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            Map m;
            std::istringstream f(line);
            std::string range, perms, offset, dev, inode;
            f >> range >> perms >> offset >> dev >> inode;
            std::getline(f, m.name);
            m.name.erase(0, m.name.find_first_not_of(' '));
            m.from = std::stoul(range.substr(0, range.find('-')), nullptr, 16);
            m.to = std::stoul(range.substr(range.find('-') + 1), nullptr, 16);
            maps.push_back(std::move(m));
        } else if (!maps.empty() && line.rfind("Pss:", 0) == 0) {
            maps.back().pss = std::stol(line.substr(4));
        } else if (!maps.empty() && line.rfind("Anonymous:", 0) == 0) {
            maps.back().anon = std::stol(line.substr(10));
        }
    }
    long reserved = 0, arenas = 0, heap = 0, other_anon = 0, files = 0, shared = 0, stacks = 0;
    std::map<std::string, long> by_file;
    for (std::size_t i = 0; i < maps.size();) {
        const Map& m = maps[i];
        if (!m.name.empty()) {
            if (m.name == "[heap]") heap += m.pss;
            else if (m.name.rfind("[stack", 0) == 0) stacks += m.pss;
            else if (m.name.rfind("/memfd:", 0) == 0 || m.name.rfind("/dev/shm", 0) == 0 || m.name.rfind("/SYSV", 0) == 0) shared += m.pss;
            else if (m.name[0] == '/') {
                files += m.pss;
                by_file[m.name] += m.pss;
            }
            else other_anon += m.pss;
            ++i;
            continue;
        }
        std::size_t j = i;
        long pss = 0;
        while (j < maps.size() && maps[j].name.empty() && (j == i || maps[j].from == maps[j - 1].to)) pss += maps[j++].pss;
        const unsigned long span = maps[j - 1].to - m.from;
        if (span >= (1UL << 30)) reserved += pss;
        else if (span == (64UL << 20)) arenas += pss;
        else other_anon += pss;
        i = j;
    }
    std::fprintf(stderr,
                 "    web process %d PSS by kind: engine reservations %.1f MB, glibc thread heaps %.1f MB, break heap %.1f MB, "
                 "other anonymous %.1f MB, files %.1f MB, shared memory %.1f MB, stacks %.1f MB\n",
                 pid, reserved / 1024.0, arenas / 1024.0, heap / 1024.0, other_anon / 1024.0, files / 1024.0, shared / 1024.0,
                 stacks / 1024.0);
    std::vector<std::pair<long, std::string>> largest;
    for (const auto& [name, kb] : by_file) largest.emplace_back(kb, name);
    std::ranges::sort(largest, std::greater{});
    std::fprintf(stderr, "    the files:");
    for (std::size_t i = 0; i < std::min<std::size_t>(6, largest.size()); ++i)
        std::fprintf(stderr, " %s %.1f MB;", largest[i].second.c_str(), largest[i].first / 1024.0);
    std::fprintf(stderr, "\n");
}

// With QM_BENCH_VERBOSE: the page's own spans (lib/pageProfile.ts) so far, on standard error.
void print_spans(WebDriver& wd, const char* when) {
    const json spans = wd.execute("return window.__qmSpans || {};");
    std::fprintf(stderr, "    page spans %s:\n", when);
    for (const auto& [name, s] : spans.items())
        std::fprintf(stderr, "      %-20s %7d x, %9.1f ms in all, longest %6.1f ms\n", name.c_str(), s["count"].get<int>(),
                     s["totalMs"].get<double>(), s["longestMs"].get<double>());
}

// With QM_BENCH_VERBOSE: the start-up's moments from the page's timeline (ms from its start) and
// its spans so far, on standard error.
void print_timeline(WebDriver& wd, const char* when) {
    const json moments = wd.execute(R"(
const n = performance.getEntriesByType('navigation')[0] || {};
const out = [['response end', n.responseEnd], ['dom interactive', n.domInteractive],
  ['content loaded start', n.domContentLoadedEventStart], ['content loaded end', n.domContentLoadedEventEnd]];
for (const r of performance.getEntriesByType('resource'))
  if (/\/assets\/index-[^/]*\.js$/.test(r.name)) out.push(['entry script fetched', r.responseEnd]);
for (const m of performance.getEntriesByType('mark')) if (m.name.startsWith('qm:')) out.push([m.name, m.startTime]);
for (const p of performance.getEntriesByType('paint')) out.push([p.name, p.startTime]);
const f = window.__qmScale;
if (f) for (const [at, ms] of f.gaps) if (ms > 50) out.push(['frame gap of ' + ms.toFixed(0) + ' ms from', at - performance.timeOrigin]);
return out.filter((x) => typeof x[1] === 'number').sort((a, b) => a[1] - b[1]);
)");
    std::fprintf(stderr, "    start-up timeline:\n");
    for (const auto& m : moments) std::fprintf(stderr, "      %8.1f ms  %s\n", m[1].get<double>(), m[0].get<std::string>().c_str());
    print_spans(wd, when);
}

ScaleRun one_start(TempEnv& env, const fs::path& build, bool counted, const std::string& typed) {
    const int inspector = free_port();
    env.set("QVX_TEST_AUTOMATION", "1");
    env.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector));
    env.set("RUST_LOG", "warn");
    env.set("NO_COLOR", "1");
    const double started = epoch_ms();
    const auto started_steady = std::chrono::steady_clock::now();
    BackgroundProcess app({(build / "bin" / "quillmoor").string()}, env.root() / "app.log");
    WebPeak peak(app.pid());
    const int port = free_port();
    BackgroundProcess driver({"WebKitWebDriver", "--port=" + std::to_string(port), "--target=127.0.0.1:" + std::to_string(inspector)},
                             env.root() / "driver.log");
    WebDriver wd(port, inspector);
    auto mark = [&](const std::string& name) {
        const json v = wd.execute(
            "const m = performance.getEntriesByName(arguments[0], 'mark')[0];"
            "return m ? performance.timeOrigin + m.startTime : null;",
            json::array({name}));
        return v.is_number() ? v.get<double>() : 0.0;
    };
    json probe;
    if (!wait_until([&] { return (probe = wd.execute(kFrameProbe)).is_array(); }, 60s))
        throw std::runtime_error("the page never ran the frame probe\n" + app.output());
    ScaleRun r;
    if (!counted) {
        // The start that leaves the saved list: until every status is in and the index saved them.
        if (!wait_until([&] { return mark("qm:statuses-done") > 0; }, 600s))
            throw std::runtime_error("the statuses never all arrived\n" + app.output());
        std::this_thread::sleep_for(5s);
        return r;
    }
    std::this_thread::sleep_until(started_steady + 30s);
    for (const pid_t pid : children_named(app.pid(), "WebKitWebProcess")) {
        r.web_mb += pss_kb(pid) / 1024.0;
        r.web_cpu_s += cpu_seconds(pid);
    }
    r.main_mb = pss_kb(app.pid()) / 1024.0;
    if (std::getenv("QM_BENCH_VERBOSE"))
        for (const pid_t pid : children_named(app.pid(), "WebKitWebProcess")) print_smaps_split(pid);
    if (std::getenv("QM_BENCH_VERBOSE") && std::getenv("JSC_logGC")) {
        // The script engine's own log of its collections (JSC_logGC=1 in the environment): the
        // last few, with the heap's size before and after each.
        std::istringstream log(app.output());
        std::vector<std::string> gcs;
        for (std::string line; std::getline(log, line);)
            if (line.find("GC<") != std::string::npos) gcs.push_back(line);
        std::fprintf(stderr, "    %zu collections by 30 s; the last ones:\n", gcs.size());
        for (std::size_t i = gcs.size() > 6 ? gcs.size() - 6 : 0; i < gcs.size(); ++i) std::fprintf(stderr, "      %s\n", gcs[i].c_str());
    }
    r.web_peak_mb = peak.mb();
    probe = wd.execute(kFrameProbe);
    const double first = mark("qm:first-list");
    for (const auto& gap : probe[0])
        if (gap[1].get<double>() > r.longest_frame_ms) {
            r.longest_frame_ms = gap[1].get<double>();
            r.longest_at_ms = gap[0].get<double>() - first;
        }
    r.longest_task_ms = probe[1].get<double>();
    r.tasks_reported = probe[2].get<bool>();
    if (const double done = mark("qm:statuses-done"); done > 0) r.statuses_ms = done - started;
    const bool verbose = std::getenv("QM_BENCH_VERBOSE") != nullptr;
    if (verbose) print_timeline(wd, "by 30 s");
    if (verbose)
        for (const auto& gap : probe[0])
            if (gap[1].get<double>() > 50)
                std::fprintf(stderr, "    frame of %.0f ms at %+.0f ms from the first list\n", gap[1].get<double>(),
                             gap[0].get<double>() - first);

    // The search: one key at a time, each once the one before has been drawn.
    wd.execute(kKeyProbe);
    if (verbose) wd.execute("window.__qmSpans && Object.keys(window.__qmSpans).forEach((k) => delete window.__qmSpans[k]);");
    std::vector<std::string> keys;
    for (char c : typed) keys.emplace_back(1, c);
    for (std::size_t i = 0; i < typed.size(); ++i) keys.emplace_back("\xEE\x80\x83");  // Backspace (U+E003)
    std::vector<double> times;
    for (const std::string& key : keys) {
        const std::size_t before = wd.execute(kKeyProbe).get<std::size_t>();
        if (!wd.type(".repos-search", key, 10s)) throw std::runtime_error("no search field\n" + app.output());
        if (!wait_until([&] { return wd.execute(kKeyProbe).get<std::size_t>() > before; }, 10s))
            throw std::runtime_error("a key of the search was never drawn");
        times.push_back(wd.execute("return window.__qmKeys[window.__qmKeys.length - 1];").get<double>());
    }
    if (verbose) {
        const json starts = wd.execute("return window.__qmFrameStarts;");
        std::fprintf(stderr, "    keys to their frame's start:");
        for (const auto& t : starts) std::fprintf(stderr, " %.0f", t.get<double>());
        std::fprintf(stderr, " ms\n");
        print_spans(wd, "during the search");
    }
    r.worst_key_ms = *std::ranges::max_element(times);
    r.median_key_ms = median_of(times);
    if (std::getenv("QM_BENCH_VERBOSE")) {
        std::fprintf(stderr, "    keys:");
        for (double t : times) std::fprintf(stderr, " %.0f", t);
        std::fprintf(stderr, " ms\n");
    }
    return r;
}

struct MinMedian {
    double min = 0, median = 0;
};

MinMedian min_median(const std::vector<ScaleRun>& runs, double ScaleRun::*field) {
    std::vector<double> v;
    for (const ScaleRun& r : runs) v.push_back(r.*field);
    std::ranges::sort(v);
    return {v.front(), median_of(v)};
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = arguments(argc, argv, 3, "qm_window_scale_bench BUILD COUNTS RUNS");
    try {
        const fs::path build = fs::absolute(args[0]);
        const int runs = std::max(1, std::stoi(args[2]));
        std::vector<int> counts;
        std::istringstream listed(args[1]);
        for (std::string c; std::getline(listed, c, ',');)
            if (!c.empty()) counts.push_back(std::max(1, std::stoi(c)));
        if (counts.empty()) throw std::runtime_error("no count of repositories given");
        std::ranges::sort(counts);
        // One set of repositories, the largest; the smaller ones are links to its first ones.
        const int largest = counts.back();
        const fs::path all = build / "bench" / fmt::format("frontend-repos-{}", largest);
        made_fixtures(all, largest);
        std::vector<std::pair<int, std::vector<ScaleRun>>> table;
        for (const int count : counts) {
            const fs::path fixtures = count == largest ? all : linked_fixtures(build, all, count);
            TempEnv env;
            configure_home(build, {fixtures});
            // A name that is in every set: its first keys match every row, its last one row.
            const std::string typed = fmt::format("repo-{:04}", count / 2);
            one_start(env, build, false, typed);
            std::vector<ScaleRun> done;
            for (int i = 0; i < runs; ++i) {
                done.push_back(one_start(env, build, true, typed));
                const ScaleRun& r = done.back();
                std::fprintf(stderr, "  %d repositories, run %d: web %.0f MB (peak %.0f), CPU %.1f s, longest frame %.0f ms at %+.0f ms, "
                             "task %.0f ms, statuses %.0f ms, keys worst %.0f / median %.0f ms\n",
                             count, i + 1, r.web_mb, r.web_peak_mb, r.web_cpu_s, r.longest_frame_ms, r.longest_at_ms,
                             r.longest_task_ms, r.statuses_ms, r.worst_key_ms, r.median_key_ms);
            }
            const auto web = min_median(done, &ScaleRun::web_mb), peak = min_median(done, &ScaleRun::web_peak_mb),
                       cpu = min_median(done, &ScaleRun::web_cpu_s), main = min_median(done, &ScaleRun::main_mb),
                       frame = min_median(done, &ScaleRun::longest_frame_ms), task = min_median(done, &ScaleRun::longest_task_ms),
                       statuses = min_median(done, &ScaleRun::statuses_ms), worst = min_median(done, &ScaleRun::worst_key_ms),
                       key = min_median(done, &ScaleRun::median_key_ms);
            std::printf("%6d repositories, %d later starts (min / median)\n", count, runs);
            std::printf("  web process PSS at 30 s            %8.1f / %8.1f MB   (goal < 250 MB at 30,000, linear)\n", web.min, web.median);
            std::printf("  web process peak PSS by 30 s       %8.1f / %8.1f MB\n", peak.min, peak.median);
            std::printf("  web process CPU by 30 s            %8.1f / %8.1f s\n", cpu.min, cpu.median);
            std::printf("  main process PSS at 30 s           %8.1f / %8.1f MB\n", main.min, main.median);
            std::printf("  longest frame by 30 s              %8.0f / %8.0f ms   (goal <= 100 ms)\n", frame.min, frame.median);
            if (done.front().tasks_reported)
                std::printf("  longest task by 30 s               %8.0f / %8.0f ms\n", task.min, task.median);
            std::printf("  every status shown, from start     %8.0f / %8.0f ms   (0: not by 30 s)\n", statuses.min, statuses.median);
            std::printf("  search key, worst of %2zu keys       %8.0f / %8.0f ms   (goal <= 50 ms)\n", 2 * typed.size(), worst.min,
                        worst.median);
            std::printf("  search key, median of the keys     %8.0f / %8.0f ms\n", key.min, key.median);
            std::fflush(stdout);
            table.emplace_back(count, std::move(done));
        }
        // Linear: what each further repository costs stays the same from one count to the next.
        for (std::size_t i = 1; i < table.size(); ++i) {
            const auto& [n0, r0] = table[i - 1];
            const auto& [n1, r1] = table[i];
            const double mb0 = min_median(r0, &ScaleRun::web_mb).median, mb1 = min_median(r1, &ScaleRun::web_mb).median;
            const double cpu0 = min_median(r0, &ScaleRun::web_cpu_s).median, cpu1 = min_median(r1, &ScaleRun::web_cpu_s).median;
            std::printf("from %d to %d repositories (%.1fx): web PSS %.2fx (%.1f kB per further repository), CPU %.2fx\n", n0, n1,
                        static_cast<double>(n1) / n0, mb1 / mb0, (mb1 - mb0) * 1024.0 / (n1 - n0), cpu1 / cpu0);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qm_window_scale_bench: " << e.what() << "\n";
        return 1;
    }
}
