// The bridge's heavier routes against the same work done without it, in the same run, on
// real-shaped data in a temporary home folder:
//  - POST /security/secrets/scan_repo over a tree of many small files (a few holding secrets)
//    against `git grep -E` with the scanner's twelve rules written as extended expressions; the
//    ratio bridge / git grep is printed (goal <= 3x);
//  - POST /ai/weekly (no provider: the digest from Git alone) over many repositories while wrk
//    holds GET /health; the digest's time and /health's 99th percentile under that load are
//    printed (goal p99 < 50 ms).
// Asserts nothing about time; exits non-zero only when something fails to run.
//
//   qm_bridge_work_bench [files] [repositories] [wrk seconds]   (defaults: 100000, 300, 10)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../bench_timing.hpp"
#include "core/config/app_config.hpp"
#include "loopback_bridge.hpp"
#include "raw_client.hpp"
#include "recording_app.hpp"

namespace {
namespace fs = std::filesystem;

// The scanner's rules as `git grep -E` reads them.
const std::vector<std::string> kRulesAsEre = {
    R"(\b(AKIA|ASIA|AGPA|AIDA|AROA|AIPA|ANPA|ANVA|ASCA)[A-Z0-9]{16}\b)",
    R"(\b(ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{36}\b)",
    R"(\bgithub_pat_[A-Za-z0-9_]{82}\b)",
    R"(\bxox[abprs]-[A-Za-z0-9-]{10,}\b)",
    R"(\bglpat-[A-Za-z0-9_-]{20,}\b)",
    R"(\bsk-ant-[A-Za-z0-9_-]{32,}\b)",
    R"(\bsk-[A-Za-z0-9_-]{32,}\b)",
    R"(\b(sk_live|sk_test|rk_live|rk_test|pk_live)_[A-Za-z0-9]{20,}\b)",
    R"(\bAIza[A-Za-z0-9_-]{35}\b)",
    R"(-----BEGIN ((RSA|EC|DSA|OPENSSH|PGP|ENCRYPTED) )?PRIVATE KEY-----)",
    R"([Bb][Ee][Aa][Rr][Ee][Rr][[:space:]]+[A-Za-z0-9_.=-]{20,})",
    R"(\beyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\b)",
};

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void git(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-C", dir.string(), "-c", "user.name=Bench", "-c", "user.email=bench@example.test"});
    bench::run_output(args);
}

// A source tree: files of a few dozen lines in nested folders, one in 500 holding a key.
void make_tree(const fs::path& root, int files) {
    git(root.parent_path(), {"init", "-q", root.string()});
    for (int i = 0; i < files; ++i) {
        std::string text;
        for (int line = 0; line < 30; ++line)
            text += fmt::format("    let value_{} = compute(input_{}, \"label {}\");\n", line, i, line);
        if (i % 500 == 0) text += "AWS_KEY=AKIA" + std::string("IOSFODNN7EXAMPLE") + "\n";
        write(root / fmt::format("src/m{:03}/d{:02}/f{}.rs", i % 200, (i / 200) % 50, i), text);
    }
}

void make_repos(const fs::path& root, int repos) {
    for (int r = 0; r < repos; ++r) {
        const fs::path repo = root / fmt::format("repo-{:03}", r);
        git(root, {"init", "-q", repo.string()});
        for (int c = 0; c < 3; ++c) git(repo, {"commit", "-q", "--allow-empty", "-m", fmt::format("Change {} of {}", c, r)});
    }
}

struct Reply {
    int status = 0;
    std::string body;
};

Reply post(std::uint16_t port, const std::string& path, const std::string& token, const std::string& body) {
    qm::test::RawClient c(port);
    c.send(fmt::format("POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\nContent-Type: "
                       "application/json\r\nContent-Length: {}\r\n\r\n{}",
                       path, port, token, body.size(), body));
    auto reply = c.reply(std::chrono::seconds(600));
    if (!reply) return {};
    return {reply->status, reply->body};
}

double p99_of_wrk(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))"))) return -1;
    const double v = std::stod(m[1]);
    return m[2] == "us" ? v / 1000 : m[2] == "s" ? v * 1000 : v;
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repos = argc > 2 ? std::atoi(argv[2]) : 300;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;

    // A home of the bench's own: config.toml tracks the two folders made below.
    const fs::path home = fs::temp_directory_path() / fmt::format("qm-bridge-work-{}", ::getpid());
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    const fs::path tree_parent = home / "tree", repos_root = home / "repos";
    fs::create_directories(tree_parent);
    fs::create_directories(repos_root);
    qm::state::AppConfig config;
    config.roots = {tree_parent.string(), repos_root.string()};
    config.max_depth = 2;
    qm::state::write_config_file(config);

    std::printf("bridge work bench: %d files, %d repositories (in %s)\n", files, repos, home.c_str());
    const fs::path tree = tree_parent / "app";
    make_tree(tree, files);
    make_repos(repos_root, repos);

    bench::LoopbackBridge bridge;
    bridge.state->app_handle = std::make_shared<qm::test::RecordingApp>();  // the digest asks for one
    bridge.serve();
    const std::uint16_t port = bridge.port();
    const std::string& token = bridge.token;

    // The scan, best of three each, against git grep with the same rules over the same files.
    const std::string scan_body = nlohmann::json{{"path", tree.string()}, {"max_files", files + 1}}.dump();
    double scan_ms = 1e18, grep_ms = 1e18;
    std::size_t findings = 0, grep_lines = 0;
    std::vector<std::string> grep{"git", "-C", tree.string(), "grep", "--no-index", "-n", "-I", "-E"};
    for (const std::string& rule : kRulesAsEre) grep.insert(grep.end(), {"-e", rule});
    for (int i = 0; i < 3; ++i) {
        auto start = bench::Clock::now();
        const Reply r = post(port, "/security/secrets/scan_repo", token, scan_body);
        scan_ms = std::min(scan_ms, bench::ms_since(start));
        if (r.status != 200) {
            std::fprintf(stderr, "bridge work bench: the scan answered %d %s\n", r.status, r.body.substr(0, 300).c_str());
            return 1;
        }
        findings = nlohmann::json::parse(r.body)["findings"].size();
        start = bench::Clock::now();
        grep_lines = bench::lines_in(bench::run_output(grep));
        grep_ms = std::min(grep_ms, bench::ms_since(start));
    }
    const double scan_ratio = scan_ms / grep_ms;
    std::printf("secret scan: bridge %.0f ms (%zu findings), git grep -E %.0f ms (%zu lines); ratio %.2fx (goal <= 3x %s)\n",
                scan_ms, findings, grep_ms, grep_lines, scan_ratio, verdict(scan_ratio <= 3));

    // /health alone, then while the weekly digest runs one request after another.
    auto wrk = [&](int secs) {
        return bench::run_output({"wrk", "-t2", "-c16", fmt::format("-d{}s", secs), "--latency", "-H",
                                  "Authorization: Bearer " + token, fmt::format("http://127.0.0.1:{}/health", port)});
    };
    const double idle_p99 = p99_of_wrk(wrk(seconds));
    std::atomic<bool> loaded{true};
    std::atomic<int> digests{0};
    double digest_ms = 1e18;
    std::string digest_error;
    std::thread weekly([&] {
        while (loaded) {
            const auto start = bench::Clock::now();
            const Reply r = post(port, "/ai/weekly", token, "{}");
            if (r.status != 200) {
                digest_error = r.body.substr(0, 300);
                return;
            }
            digest_ms = std::min(digest_ms, bench::ms_since(start));
            ++digests;
        }
    });
    const double loaded_p99 = p99_of_wrk(wrk(seconds));
    loaded = false;
    weekly.join();
    if (!digest_error.empty()) {
        std::fprintf(stderr, "bridge work bench: /ai/weekly failed: %s\n", digest_error.c_str());
        return 1;
    }
    std::printf("/ai/weekly over %d repositories: best %.0f ms (%d digests during the run)\n", repos, digest_ms,
                digests.load());
    std::printf("GET /health p99: %.2f ms alone, %.2f ms beside the digests (goal < 50 ms %s)\n", idle_p99, loaded_p99,
                verdict(loaded_p99 >= 0 && loaded_p99 < 50));
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
