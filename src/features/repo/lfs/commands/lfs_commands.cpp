#include "features/repo/lfs/commands/lfs_commands.hpp"

#include <array>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "git/lfs_status.hpp"
#include "git/repo_reads.hpp"
#include "git/runner.hpp"
#include "core/platform/utf8.hpp"

namespace qm::commands {
namespace {

bool is_blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

void refuse_option_like(const std::string& value, std::string_view what) {
    if (!value.empty() && value.front() == '-') throw AppError::invalid(std::string(what) + " must not start with '-'");
}

// The reference the caller named, or `fallback` when it named none.
std::string ref_or(const std::optional<std::string>& ref_spec, const char* fallback) {
    if (!ref_spec || is_blank(*ref_spec)) return fallback;
    refuse_option_like(*ref_spec, "LFS reference");
    return *ref_spec;
}

std::vector<std::string> pattern_args(const char* verb, const std::string& pattern) {
    if (is_blank(pattern)) throw AppError::invalid(std::string(verb) + " pattern is empty");
    refuse_option_like(pattern, std::string(verb) + " pattern");
    return {"lfs", verb, pattern};
}

ipc::Answer run_in_path(ipc::Call& call, std::vector<std::string> git_args) {
    auto path = ipc::Args(call).repo("path");
    return ipc::record_answer(git::run_git(path, git_args));
}

ipc::Answer migrate(ipc::Call& call, const char* mode) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto patterns = args.req<std::vector<std::string>>("patterns");
    auto ref_spec = args.opt<std::string>("refSpec");
    return ipc::record_answer(git::run_git(path, lfs_migrate_args(mode, patterns, ref_spec)));
}

}  // namespace

std::vector<std::string> lfs_track_args(const std::string& pattern) { return pattern_args("track", pattern); }

std::vector<std::string> lfs_untrack_args(const std::string& pattern) { return pattern_args("untrack", pattern); }

std::vector<std::string> lfs_fetch_args(const std::optional<std::string>& ref_spec) {
    return {"lfs", "fetch", ref_or(ref_spec, "origin")};
}

std::vector<std::string> lfs_prune_args(bool dry_run) {
    std::vector<std::string> args{"lfs", "prune"};
    if (dry_run) args.push_back("--dry-run");
    return args;
}

std::vector<std::string> lfs_migrate_args(const std::string& mode, const std::vector<std::string>& patterns,
                                          const std::optional<std::string>& ref_spec) {
    // The patterns travel inside the one --include= argument, so none of them can be taken for
    // an option; only the reference stands on its own.
    std::string include = "--include=" + git::validate_lfs_patterns(patterns);
    std::string ref = ref_or(ref_spec, "HEAD");
    return {"lfs", "migrate", mode, std::move(include), std::move(ref)};
}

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
    return ipc::record_answer(git::run_git(path, lfs_track_args(pattern)));
}

ipc::Answer lfs_untrack(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto pattern = args.req<std::string>("pattern");
    return ipc::record_answer(git::run_git(path, lfs_untrack_args(pattern)));
}

ipc::Answer lfs_fetch(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto ref_spec = args.opt<std::string>("refSpec");
    return ipc::record_answer(git::run_git(path, lfs_fetch_args(ref_spec)));
}

ipc::Answer lfs_prune(ipc::Call& call) {
    ipc::Args args(call);
    auto path = args.repo("path");
    auto dry_run = args.req<bool>("dryRun");
    // git lfs prune runs in any folder and leaves its log folder there; the other LFS commands
    // need a repository, and so does this one.
    (void)git::RepoReader::open(path);
    return ipc::record_answer(git::run_git(path, lfs_prune_args(dry_run)));
}

ipc::Answer lfs_migrate_import(ipc::Call& call) { return migrate(call, "import"); }

ipc::Answer lfs_migrate_export(ipc::Call& call) { return migrate(call, "export"); }

}  // namespace qm::commands
