/*
 * Turns front-end calls into `git lfs` argument lists and answers with what the run gave. Commands
 * with fixed arguments share one helper, the two migrate directions share another, and the rest
 * read their own arguments and leave the list to a builder in the git layer. Arguments are read
 * before git is started, and nothing is kept between calls.
 */
#include "features/repo/lfs/commands/lfs_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "git/lfs_status.hpp"
#include "git/repo_reads.hpp"
#include "git/runner.hpp"

namespace qm::repo::commands {
namespace {

// `git_args` is the whole list after `git`, the word "lfs" included: lfs_pull hands over {"lfs",
// "pull"}, which runs as `git lfs pull`. Only `path` is read from the call, so a command that
// takes more arguments can't go through here.
call::Answer run_in_path(call::Call& call, std::vector<std::string> git_args) {
    auto path = call::Args(call).repo("path");
    return call::record_answer(git::run_git(path, git_args));
}

// `mode` is a literal from the two callers, "import" or "export", and never comes from the call,
// so the front end picks a direction only by picking the command. `refSpec` may be missing; the
// argument builder is then given the empty optional.
call::Answer migrate(call::Call& call, const char* mode) {
    call::Args args(call);
    auto path = args.repo("path");
    auto patterns = args.req<std::vector<std::string>>("patterns");
    auto ref_spec = args.opt_ref_name("refSpec");
    return call::record_answer(git::run_git(path, git::lfs_migrate_args(mode, patterns, ref_spec)));
}

}  // namespace

call::Answer repo_lfs_status(call::Call& call) {
    auto path = call::Args(call).repo("path");
    // The lambda captures the path by value, so the job doesn't depend on this function's local.
    return call::record_answer(call::blocking_job([path] { return git::lfs_status_scan(path); }));
}

call::Answer lfs_install(call::Call& call) { return run_in_path(call, {"lfs", "install"}); }

call::Answer lfs_uninstall(call::Call& call) { return run_in_path(call, {"lfs", "uninstall"}); }

call::Answer lfs_fetch_all(call::Call& call) { return run_in_path(call, {"lfs", "fetch", "--all"}); }

call::Answer lfs_pull(call::Call& call) { return run_in_path(call, {"lfs", "pull"}); }

call::Answer lfs_track(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto pattern = args.req<std::string>("pattern");
    return call::record_answer(git::run_git(path, git::lfs_track_args(pattern)));
}

call::Answer lfs_untrack(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto pattern = args.req<std::string>("pattern");
    return call::record_answer(git::run_git(path, git::lfs_untrack_args(pattern)));
}

call::Answer lfs_fetch(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    auto ref_spec = args.opt_ref_name("refSpec");
    return call::record_answer(git::run_git(path, git::lfs_fetch_args(ref_spec)));
}

call::Answer lfs_prune(call::Call& call) {
    call::Args args(call);
    auto path = args.repo("path");
    // Read as required instead of defaulting to false, so the caller has to say whether this is a
    // trial run or a real prune.
    auto dry_run = args.req<bool>("dryRun");
    // git lfs prune runs in any folder and leaves its log folder there; the other LFS commands
    // need a repository, and so does this one.
    (void)git::RepoReader::open(path);
    // The reader opened above is a discarded temporary, already destroyed when git starts; it
    // serves only as the check.
    return call::record_answer(git::run_git(path, git::lfs_prune_args(dry_run)));
}

call::Answer lfs_migrate_import(call::Call& call) { return migrate(call, "import"); }

call::Answer lfs_migrate_export(call::Call& call) { return migrate(call, "export"); }

}  // namespace qm::repo::commands
