#pragma once
// Feature routing: "routing.toml" in the AI data folder sends a named AI feature to a provider
// and model, and names the chain of providers a routed request falls back to when its provider
// fails in a way another provider might not (rate limited, a server error, unreachable).
//
// The configuration is one process-wide value; readers take copies. ai_complete_routed is
// defined with the completion path in engine/ (see complete.hpp). The hosted ZorvAI service
// may be chosen directly or by a rule, but never reached by falling back: a configuration whose
// chain names it is refused on load and on save.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ai/complete.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

// Reads "routing.toml" into the process-wide value and returns it; a missing file is the empty
// configuration (nothing is written). Throws AppError (the folder's error, Io, as
// parse_routing_config); the process-wide value is unchanged then.
RoutingConfig load_routing_config();

// Checks `config`, writes it over "routing.toml" (0600, in one step, under the file's lock; a file
// there that does not load is first set aside as "routing.toml.invalid") and makes it the
// process-wide value. Throws AppError (as check_routing_config, before anything is
// written; the folder's error, Io; Other "routing.toml serialize: {}"); the process-wide value is
// unchanged then.
void save_routing_config(const RoutingConfig& config);

// A copy of the process-wide value (empty before the first load).
RoutingConfig routing_config();

struct ResolvedRoute {
    ProviderKind provider = ProviderKind::zorv_ai_core;
    std::string model;
    std::optional<std::string> base_url;
    std::optional<std::string> rule_matched;  // the matching rule's feature as the rule writes it

    bool operator==(const ResolvedRoute&) const = default;
};

// The first rule whose feature equals `feature` with ASCII letters compared regardless of case
// (nothing trimmed) gives the provider and model; no feature or no match keeps the defaults.
// `base_url` is passed through either way.
ResolvedRoute resolve_route(const std::optional<std::string>& feature,
                            ProviderKind default_provider,
                            std::string_view default_model,
                            std::optional<std::string> base_url);

// A copy of the process-wide fallback chain.
std::vector<FallbackLink> fallback_chain_snapshot();

// ai_complete on the provider and model the routing chooses for the feature (call.feature, else
// the request's own), then, after a retryable failure (429, 5xx, transport), on each link of the
// fallback chain in turn: links naming the hosted service, and a link equal to the routed
// provider and model, are skipped; a route to the hosted service never falls back. The first
// success, or the first failure that is not retryable, is returned; when the chain runs out, the
// last failure. Each attempt is a whole ai_complete with its own budget, key and audit entry.
CompletionResult ai_complete_routed(const CompletionCall& call, const CompletionRequest& request);

}  // namespace qm::ai
