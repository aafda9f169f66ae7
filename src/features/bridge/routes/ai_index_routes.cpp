/*
 * Rebuilds a repository's semantic index inside run_changing and answers with the new index's
 * status.
 */
#include "features/bridge/routes/ai_index_routes.hpp"

#include <fmt/format.h>

#include "features/ai/semantic/semantic_index.hpp"

namespace qm::bridge {

BridgeReply ai_semantic_refresh_route(RouteCall& call, ai::AiSemanticRefreshReq&) {
    const TrackedRepo& repo = call.repo();
    const Changing how{.tool = "ai_semantic_refresh", .repo = repo.as_sent, .errors = ErrorReply::Result, .rate_checked = false};
    return run_changing(call, how, [&] {
        ai::SemanticIndexStatus meta = ai::build_embeddings_index(repo.path);
        // Set after the build, which needs the real path, so that the reply names the repository
        // as the client did.
        meta.repo = repo.as_sent;
        return WorkResult{fmt::format("{} rows", meta.rows), {200, {{"ok", true}, {"result", record_value(meta)}}}};
    });
}

}  // namespace qm::bridge
