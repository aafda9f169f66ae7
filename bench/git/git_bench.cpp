// Git engine work timed three ways in one run, against the git executable doing the same work:
//   git         the reference command, its output read to the end
//   invoke      the command through the program's dispatcher in a fresh quillmoor-invoke process
//   in-process  the engine call and the writing of its JSON answer, in this process
// Each case runs N rounds in which the three ways take turns, so that drift and the load of the
// rest of the machine hit them alike. Prints per case the median times and the lowest and the
// median of the rounds' ratios to git (each round's own pair); asserts nothing about time. A case
// whose ways disagree on the amount of work (rows, lines, entries) says so on standard error, as
// the ways are meant to do the same work.
//
//   qm_git_bench --repo DIR --invoke PATH --file PATH [--rare-file PATH] [--only TEXT] [--skip N]
//                [--runs N] [--writes]
//
// --file names a committed file with a long history (for the history and blame cases);
// --rare-file one that few commits touch, whose history has to pass over many commits that leave
// it alone. --only TEXT runs just the cases whose names contain TEXT. --writes allows the cases
// that write into the repository: the status with and without git's untracked cache (kept in the
// index), staging an edited --file (given back its committed state afterwards), and the second
// pass of the cases git's commit-graph file speeds up, after removing the file for the first pass
// and writing one with changed-path filters for the second. Without it
// the repository is only read, and those cases run once, with whatever file it has. One case
// needs no repository of the caller's: the status of a repository of one file, which it makes in
// a scratch folder.
//
// bench/git/run.sh makes the repository and calls this with the right paths; `run.sh clone` is the
// shape a user's clone of a long history has (packed references, a commit-graph file), `run.sh
// large` the status of 100,000 files.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "features/analytics/history_indexer.hpp"
#include "features/sync/bundle.hpp"
#include "features/analytics/store.hpp"
#include "features/repo/graph/graph.hpp"
#include "git/blame.hpp"
#include "git/branches.hpp"
#include "git/commit_paths.hpp"
#include "git/file_status.hpp"
#include "git/graph_walk.hpp"
#include "git/libgit2.hpp"
#include "git/log.hpp"
#include "git/staging.hpp"
#include "git/tags.hpp"
#include "git/status.hpp"
#include "core/platform/process.hpp"
#include "core/records/record.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

struct Options {
    std::string repo;
    std::string invoke;
    std::string file;
    std::string rare_file;
    std::string only;
    std::uint32_t skip = 0;
    int runs = 10;
    bool writes = false;
};

// Runs a program (no shell) through the program's own runner and reads its standard output to
// the end; its standard error is passed on to ours. The output is kept only when asked for (the
// timed runs just count lines).
struct RunResult {
    int status = -1;
    std::size_t lines = 0;
    std::string output;
};

RunResult run(const std::vector<std::string>& argv, const std::string& cwd, bool keep) {
    qm::process::Command command;
    command.program = argv.at(0);
    command.args.assign(argv.begin() + 1, argv.end());
    if (!cwd.empty()) command.cwd = cwd;
    auto ran = qm::process::run(command);
    if (!ran) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(ran.error().code));
    if (!ran->err.empty()) std::fwrite(ran->err.data(), 1, ran->err.size(), stderr);
    RunResult r;
    r.lines = static_cast<std::size_t>(std::count(ran->out.begin(), ran->out.end(), '\n'));
    if (keep) r.output = std::move(ran->out);
    r.status = ran->exit_code ? *ran->exit_code : 128 + ran->signal.value_or(0);
    return r;
}

// One piece of work, three ways. `count` says how many items (rows, lines) each way produced,
// so that a run that did less work than git is caught.
struct Case {
    std::string name;
    std::vector<std::string> git_args;  // without "git"; run in the repository
    std::function<std::size_t(const RunResult&)> git_count;  // from the output of one run
    std::string command;  // through quillmoor-invoke; empty when no command does this work alone
    Json command_args;
    std::function<std::size_t(const Json&)> command_count;
    std::function<std::size_t()> in_process;  // the engine call plus its JSON; returns the count
    int max_runs = 0;  // rounds at most for a case of many seconds a run (0: as many as asked)
    // Run untimed before each run of the program's ways (not git's): what puts the program back
    // into the state the case measures from.
    std::function<void()> before_ours;
    // Run untimed before every run of every way, git's too: what gives each run the same work.
    std::function<void()> before_each;
};

