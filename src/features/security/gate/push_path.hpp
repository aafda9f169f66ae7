#pragma once
// The one way the program pushes: repository push, branch push, tag push and remote tag
// deletion, raw git, the offline queue's replay and every later caller run their `git push`
// argument list through gated_push.
//
// The gate never reads push arguments itself: git knows abbreviated options, "push.default",
// mirror remotes, matching refspecs and ref name lookup far better than a second parser could.
// So gated_push asks git what the push would do (`git push --dry-run --porcelain --no-verify`
// with the same remote, the options that choose what is pushed, and the refspecs), judges every
// destination ref the dry run reports (branch or tag; new, fast-forward, forced or deleted)
// with the push gate, and hands the gate's secret scan exactly the commits each update sends.
// Only then does it push, and only what was judged: each update as "<object id>:<destination>"
// pinned with "--force-with-lease=<destination>:<old id>", so neither side can change between
// the judgement and the push.
#include <optional>
#include <string>
#include <vector>

#include "git/push_target.hpp"
#include "git/runner.hpp"

namespace qm::security {

// A `git push` argument list read the way git reads it.
struct PushArgs {
    // Options that choose what is pushed (--all, --mirror, --tags, --delete, --force…,
    // --prune, --follow-tags), canonical "--name[=value]"; given to the dry run only, since the
    // real push names every ref itself.
    std::vector<std::string> selecting;
    // Options for the real push only (--verbose, --quiet, --progress, --atomic, --signed,
    // --push-option=…, --ipv4/6, --porcelain, --no-verify…), canonical.
    std::vector<std::string> passing;
    // --recurse-submodules=check when asked; both runs get it.
    std::optional<std::string> recurse;
    std::optional<std::string> remote;  // the repository, as given
    std::vector<std::string> refspecs;
    bool dry_run = false;
    bool set_upstream = false;

    bool operator==(const PushArgs&) const = default;
};

// Reads `args` ("push" first, then options, the repository and refspecs in any order git
// takes). Unambiguous beginnings of long option names count as the option, as in git. Throws
// AppError Invalid "the git option {} is not allowed here" for an option git does not know, one
// it would find ambiguous, one that runs another program (--receive-pack, --exec) or pushes
// other repositories (--recurse-submodules other than "check" and "no").
PushArgs read_push_args(const std::vector<std::string>& args);

// One line of `git push --porcelain` output: "<flag>\t<from>:<to>\t<summary>".
struct PushUpdate {
    char flag = ' ';  // ' ' fast-forward, '+' forced, '-' deleted, '*' new, '=' up to date, '!' rejected
    std::string from;  // as git names the source ("HEAD", "refs/heads/main", "v1~2"); empty for a deletion
    std::string to;    // the full destination ref
    std::optional<std::string> old_id;  // from the summary, when git prints it
    std::optional<std::string> new_id;

    bool operator==(const PushUpdate&) const = default;
};

// The update lines of porcelain push output (written with full object names); other lines are
// left out.
std::vector<PushUpdate> read_porcelain(std::string_view text);

// How the gate counts the force of each branch the push writes.
enum class BranchForce {
    AsGitReports,  // forced when git would force the update or delete the branch
    // Every branch written counts as force-pushed, even where git would only fast-forward or
    // create it: for pushes that reach further than the user can see (--all, --mirror,
    // --delete), so that each such branch needs what a force-push needs (a confirmation, no
    // protected branch). Tags are judged as git reports them.
    Always,
};

// Judges and runs the push `args` in `repo` as described above. With `offline_gate`, an
// offline program queues the push (as given) instead: AppError Other with git's
// offline_queued_message; it is judged first by what the repository alone tells (the named
// destinations or the current branch, forced as the arguments say), so a push the gate refuses
// is answered with its refusal and never waits in the queue. A push the gate refuses throws its AppError Other; arguments it
// cannot read throw as read_push_args. When the dry run fails or rejects a ref, its output is
// the answer and nothing is pushed; when nothing is left to push, the answer says "Everything
// up-to-date". With --dry-run the dry run's output is the answer. The answer's `command` is the
// caller's list. The gate judges each destination once, so a one-shot confirmation the user
// gave serves this one push.
git::GitOutput gated_push(const std::string& repo, const std::vector<std::string>& args, bool offline_gate = true,
                          BranchForce branch_force = BranchForce::AsGitReports);

// `args` ("push" and its options) with "-u <remote> <branch>" added when the current branch has
// no upstream yet and its remote is clear (git/push_target.hpp): the window's first push of a
// branch sets where it goes. Blocking.
std::vector<std::string> with_first_push_upstream(const std::string& repo, std::vector<std::string> args);

// The push of one named local branch to "origin" ("push [-u] origin <branch>"), through
// gated_push. The branch must be a plain name: one starting with "-" (after leading white space)
// is refused with Invalid "the branch cannot start with -", and one starting with "+" or holding
// ":" (a refspec) with Invalid "the branch must be a plain branch name, not a refspec", before
// the gate. Blocking.
git::GitOutput branch_push(const std::string& repo, const std::string& branch, bool set_upstream);

// The push of the current branch, with the first push's upstream added: the run, so that the
// caller records it, and what it tells (smart_push_result).
git::GitOutput smart_push_run(const std::string& repo);
// A refused push explained: whether the refusal came from a hosting service's protected-branch
// rule and the branch checked out after the run. Blocking.
git::SmartPushResult smart_push_result(const std::string& repo, git::GitOutput run);

// The repository push the window's Push button makes: "push" (with "--force-with-lease" when
// `force`), the first push's upstream added, through gated_push. Blocking.
git::GitOutput repository_push(const std::string& repo, bool force);

}  // namespace qm::security
