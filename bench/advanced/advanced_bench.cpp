// The repository storage readings against the tools a user would compare them with, in the same
// run: the disk-usage walk of a 100k-file tree against `du -sb`, the object-store summary of 100k
// loose objects against `git count-objects -v`, and a 5,000-entry reflog read against
// `git reflog -n 5000`. Prints each pair's median and the ratio (ours / theirs); exits non-zero
// only when something fails to run or a reading disagrees with the tool's.
//
//   qm_advanced_bench <data-folder> [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/process.hpp"
#include "features/advanced/maintenance/storage.hpp"
#include "git/reflog.hpp"

namespace fs = std::filesystem;

namespace {

// Data is reused for as long as this file exists, so a change to what `make_data` writes needs a
// new name here, or old data would be measured.
constexpr const char* kMarker = ".qm-bench-advanced-v1";
constexpr int kFiles = 100000;
constexpr int kPerFolder = 100;
// The git command in `main` repeats this number as text; the two must change together, or the
// entry counts differ.
constexpr int kReflog = 5000;

// Skips the system-wide git configuration and git's optional locks, and supplies an identity, so
// that the commit in `make_data` works for a user who has none configured.
qm::process::Command tool(const fs::path& cwd, std::string program, std::vector<std::string> args) {
    qm::process::Command c;
    c.program = std::move(program);
    c.args = std::move(args);
    c.cwd = cwd;
    c.env = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_OPTIONAL_LOCKS", "0"},
             {"GIT_AUTHOR_NAME", "Bench"}, {"GIT_AUTHOR_EMAIL", "bench@example.invalid"},
             {"GIT_COMMITTER_NAME", "Bench"}, {"GIT_COMMITTER_EMAIL", "bench@example.invalid"}};
    return c;
}

// Any failure ends the whole process, so callers use the output unchecked. `program` is copied
// into the command, not moved, because the failure message still needs it.
std::string run(const fs::path& cwd, std::string program, std::vector<std::string> args, std::string input = {}) {
    auto c = tool(cwd, program, std::move(args));
    if (!input.empty()) c.input = std::move(input);
    auto out = qm::process::run(c);
    if (!out || !out->success()) {
        std::fprintf(stderr, "%s failed in %s: %s\n", program.c_str(), cwd.c_str(), out ? out->err.c_str() : "not started");
        std::exit(1);
    }
    return out->out;
}

// The tree (100k files of distinct content in 1,000 folders), a repository holding each of them
// as a loose object, and one with a 5,000-entry HEAD reflog; made once.
void make_data(const fs::path& root) {
    if (fs::exists(root / kMarker)) return;
    std::fprintf(stderr, "making the benchmark data in %s (once)\n", root.c_str());
    // Clears what an interrupted attempt left behind. Everything in the folder goes, so the data
    // folder must be one kept for this benchmark.
    fs::remove_all(root);
    const fs::path tree = root / "tree";
    std::string paths;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path dir = tree / ("d" + std::to_string(i / kPerFolder));
        // Creates each folder on reaching its first file: i = 0, 100, 200 and so on.
        if (i % kPerFolder == 0) fs::create_directories(dir);
        const fs::path file = dir / ("f" + std::to_string(i) + (i % 3 ? ".txt" : ".c"));
        // The number in the first line makes every file's content distinct, so 100,000 files give
        // 100,000 objects. File 250 has 9 bytes of heading and 114 of filler.
        std::ofstream(file, std::ios::binary) << "file " << i << "\n" << std::string(64 + i % 200, 'x');
        paths += file.string() + "\n";
    }
    const fs::path odb = root / "odb";
    fs::create_directories(odb);
    run(odb, "git", {"init", "-q", "-b", "main"});
    // One git process takes all the paths on its input. They must be absolute, since it runs in
    // `odb` and not beside the tree.
    run(odb, "git", {"hash-object", "-w", "--stdin-paths"}, paths);

    const fs::path reflog = root / "reflog";
    fs::create_directories(reflog);
    run(reflog, "git", {"init", "-q", "-b", "main"});
    // A real commit creates the HEAD log and gives an id that the generated entries can point to.
    run(reflog, "git", {"commit", "-q", "--allow-empty", "-m", "first"});
    const std::string head = run(reflog, "git", {"rev-parse", "HEAD"}).substr(0, 40);
    // Replaces the commit's own entry, so the log holds exactly the 5,000 written here, one second
    // apart.
    std::ofstream log(reflog / ".git/logs/HEAD", std::ios::trunc);
    for (int i = 0; i < kReflog; ++i)
        log << std::string(40, '0') << ' ' << head << " Bench <bench@example.invalid> " << 1700000000 + i
            << " +0000\tupdate: entry " << i << '\n';
    log.close();
    // Written last: a run that stops earlier leaves no marker, and the next one starts afresh.
    std::ofstream(root / kMarker) << "ok\n";
}

