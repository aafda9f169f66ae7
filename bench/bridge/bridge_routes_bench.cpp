// Two read routes of the loopback bridge against what a user would run instead, in the same
// run, with requests to /health timed all the while:
//   GET /repos over REPOS repositories (copies of one small repository, a few of them dirty)
//     against a sweep of `git status --porcelain=v2 --branch` on as many workers as the machine
//     has cores, and against the route's own body called in this process (what the bridge adds);
//   POST /file/history of a file few commits touch, 200 entries, against
//     `git log -n 200 -- FILE`, against the same command through quillmoor-invoke, and against
//     it through one `quillmoor-invoke --serve` (what the bridge adds to the command itself).
// Rounds alternate the contenders; medians and the median of the rounds' ratios are printed.
// Asserts nothing about time; exits non-zero only when something fails to run. Run it through
// bench/bridge/routes.sh, which gives it a throw-away HOME.
//
//   qm_bridge_routes_bench --work DIR --repo REPO --rare-file PATH --invoke PROGRAM
//                          [--repos N] [--runs N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../bench_timing.hpp"
#include "core/platform/process.hpp"
#include "core/config/app_config.hpp"
#include "core/platform/freed_memory.hpp"
#include "features/bridge/routes/file_routes.hpp"
#include "features/bridge/routes/status_routes.hpp"
#include "features/bridge/server/guard.hpp"
#include "features/bridge/server/router.hpp"
#include "loopback_bridge.hpp"
#include "raw_client.hpp"

namespace {
namespace fs = std::filesystem;
using namespace qm::bridge;
using bench::Clock;
using bench::ms_since;

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "bridge routes bench: %s\n", text.c_str());
    std::exit(1);
}

// One request on a connection of its own; its time in milliseconds. Anything but 200 ends the run.
double request_ms(std::uint16_t port, const std::string& token, const std::string& method, const std::string& path,
                  const std::string& body = {}) {
    qm::test::RawClient c(port);
    std::string head = fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\n", method, path,
                                   port, token);
    if (method == "POST") head += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n", body.size());
    const auto start = Clock::now();
    c.send(head + "\r\n" + body);
    auto reply = c.reply(std::chrono::minutes(5));
    const double ms = ms_since(start);
    if (!reply || reply->status != 200)
        fail(fmt::format("{} {} was answered {}: {}", method, path, reply ? reply->status : 0,
                         reply ? reply->body.substr(0, 300) : std::string("nothing")));
    return ms;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// GET /health on fresh connections, one after the other, while the heavy requests run.
class HealthProbe {
public:
    HealthProbe(std::uint16_t port, std::string token)
        : thread_([this, port, token = std::move(token)] {
              while (!stop_) {
                  const double ms = request_ms(port, token, "GET", "/health");
                  if (measuring_) times_.push_back(ms);
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~HealthProbe() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void measure(bool on) { measuring_ = on; }
    std::vector<double> times() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return times_;
    }

private:
    std::atomic<bool> stop_ = false;
    std::atomic<bool> measuring_ = false;
    std::vector<double> times_;  // written by the probe's thread only, read once it ended
    std::thread thread_;
};

// REPOS repositories of 120 files in 12 folders each; every tenth has an edited and an untracked
// file. Made once from one template by copying, then each one's index refreshed.
std::vector<std::string> make_repositories(const fs::path& code, int count) {
    const fs::path tmpl = code.parent_path() / "template";
    if (!fs::exists(tmpl / ".git")) {
        fs::create_directories(tmpl);
        bench::run_output({"git", "-C", tmpl.string(), "init", "-q", "-b", "main"});
        for (int d = 0; d < 12; ++d) {
            fs::create_directories(tmpl / fmt::format("dir{:02}", d));
            for (int f = 0; f < 10; ++f) {
                std::FILE* out = std::fopen((tmpl / fmt::format("dir{:02}/file{:02}.txt", d, f)).c_str(), "w");
                for (int line = 0; line < 40; ++line) std::fprintf(out, "line %d of file %d in folder %d\n", line, f, d);
                std::fclose(out);
            }
        }
        bench::run_output({"git", "-C", tmpl.string(), "add", "-A"});
        bench::run_output({"git", "-C", tmpl.string(), "-c", "user.name=Ada Quill", "-c", "user.email=ada@example.com",
                           "commit", "-q", "-m", "first"});
    }
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        const fs::path repo = code / fmt::format("repo{:03}", i);
        if (!fs::exists(repo / ".git")) {
            fs::copy(tmpl, repo, fs::copy_options::recursive);
            if (i % 10 == 0) {
                std::FILE* edit = std::fopen((repo / "dir00/file00.txt").c_str(), "a");
                std::fputs("an edit\n", edit);
                std::fclose(edit);
                std::FILE* added = std::fopen((repo / "notes.txt").c_str(), "w");
                std::fputs("untracked\n", added);
                std::fclose(added);
            }
            bench::run_output({"git", "-C", repo.string(), "update-index", "-q", "--refresh"});
        }
        out.push_back(repo.string());
    }
    return out;
}

// `git status` over every repository, on as many workers as the machine has cores.
void git_status_sweep(const std::vector<std::string>& repos, unsigned workers) {
    std::atomic<std::size_t> next = 0;
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < repos.size(); i = next++)
                bench::run_output({"git", "-C", repos[i], "status", "--porcelain=v2", "--branch"});
        });
    for (auto& t : threads) t.join();
}

