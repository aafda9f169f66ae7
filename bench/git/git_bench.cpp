// Git engine work timed three ways in one run, against the git executable doing the same work:
//   git         the reference command, its output read to the end
//   invoke      the command through the program's dispatcher in a fresh quillmoor-invoke process
//   in-process  the engine call and the writing of its JSON answer, in this process
// Prints the median of each and the ratios to git; asserts nothing about time.
//
//   qm_git_bench --repo DIR --invoke PATH [--skip N] [--runs N]
//
// bench/git/run.sh makes the repository and calls this with the right paths.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commit_graph/graph.hpp"
#include "records/record.hpp"

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

struct Options {
    std::string repo;
    std::string invoke;
    std::uint32_t skip = 0;
    int runs = 5;
};

// Runs a program (no shell) and reads its standard output to the end; standard error is passed
// through. The output is kept only when asked for (the timed runs just count lines).
struct RunResult {
    int status = -1;
    std::size_t lines = 0;
    std::string output;
};

RunResult run(const std::vector<std::string>& argv, const std::string& cwd, bool keep) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    RunResult r;
    char buf[1 << 16];
    for (ssize_t k; (k = read(out[0], buf, sizeof buf)) > 0;) {
        r.lines += static_cast<std::size_t>(std::count(buf, buf + k, '\n'));
        if (keep) r.output.append(buf, static_cast<std::size_t>(k));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// One piece of work, three ways. `count` says how many items (rows, lines) each way produced,
// so that a run that did less work than git is caught.
struct Case {
    std::string name;
    std::vector<std::string> git_args;  // without "git"; run in the repository
    std::function<std::size_t(const RunResult&)> git_count;  // from the output of one run
    std::string command;  // through quillmoor-invoke
    Json command_args;
    std::function<std::size_t(const Json&)> command_count;
    std::function<std::size_t()> in_process;  // the engine call plus its JSON; returns the count
};

constexpr const char* kLogFormat = "--format=%H%x00%h%x00%s%x00%an%x00%ae%x00%ct%x00%P";

std::size_t output_lines(const RunResult& r) { return r.lines; }

Case graph_page(const Options& o, bool all) {
    std::vector<std::string> git{"log", "--date-order", "--skip=" + std::to_string(o.skip), "-n", "2000", kLogFormat};
    if (all) git.insert(git.end(), {"HEAD", "--branches", "--remotes"});
    return {
        fmt::format("graph page, skip {}{}", o.skip, all ? ", all" : ""),
        git,
        output_lines,
        "commit_graph_page",
        {{"path", o.repo}, {"all", all}, {"skip", o.skip}, {"limit", 2000}, {"lanes", Json::array()}},
        [](const Json& answer) { return answer.at("rows").size(); },
        [o, all] {
            auto page = qm::commit_graph::build_commit_graph_page(o.repo, all, o.skip, 2000, {});
            // The answer is written as the command writes it; its size keeps the work from being
            // optimised away.
            std::string json = qm::records::to_json(page);
            return json.empty() ? 0 : page.rows.size();
        },
    };
}

std::vector<Case> cases(const Options& o) {
    std::vector<Case> list;
    list.push_back(graph_page(o, false));
    list.push_back(graph_page(o, true));
    // Status, log and blame go here, one Case each: the git command that does the same work
    // (for example `git status --porcelain=v2 --branch`, `git log -n 200 --format=...`,
    // `git blame --porcelain -- FILE`), the command's name and arguments for quillmoor-invoke,
    // and the engine call for the in-process column (link its module in CMakeLists.txt).
    return list;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int main_(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error("missing value after " + a);
            return argv[++i];
        };
        if (a == "--repo") o.repo = value();
        else if (a == "--invoke") o.invoke = value();
        else if (a == "--skip") o.skip = static_cast<std::uint32_t>(std::stoul(value()));
        else if (a == "--runs") o.runs = std::max(1, std::stoi(value()));
        else throw std::runtime_error("unknown argument " + a);
    }
    if (o.repo.empty() || o.invoke.empty()) throw std::runtime_error("usage: qm_git_bench --repo DIR --invoke PATH [--skip N] [--runs N]");

    std::printf("%-34s %10s %10s %12s %11s %13s %7s\n", "case", "git ms", "invoke ms", "in-proc ms", "invoke/git",
                "in-proc/git", "items");
    for (const Case& c : cases(o)) {
        std::vector<std::string> git{"git"};
        git.insert(git.end(), c.git_args.begin(), c.git_args.end());
        const std::vector<std::string> invoke{o.invoke, c.command, c.command_args.dump()};

        // A warm-up round that also checks that all three ways did the same amount of work.
        RunResult g = run(git, o.repo, false);
        if (g.status != 0) throw std::runtime_error(c.name + ": git failed");
        RunResult q = run(invoke, {}, true);
        if (q.status != 0) throw std::runtime_error(c.name + ": quillmoor-invoke failed: " + q.output.substr(0, 300));
        const std::size_t items = c.git_count(g);
        const std::size_t invoke_items = c.command_count(Json::parse(q.output));
        const std::size_t inproc_items = c.in_process();
        if (invoke_items != items || inproc_items != items) {
            std::fprintf(stderr, "%s: git gave %zu items, invoke %zu, in-process %zu\n", c.name.c_str(), items,
                         invoke_items, inproc_items);
        }

        // The measured rounds, the three ways taking turns so that drift hits them alike.
        std::vector<double> git_ms, invoke_ms, inproc_ms;
        for (int round = 0; round < o.runs; ++round) {
            auto t0 = Clock::now();
            g = run(git, o.repo, false);
            auto t1 = Clock::now();
            q = run(invoke, {}, false);
            auto t2 = Clock::now();
            c.in_process();
            auto t3 = Clock::now();
            if (g.status != 0 || q.status != 0) throw std::runtime_error(c.name + ": a run failed");
            git_ms.push_back(ms(t1 - t0));
            invoke_ms.push_back(ms(t2 - t1));
            inproc_ms.push_back(ms(t3 - t2));
        }
        const double gm = median(git_ms), qm = median(invoke_ms), pm = median(inproc_ms);
        std::printf("%-34s %10.1f %10.1f %12.1f %11.2f %13.2f %7zu\n", c.name.c_str(), gm, qm, pm, qm / gm, pm / gm, items);
    }
    return 0;
}

}  // namespace bench

int main(int argc, char** argv) {
    try {
        return bench::main_(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qm_git_bench: %s\n", e.what());
        return 1;
    }
}
