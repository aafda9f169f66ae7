#pragma once
// Which changed paths an automatic commit may stage: a fixed never-staged list (its own settings,
// environment files, private keys and certificate stores) first, then the repository's `never`
// and `always` patterns. Also the small pattern language of those lists.
#include <array>
#include <string_view>

#include "features/autocommit/policy.hpp"

namespace qm::autocommit {

// Tested in this order, with the same matcher as the user's patterns.
inline constexpr std::array<std::string_view, 12> kNeverStaged = {
    ".qvx-auto.toml", ".qvx-auto.toml.tmp", ".env", ".env.*", "*.pem", "*.key",
    "*.p12",          "*.pfx",              "id_rsa", "id_dsa", "id_ecdsa", "id_ed25519"};

enum class StageDecision { never, always, no_rule };

// First match wins: the never-staged list, then `never`, then `always` (no rule when `always` is
// empty or nothing in it matches).
StageDecision is_never_autostaged(std::string_view rel_path, const AutoStageRules& rules);

// One path against one pattern. Backslashes in the path count as "/"; the pattern is trimmed
// (an empty one matches nothing). "D/" matches D and everything under it; a pattern with "*" or
// "?" is a wildcard (autocommit_wildcard_match); any other pattern matches the path's last
// component, the whole path, or a folder the path starts with.
bool autocommit_glob_match(std::string_view path, std::string_view pattern);

// Byte-wise: "?" one byte, "*" any run (both cross "/"); at the first byte that differs, a text
// that still holds "/" is matched again, once, from its last component with the whole pattern.
bool autocommit_wildcard_match(std::string_view text, std::string_view pattern);

}  // namespace qm::autocommit