// One `quillmoor-invoke --serve` child: a request per line, its answer line read back. The
// command as the window runs it, without a process start or a library load per call.
class ServeChild {
public:
    explicit ServeChild(const std::string& invoke) {
        qm::process::Command c;
        c.program = invoke;
        c.args = {"--serve"};
        auto started = qm::process::PipedChild::start(c);
        if (!started) fail("cannot start " + invoke + " --serve");
        child_ = std::move(*started);
        in_ = child_->take_stdin();
        out_ = child_->take_stdout();
    }

    // The answer line of one call; anything but an ok answer ends the run.
    std::string call(const std::string& cmd, const nlohmann::json& args) {
        const std::string line = nlohmann::json{{"cmd", cmd}, {"args", args}, {"id", ++id_}}.dump() + "\n";
        if (!in_.write_all(line, std::nullopt)) fail("the --serve child stopped reading");
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string answer = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (answer.find("\"ok\":true") == std::string::npos) fail(cmd + " through --serve: " + answer.substr(0, 300));
                return answer;
            }
            char chunk[65536];
            auto n = out_.read_some(chunk, sizeof chunk);
            if (!n || *n == 0) fail("the --serve child ended");
            buffer_.append(chunk, *n);
        }
    }

private:
    std::unique_ptr<qm::process::PipedChild> child_;
    qm::process::PipeEnd in_, out_;
    std::string buffer_;
    int id_ = 0;
};

void write_config(std::vector<std::string> roots, std::vector<std::string> extra_paths) {
    qm::state::AppConfig config;
    config.roots = std::move(roots);
    config.extra_paths = std::move(extra_paths);
    config.max_depth = 2;
    qm::state::write_config_file(config);
}

}  // namespace

