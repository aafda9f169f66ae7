#pragma once
// Branches, references and switching branches in one repository.
//
// Every call is blocking (run it on the blocking pool) and opens the repository itself with
// open_repo; nothing is kept between calls. Failures are AppError: opening as open_repo reports
// it, library failures Git, and the texts named below.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/model/refs.hpp"
#include "core/records/fields.hpp"

struct git_repository;

namespace qm::git {

// The names of each object, keyed by its 40-digit id (ascending); each list runs HEAD, local
// branches, tags, remote-tracking branches, each group by name.
using RefMap = std::map<std::string, std::vector<RefInfo>>;

// The outcome of a branch switch.
struct CheckoutResult {
    std::string branch;                   // the local branch now checked out
    std::optional<std::string> tracking;  // "remote/branch" when the switch made the local branch from it
    std::optional<std::string> stashed;   // the stash message under which blocking edits were set aside

    bool operator==(const CheckoutResult&) const = default;
};

constexpr auto record_fields(const CheckoutResult*) {
    using namespace records;
    return record<CheckoutResult>("CheckoutResult",
                                  req("branch", &CheckoutResult::branch),
                                  opt("tracking", &CheckoutResult::tracking),
                                  opt("stashed", &CheckoutResult::stashed));
}

// The local branches (the checked-out one first, then by name) and the remote-tracking branches
// (by name), each with its upstream, ahead/behind counts and newest commit. A broken or unborn
// HEAD, unreadable commits and missing upstreams are absent values, never failures; a branch
// whose name is not UTF-8 is left out.
BranchList repo_branch_list(const std::string& path);

// The same list with everything read through the library, which repo_branch_list asks for what
// it does not read from the files itself: for comparing the two.
BranchList repo_branch_list_through_library(const std::string& path);

// repo_branch_list for one repository of a many-repository view; never fails: a failure becomes
// `error` (the error's display text) with both lists empty.
RepoBranches branches_for_repos(const std::string& path);

// HEAD, local branches, tags and remote-tracking branches grouped by the object they point at
// (an annotated tag under its tag object). Symbolic references and remote "HEAD"s are left out.
RefMap repo_ref_list(const std::string& path);

// Switches the working tree to a local branch, never forcing:
// - an existing local branch `name` is checked out as it is;
// - else a remote-tracking branch is looked for: `name` given as "remote/branch", else
//   "origin/<name>", else the one remote carrying `name` (two or more is ambiguous); a local
//   branch is made from it (or the existing one of that name used) and set to follow it;
// - else, with `create_if_missing`, a branch is made at HEAD (Other "cannot create branch from
//   HEAD: {}" without a HEAD commit); without it Invalid "branch '{}' does not exist".
// When local edits block the switch, they (untracked files included, but where their walk would
// wait on a named pipe in an untracked folder: left in place then) are saved as a stash with
// the message "Set aside before switching to {branch} ({YYYY-MM-DD HH:MM} UTC)" and the switch is
// tried once more; the stash is never applied again here, the result names it. Failures after
// that: Other "auto-stash failed: {}" and Other "The switch still failed after your edits were
// set aside ({}). They are safe in the stash list as: {}". Nothing made on the way is undone.
// git works out the switched index (`git read-tree -m`, which refuses local edits that do not fit)
// and the work tree's one writer (git/branch_switch.hpp, git/worktree_writer.hpp) writes it, never
// beyond a symbolic link; files under a filter driver get their working form (a large file its
// content, not its pointer).
// A name holding a NUL character is refused first: Invalid "a branch name cannot contain a NUL
// character". The index is changed under its lock (git/index_lock.hpp). Beside a
// `reference-transaction` hook where git finds its hooks the branch is made by `git branch`
// (`--track` from the remote-tracking branch's full name, or at HEAD), so that the user's hook
// runs as git's switch runs it making the branch; its refusal is Git in git's words. A branch
// made at HEAD follows what branch.autoSetupMerge has git's `branch` give it (see
// create_branch_at_head_body).
CheckoutResult checkout_branch(const std::string& path, const std::string& name, bool create_if_missing);

// Makes branch `name` at HEAD's commit without checking it out or moving an existing branch.
// Git, in git's words, for an invalid or taken name, and where HEAD leads to a branch not made
// yet whose name git reads as no object, or names a name outside refs/ (git finds no repository);
// Other "cannot resolve HEAD commit: {}" where HEAD names no commit otherwise.
// Beside a `reference-transaction` hook where git finds its hooks it is made as `git branch`
// makes it, so that the user's hook runs as it runs there (a refusal in git's words). It follows
// an upstream as git's `branch` sets one: under branch.autoSetupMerge on the one remote whose
// fetch lines map onto the branch checked out, under `always` that remote or else the branch
// checked out, under `inherit` that branch's own upstream (branch.autoSetupRebase asking for
// rebase). Where git's `branch` fails once it has made the branch (a remote's setting git cannot
// read, two remotes mapping onto the branch checked out) it is refused, nothing made, in git's
// words; settings git might read otherwise leave the whole making to `git branch`.
void create_branch_at_head_body(const std::string& path, const std::string& name);

// Moves the checked-out branch hard to "origin/<branch>" (never its configured upstream; no fetch
// first), after one status reading: Invalid "{branch} is not the branch checked out, so it was
// not reset" when HEAD is detached or on another branch, Invalid "This folder has edits that are
// not committed. ..." when anything is staged, unstaged or conflicted (untracked files stay and
// do not count), Other "reset --hard origin/{branch} failed: {stderr}" when git fails. Blocking.
void reset_branch_to_upstream(const std::string& path, const std::string& branch);

// Whether "refs/remotes/<short_name>" exists in the open repository (a symbolic reference counts,
// unresolved). Any failure of the lookup, an invalid reference name and a name holding NUL all
// answer false; nothing is reported.
bool remote_tracking_branch_exists(git_repository* repo, std::string_view short_name);

}  // namespace qm::git
