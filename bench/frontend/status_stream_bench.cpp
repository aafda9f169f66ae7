// The window's status stream with many repositories, against git over the same repositories in
// the same run.
//
// For each COUNT: COUNT small repositories (made once in BUILD/bench/frontend-repos-COUNT), one
// home whose settings name their folder, one start that is not counted (it leaves the change
// index's saved list and WebKit's caches, as a user's later start has them), then PAIRS
// alternating pairs of
//   - a later start of the real program in a virtual display, timed from the page's first
//     painted list ("qm:first-list") to the moment every status is shown ("qm:statuses-done");
//     meanwhile the longest gap between two animation frames (the longest frame the page drew
//     while the statuses arrived) and the main process's peak PSS, sampled every 50 ms;
//   - `git status --porcelain=v2 --branch` in every one of the same repositories, run by
//     `xargs -P$(nproc)`.
// Printed: min and median of each time, of the pair's ratio (window / git), of the longest frame
// and of the peak.
//
// With CATCHUP > 0, then that many first starts (a fresh home each, nothing indexed) with
// CATCHUP-COUNT repositories, the main process traced by strace (pwrite64 only) from its first
// painted list on: the bytes written to the analytics store and its log until the start-up pass
// logged its end and emptied the log,
// the size of the store it keeps, their ratio; what the main process sent to the disk in all
// (/proc/PID/io write_bytes less cancelled_write_bytes); and when the pass indexed its first
// repository against the moment every status was shown.
//
//   qm_status_stream_bench BUILD COUNTS PAIRS [CATCHUP [CATCHUP-COUNT]]
//   (COUNTS: comma-separated, e.g. 300,1000,3000,10000)
#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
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

// The program in a virtual display, driven through WebDriver, in the home `env` points at.
class Window {
public:
    Window(TempEnv& env, const fs::path& build, const std::string& log_filter) {
        const int inspector = free_port();
        env.set("QVX_TEST_AUTOMATION", "1");
        env.set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(inspector));
        env.set("RUST_LOG", log_filter);
        env.set("NO_COLOR", "1");
        started_ = epoch_ms();
        app_.emplace(std::vector<std::string>{(build / "bin" / "quillmoor").string()}, env.root() / "app.log");
        const int port = free_port();
        driver_.emplace(std::vector<std::string>{"WebKitWebDriver",
                                                 "--port=" + std::to_string(port),
                                                 "--target=127.0.0.1:" + std::to_string(inspector)},
                        env.root() / "driver.log");
        wd_.emplace(port, inspector);
    }

    pid_t pid() const { return app_->pid(); }
    double started() const { return started_; }
    std::string output() const { return app_->output(); }
    WebDriver& wd() { return *wd_; }

    // The wall-clock time of the page's mark, 0 while it is not made.
    double mark(const std::string& name) {
        const json v = wd_->execute(
            "const m = performance.getEntriesByName(arguments[0], 'mark')[0];"
            "return m ? performance.timeOrigin + m.startTime : null;",
            json::array({name}));
        return v.is_number() ? v.get<double>() : 0.0;
    }

    void wait_mark(const std::string& name, double& at, std::chrono::milliseconds limit) {
        if (!wait_until([&] { return (at = mark(name)) > 0; }, limit))
            throw std::runtime_error("the page never made its mark " + name + "\n" + output());
    }

private:
    double started_ = 0;
    std::optional<BackgroundProcess> app_;
    std::optional<BackgroundProcess> driver_;
    std::optional<WebDriver> wd_;
};

// The frame probe: from its first run on, until every status is shown, the gaps between two
// animation frames longer than two frames, as [start (wall clock), length]. Installed once per
// page; answers [gaps, installed at (wall clock), done].
constexpr const char* kFrameProbe = R"(
const f = window.__qmFrames || (window.__qmFrames = (() => {
  const p = { gaps: [], last: performance.now(), from: performance.timeOrigin + performance.now(), done: false };
  const step = () => {
    const now = performance.now();
    if (now - p.last > 33) p.gaps.push([performance.timeOrigin + p.last, now - p.last]);
    p.last = now;
    if (performance.getEntriesByName('qm:statuses-done', 'mark').length) p.done = true;
    else requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
  return p;
})());
return [f.gaps, f.from, f.done];
)";

struct StreamRun {
    double stream_ms = 0;        // first painted list to every status shown
    double longest_frame_ms = 0; // the longest frame from the probe's first run on
    double live_frame_ms = 0;    // the longest after the application's own list was painted
    double probe_lead_ms = 0;    // how long before the last status the frame probe ran
    double peak_mb = 0;
    double private_peak_mb = 0;
};