constexpr const char* kLogFormat = "--format=%H%x00%h%x00%s%x00%an%x00%ae%x00%ct%x00%P";

std::size_t output_lines(const RunResult& r) { return r.lines; }

// Calls `each` with every line of a kept output, without its newline.
template <class F>
void for_each_line(const std::string& text, F each) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        each(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
    }
}

// The engine's answer as the command writes it; its size keeps the work from being optimised
// away.
template <class T>
std::size_t written(const T& value, std::size_t count) {
    return qm::records::to_json(value).empty() ? 0 : count;
}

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
            auto page = qm::repo::build_commit_graph_page(o.repo, all, o.skip, 2000, {});
            return written(page, page.rows.size());
        },
    };
}

// A page near the end of the history: at skip 48,000 on the large size (0.96 of the walk on
// smaller ones). Warm, the engine call reuses the walk it kept from the run before, as the window
// does when it scrolls; cold, the kept walks are dropped first, as in a fresh process (which is
// what quillmoor-invoke always is). git walks the whole history every time.
std::uint32_t deep_skip(const Options& o) {
    RunResult r = run({"git", "rev-list", "--count", "HEAD"}, o.repo, true);
    const std::uint64_t count = r.status == 0 ? std::stoull(r.output) : 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(48'000, count * 24 / 25));
}

Case graph_deep_page(const Options& o, std::uint32_t skip, bool cold) {
    return {
        fmt::format("graph page, skip {}, {}", skip, cold ? "cold" : "warm"),
        {"log", "--date-order", "--skip=" + std::to_string(skip), "-n", "2000", kLogFormat},
        output_lines,
        "commit_graph_page",
        {{"path", o.repo}, {"all", false}, {"skip", skip}, {"limit", 2000}, {"lanes", Json::array()}},
        [](const Json& answer) { return answer.at("rows").size(); },
        [o, skip, cold] {
            if (cold) qm::git::forget_graph_walks();
            auto page = qm::repo::build_commit_graph_page(o.repo, false, skip, 2000, {});
            return written(page, page.rows.size());
        },
    };
}

// The first page of a repository nothing was kept for, against git drawing its own graph of the
// same 200 commits; git's items are its lines that show a commit (the others only draw lines).
// Cold: a fresh process, which finds the commit file an earlier one saved in the program's cache
// for a repository without a commit-graph file of its own. First visit: not even that file (only
// the in-process column; quillmoor-invoke finds the file the runs before it saved).
Case graph_first_page(const Options& o, bool first_visit) {
    return {
        first_visit ? "graph first page, first visit" : "graph first page, cold",
        {"log", "--graph", "-n", "200", kLogFormat},
        [](const RunResult& r) {
            std::size_t n = 0;
            for_each_line(r.output, [&](std::string_view line) { n += line.find('\0') != std::string_view::npos; });
            return n;
        },
        "commit_graph_page",
        {{"path", o.repo}, {"all", false}, {"skip", 0}, {"limit", 200}, {"lanes", Json::array()}},
        [](const Json& answer) { return answer.at("rows").size(); },
        [o, first_visit] {
            qm::git::forget_graph_walks(first_visit);
            auto page = qm::repo::build_commit_graph_page(o.repo, false, 0, 200, {});
            return written(page, page.rows.size());
        },
    };
}

// A folder of the bench's own, removed with its contents when the last case holding it goes.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "qm-git-bench.XXXXXX").string();
        if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make a scratch folder");
        path = name;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The summary: one status walk that shows untracked folders once, the upstream's ahead/behind
// and the stash count, as `git status --branch --show-stash` reports them. The items are the
// summary's counts: an entry changed in the index and in the working tree counts twice.
std::size_t dirty_total(const qm::git::DirtyCounts& d) { return d.staged + d.unstaged + d.untracked + d.conflicted; }

Case status_summary(const Options& o) {
    return {
        "status summary",
        {"status", "--porcelain=v2", "--branch", "--show-stash"},
        [](const RunResult& r) {
            std::size_t n = 0;
            for_each_line(r.output, [&](std::string_view line) {
                if (line.empty() || line[0] == '#') return;
                if ((line[0] == '1' || line[0] == '2') && line.size() > 3) {
                    n += (line[2] != '.') + (line[3] != '.');
                } else {
                    ++n;  // unmerged or untracked
                }
            });
            return n;
        },
        "repo_status",
        {{"path", o.repo}},
        [](const Json& answer) {
            const Json& d = answer.at("dirty");
            return std::size_t{d.at("staged").get<std::size_t>() + d.at("unstaged").get<std::size_t>() +
                               d.at("untracked").get<std::size_t>() + d.at("conflicted").get<std::size_t>()};
        },
        [o] {
            auto status = qm::git::repo_status_summary(o.repo);
            return written(status, dirty_total(status.dirty));
        },
    };
}

// The summary again, with git told to use the untracked cache or to leave it alone. git keeps the
// cache in the index: told to use it, git adds it and writes the index, told not to, removes
// it; so the program's walk meets the same index as git's in each case. The case with the cache
// comes first in the list, so a run leaves the repository without one.
Case status_untracked_cache(const Options& o, bool cache) {
    Case c = status_summary(o);
    c.name = cache ? "status, untracked cache" : "status, no untracked cache";
    c.git_args.insert(c.git_args.begin(), {"-c", cache ? "core.untrackedCache=true" : "core.untrackedCache=false"});
    return c;
}

// The summary of a repository of one file and one commit, made for the case in a scratch folder:
// what a status costs beside the walk.
Case status_one_file() {
    auto scratch = std::make_shared<ScratchFolder>();
    const std::string repo = (scratch->path / "one").string();
    for (const std::vector<std::string>& argv :
         std::vector<std::vector<std::string>>{{"git", "init", "-q", "-b", "main", repo},
                                               {"git", "-C", repo, "config", "user.name", "Ada Quill"},
                                               {"git", "-C", repo, "config", "user.email", "ada@example.com"}}) {
        if (run(argv, {}, false).status != 0) throw std::runtime_error("cannot make the one-file repository");
    }
    std::FILE* f = std::fopen((scratch->path / "one" / "file.txt").c_str(), "w");
    if (!f) throw std::runtime_error("cannot write the one-file repository's file");
    std::fputs("one file\n", f);
    std::fclose(f);
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {"git", "-C", repo, "add", "file.txt"}, {"git", "-C", repo, "commit", "-q", "-m", "one"}}) {
        if (run(argv, {}, false).status != 0) throw std::runtime_error("cannot make the one-file repository");
    }
    Options one;
    one.repo = repo;
    Case c = status_summary(one);
    c.name = "status, one-file repository";
    c.in_process = [repo, scratch] {
        auto status = qm::git::repo_status_summary(repo);
        return written(status, dirty_total(status.dirty));
    };
    c.git_args.insert(c.git_args.begin(), {"-C", repo});
    return c;
}

