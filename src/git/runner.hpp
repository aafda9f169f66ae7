#pragma once
// The one way the program runs the `git` executable.
//
// Every child gets the Git child environment: the program's own environment, then
// GIT_TERMINAL_PROMPT=0, GCM_INTERACTIVE=Never, and GIT_EDITOR, GIT_SEQUENCE_EDITOR, EDITOR and
// VISUAL set to the no-op editor script (git/editor_scripts.hpp); standard input empty; a session
// of its own, so neither Git nor ssh can prompt on a terminal; the repository path as working
// folder. No configuration is added: Git's repository-ownership check (safe.directory) stays as
// the user configured it.
//
// Both calls block until Git has ended and both pipes are drained: call them from a runtime task
// or a blocking-pool job, never from the GTK main thread. Any number may run at once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::git {

// The result of one `git` run, whatever its exit status. URL user information ("user:pass@") is
// removed from all three texts, standard output included: Git echoes remote URLs there too, and
// these texts reach the window, logs and the bridge.
struct GitOutput {
    std::string stdout;  // decoded as UTF-8, invalid sequences replaced by U+FFFD
    std::string stderr;  // decoded the same way
    std::optional<std::int32_t> exit_code;  // none when a signal ended Git
    std::string command;  // "git " and the caller's arguments joined by single spaces
    // Git was still running when RunOptions::timeout ran out: its whole process group was
    // killed (so exit_code is none) and the texts hold what it wrote until then. Not written.
    bool timed_out = false;

    bool operator==(const GitOutput&) const = default;
};

constexpr auto record_fields(const GitOutput*) {
    using namespace records;
    return record<GitOutput>("GitOutput",
                             req("stdout", &GitOutput::stdout),
                             req("stderr", &GitOutput::stderr),
                             opt("exit_code", &GitOutput::exit_code),
                             req("command", &GitOutput::command),
                             def("timed_out", &GitOutput::timed_out).never_written());
}

// A network operation (fetch, pull, push, clone, ls-remote, lfs fetch/pull/push) that prints
// nothing, progress included, for this long has stalled.
inline constexpr std::chrono::milliseconds kNetworkStallLimit = std::chrono::seconds(60);

struct RunOptions {
    // Only for callers whose operation has a time limit: when it runs out, Git and everything it
    // started are killed. Without one the run waits as long as Git runs.
    std::optional<std::chrono::milliseconds> timeout;
    // How long a network operation may go without a word from Git (its progress included)
    // before Git and everything it started are killed; kNetworkStallLimit when not set.
    std::optional<std::chrono::milliseconds> stall_limit;
    // Configuration for this run only, given to Git as `-c key=value` in front of everything
    // else, so it wins over the user's files (the push path uses it to read full object names
    // and to push explicit refspecs to a mirror remote).
    std::vector<std::pair<std::string, std::string>> config;
    // Set only by the push path (features/security/gate/push_path.hpp), after the push gate has
    // judged exactly this push: every other `git push` is refused, so nothing reaches a remote
    // around the gate.
    bool judged_push = false;
    // The index Git reads and writes instead of the repository's own (GIT_INDEX_FILE): the lock
    // file of an index held by git/index_lock.hpp, for a run that changes the index.
    std::optional<std::string> index_file;
    // Bytes written to Git's standard input, which is then closed (else it reads the null device).
    std::optional<std::string> input;
    // Variables set for this run only, over the Git child environment (a reflog action).
    std::map<std::string, std::string> env;
};

// Runs `git` with `args` (without the leading "git") in `repo_path`.
// 1. When git's command (find_git_command) is "pull", "push" or "fetch", the installed offline
//    gate (see set_offline_gate) may hold the run back: it is then queued and this throws
//    AppError Other offline_queued_message(command); Git is not started.
// 2. The credential step (git/git_args.hpp) may put `-c` options in front for HTTP(S)
//    network commands; `command` shows the caller's arguments only.
// 3. Git runs in the Git child environment. A network operation (see kNetworkStallLimit) is asked
//    for its progress (`--progress` right after the subcommand; GIT_LFS_FORCE_PROGRESS=1 for
//    git-lfs), so that a stall shows: after RunOptions::stall_limit without a word, Git and
//    everything it started are killed (exit_code none) and standard error ends with "git {op}
//    stopped: no progress from the remote for {n} seconds". Its standard error keeps, of each
//    line the progress rewrote after "\r", what a terminal would show last.
// A push (git's command "push", whatever git's own options stand before it) without
// RunOptions::judged_push is refused (AppError Invalid) before anything runs, and so is a run
// refuse_irregular_references or refuse_waiting_untracked_walk refuses.
// Throws AppError: the gate's (saving the queue failed), the credential step's, the editor
// folder's refusal, or Io when Git cannot be started or waited for (no `git` on PATH, a
// repository path that does not exist). A non-zero exit status is never an error.
GitOutput run_git(const std::string& repo_path, const std::vector<std::string>& args, const RunOptions& options = {});

