#pragma once
// Three small decisions the AI features apply to each element of a list: which providers count
// as available when the active one is chosen, which items of a commit-lint answer are findings,
// and which suggested paths smart staging keeps.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "features/ai/usage_records.hpp"

namespace qm::ai {

// What the caller knows about the providers that need no key.
struct ProviderAvailabilityFlags {
    bool core_signed_in = false;  // the first flag of zorv_ai_core
    bool core_entitled = false;   // the second flag of zorv_ai_core
    bool codex_local = false;
    bool claude_local = false;
    bool grok_local = false;
};

// The stored API key of a provider (an empty key counts as stored), nothing when none is stored.
// It may throw: a failed lookup counts as no key.
using ProviderKeyLookup = std::function<std::optional<std::string>(ProviderKind)>;

// zorv_ai_core: both of its flags, else as a keyed kind; the three local kinds: their own flag, no
// key looked up; every other kind: a key is stored.
bool provider_is_available(ProviderKind kind, const ProviderAvailabilityFlags& flags, const ProviderKeyLookup& key_of);

// One lint element as (severity, message): an object with a non-empty string "message";
// "severity" when it is a string (even empty), else "warn". Nothing for anything else.
std::optional<std::pair<std::string, std::string>> lint_finding_from_json(const nlohmann::json& element);

// Exact byte comparison: no normalising of case, separators or white space.
bool is_known_path(const std::set<std::string>& known, const std::string& path);

}  // namespace qm::ai
