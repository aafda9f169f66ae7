/*
 * Runs one `git lfs` command per route: each handler gives lfs_run a tool name and a callable that
 * yields the argument list, and lfs_run hands the run on to run_git_route. The callables that use
 * the body capture it by reference, so they have to be invoked before the handler returns.
 */
#include "features/bridge/routes/lfs_routes.hpp"

#include "git/lfs_status.hpp"

namespace qm::bridge {
namespace {

// One `git lfs` run under `tool`; `args` builds the argument list after the rate check, so a
// refused value is counted and audited.
template <class Args>
BridgeReply lfs_run(RouteCall& call, std::string_view tool, Args&& args) {
    const TrackedRepo& repo = call.repo();
    // repo.path is the folder git runs in; repo.as_sent only travels beside the tool name.
    return run_git_route(call, tool, repo.as_sent, [&] { return git::run_git(repo.path, args()); });
}

}  // namespace

BridgeReply lfs_fetch_route(RouteCall& call, LfsFetchBody& body) {
    return lfs_run(call, "lfs_fetch", [&] { return git::lfs_fetch_args(body.ref_spec); });
}

BridgeReply lfs_fetch_all_route(RouteCall& call, PathBody&) {
    // The vector type is spelled out because a lambda cannot deduce its return type from a bare
    // braced list.
    return lfs_run(call, "lfs_fetch_all", [] { return std::vector<std::string>{"lfs", "fetch", "--all"}; });
}

BridgeReply lfs_prune_route(RouteCall& call, LfsPruneBody& body) {
    return lfs_run(call, "lfs_prune", [&] { return git::lfs_prune_args(body.dry_run); });
}

BridgeReply lfs_track_route(RouteCall& call, LfsPatternBody& body) {
    return lfs_run(call, "lfs_track", [&] { return git::lfs_track_args(body.pattern); });
}

BridgeReply lfs_untrack_route(RouteCall& call, LfsPatternBody& body) {
    return lfs_run(call, "lfs_untrack", [&] { return git::lfs_untrack_args(body.pattern); });
}

BridgeReply lfs_install_route(RouteCall& call, PathBody&) {
    return lfs_run(call, "lfs_install", [] { return std::vector<std::string>{"lfs", "install"}; });
}

BridgeReply lfs_uninstall_route(RouteCall& call, PathBody&) {
    return lfs_run(call, "lfs_uninstall", [] { return std::vector<std::string>{"lfs", "uninstall"}; });
}

BridgeReply lfs_migrate_import_route(RouteCall& call, LfsMigrateBody& body) {
    // Import and export differ only in the first word given to lfs_migrate_args.
    return lfs_run(call, "lfs_migrate_import", [&] { return git::lfs_migrate_args("import", body.patterns, body.ref_spec); });
}

BridgeReply lfs_migrate_export_route(RouteCall& call, LfsMigrateBody& body) {
    return lfs_run(call, "lfs_migrate_export", [&] { return git::lfs_migrate_args("export", body.patterns, body.ref_spec); });
}

}  // namespace qm::bridge
