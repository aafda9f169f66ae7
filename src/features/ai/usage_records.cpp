/*
 * Reads routing text into a RoutingConfig, then refuses a fallback chain that names zorv_ai_core,
 * a rule spanning fields that the record declarations do not state.
 */
#include "features/ai/usage_records.hpp"

#include <algorithm>
#include <string>

#include "core/error/app_error.hpp"
#include "core/records/toml_reader.hpp"

namespace qm::ai {

// Only the fallback chain is looked at; a rule that names zorv_ai_core passes.
void check_routing_config(const RoutingConfig& config) {
    const bool core_as_fallback = std::any_of(config.fallback_chain.begin(), config.fallback_chain.end(),
                                              [](const FallbackLink& l) { return l.provider == ProviderKind::zorv_ai_core; });
    if (core_as_fallback) throw AppError::invalid(std::string(kCoreFallbackRefusal));
}

RoutingConfig parse_routing_config(std::string_view text) {
    RoutingConfig config;
    try {
        config = records::from_toml_text<RoutingConfig>(text);
    } catch (const records::ReadError& e) {
        throw AppError::other("routing.toml parse: " + std::string(e.what()));
    }
    // A text that reads well but breaks the rule fails as Invalid, without the "routing.toml
    // parse:" prefix.
    check_routing_config(config);
    return config;
}

}  // namespace qm::ai
