#include "features/repo/lfs/commands/lfs_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "git/lfs_status.hpp"
#include "git/repo_reads.hpp"
#include "git/runner.hpp"

namespace qm::commands {
namespace {

ipc::Answer run_in_path(ipc::Call& call, std::vector<std::string> git_args) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(git::run_git(path, git_args));
}

ipc::Answer migrate(ipc::Call& call, const char* mode) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto patterns = args.req<std::vector<std::string>>("patterns");
    auto ref_spec = args.opt<std::string>("refSpec");
    return ipc::record_answer(git::run_git(path, git::lfs_migrate_args(mode, patterns, ref_spec)));
}

}  // namespace

ipc::Answer repo_lfs_status(ipc::Call& call) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(blocking_job([path] { return git::lfs_status_scan(path); }));
}

ipc::Answer lfs_install(ipc::Call& call) { return run_in_path(call, {"lfs", "install"}); }

ipc::Answer lfs_uninstall(ipc::Call& call) { return run_in_path(call, {"lfs", "uninstall"}); }

ipc::Answer lfs_fetch_all(ipc::Call& call) { return run_in_path(call, {"lfs", "fetch", "--all"}); }

ipc::Answer lfs_pull(ipc::Call& call) { return run_in_path(call, {"lfs", "pull"}); }

ipc::Answer lfs_track(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto pattern = args.req<std::string>("pattern");
    return ipc::record_answer(git::run_git(path, git::lfs_track_args(pattern)));
}

ipc::Answer lfs_untrack(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto pattern = args.req<std::string>("pattern");
    return ipc::record_answer(git::run_git(path, git::lfs_untrack_args(pattern)));
}

ipc::Answer lfs_fetch(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto ref_spec = args.opt<std::string>("refSpec");
    return ipc::record_answer(git::run_git(path, git::lfs_fetch_args(ref_spec)));
}

ipc::Answer lfs_prune(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto dry_run = args.req<bool>("dryRun");
    // git lfs prune runs in any folder and leaves its log folder there; the other LFS commands
    // need a repository, and so does this one.
    (void)git::RepoReader::open(path);
    return ipc::record_answer(git::run_git(path, git::lfs_prune_args(dry_run)));
}

ipc::Answer lfs_migrate_import(ipc::Call& call) { return migrate(call, "import"); }

ipc::Answer lfs_migrate_export(ipc::Call& call) { return migrate(call, "export"); }

}  // namespace qm::commands
