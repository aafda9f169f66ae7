#pragma once
// What the window benchmarks share: the small fixture repositories, a home whose settings name
// the folders to scan, waiting for a condition, and the memory (PSS) of the program's processes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::bench {

namespace fs = std::filesystem;

// COUNT small repositories in `dir` (made once, kept): one commit each, every third with an
// untracked file. Made eight at a time: ten thousand of them one by one take many minutes.
inline void make_fixtures(const fs::path& dir, int count) {
    fs::create_directories(dir);
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::string failure;
    std::mutex failure_lock;
    auto work = [&] {
        for (int i; !failed && (i = next++) < count;) {
            try {
                fs::path p = dir / fmt::format("repo-{:04}", i);
                if (fs::exists(p / ".git" / "HEAD") && fs::exists(p / "README.md")) continue;
                fs::remove_all(p);
                test::GitRepo repo(p);
                repo.commit_file("README.md", fmt::format("repository {}\n", i), fmt::format("Start repository {}", i));
                if (i % 3 == 0) repo.write("notes.txt", "not committed yet\n");
            } catch (const std::exception& e) {
                std::lock_guard guard(failure_lock);
                failure = e.what();
                failed = true;
            }
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) workers.emplace_back(work);
    for (auto& w : workers) w.join();
    if (failed) throw std::runtime_error("making the fixture repositories failed: " + failure);
}

// The fixtures, made with a throw-away HOME and without git's sample hooks: ten thousand
// repositories take a tenth of the disk they would with them, and a status reads no hook.
inline void made_fixtures(const fs::path& fixtures, int count) {
    test::TempEnv env;
    const fs::path templates = env.root() / "no-templates";
    fs::create_directories(templates);
    env.set("GIT_TEMPLATE_DIR", templates.string());
    make_fixtures(fixtures, count);
}

// A folder of COUNT repositories: the first COUNT of the largest set, as links (the program
// lists each by the folder it leads to).
inline fs::path linked_fixtures(const fs::path& build, const fs::path& largest, int count) {
    const fs::path dir = build / "bench" / fmt::format("frontend-repo-links-{}", count);
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        const std::string name = fmt::format("repo-{:04}", i);
        std::error_code ec;
        if (fs::is_symlink(dir / name, ec)) continue;
        fs::create_directory_symlink(largest / name, dir / name);
    }
    return dir;
}

// The benchmark's arguments after its own name, or its usage line on standard error and exit
// status 2 when there are fewer than `count`.
inline std::vector<std::string> arguments(int argc, char** argv, int count, const char* usage) {
    if (argc - 1 < count) {
        std::fprintf(stderr, "usage: %s\n", usage);
        std::exit(2);
    }
    return std::vector<std::string>(argv + 1, argv + argc);
}

// The wall clock in milliseconds since the epoch, as the page's Date.now() counts it.
inline double epoch_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Points the settings of the home the environment names at `roots`, the folders it scans, past
// the first start.
inline void configure_home(const fs::path& build, const std::vector<fs::path>& roots) {
    const fs::path invoke = build / "bin" / "quillmoor-invoke";
    auto loaded = test::run_command({invoke.string(), "load_config", "{}"});
    if (loaded.exit_code != 0) throw std::runtime_error("load_config failed: " + loaded.out + loaded.err);
    nlohmann::json cfg = nlohmann::json::parse(loaded.out);
    cfg["roots"] = nlohmann::json::array();
    for (const auto& root : roots) cfg["roots"].push_back(root.string());
    // A user who has been through the first start: the list shows, not the setup screen.
    cfg["first_run_dismissed"] = true;
    auto saved = test::run_command({invoke.string(), "save_config", nlohmann::json{{"cfg", cfg}}.dump()});
    if (saved.exit_code != 0) throw std::runtime_error("save_config failed: " + saved.out + saved.err);
}

// A process's PSS in kB from /proc/PID/smaps_rollup; 0 when it cannot be read.
// (A process that ends while it is read fails the read: that is 0 too.)
inline long pss_kb(pid_t pid) try {
    std::ifstream in(fmt::format("/proc/{}/smaps_rollup", pid));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Pss:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        long kb = 0;
        fields >> kb;
        return kb;
    }
    return 0;
} catch (const std::exception&) {
    return 0;
}

// A process's private memory in kB (its pages no other process maps), from smaps_rollup; 0 when
// it cannot be read. Unlike PSS it does not depend on how many other processes on the machine
// map the same libraries.
inline long private_kb(pid_t pid) try {
    std::ifstream in(fmt::format("/proc/{}/smaps_rollup", pid));
    long total = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Private_Clean:", 0) != 0 && line.rfind("Private_Dirty:", 0) != 0) continue;
        std::istringstream fields(line.substr(line.find(':') + 1));
        long kb = 0;
        fields >> kb;
        total += kb;
    }
    return total;
} catch (const std::exception&) {
    return 0;
}

// -1 when it cannot be read (the process has ended).
inline pid_t parent_of(pid_t pid) try {
    // "PID (COMM) STATE PPID ...": the command may hold spaces and parentheses; the last ')' ends it.
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
} catch (const std::exception&) {
    return -1;
}

// The program's child processes whose program file is named `exe`.
inline std::vector<pid_t> children_named(pid_t app, const std::string& exe) {
    std::vector<pid_t> out;
    std::error_code walk;
    for (fs::directory_iterator it("/proc", walk), end; !walk && it != end; it.increment(walk)) {
        const fs::directory_entry& e = *it;
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (parent_of(pid) != app) continue;
        std::error_code ec;
        if (fs::read_symlink(e.path() / "exe", ec).filename().string() == exe) out.push_back(pid);
    }
    return out;
}

// The peak PSS and private memory of the program's main process, and the peak PSS of its child
// processes named `helper` (none when empty), sampled every `period` until destroyed.
class PeakSampler {
public:
    PeakSampler(pid_t app, std::chrono::milliseconds period, std::string helper = {})
        : app_(app), period_(period), helper_(std::move(helper)), thread_([this] { loop(); }) {}
    ~PeakSampler() {
        stop_ = true;
        thread_.join();
    }
    double peak_mb() const { return peak_kb_.load() / 1024.0; }
    double private_peak_mb() const { return private_peak_kb_.load() / 1024.0; }
    double helper_peak_mb() const { return helper_peak_kb_.load() / 1024.0; }

private:
    void loop() {
        while (!stop_) {
            peak_kb_ = std::max(peak_kb_.load(), pss_kb(app_));
            private_peak_kb_ = std::max(private_peak_kb_.load(), private_kb(app_));
            if (!helper_.empty())
                for (const pid_t helper : children_named(app_, helper_)) helper_peak_kb_ = std::max(helper_peak_kb_.load(), pss_kb(helper));
            std::this_thread::sleep_for(period_);
        }
    }
    pid_t app_;
    std::chrono::milliseconds period_;
    std::string helper_;
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_kb_{0}, private_peak_kb_{0}, helper_peak_kb_{0};
    std::thread thread_;
};

}  // namespace qm::bench
