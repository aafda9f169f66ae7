#pragma once
// The idle-lock minutes of the security policy set, for the secret vault.
#include <cstdint>
#include <filesystem>

namespace qm::security {

// The minutes without vault use after which the secret vault locks (0: never), from the cached
// policy set (features/security/policy_set.hpp). The vault cannot show an error, so a damaged policy file
// gives the default of 30 here; every push and policy view reports the damage instead. Never fails.
std::uint32_t idle_lock_minutes() noexcept;

// The same, read from the given file: a missing, blank or unusable file, or one without the key,
// gives 30. Never fails.
std::uint32_t idle_lock_minutes_from(const std::filesystem::path& file);

}  // namespace qm::security