// Takes the element at half the count: the third of five times, and also the third of four, with
// no averaging. `runs` must be at least 1, or there is no element to read.
double median_ms(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double ours, const char* theirs_name, double theirs) {
    std::printf("%-20s %9.1f ms   %-24s %9.1f ms   ratio %.2f\n", what, ours, theirs_name, theirs, ours / theirs);
}

// Finds the first `key: ` anywhere in the text, so a key must not be the tail of an earlier one:
// `pack` would stop at `in-pack`. `count: 100000` gives 100000; a missing key gives 0.
std::uint64_t field(const std::string& text, const std::string& key) {
    const auto at = text.find(key + ": ");
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + key.size() + 2));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qm_advanced_bench <data-folder> [runs]\n");
        return 2;
    }
    // Made absolute because the tools run in other working directories.
    const fs::path root = fs::absolute(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    make_data(root);
    const std::string tree = (root / "tree").string();
    const std::string odb = (root / "odb").string();
    const std::string reflog = (root / "reflog").string();

    // Declared outside the timed lambdas so that the last run's result can be checked once timing
    // is over.
    qm::advanced::DiskUsageReport usage;
    std::string du;
    const double ours_du = median_ms(runs, [&] { usage = qm::advanced::disk_usage_scan(tree); });
    const double their_du = median_ms(runs, [&] { du = run(root, "du", {"-sb", tree}); });
    // `du -sb` prints a byte total, not a number of files, so the count is checked against the
    // number made.
    if (usage.total_files != static_cast<std::uint64_t>(kFiles)) {
        std::fprintf(stderr, "disk usage counted %llu files\n", static_cast<unsigned long long>(usage.total_files));
        return 1;
    }
    report("disk_usage_analyze", ours_du, "du -sb", their_du);

    qm::advanced::OdbSummary summary;
    std::string counted;
    const double ours_odb = median_ms(runs, [&] { summary = qm::advanced::odb_summary(odb); });
    const double their_odb = median_ms(runs, [&] { counted = run(odb, "git", {"count-objects", "-v"}); });
    if (summary.loose_objects != field(counted, "count")) {
        std::fprintf(stderr, "odb summary counted %llu loose objects, git %llu\n",
                     static_cast<unsigned long long>(summary.loose_objects),
                     static_cast<unsigned long long>(field(counted, "count")));
        return 1;
    }
    report("odb_summary", ours_odb, "git count-objects -v", their_odb);

    std::size_t entries = 0;
    std::string listed;
    const double ours_reflog = median_ms(runs, [&] { entries = qm::git::read_head_reflog(reflog, kReflog).size(); });
    const double their_reflog = median_ms(runs, [&] { listed = run(root, "git", {"-C", reflog, "reflog", "-n", "5000"}); });
    // git prints one line per entry, so its newlines count the entries.
    if (entries != static_cast<std::size_t>(std::count(listed.begin(), listed.end(), '\n'))) {
        std::fprintf(stderr, "reflog read %zu entries, git listed others\n", entries);
        return 1;
    }
    report("reflog_read", ours_reflog, "git reflog -n 5000", their_reflog);
    return 0;
}