// The offline gate run_git asks before a pull, push or fetch: true when it held the run back
// (queued it), false to run it now; it may throw AppError. `op` is git's command. The offline feature sits above the
// Git engine, so start-up installs its gate here; without one every run goes ahead.
// `before_hold`, when given, runs once the gate has decided to hold the run back and before it
// queues anything; what it throws ends the run unqueued.
using OfflineGate = bool (*)(const std::string& repo_path, const std::string& op, const std::vector<std::string>& args,
                             const std::function<void()>& before_hold);
void set_offline_gate(OfflineGate gate) noexcept;

// Asks the installed offline gate about a run of `args` as run_git does (step 1), for a caller
// that runs several Git steps for one operation (the push path): throws AppError Other
// offline_queued_message(command) when the gate held it back. `before_hold` is the gate's (a
// push judged before it waits in the queue, so a push the gate would refuse is never queued).
void hold_if_offline(const std::string& repo_path, const std::vector<std::string>& args,
                     const std::function<void()>& before_hold = {});

// run_git without the offline gate. Only the offline queue's replay calls it, so that a replayed
// operation is never queued again.
GitOutput spawn_git(const std::string& repo_path, const std::vector<std::string>& args, const RunOptions& options = {});

// Git's command in a run's arguments, found past git's own options (`-c x=y`, `-C dir`,
// `--git-dir`, `--no-pager`, ...), and the repository those options name: `-C` folders in turn
// from the run's folder, `--git-dir` (the last given) from the last. Every check of what a run
// does (the push gate, the offline gate, the network's stall limit and progress, the credential
// step, the judgement of the references) reads the command here, so that no option before it
// takes a push, a fetch or a remote's credentials past them.
struct GitCommand {
    std::size_t at = 0;  // where the command stands in the arguments; their count where there is none
    std::string name;  // "fetch"; empty where there is none
    std::string next;  // the argument after it ("update" of `remote update`), or empty
    std::filesystem::path folder;  // where git starts, `-C` folders taken
    std::optional<std::filesystem::path> git_dir;  // as `--git-dir` names it, from `folder`
    std::optional<std::filesystem::path> work_tree;  // as `--work-tree` names it (the last given), from `folder`
    std::filesystem::path repository() const { return git_dir.value_or(folder); }
};
GitCommand find_git_command(const std::filesystem::path& repo_path, const std::vector<std::string>& args);

// Refuses (AppError Git, naming the file) a run of `args` in `repo_path` that would wait for ever
// on a FIFO, a socket or a device among the references: a command that reads every reference
// (fetch, pull, push, for-each-ref, pack-refs, gc but gc --auto, bundle create --all, and a clone
// of a repository on this machine, of that one's references and its HEAD) where a
// loose one is such a file, and one that talks to a remote where HEAD, a reference HEAD names in
// turn or packed-refs is. Any other command in a repository is refused where HEAD, a reference
// HEAD names or packed-refs is such a file, or where a reference file it would open is a named
// pipe or a device whose read never ends: the names its arguments look up (in every place git
// tries a name, up to the first where it stands where core.warnAmbiguousRefs is off, asked of
// git's config only once a pipe stands past such a place), the references a branch or tag list or a walk of --all lists, the reflogs
// `@{n}`, `reflog` and `log -g` read and the ones a command moving a reference appends to, the
// stopped pick's or merge's state status and commit read, and the files of a stopped merge's,
// pick's, revert's or rebase's state a commit (COMMIT_EDITMSG, which it writes, among them), a
// status or a continue, skip or abort opens, a stopped am's or rebase --apply's (rebase-apply/)
// among them, and the state git's merge writes by name where it moves HEAD by a merge. run_git asks it before git starts; a
// caller that starts such a git child of its own asks it first.
void refuse_irregular_references(const std::string& repo_path, const std::vector<std::string>& args);