// The changed-files list: every untracked file (inside untracked folders too) and renames, as
// `git status -uall` lists them; the items are distinct paths.

Case changed_files(const Options& o) {
    return {
        "changed files",
        {"status", "--porcelain=v2", "-uall"},
        [](const RunResult& r) {
            std::size_t n = 0;
            for_each_line(r.output, [&](std::string_view line) { n += !line.empty() && line[0] != '#'; });
            return n;
        },
        "repo_files",
        {{"path", o.repo}},
        [](const Json& answer) {
            std::set<std::string> paths;
            for (const char* group : {"staged", "unstaged", "untracked", "conflicted"}) {
                for (const Json& entry : answer.at(group)) paths.insert(entry.at("path").get<std::string>());
            }
            return paths.size();
        },
        [o] {
            auto groups = qm::git::repo_file_statuses(o.repo);
            std::set<std::string> paths;
            for (const auto* list : {&groups.staged, &groups.unstaged, &groups.untracked, &groups.conflicted}) {
                for (const auto& entry : *list) paths.insert(entry.path);
            }
            return written(groups, paths.size());
        },
    };
}

constexpr std::uint32_t kLogLimit = 100;

Case commit_log(const Options& o) {
    return {
        fmt::format("log, {} commits", kLogLimit),
        {"log", "-n", std::to_string(kLogLimit), kLogFormat},
        output_lines,
        "repo_log",
        {{"path", o.repo}, {"limit", kLogLimit}},
        [](const Json& answer) { return answer.size(); },
        [o] {
            auto commits = qm::git::repo_commit_log(o.repo, kLogLimit);
            return written(commits, commits.size());
        },
    };
}