StreamRun stream_start(TempEnv& env, const fs::path& build) {
    Window w(env, build, "warn");
    PeakSampler peak(w.pid(), 50ms);
    StreamRun r;
    json probe;
    // The probe goes in with the first script the page runs for us, to see as many frames as it can.
    if (!wait_until([&] { return (probe = w.wd().execute(kFrameProbe, json::array())).is_array(); }, 60s))
        throw std::runtime_error("the page never ran the frame probe\n" + w.output());
    double first = 0, live = 0, done = 0;
    w.wait_mark("qm:first-list", first, 60s);
    w.wait_mark("qm:statuses-done", done, 300s);
    w.wait_mark("qm:list-live", live, 10s);
    wait_until([&] { return (probe = w.wd().execute(kFrameProbe, json::array()))[2].get<bool>(); }, 10s);
    r.stream_ms = done - first;
    double longest_at = 0;
    for (const auto& gap : probe[0]) {
        const double at = gap[0].get<double>(), length = gap[1].get<double>();
        if (length > r.longest_frame_ms) {
            r.longest_frame_ms = length;
            longest_at = at;
        }
        if (at >= live) r.live_frame_ms = std::max(r.live_frame_ms, length);
    }
    r.probe_lead_ms = done - probe[1].get<double>();
    if (std::getenv("QM_BENCH_VERBOSE"))
        std::fprintf(stderr, "  run: stream %.0f ms, longest frame %.0f ms at %+.0f ms from the first list (live list at %+.0f), "
                     "after the live list %.0f ms\n", r.stream_ms, r.longest_frame_ms, longest_at - first, live - first,
                     r.live_frame_ms);
    if (std::getenv("QM_BENCH_VERBOSE"))
        for (const auto& gap : probe[0])
            if (gap[1].get<double>() > 50)
                std::fprintf(stderr, "    frame of %.0f ms at %+.0f ms\n", gap[1].get<double>(), gap[0].get<double>() - first);
    // What the page does once the statuses are in (the store's upkeep, its last render) is part
    // of the peak.
    std::this_thread::sleep_for(1s);
    r.peak_mb = peak.peak_mb();
    r.private_peak_mb = peak.private_peak_mb();
    return r;
}

// The repositories' own folders, in name order.
std::vector<fs::path> fixture_repos(const fs::path& fixtures) {
    std::vector<fs::path> repos;
    for (const auto& e : fs::directory_iterator(fixtures))
        if (e.is_directory()) repos.push_back(fs::canonical(e.path()));
    std::ranges::sort(repos);
    return repos;
}

