/*
 * Holds tests that keep no state: the flags, the key lookup and the known paths are all handed in
 * by the caller. The provider test is the one that calls back out, and a failure there becomes a
 * plain "not available". The other two look only at their arguments.
 */
#include "features/ai/predicates.hpp"

namespace qm::ai {
namespace {

bool has_stored_key(ProviderKind kind, const ProviderKeyLookup& key_of) {
    // Calling an empty std::function throws, so a missing lookup is answered here without going
    // through the catch.
    if (!key_of) return false;
    try {
        return key_of(kind).has_value();
    } catch (...) {
        // An unreachable keyring only makes the provider unavailable; choosing goes on.
        return false;
    }
}

}  // namespace

bool provider_is_available(ProviderKind kind, const ProviderAvailabilityFlags& flags, const ProviderKeyLookup& key_of) {
    switch (kind) {
        case ProviderKind::zorv_ai_core:
            // One flag alone is not enough, but a stored key can still make the provider
            // available.
            if (flags.core_signed_in && flags.core_entitled) return true;
            return has_stored_key(kind, key_of);
        case ProviderKind::codex_local: return flags.codex_local;
        case ProviderKind::claude_local: return flags.claude_local;
        case ProviderKind::grok_local: return flags.grok_local;
        default: return has_stored_key(kind, key_of);
    }
}

std::optional<std::pair<std::string, std::string>> lint_finding_from_json(const nlohmann::json& element) {
    if (!element.is_object()) return std::nullopt;
    auto message = element.find("message");
    // The order matters: get_ref throws on a value that is not a string, so the type is tested
    // first.
    if (message == element.end() || !message->is_string() || message->get_ref<const std::string&>().empty())
        return std::nullopt;
    auto severity = element.find("severity");
    // A severity of the wrong type does not drop the finding: severity 2 with message "x" gives
    // ("warn", "x").
    std::string level = severity != element.end() && severity->is_string() ? severity->get<std::string>() : "warn";
    return std::pair{std::move(level), message->get<std::string>()};
}

bool is_known_path(const std::set<std::string>& known, const std::string& path) { return known.contains(path); }

}  // namespace qm::ai