// A message search for the generator's renames (and the edits of renamed files): a few hundred
// matches, so on the small repository it walks the whole history and on a large one it stops at
// the limit. git is told to match the same way: a fixed text, ASCII letter case ignored, in the
// whole message.
constexpr const char* kSearchQuery = "move";
constexpr std::uint32_t kSearchLimit = 500;

Case log_search(const Options& o) {
    return {
        fmt::format("log search \"{}\"", kSearchQuery),
        {"log", "-n", std::to_string(kSearchLimit), "-i", "-F", fmt::format("--grep={}", kSearchQuery), kLogFormat},
        output_lines,
        "repo_log_search",
        {{"path", o.repo}, {"query", kSearchQuery}, {"mode", "message"}, {"limit", kSearchLimit}},
        [](const Json& answer) { return answer.at("commits").size(); },
        [o] {
            auto result = qm::git::search_commit_log(o.repo, kSearchQuery, "message", kSearchLimit);
            return written(result, result.commits.size());
        },
    };
}

// The history of one file. The walk lists a merge whenever it differs from one of its parents in
// the file, which is what `--full-history` (without parent rewriting) shows; git's default would
// drop merges that took the file from their second parent. Most of the time goes to the commits
// that leave the file alone, so the rarer the file's changes, the more the case says.
constexpr std::uint32_t kHistoryLimit = 200;

Case file_history(const Options& o, const std::string& what, const std::string& file) {
    return {
        fmt::format("file history, {}, {} max", what, kHistoryLimit),
        {"log", "--full-history", "-n", std::to_string(kHistoryLimit), kLogFormat, "--", file},
        output_lines,
        "file_history",
        {{"path", o.repo}, {"file", file}, {"limit", kHistoryLimit}},
        [](const Json& answer) { return answer.size(); },
        [repo = o.repo, file] {
            auto entries = qm::git::file_history_walk(repo, file, kHistoryLimit);
            return written(entries, entries.size());
        },
    };
}

// The blame of a file at HEAD; the items are its lines (in the porcelain form, the lines that
// start with a tab). The busy file's lines reach back to the first commit, so the walk passes the
// whole history and diffs every change of the file; the rare file's walk passes the same commits
// with hardly a diff.
Case blame(const Options& o, const std::string& what, const std::string& file) {
    return {
        fmt::format("blame, {}", what),
        {"blame", "--porcelain", "--", file},
        [](const RunResult& r) {
            std::size_t n = 0;
            for_each_line(r.output, [&](std::string_view line) { n += !line.empty() && line[0] == '\t'; });
            return n;
        },
        "file_blame",
        {{"path", o.repo}, {"file", file}},
        [](const Json& answer) { return answer.size(); },
        [repo = o.repo, file] {
            auto lines = qm::git::blame_file(repo, file, std::nullopt);
            return written(lines, lines.size());
        },
    };
}

// The branch list: every local and remote-tracking branch with its upstream, how far ahead and
// behind it is, and its newest commit's subject and time.
Case branch_list(const Options& o) {
    return {
        "branch list",
        {"for-each-ref", "--format=%(refname)%00%(upstream:short)%00%(upstream:track)%00%(contents:subject)%00%(committerdate:unix)",
         "refs/heads", "refs/remotes"},
        [](const RunResult& r) {
            // origin/HEAD is listed by both, as `git branch -r` shows it beside the branch it names.
            std::size_t n = 0;
            for_each_line(r.output, [&](std::string_view line) { n += !line.empty(); });
            return n;
        },
        "repo_branches",
        {{"path", o.repo}},
        [](const Json& answer) { return answer.at("local").size() + answer.at("remote").size(); },
        [o] {
            auto list = qm::git::repo_branch_list(o.repo);
            return written(list, list.local.size() + list.remote.size());
        },
    };
}

