#pragma once
// Reading "security-policies.toml" (inside the security module only: it brings in the TOML parser).
#include <cstdint>
#include <filesystem>
#include <optional>

#include <toml++/toml.h>

namespace qm::security::detail {

inline constexpr std::uint32_t kDefaultIdleLockMinutes = 30;

// The parsed file; nothing when it is missing or cannot be read or parsed.
std::optional<toml::table> read_policy_document(const std::filesystem::path& file);

// `idle_lock_minutes` of a parsed file; the default when the key is missing or is not a whole
// number from 0 to 4294967295.
std::uint32_t idle_lock_minutes_in(const toml::table& doc);

}  // namespace qm::security::detail