// Refuses (AppError Git, naming the file) a run of `args` in `repo_path` whose walk of the
// untracked folders would wait for ever: git opens the HEAD (and commondir) of the `.git` of each
// untracked folder it looks into, to tell whether it is a repository of its own, and each
// .gitignore of the folders where it judges a name, and waits on a named pipe or a device there. The walks are
// status (but -uno, or status.showUntrackedFiles=no), ls-files -o, clean, add of paths or -A,
// stash push -u or -a, stash apply, pop and branch (which show the status after), grep
// --untracked, a commit that shows the status (given its message, only where it finds nothing
// to commit: asked of git's diff first), a rebase, a merge or a pull that sets local changes aside
// (--autostash, or rebase.autoStash and merge.autoStash; a merge that is not up to date; a pull by
// the setting of what it does, merging or rebasing), whose apply shows the status, and the runs
// that apply changes a stopped merge or rebase set aside (a commit while MERGE_AUTOSTASH stands,
// a merge's --continue and --abort, a rebase's --continue, --skip and --abort beside its
// autostash file), whose apply walks the whole tree; a walk keeps to its literal paths, and one that passes over ignored folders is let
// run where git ignores the folder. The work tree walked is the one git's own options before the
// command (`-C`, `--git-dir`, `--work-tree`) give it, as git's rev-parse finds it there. Folders are judged by their metadata from the index's list
// of tracked folders (`index_file` when given, else the repository's index), opened without
// following a link; paths read from standard input (--pathspec-from-file=-) are taken from
// `input`. A walk of 100,000 files costs a fraction of git's own status. Refused too: a run
// of a command that opens the common folder's info/exclude and core.excludesFile (else the user's
// git/ignore) as it starts where one is a named pipe (every walk, and the commands
// that read the index against the work tree or check a tree out over it; reads_exclude_files),
// core.excludesFile asked of git's config; where that depends on the revisions a diff names or
// on whether a merge moves HEAD, git is asked about them only once such a pipe stands. Refused
// too: a checkout, a merge or a pull from the repository itself, a read-tree that writes, a
// rebase (its checkouts and the picks of its range), a cherry-pick or a revert whose check of an
// untracked file in the way of what it writes (where a folder renamed on one side takes along
// what the other adds in it, where git's merge-tree lands it) reads a piped .gitignore (none for a merge, a pull
// or a rebase already up to date), and a merge naming FETCH_HEAD where that file is a named pipe
// or a device whose read never ends. Refused too: a run of a command that reads attributes (one that compares the work tree with the index,
// whose refresh re-reads a changed entry through its filters, writes files out, shows, merges or
// packs a file's content) where an attributes file it opens is a named pipe or a device whose
// read never ends: the common folder's info/attributes, core.attributesFile (else the user's
// git/attributes), /etc/gitattributes (but with GIT_ATTR_NOSYSTEM), and, not through a link, the
// top's .gitattributes and that of each folder holding tracked entries (of those on the way to
// the paths check-attr names; none of the work tree's for archive; every folder's for gc and
// repack, and for the gc --auto a commit, a merge, am, a rebase, a pull, a fetch or a revert runs
// after it, where that would repack past git's limits); a merge only where it moves HEAD. run_git asks it before git starts; a caller that starts such a git child of its own asks
// it first.
void refuse_waiting_untracked_walk(const std::string& repo_path, const std::vector<std::string>& args,
                                   const std::optional<std::string>& index_file = std::nullopt,
                                   const std::optional<std::string>& input = std::nullopt);

// Everything run_git refuses before git starts because git would wait for ever on a named pipe
// or a device (refuse_irregular_references, then refuse_waiting_untracked_walk), judged as the
// run `options` describe would be: its configuration, index, input and the GIT_DIR,
// GIT_WORK_TREE and GIT_INDEX_FILE of its variables. A caller that starts a `git` child of its
// own asks this first, with the options its child runs under.
void refuse_waiting_run(const std::string& repo_path, const std::vector<std::string>& args, const RunOptions& options = {});

// "git " and the arguments joined by single spaces, URL user information removed: the label a
// GitOutput carries.
std::string command_label(const std::vector<std::string>& args);

// The Git child environment's variables, for code that starts a `git` child of its own and
// changes some of them. Throws AppError when the editor scripts' folder is refused.
std::map<std::string, std::optional<std::string>> git_child_env();

// The environment run_git gives a `git` child working in `repo_path`: git_child_env() and the
// ceiling that keeps git from searching above the folder. A program git itself would start from
// there (a rebase's exec line) starts from the same.
std::map<std::string, std::optional<std::string>> git_run_env(const std::string& repo_path);

// "Offline mode is on, so this {op} was saved for later. Replay it from Settings, Performance,
// when you are back online."
std::string offline_queued_message(std::string_view op);

}  // namespace qm::git