// The tag list: every tag with what the Tags tab shows of it (the tag and the tagged object's ids,
// the message, the tagger, its time, and the tagged commit's subject and author for a tag without
// a tagger), newest first. git's items are its records, each ended by a byte 0x01.
Case tag_list(const Options& o) {
    return {
        "tag list",
        {"for-each-ref", "--sort=-creatordate",
         "--format=%(refname:strip=2)%00%(objectname)%00%(*objectname)%00%(contents)%00%(taggername)%00"
         "%(taggeremail)%00%(creatordate:unix)%00%(*subject)%(subject)%00%(*authorname)%00%(*authoremail)%00"
         "%(authorname)%00%(authoremail)%01",
         "refs/tags"},
        [](const RunResult& r) { return static_cast<std::size_t>(std::count(r.output.begin(), r.output.end(), '\x01')); },
        "repo_tags_list",
        {{"path", o.repo}},
        [](const Json& answer) { return answer.size(); },
        [o] {
            auto list = qm::git::repo_tag_list(o.repo);
            return written(list, list.size());
        },
    };
}

// The fixed cost of a process: a command that reads nothing, against git saying its version.
Case trivial_command() {
    return {
        "trivial command",
        {"--version"},
        output_lines,
        "distribution_channel",
        Json::object(),
        [](const Json&) { return std::size_t{1}; },
        {},
    };
}

// A search in the mode "all" of the window (message, author, id, changed paths) over every branch,
// for a text no commit holds anywhere: the whole history is judged. git searches the messages
// alone, of the same commits.
constexpr const char* kNowhere = "no such text anywhere";

Case search_everything(const Options& o) {
    return {
        "search \"all\", all branches",
        {"log", "HEAD", "--branches", "--remotes", "-n", std::to_string(kSearchLimit), "-i", "-F",
         fmt::format("--grep={}", kNowhere), kLogFormat},
        output_lines,
        "repo_log_search",
        {{"path", o.repo}, {"query", kNowhere}, {"mode", "all"}, {"limit", kSearchLimit}, {"all", true}},
        [](const Json& answer) { return answer.at("commits").size(); },
        [o] {
            qm::git::LogSearchControl control;
            control.all_branches = true;
            auto result = qm::git::search_commit_log(o.repo, kNowhere, "all", kSearchLimit, control);
            return written(result, result.commits.size());
        },
    };
}

// The same search in a repository no search has been through yet: the paths each commit changed
// are not kept yet, so every commit's trees are compared (and then kept). The kept file is removed
// before each run of the program, untimed, so every run is a first search; git runs the same
// command as in the repeated search.
Case first_search_everything(const Options& o) {
    Case c = search_everything(o);
    c.name = "search \"all\", all branches, first search";
    c.before_ours = [repo_path = o.repo] {
        qm::git::Repository repo = qm::git::open_repo(repo_path);
        if (const auto file = qm::git::commit_paths_file(repo.get())) std::filesystem::remove(*file);
    };
    return c;
}

// The same first search against git listing what each of the same commits changed (`git log
// --name-only`): the comparison of every commit's trees with its first parent's that a first
// search makes (and keeps), which git's message search above leaves out. git's items are the
// commits whose id, author, message or changed paths hold the query, ASCII letter case ignored,
// as near as a text search tells (the program's id test looks at the start of the id only).
Case first_search_against_changed_paths(const Options& o) {
    Case c = first_search_everything(o);
    c.name = "search \"all\", first search, vs git's changed paths";
    c.git_args = {"log", "HEAD", "--branches", "--remotes", "--name-only", "--format=%x01%H%x00%an%x00%ae%x00%B"};
    c.git_count = [](const RunResult& r) {
        std::string query = kNowhere;
        for (char& ch : query) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::size_t n = 0;
        std::size_t pos = r.output.find('\x01');
        while (pos != std::string::npos) {
            const std::size_t end = r.output.find('\x01', pos + 1);
            std::string record = r.output.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
            for (char& ch : record) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            n += record.find(query) != std::string::npos;
            pos = end;
        }
        return n;
    };
    return c;
}

