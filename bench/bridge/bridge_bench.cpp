// The loopback bridge under load, against a static {"ok":true} route of the same HTTP server
// outside the guard, in the same run: wrk holds GET /health (guard, router, scrubbing) and the
// static route in turn and the requests per second, the 99th percentile and their ratio are
// printed; then 256 connections at once, one request while 64 connections stand idle, and a
// 5 MiB reply through the guard's scrubbing. Asserts nothing about time; exits non-zero only
// when something fails to run.
//
//   qm_bridge_bench [seconds per wrk run] [rounds]     (defaults: 10 s, 2 rounds)
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/platform/process.hpp"
#include "loopback_bridge.hpp"
#include "raw_client.hpp"

namespace {
using namespace qm::bridge;
using Clock = std::chrono::steady_clock;

struct WrkResult {
    double requests_per_sec = 0;
    double p99_ms = 0;
    long errors = 0;  // socket errors and non-2xx replies
    bool ran = false;
};

double to_ms(double value, const std::string& unit) {
    if (unit == "us") return value / 1000;
    if (unit == "s") return value * 1000;
    return value;
}

WrkResult wrk(std::uint16_t port, const std::string& path, int threads, int connections, int seconds, const std::string& token) {
    qm::process::Command cmd;
    cmd.program = "wrk";
    cmd.args = {"-t" + std::to_string(threads), "-c" + std::to_string(connections), "-d" + std::to_string(seconds) + "s",
                "--latency", "-H", "Authorization: Bearer " + token, fmt::format("http://127.0.0.1:{}{}", port, path)};
    auto out = qm::process::run(cmd);
    WrkResult r;
    if (!out || !out->success()) {
        std::fprintf(stderr, "bridge bench: wrk failed: %s\n", out ? out->err.c_str() : "it could not be started");
        return r;
    }
    const std::string& text = out->out;
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) r.requests_per_sec = std::stod(m[1]);
    if (std::regex_search(text, m, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))"))) r.p99_ms = to_ms(std::stod(m[1]), m[2]);
    if (std::regex_search(text, m, std::regex(R"(Non-2xx or 3xx responses:\s+(\d+))"))) r.errors += std::stol(m[1]);
    if (std::regex_search(text, m, std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
        r.errors += std::stol(m[1]) + std::stol(m[2]) + std::stol(m[3]) + std::stol(m[4]);
    r.ran = true;
    return r;
}

double one_request_ms(std::uint16_t port, const std::string& path, const std::string& token, std::size_t* bytes = nullptr) {
    qm::test::RawClient c(port);
    const auto start = Clock::now();
    c.send(fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\n\r\n", path, port, token));
    auto reply = c.reply(std::chrono::seconds(60));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!reply || reply->status != 200) {
        std::fprintf(stderr, "bridge bench: %s was not answered\n", path.c_str());
        std::exit(1);
    }
    if (bytes) *bytes = reply->body.size();
    return ms;
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;

    // A reply of 5 MiB of log-like text, as a large history or scan answer is.
    std::string large_body;
    {
        nlohmann::json lines = nlohmann::json::array();
        std::size_t size = 0;
        for (int i = 0; size < 5 * 1024 * 1024; ++i) {
            std::string line = fmt::format("commit {:040x} fetched from https://git.example.com/team/repo-{}.git into refs/heads/feature-{}", i, i % 97, i);
            size += line.size() + 3;
            lines.push_back(std::move(line));
        }
        large_body = nlohmann::json{{"lines", lines}, {"ok", true}}.dump();
    }
    bench::LoopbackBridge bridge;
    const std::string& token = bridge.token;
    bridge.router.route(get("/bench/large", [&](RouteCall&) { return BridgeReply{200, nlohmann::json::parse(large_body)}; }));
    bridge.serve();
    bench::Running static_route([](const BridgeRequest&) { return BridgeHttpReply{200, "application/json", R"({"ok":true})", {}}; });

    std::printf("bridge bench: wrk -t2 -c16 -d%ds --latency, GET /health through the guard against a static route, "
                "%d rounds each, alternating\n",
                seconds, rounds);
    double best_bridge = 0, best_static = 0, p99_bridge = 1e9, p99_static = 1e9;
    long errors = 0;
    for (int round = 0; round < rounds; ++round) {
        const WrkResult b = wrk(bridge.port(), "/health", 2, 16, seconds, token);
        const WrkResult s = wrk(static_route.port(), "/health", 2, 16, seconds, token);
        if (!b.ran || !s.ran) return 1;
        std::printf("  round %d: bridge %.0f req/s (p99 %.2f ms), static %.0f req/s (p99 %.2f ms)\n", round + 1,
                    b.requests_per_sec, b.p99_ms, s.requests_per_sec, s.p99_ms);
        best_bridge = std::max(best_bridge, b.requests_per_sec);
        best_static = std::max(best_static, s.requests_per_sec);
        p99_bridge = std::min(p99_bridge, b.p99_ms);
        p99_static = std::min(p99_static, s.p99_ms);
        errors += b.errors + s.errors;
    }
    const double ratio = best_static > 0 ? best_bridge / best_static : 0;
    std::printf("GET /health: %.0f req/s, p99 %.2f ms; static: %.0f req/s, p99 %.2f ms; ratio %.2fx (errors %ld)\n",
                best_bridge, p99_bridge, best_static, p99_static, ratio, errors);
    std::printf("  goals: >= 20000 req/s %s; p99 < 5 ms %s; >= 0.7x static %s\n", verdict(best_bridge >= 20000),
                verdict(p99_bridge < 5), verdict(ratio >= 0.7));

    const WrkResult wide = wrk(bridge.port(), "/health", 2, 256, seconds, token);
    const WrkResult wide_static = wrk(static_route.port(), "/health", 2, 256, seconds, token);
    if (!wide.ran || !wide_static.ran) return 1;
    std::printf("256 connections: %.0f req/s, p99 %.2f ms, errors %ld; static: %.0f req/s, p99 %.2f ms\n",
                wide.requests_per_sec, wide.p99_ms, wide.errors, wide_static.requests_per_sec, wide_static.p99_ms);
    std::printf("  goals: no errors %s; p99 < 50 ms %s\n", verdict(wide.errors == 0), verdict(wide.p99_ms < 50));

    std::vector<std::unique_ptr<qm::test::RawClient>> idle;
    for (int i = 0; i < 64; ++i) idle.push_back(std::make_unique<qm::test::RawClient>(bridge.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double idle_ms = 1e9;
    for (int i = 0; i < 5; ++i) idle_ms = std::min(idle_ms, one_request_ms(bridge.port(), "/health", token));
    std::printf("with 64 idle connections: GET /health in %.2f ms (goal < 100 ms %s)\n", idle_ms, verdict(idle_ms < 100));
    idle.clear();

    std::size_t bytes = 0;
    double large_ms = 1e9;
    for (int i = 0; i < 3; ++i) large_ms = std::min(large_ms, one_request_ms(bridge.port(), "/bench/large", token, &bytes));
    std::printf("a %.1f MiB reply scrubbed in %.0f ms (goal < 300 ms %s)\n", static_cast<double>(bytes) / (1024 * 1024),
                large_ms, verdict(large_ms < 300));
    return 0;
}
