// The routed completion: ai_complete_routed, declared in features/ai/routing.hpp.
#include <utility>

#include "features/ai/complete.hpp"
#include "features/ai/providers/provider.hpp"
#include "features/ai/routing.hpp"

namespace qm::ai {

// Tries the resolved route, then the fallback links in order, until one succeeds or fails with an
// error that is not retryable. After a 503 from the route, a 401 from the first link is returned
// and the second link is not tried.
CompletionResult ai_complete_routed(const CompletionCall& call, const CompletionRequest& request) {
    const std::optional<std::string>& feature = call.feature ? call.feature : request.feature;
    const ResolvedRoute route = resolve_route(feature, call.provider, request.model, call.base_url);

    CompletionCall first = call;
    first.provider = route.provider;
    first.base_url = route.base_url;
    // A copy, because ai_complete consumes its request and each later link needs the untouched
    // one.
    CompletionRequest routed = request;
    routed.model = route.model;
    CompletionResult result = ai_complete(first, std::move(routed));
    if (result || route.provider == ProviderKind::zorv_ai_core || !result.error().retryable()) return result;

    AiError last = std::move(result.error());
    for (const FallbackLink& link : fallback_chain_snapshot()) {
        if (link.provider == ProviderKind::zorv_ai_core) continue;
        // Skips only the pair that has just failed; the same provider with another model is still
        // tried.
        if (link.provider == route.provider && link.model == route.model) continue;
        CompletionCall attempt = call;
        attempt.provider = link.provider;
        attempt.base_url = link.base_url ? link.base_url : call.base_url;
        CompletionRequest retried = request;
        retried.model = link.model;
        CompletionResult next = ai_complete(attempt, std::move(retried));
        if (next || !next.error().retryable()) return next;
        last = std::move(next.error());
    }
    // The latest retryable error, or the route's own when no link was tried.
    return std::unexpected(std::move(last));
}

}  // namespace qm::ai
