/*
 * A sync run looks up the repository's binding in the saved settings, then hands a copy of the
 * client's request to the sync runner. The run and the two destination changes go through
 * run_changing with ErrorReply::All400; the destination check bypasses it and maps its errors
 * itself. Destinations belong to no repository, so their changes are recorded under "(system)".
 */
#include "features/bridge/routes/sync_routes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/sync/destinations.hpp"
#include "features/sync/runner.hpp"
#include "features/sync/sync_config.hpp"

namespace qm::bridge {

BridgeReply sync_run_route(RouteCall& call, sync::RunRequest& body) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"sync_run", repo.as_sent, ErrorReply::All400}, [&] {
        // The binding names the repository as the Sync page stored it: as the client sent it or
        // by its real path.
        const sync::SyncConfig config = sync::load_sync_config();
        // Takes the first binding that is enabled and matches either spelling; a disabled one is
        // passed over, so a later enabled match can still be found.
        const auto bound = std::ranges::find_if(config.repo_bindings, [&](const sync::RepoBinding& b) {
            return b.enabled && (b.repo_path == repo.as_sent || b.repo_path == repo.path);
        });
        // The path is the client's own, given back to it: the sanitiser leaves it in the sentence.
        if (bound == config.repo_bindings.end())
            throw AppError::invalid(
                fmt::format("no enabled sync binding for {}. Configure it under Settings > Sync.", repo.as_sent))
                .keep(repo.as_sent);
        sync::RunRequest request = body;
        // The run must carry the path as the binding spells it, not as the client did. If the
        // binding stores the real path and the client sent another form, the request leaves here
        // with the real path.
        request.repo_path = bound->repo_path;
        const sync::SyncRunReport report = sync::run_sync_binding(std::move(request));
        // A report with errors still takes this normal path: 2 ok and 1 failed is recorded as "2
        // ok, 1 failed" and answered with the full report, so clients must read its counts.
        return WorkResult{fmt::format("synced {}: {} ok, {} failed", repo.as_sent, report.ok_count, report.error_count),
                          payload_reply("result", record_value(report))};
    });
}

BridgeReply sync_destination_check_route(RouteCall&, SyncDestinationIdBody& body) {
    try {
        // A false result is still a normal answer; only a thrown AppError becomes a 400.
        return payload_reply("result", sync::check_destination(body.id));
    } catch (const AppError& e) {
        return error_reply(e, ErrorReply::All400);
    }
}

BridgeReply sync_destination_upsert_route(RouteCall& call, SyncDestinationBody& body) {
    return run_changing(call, {"sync_destinations_upsert", "(system)", ErrorReply::All400}, [&] {
        // Returns the settings after the change, which become the reply, so no second load is
        // needed.
        const sync::SyncConfig config = sync::upsert_destination(body.dest);
        return WorkResult{fmt::format("saved destination {}", body.dest.id), payload_reply("result", record_value(config))};
    });
}

BridgeReply sync_destination_remove_route(RouteCall& call, SyncDestinationIdBody& body) {
    return run_changing(call, {"sync_destinations_remove", "(system)", ErrorReply::All400}, [&] {
        const sync::SyncConfig config = sync::remove_destination(body.id);
        return WorkResult{fmt::format("removed destination {}", body.id), payload_reply("result", record_value(config))};
    });
}

}  // namespace qm::bridge