int main(int argc, char** argv) {
    // The bridge lives in the window's process, whose threads share a few heaps, as those of the
    // --serve driver it is measured against do: so here, before any other thread.
    qm::platform::share_heaps();
    std::string work, repo, rare, invoke;
    int repo_count = 300, runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--work") work = value;
        else if (key == "--repo") repo = value;
        else if (key == "--rare-file") rare = value;
        else if (key == "--invoke") invoke = value;
        else if (key == "--repos") repo_count = std::atoi(value.c_str());
        else if (key == "--runs") runs = std::atoi(value.c_str());
        else fail("unknown option " + key);
    }
    if (work.empty() || repo.empty() || rare.empty() || invoke.empty())
        fail("usage: qm_bridge_routes_bench --work DIR --repo REPO --rare-file PATH --invoke PROGRAM [--repos N] [--runs N]");

    bench::LoopbackBridge bridge;
    bridge.serve();
    const std::string& token = bridge.token;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

    // ---- /repos over the repositories ----
    const fs::path code = fs::path(work) / "code";
    fs::create_directories(code);
    std::fprintf(stderr, "making %d repositories in %s\n", repo_count, code.c_str());
    const auto repos = make_repositories(code, repo_count);
    write_config({code.string()}, {});
    request_ms(bridge.port(), token, "GET", "/repos");  // warm: discovery, indexes, caches
    git_status_sweep(repos, cores);

    HealthProbe probe(bridge.port(), token);
    std::vector<double> route, body, git, ratio_git, ratio_body;
    for (int round = 0; round < runs; ++round) {
        probe.measure(true);
        const double r = request_ms(bridge.port(), token, "GET", "/repos");
        probe.measure(false);
        auto start = Clock::now();
        git_status_sweep(repos, cores);
        const double g = ms_since(start);
        RouteCall call{*bridge.state, bridge.access, "", {}};
        start = Clock::now();
        const BridgeReply reply = repos_route(call);
        const double b = ms_since(start);
        if (reply.status != 200 || reply.body["repos"].size() != repos.size())
            fail(fmt::format("/repos listed {} of {} repositories", reply.body["repos"].size(), repos.size()));
        route.push_back(r);
        git.push_back(g);
        body.push_back(b);
        ratio_git.push_back(r / g);
        ratio_body.push_back(r / b);
    }
    std::printf("GET /repos over %zu repositories: %.1f ms; git status sweep on %u workers: %.1f ms; ratio %.2fx "
                "(median of %d rounds)\n",
                repos.size(), median(route), cores, median(git), median(ratio_git), runs);
    std::printf("  the route's body in this process: %.1f ms; the bridge adds %.1f%% (goal <= 10%%)\n", median(body),
                (median(ratio_body) - 1) * 100);

    // ---- /file/history of a rarely touched file ----
    write_config({}, {repo});
    const std::string history_body = nlohmann::json{{"path", repo}, {"file", rare}, {"limit", 200}}.dump();
    const std::string invoke_args = nlohmann::json{{"path", repo}, {"file", rare}, {"limit", 200}}.dump();
    const std::vector<std::string> git_log = {"git", "-C", repo, "log", "-n", "200", "--format=%H %an %at %s", "--", rare};
    request_ms(bridge.port(), token, "POST", "/file/history", history_body);
    const std::size_t git_lines = bench::run_lines(git_log);
    ServeChild serve(invoke);
    const nlohmann::json serve_args = nlohmann::json::parse(invoke_args);
    serve.call("file_history", serve_args);
    std::vector<double> h_route, h_git, h_invoke, h_serve, h_ratio_git, h_ratio_invoke, h_ratio_serve, h_body,
        h_scrub;
    for (int round = 0; round < runs; ++round) {
        probe.measure(true);
        const double r = request_ms(bridge.port(), token, "POST", "/file/history", history_body);
        probe.measure(false);
        auto start = Clock::now();
        bench::run_output(git_log);
        const double g = ms_since(start);
        start = Clock::now();
        bench::run_output({invoke, "file_history", invoke_args});
        const double v = ms_since(start);
        start = Clock::now();
        serve.call("file_history", serve_args);
        const double sv = ms_since(start);
        h_serve.push_back(sv);
        // The route's body in this process, and then what the guard does to its reply.
        start = Clock::now();
        RouteCall call{*bridge.state, bridge.access, "", {TrackedRepo{repo, repo}}};
        FileHistoryBody body{repo, rare, 200};
        const BridgeHttpReply reply = to_http(file_history_route(call, body));
        h_body.push_back(ms_since(start));
        start = Clock::now();
        if (scrub_bridge_reply(reply).status != 200) fail("the history reply could not be scrubbed");
        h_scrub.push_back(ms_since(start));
        h_ratio_serve.push_back(r / sv);
        h_route.push_back(r);
        h_git.push_back(g);
        h_invoke.push_back(v);
        h_ratio_git.push_back(r / g);
        h_ratio_invoke.push_back(r / v);
    }
    std::printf("POST /file/history of %s (%zu entries), limit 200: %.1f ms; git log -n 200: %.1f ms; ratio %.2fx\n",
                rare.c_str(), git_lines, median(h_route), median(h_git), median(h_ratio_git));
    std::printf("  quillmoor-invoke file_history: %.1f ms; the route takes %.2fx of it (goal <= 1.10x)\n",
                median(h_invoke), median(h_ratio_invoke));
    std::printf("  in this process: the route's body %.1f ms, the guard's scrub of its reply %.1f ms\n", median(h_body),
                median(h_scrub));
    std::printf("  the same command through --serve: min %.1f / median %.1f ms; the route takes min %.2fx / median "
                "%.2fx of it (goal <= 1.10x)\n",
                *std::min_element(h_serve.begin(), h_serve.end()), median(h_serve),
                *std::min_element(h_ratio_serve.begin(), h_ratio_serve.end()), median(h_ratio_serve));

    const std::vector<double> health = probe.times();
    std::printf("GET /health meanwhile: %zu requests, p50 %.2f ms, p99 %.2f ms (goal < 50 ms)\n", health.size(),
                percentile(health, 0.5), percentile(health, 0.99));
    return 0;
}