// The first page of the graph from HEAD and every branch, against git drawing its graph of the
// same commits (its items are its lines that show a commit).
Case graph_first_page_all(const Options& o) {
    Case c = graph_first_page(o, false);
    c.name = "graph first page, all refs";
    c.git_args = {"log", "--graph", "-n", "200", kLogFormat, "HEAD", "--branches", "--remotes"};
    c.command_args["all"] = true;
    c.in_process = [o] {
        qm::git::forget_graph_walks(false);
        auto page = qm::repo::build_commit_graph_page(o.repo, true, 0, 200, {});
        return written(page, page.rows.size());
    };
    return c;
}


// Indexing the whole history into a fresh analytics store (commits, per-file line counts and
// tags) against git printing the same numbers. Each run starts from an empty store file, so it
// measures a first index; git's items are its commits, the indexer's the commits it wrote. The
// store lives in a scratch configuration folder for the call (XDG_CONFIG_HOME is moved there and
// back; the indexer starts no child), so a run outside run.sh's throw-away HOME leaves the
// user's own store alone.
Case history_index(const Options& o) {
    auto scratch = std::make_shared<ScratchFolder>();
    return {
        "history index, fresh store",
        {"log", "--numstat", "--no-renames", "--format=@%H"},
        [](const RunResult& r) {
            std::size_t n = 0;
            for_each_line(r.output, [&](std::string_view line) { n += line.starts_with('@'); });
            return n;
        },
        "",
        {},
        {},
        [o, scratch] {
            const char* saved = std::getenv("XDG_CONFIG_HOME");
            const std::optional<std::string> old_home = saved ? std::optional<std::string>(saved) : std::nullopt;
            ::setenv("XDG_CONFIG_HOME", scratch->path.c_str(), 1);
            qm::analytics::forget_analytics_store();
            const auto dir = qm::analytics::analytics_dir();
            for (const char* name : {"store.db", "store.db-wal", "store.db-shm"}) std::filesystem::remove(dir / name);
            const auto written = qm::analytics::analytics_sync_repo(o.repo);
            qm::analytics::forget_analytics_store();
            if (old_home) ::setenv("XDG_CONFIG_HOME", old_home->c_str(), 1);
            else ::unsetenv("XDG_CONFIG_HOME");
            return static_cast<std::size_t>(written);
        },
        3,
    };
}

// A backup's bundle of every reference against `git bundle create FILE --all`: the program has
// git write the file and reads it back once for its size and digest, so the ratio is what that
// read-back costs. Both ways write into the bench's scratch folder; the items are the bundle's
// bytes (git may lay out its pack a little differently from one run to the next, which the
// warm-up round reports).
Case backup_bundle(const Options& o) {
    auto scratch = std::make_shared<ScratchFolder>();
    const std::string git_file = (scratch->path / "git.bundle").string();
    return {
        "backup bundle, every reference",
        {"bundle", "create", git_file, "--all"},
        [git_file](const RunResult&) {
            std::error_code ec;
            return static_cast<std::size_t>(std::filesystem::file_size(git_file, ec));
        },
        "",
        {},
        {},
        [o, scratch] {
            const qm::sync::BundleFile file = qm::sync::git_bundle_all_to_file(o.repo, scratch->path / "ours.bundle");
            return file.sha256_hex.size() == 64 ? static_cast<std::size_t>(file.bytes) : 0;
        },
        3,
    };
}

// The cases git's commit-graph file speeds up, run without it and (with --writes) with it.
std::vector<Case> graph_file_cases(const Options& o) {
    std::vector<Case> list;
    list.push_back(file_history(o, "busy file", o.file));
    if (!o.rare_file.empty()) list.push_back(file_history(o, "rare file", o.rare_file));
    list.push_back(graph_first_page(o, false));
    list.push_back(graph_first_page_all(o));
    list.push_back(commit_log(o));
    list.push_back(search_everything(o));
    list.push_back(first_search_everything(o));
    list.push_back(first_search_against_changed_paths(o));
    list.push_back(log_search(o));
    list.push_back(blame(o, "busy file", o.file));
    if (!o.rare_file.empty()) list.push_back(blame(o, "rare file", o.rare_file));
    list.push_back(graph_page(o, false));
    list.push_back(graph_page(o, true));
    const std::uint32_t deep = deep_skip(o);
    list.push_back(graph_deep_page(o, deep, false));
    list.push_back(graph_deep_page(o, deep, true));
    return list;
}

