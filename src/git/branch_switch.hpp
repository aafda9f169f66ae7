#pragma once
// Switching the work tree to a local branch, for the engine's checkout (git/branches.hpp): git
// works out the switched index from the two trees, refusing what local edits block, and the work
// tree's one writer (git/worktree_writer.hpp) removes and writes the files that change, all under
// the index lock. Edits that block the switch are set aside in the stash list by `git stash`.
// With `submodule.recurse` on, each active submodule whose recorded commit changes, or that the
// branch takes away, is moved too, inside its own repository under its own index lock, as git's
// recursive switch moves it; the shapes the writer does not match (one not
// checked out in its place, local changes in a submodule, nested submodules that move, ...) are
// git's own `git switch`, whole.
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "git/runner.hpp"

struct git_repository;

namespace qm::git {

// Switches the repository at `path` to the existing local branch `local`. When local edits (an
// untracked file in the way included) block it, they go to the stash list under a message that
// says why, and stay there: they are not applied again on the new branch, where they may not fit;
// the caller tells the user where they are. Then the switch is tried once more. Gives the stash
// message when edits were set aside. Throws AppError Git with git's refusal (a path git refuses
// in the branch's tree: "invalid path '...'"; a post-checkout hook that fails, in what the hooks
// said, the switch made as under git's), Other when setting aside fails ("auto-stash failed:
// ...") or the switch still fails after it. `made`: the branch was made for this switch at HEAD, as
// `git switch -c` makes it (where it names HEAD's commit, git's switch leaves the index unwritten);
// `made_said`, what the hooks run as it was made said, which leads the hooks' words of the switch.
std::optional<std::string> switch_setting_edits_aside(const std::string& path, const std::string& local,
                                                      bool made = false, const std::string& made_said = {});

// Makes the local branch `local` from the remote-tracking branch `start` (its full name), set to
// follow it, and switches to it, both by git's `switch -c --track`, as git's switch to a branch
// only a remote has does it: where the writer's switch below does not, beside a hook that sees
// the branch made once the index and work tree have moved. Edits in the way are set aside, and
// the stash message given, as switch_setting_edits_aside sets them aside; throws as it does.
std::optional<std::string> switch_making_tracking_branch_by_git(const std::string& path, const std::string& local,
                                                                const std::string& start);

// The same switch through the writer, as git's `switch -c --track` makes it: the branch made at
// `start`'s commit by git's update of the ref, in a transaction of its own with git's reflog
// message, once the index and work tree have moved (post-index-change run) and before HEAD moves,
// then `follow` run to write its upstream settings; a hook refusing the branch leaves HEAD where
// it was and the index and work tree moved, in git's words. Edits in the way are set aside as
// switch_setting_edits_aside sets them aside. Where the switch would be git's own `git switch`,
// switch_making_tracking_branch_by_git does it all.
std::optional<std::string> switch_making_tracking_branch(const std::string& path, const std::string& local,
                                                         const std::string& start, const std::function<void()>& follow);

// A switch to a branch the caller made with the library for the switch to read, which git's
// `checkout -b` would make only once the index and the work tree have moved (post-index-change
// run), before HEAD moves: where a reference-transaction hook sees it made. `make` is run there
// and makes it anew; what it throws ends the switch with HEAD where it was. Where the switch
// would be git's own `git switch`, nothing is written, `make` is not run and `left_to_git` says so.
// `unmake`, where set, is run once the index and work tree have moved, before any hook: it takes
// back the branch made for the switch to read, which git's hooks there do not see. With
// `words_after_hooks`, what `make` leaves in `said` (what the hooks it ran said) follows what the
// hooks before it said, and so does a refusal it throws in git's words, as git's own standard
// error has them.
struct BranchMaking {
    std::function<void()> make;
    std::function<void()> unmake;
    bool words_after_hooks = false;
    std::string said;
    bool left_to_git = false;
};

// Switches the repository at `path` to the existing local branch `local` as `git switch` does,
// local edits that fit carried over, nothing set aside. Gives git's refusal when local edits or
// untracked files are in the way, in `git switch`'s words without its "error: " (nothing changed
// then); throws AppError for other failures (`made` as above, `making` as BranchMaking says).
std::optional<std::string> switch_keeping_edits(const std::string& path, const std::string& local, bool made = false,
                                                BranchMaking* making = nullptr);

// Whether one of the hooks `names` stands where git, run at `at` with `options` before its
// command, finds its hooks (core.hooksPath heeded; without options read in this process where
// git/hooks_folder.hpp can); where git cannot say, as if one did.
bool hook_stands(const std::string& at, std::vector<std::string> options, std::initializer_list<const char*> names);

// Where git run at `at` cannot say where it finds its hooks, its switch dies as it reads its
// settings, before writing anything: the words of its switch asked to read them (which it does
// before it refuses an option it has not), without their first "error: " and last line breaks.
// None where git can say, or where that switch reads its settings after all.
std::optional<std::string> switch_dies_finding_no_hooks(const std::string& at);

// Runs the hook `name`, handed `args`, as git's own commands run it (`git hook run`: from `at`,
// the top of the work tree, where git finds its hooks, standard input from the null device, one
// not executable passed over with git's hint). What it said, its standard output too, is on the
// answer's standard error; its exit status is the answer's.
GitOutput run_hook(const std::string& at, const char* name, const std::vector<std::string>& args);

// Whether a reference-transaction hook stands where git run at `at` finds its hooks: git's
// `branch` and `tag` run it as they move refs, which the library does not.
bool ref_hook_stands(const std::string& at);

// `git <args>` run at `at`; throws AppError Git in git's words (or naming the command) where it
// fails.
void run_git_or_say_why(const std::string& at, const std::vector<std::string>& args);

// A submodule a hard reset with `submodule.recurse` on resets too, in its own repository: its
// index and work tree read from `to`, the commit the target records, and its HEAD detached there.
struct SubmoduleReset {
    std::string path;      // in the superproject's work tree
    std::string from, to;  // the commit its HEAD names before, and the target's (none: taken away)
    std::string name;      // its name, by which its repository lies in the Git folder's modules/
};

// The submodules a hard reset of `repo` to `commit` resets, where the writer can reset them as
// git's reset does: every submodule is one of HEAD, the index and the target alike (none added
// or taken away), recorded once by its path in an unchanged, clean `.gitmodules`, active, checked
// out in place with its repository in the Git folder's `modules/`, without hooks git runs there,
// a sparse checkout or submodules of its own, holding both commits, and without a change to a
// tracked file, a stale record or a bit set by hand in its index (git's reset discards what it
// meets). None where the reset is git's whole, as in a linked work tree, a sparse checkout, with
// `submodule.active` holding what the writer does not read as git does (wildcards, other magic)
// or a conflict in the index (with `conflicts_beside`, one on a path no submodule holds in any
// of its stages is let stand: a stop's reset back resets it as the superproject's own entry).
// With `adds_or_takes_away`, one HEAD and the index record that the target lacks is reset too,
// taken away as git's reset takes it (its `to` empty), where its folder holds its tracked files
// alone, each as its HEAD has them (git's reset throws an edit away and leaves untracked files
// behind); and so is one the target adds (its `from` empty), checked out from its repository in
// the Git folder's `modules/` where no folder stands at its path and the switch would check it
// out as git's does.
std::optional<std::vector<SubmoduleReset>> submodule_resets(git_repository* repo, const std::string& commit,
                                                             bool conflicts_beside = false,
                                                             bool adds_or_takes_away = false);

// The submodules of a reset, each held under its own index lock from the trial of its move on.
class HeldSubmoduleResets {
public:
    HeldSubmoduleResets(const std::string& workdir, const std::vector<SubmoduleReset>& resets);
    ~HeldSubmoduleResets();
    HeldSubmoduleResets(const HeldSubmoduleResets&) = delete;
    HeldSubmoduleResets& operator=(const HeldSubmoduleResets&) = delete;
    // Whether every move fits: untracked files in the way, which git's reset overwrites, leave the
    // reset to git. Nothing is written.
    bool fit();
    // Reads each submodule's index and work tree from its commit as git's reset does, its cache
    // of trees made whole, then detaches its HEAD there with an empty reflog message. Throws
    // AppError. Those taken away are left to take_away().
    void carry_out();
    // Takes each submodule the reset takes away out of its folder as git's reset does: its
    // tracked files, its index emptied, its `.git` file, and its repository's record of the work
    // tree; its HEAD stays. The folder, empty then, is the superproject's to take away, so this
    // comes before the superproject's removals. Throws AppError.
    void take_away();
    // Checks out each submodule the reset adds in the folder the superproject's writes made for
    // it, as git's reset does: its `.git` file naming its repository in `gitdir`'s modules/, whose
    // core.worktree names the folder back, its index emptied and read from the target's commit
    // with the work tree, its cache of trees made whole, its HEAD detached there. Throws AppError.
    void bring_back(const std::string& gitdir);

private:
    struct Held;
    std::string workdir_;
    std::vector<std::unique_ptr<Held>> held_;
    std::vector<SubmoduleReset> added_;  // those the reset adds, with no folder to hold yet
};

}  // namespace qm::git
