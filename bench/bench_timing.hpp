#pragma once
// What the benchmarks written in C++ share: the best (or the minimum and median) of several
// timed runs, and an outside program run to its end through the program's own runner.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/process.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs a program (no shell) to its end and answers its standard output; exit status 1 (grep's
// "nothing found") counts as a run, any other failure throws.
inline std::string run_output(const std::vector<std::string>& argv, const std::string& cwd = {}) {
    qm::process::Command c;
    c.program = argv.at(0);
    c.args.assign(argv.begin() + 1, argv.end());
    if (!cwd.empty()) c.cwd = cwd;
    auto ran = qm::process::run(c);
    if (!ran) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(ran.error().code));
    if (ran->exit_code != 0 && ran->exit_code != 1)
        throw std::runtime_error(argv[0] + " failed: " + ran->err.substr(0, 400));
    return std::move(ran->out);
}

inline std::size_t lines_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Runs a program to its end; the number of lines it printed.
inline std::size_t run_lines(const std::vector<std::string>& argv, const std::string& cwd = {}) {
    return lines_in(run_output(argv, cwd));
}

// The best of `runs` timings of `work`, which answers the amount of work it did.
struct Timed {
    double best_ms = 1e300;
    std::size_t work = 0;
};

inline Timed best_of(int runs, const std::function<std::size_t()>& work, const std::function<void()>& before = {}) {
    Timed t;
    for (int i = 0; i < runs; ++i) {
        if (before) before();
        const auto start = Clock::now();
        t.work = work();
        t.best_ms = std::min(t.best_ms, ms_since(start));
    }
    return t;
}

// The minimum and the median of some timings.
struct Spread {
    double min = 0, median = 0;
};

inline Spread spread(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    return {ms.front(), n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2};
}

}  // namespace bench