// Staging one edited file: the index read, the file's blob stored and the index written again, by
// `git add` and by the program (which holds git's index lock from its read of the index to its
// write, and makes the new index in a copy of the old one). Each run stages an edit of its own,
// so that every way writes the index. It writes into the repository: with --writes only, and the
// file is given back its committed state afterwards (main).
Case stage_one_file(const Options& o) {
    auto edits = std::make_shared<int>(0);
    const std::string file = o.file;
    Case c{
        "stage one edited file",
        {"add", "--", file},
        [](const RunResult&) { return std::size_t{1}; },
        "repo_stage",
        {{"path", o.repo}, {"files", {file}}},
        [](const Json&) { return std::size_t{1}; },
        [o, file] {
            qm::git::stage_paths(o.repo, {file});
            return std::size_t{1};
        },
    };
    c.before_each = [o, file, edits] {
        std::FILE* f = std::fopen((std::filesystem::path(o.repo) / file).c_str(), "a");
        if (!f) throw std::runtime_error("cannot edit " + file);
        std::fprintf(f, "edit %d\n", ++*edits);
        std::fclose(f);
    };
    return c;
}

// The others.
std::vector<Case> other_cases(const Options& o) {
    std::vector<Case> list;
    list.push_back(trivial_command());
    list.push_back(status_summary(o));
    list.push_back(changed_files(o));
    if (o.writes) {
        list.push_back(status_untracked_cache(o, true));
        list.push_back(status_untracked_cache(o, false));
        list.push_back(stage_one_file(o));
    }
    list.push_back(status_one_file());
    list.push_back(branch_list(o));
    list.push_back(tag_list(o));
    list.push_back(graph_first_page(o, true));
    list.push_back(history_index(o));
    list.push_back(backup_bundle(o));
    return list;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double lowest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Each round's ratio of one way to git.
std::vector<double> ratios(const std::vector<double>& ours, const std::vector<double>& git) {
    std::vector<double> r;
    for (std::size_t i = 0; i < ours.size() && i < git.size(); ++i) r.push_back(git[i] > 0 ? ours[i] / git[i] : 0);
    return r;
}

void run_case(const Options& o, const Case& c, const std::string& suffix) {
    const std::string name = c.name + suffix;
    std::vector<std::string> git{"git"};
    git.insert(git.end(), c.git_args.begin(), c.git_args.end());
    const std::vector<std::string> invoke{o.invoke, c.command, c.command_args.dump()};

    const auto before_git = [&] {
        if (c.before_each) c.before_each();
    };
    // A warm-up round that also checks that all the ways did the same amount of work.
    before_git();
    RunResult g = run(git, o.repo, true);
    if (g.status != 0) throw std::runtime_error(name + ": git failed");
    const bool through_invoke = !c.command.empty();
    const bool inside = static_cast<bool>(c.in_process);
    const auto prepare = [&] {
        if (c.before_each) c.before_each();
        if (c.before_ours) c.before_ours();
    };
    RunResult q;
    if (through_invoke) {
        prepare();
        q = run(invoke, {}, true);
        if (q.status != 0) throw std::runtime_error(name + ": quillmoor-invoke failed: " + q.output.substr(0, 300));
    }
    const std::size_t items = c.git_count(g);
    const std::size_t invoke_items = through_invoke ? c.command_count(Json::parse(q.output)) : items;
    if (inside) prepare();
    const std::size_t inproc_items = inside ? c.in_process() : items;
    if (invoke_items != items || inproc_items != items) {
        std::fprintf(stderr, "%s: git gave %zu items, invoke %zu, in-process %zu\n", name.c_str(), items, invoke_items,
                     inproc_items);
    }

    std::vector<double> git_ms, invoke_ms, inproc_ms;
    const int runs = c.max_runs > 0 ? std::min(o.runs, c.max_runs) : o.runs;
    for (int round = 0; round < runs; ++round) {
        before_git();
        auto t0 = Clock::now();
        g = run(git, o.repo, false);
        auto t1 = Clock::now();
        if (through_invoke) {
            prepare();
            t1 = Clock::now();
            q = run(invoke, {}, false);
        }
        auto t2 = Clock::now();
        if (inside) {
            prepare();
            t2 = Clock::now();
            c.in_process();
        }
        auto t3 = Clock::now();
        if (g.status != 0 || (through_invoke && q.status != 0)) throw std::runtime_error(name + ": a run failed");
        git_ms.push_back(ms(t1 - t0));
        if (through_invoke) invoke_ms.push_back(ms(t2 - t1));
        if (inside) inproc_ms.push_back(ms(t3 - t2));
    }
    auto cell = [](const std::vector<double>& v) { return v.empty() ? std::string("-") : fmt::format("{:.1f}", median(v)); };
    auto pair = [&](const std::vector<double>& v) {
        if (v.empty()) return std::string("-");
        const std::vector<double> r = ratios(v, git_ms);
        return fmt::format("{:.2f} / {:.2f}", lowest(r), median(r));
    };
    const std::string shown = runs < o.runs ? fmt::format("{} ({} rounds)", name, runs) : name;
    std::printf("%-44s %9s %10s %11s %15s %15s %7zu\n", shown.c_str(), cell(git_ms).c_str(), cell(invoke_ms).c_str(),
                cell(inproc_ms).c_str(), pair(invoke_ms).c_str(), pair(inproc_ms).c_str(), items);
    std::fflush(stdout);
}

void git_or_fail(const Options& o, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (run(argv, o.repo, false).status != 0) throw std::runtime_error("git " + args.front() + " failed");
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
        else if (a == "--file") o.file = value();
        else if (a == "--rare-file") o.rare_file = value();
        else if (a == "--only") o.only = value();
        else if (a == "--skip") o.skip = static_cast<std::uint32_t>(std::stoul(value()));
        else if (a == "--runs") o.runs = std::max(1, std::stoi(value()));
        else if (a == "--writes") o.writes = true;
        else throw std::runtime_error("unknown argument " + a);
    }
    if (o.repo.empty() || o.invoke.empty() || o.file.empty()) {
        throw std::runtime_error("usage: qm_git_bench --repo DIR --invoke PATH --file PATH [--rare-file PATH] [--only TEXT] "
                                 "[--skip N] [--runs N] [--writes]");
    }

    std::printf("%-44s %9s %10s %11s %15s %15s %7s\n", "case (medians in ms; ratio: lowest / median)", "git",
                "invoke", "in-proc", "invoke/git", "in-proc/git", "items");
    auto selected = [&](const Case& c, const std::string& suffix) { return (c.name + suffix).find(o.only) != std::string::npos; };
    const std::filesystem::path graph_file = std::filesystem::path(o.repo) / ".git/objects/info/commit-graph";
    if (o.writes) {
        // The first pass without git's commit-graph file, the second with one.
        std::filesystem::remove(graph_file);
        std::filesystem::remove_all(std::filesystem::path(o.repo) / ".git/objects/info/commit-graphs");
    }
    const bool has_graph = std::filesystem::exists(graph_file);
    const std::string first_suffix = o.writes || !has_graph ? ", no commit-graph" : ", commit-graph";
    for (const Case& c : graph_file_cases(o)) {
        if (selected(c, first_suffix)) run_case(o, c, first_suffix);
    }
    for (const Case& c : other_cases(o)) {
        if (selected(c, "")) run_case(o, c, "");
    }
    // What the staging case edited and staged goes back to its committed state.
    if (o.writes) git_or_fail(o, {"checkout", "HEAD", "--", o.file});
    if (o.writes) {
        git_or_fail(o, {"commit-graph", "write", "--reachable", "--changed-paths"});
        for (const Case& c : graph_file_cases(o)) {
            if (selected(c, ", commit-graph")) run_case(o, c, ", commit-graph");
        }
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