// `git status --porcelain=v2 --branch` in every repository, as many at once as there are cores.
double xargs_git(const std::vector<fs::path>& repos) {
    std::string input;
    for (const auto& p : repos) input += p.string() + '\0';
    const std::string jobs = std::to_string(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
    const double t0 = epoch_ms();
    auto r = run_command({"xargs", "-0", "-P" + jobs, "-I{}", "git", "-C", "{}", "status", "--porcelain=v2", "--branch"}, {},
                         input);
    const double spent = epoch_ms() - t0;
    if (r.exit_code != 0) throw std::runtime_error("xargs git status failed: " + r.err.substr(0, 400));
    return spent;
}

struct MinMedian {
    double min = 0, median = 0;
};

MinMedian min_median(std::vector<double> v) {
    std::ranges::sort(v);
    return {v.front(), v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2};
}

void stream_rows(const fs::path& build, const fs::path& fixtures, int count, int pairs) {
    const auto repos = fixture_repos(fixtures);
    TempEnv env;
    configure_home(build, {fixtures});
    stream_start(env, build);  // not counted: leaves what a later start finds
    std::vector<double> ours, git, ratio, frame, live_frame, lead, peak, private_peak;
    for (int i = 0; i < pairs; ++i) {
        const StreamRun r = stream_start(env, build);
        const double g = xargs_git(repos);
        ours.push_back(r.stream_ms);
        git.push_back(g);
        ratio.push_back(r.stream_ms / g);
        frame.push_back(r.longest_frame_ms);
        live_frame.push_back(r.live_frame_ms);
        lead.push_back(r.probe_lead_ms);
        peak.push_back(r.peak_mb);
        private_peak.push_back(r.private_peak_mb);
    }
    const auto o = min_median(ours), g = min_median(git), q = min_median(ratio), f = min_median(frame),
               lf = min_median(live_frame), l = min_median(lead), p = min_median(peak), pp = min_median(private_peak);
    std::printf("%6d repositories, %d pairs (min / median)\n", count, pairs);
    std::printf("  window, first list to every status  %8.0f / %8.0f ms\n", o.min, o.median);
    std::printf("  xargs -P%ld git status               %8.0f / %8.0f ms\n", ::sysconf(_SC_NPROCESSORS_ONLN), g.min, g.median);
    std::printf("  ratio window / git                  %8.2f / %8.2f\n", q.min, q.median);
    std::printf("  longest frame meanwhile             %8.0f / %8.0f ms (the probe saw the last %.0f ms, median)\n", f.min,
                f.median, l.median);
    std::printf("    after the live list was painted   %8.0f / %8.0f ms\n", lf.min, lf.median);
    std::printf("  main process peak (PSS)             %8.1f / %8.1f MB (private %.1f / %.1f MB)\n", p.min, p.median, pp.min,
                pp.median);
    std::fflush(stdout);
}

// A log line's time ("2024-05-01T10:00:00.123456Z ..."), in ms since the epoch; 0 when it has none.
double log_time_ms(const std::string& line) {
    std::tm tm{};
    int micros = 0;
    if (std::sscanf(line.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec, &micros) != 7)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<double>(::timegm(&tm)) * 1000.0 + micros / 1000.0;
}

// A figure of /proc/PID/io ("write_bytes", "cancelled_write_bytes"); -1 when it cannot be read.
long io_figure(pid_t pid, const std::string& name) {
    std::ifstream in(fmt::format("/proc/{}/io", pid));
    std::string key;
    long value = 0;
    while (in >> key >> value)
        if (key == name + ":") return value;
    return -1;
}

// The bytes the traced process wrote to files whose path holds `part`, from an strace log of
// pwrite64 with file names ("PID pwrite64(FD</path>, ..., N, OFFSET) = N").
double traced_bytes(const fs::path& trace, const std::string& part) {
    std::ifstream in(trace);
    double total = 0;
    for (std::string line; std::getline(in, line);) {
        const auto open = line.find("pwrite64(");
        if (open == std::string::npos || line.find(part, open) == std::string::npos) continue;
        const auto eq = line.rfind(") = ");
        if (eq != std::string::npos) total += std::atof(line.c_str() + eq + 4);
    }
    return total;
}

// The bytes the traced process wrote to each file (not to pipes or sockets), from an strace log
// of write calls with file names ("PID write(FD</path>, ..., N) = N").
std::map<std::string, double> traced_by_file(const fs::path& trace) {
    std::map<std::string, double> by_file;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const auto open = line.find("(");
        const auto lt = line.find('<', open), gt = line.find(">,", open);
        if (open == std::string::npos || lt == std::string::npos || gt == std::string::npos || lt + 1 >= line.size() ||
            line[lt + 1] != '/')
            continue;
        const auto eq = line.rfind(") = ");
        if (eq != std::string::npos) by_file[line.substr(lt + 1, gt - lt - 1)] += std::atof(line.c_str() + eq + 4);
    }
    return by_file;
}

// Every byte of the regular files under `root`.
double bytes_under(const fs::path& root) {
    double total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) total += static_cast<double>(it->file_size(ec));
    }
    return total;
}

void catchup_rows(const fs::path& build, const fs::path& fixtures, int count, int runs) {
    std::vector<double> store_written, disk_written, kept, ratio, disk_ratio, after;
    for (int i = 0; i < runs; ++i) {
        TempEnv env;
        configure_home(build, {fixtures});
        Window w(env, build, "warn,quillmoor_lib::app=info,quillmoor_lib::analytics=info");
        // Every write SQLite makes to the store and its log is a pwrite64: traced in the main
        // process, and only those, from the first painted list on (before the pass starts, after
        // the web processes did: they are not followed), they are the pass's writes.
        double first = 0, done = 0;
        w.wait_mark("qm:first-list", first, 60s);
        const fs::path trace = env.root() / "writes.trace";
        const double home_before = bytes_under(env.root());
        const double disk_before =
            static_cast<double>(io_figure(w.pid(), "write_bytes") - io_figure(w.pid(), "cancelled_write_bytes"));
        BackgroundProcess tracer({"strace", "-f", "-qq", "-s", "0", "-y", "-e", "trace=pwrite64,write,writev,pwritev", "-o", trace.string(), "-p",
                                  std::to_string(w.pid())},
                                 env.root() / "strace.log");
        // A first start indexes every repository once, one after another, under the tracer: the
        // limits grow with the count (a busy machine took about a quarter of a second each).
        const auto statuses_limit = std::max<std::chrono::milliseconds>(300s, std::chrono::milliseconds(30) * count);
        const auto pass_limit = std::max<std::chrono::milliseconds>(600s, std::chrono::milliseconds(400) * count);
        w.wait_mark("qm:statuses-done", done, statuses_limit);
        if (!wait_until([&] { return w.output().find("analytics indexer boot pass done") != std::string::npos; }, pass_limit))
            throw std::runtime_error("the analytics start-up pass never ended\n" + w.output().substr(0, 2000));
        // The pass ends by moving its log into the file and emptying it: what is kept is then
        // the file (and what the log still holds if that could not be done).
        const fs::path store = env.config_home() / "quillmoor" / "analytics" / "store.db";
        auto size_of = [](const fs::path& file) {
            std::error_code ec;
            const auto size = fs::file_size(file, ec);
            return ec ? 0.0 : static_cast<double>(size);
        };
        const fs::path log = store.string() + "-wal";
        wait_until([&] { return size_of(log) == 0; }, 30s);
        tracer.stop();
        // What reached the disk from the whole process: written, less what was dropped before
        // it went out (the log emptied while its pages were still in memory).
        const double disk = static_cast<double>(io_figure(w.pid(), "write_bytes") - io_figure(w.pid(), "cancelled_write_bytes"));
        const double size = size_of(store) + size_of(log);
        const double written = traced_bytes(trace, "/analytics/store.db");
        // Where the rest of what the process wrote went, and how much the home grew by.
        std::vector<std::pair<double, std::string>> files;
        double all_files = 0;
        for (const auto& [file, bytes] : traced_by_file(trace)) {
            all_files += bytes;
            std::string shown = file;
            if (shown.starts_with(env.root().string())) shown = "~" + shown.substr(env.root().string().size());
            files.emplace_back(bytes, shown);
        }
        std::ranges::sort(files, std::greater<>());
        const double home_grew = bytes_under(env.root()) - home_before;
        std::printf("  run %d: traced writes to files %.1f MB, the home grew %.1f MB; most written:\n", i + 1, all_files / 1e6,
                    home_grew / 1e6);
        std::printf("    the kernel's count of the main process's writes: %.1f MB before the first list, %.1f MB after it\n",
                    disk_before / 1e6, (disk - disk_before) / 1e6);
        for (std::size_t f = 0; f < std::min<std::size_t>(files.size(), 8); ++f)
            std::printf("    %8.2f MB  %s\n", files[f].first / 1e6, files[f].second.c_str());
        double first_write = 0;
        std::istringstream lines(w.output());
        for (std::string line; std::getline(lines, line);)
            if (line.find("analytics sync: ") != std::string::npos) {
                first_write = log_time_ms(line);
                break;
            }
        store_written.push_back(written / 1e6);
        disk_written.push_back(disk / 1e6);
        kept.push_back(size / 1e6);
        ratio.push_back(written / std::max(size, 1.0));
        disk_ratio.push_back(disk / std::max(size, 1.0));
        after.push_back(first_write > 0 ? first_write - done : 0);
    }
    const auto wr = min_median(store_written), d = min_median(disk_written), k = min_median(kept), q = min_median(ratio),
               dq = min_median(disk_ratio), a = min_median(after);
    std::printf("analytics catch-up, first start with %d repositories, %d runs (min / median)\n", count, runs);
    std::printf("  written to the store and its log     %8.1f / %8.1f MB\n", wr.min, wr.median);
    std::printf("  the store kept once the pass ended   %8.1f / %8.1f MB\n", k.min, k.median);
    std::printf("  ratio written / kept                 %8.2f / %8.2f\n", q.min, q.median);
    std::printf("  main process, to the disk, all files %8.1f / %8.1f MB (ratio to kept %.2f / %.2f)\n", d.min, d.median,
                dq.min, dq.median);
    std::printf("  first repository indexed, after the last status %+8.0f / %+8.0f ms\n", a.min, a.median);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = arguments(argc, argv, 3, "qm_status_stream_bench BUILD COUNTS PAIRS [CATCHUP [CATCHUP-COUNT]]");
    try {
        const fs::path build = fs::absolute(args[0]);
        const int pairs = std::max(0, std::stoi(args[2]));  // 0: only the catch-up
        std::vector<int> counts;
        std::istringstream listed(args[1]);
        for (std::string c; std::getline(listed, c, ',');)
            if (!c.empty()) counts.push_back(std::max(1, std::stoi(c)));
        const int catchup = args.size() > 3 ? std::stoi(args[3]) : 0;
        const int catchup_count = args.size() > 4 ? std::max(1, std::stoi(args[4])) : 3000;
        if (catchup > 0) counts.push_back(catchup_count);
        if (counts.empty()) throw std::runtime_error("no count of repositories given");
        // One set of repositories, the largest; the smaller ones are links to its first ones.
        const int largest = *std::ranges::max_element(counts);
        const fs::path all = build / "bench" / fmt::format("frontend-repos-{}", largest);
        made_fixtures(all, largest);
        auto fixtures_of = [&](int count) { return count == largest ? all : linked_fixtures(build, all, count); };
        for (std::size_t i = 0; pairs > 0 && i + (catchup > 0 ? 1 : 0) < counts.size(); ++i)
            stream_rows(build, fixtures_of(counts[i]), counts[i], pairs);
        if (catchup > 0) catchup_rows(build, fixtures_of(catchup_count), catchup_count, catchup);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qm_status_stream_bench: " << e.what() << "\n";
        return 1;
    }
}
