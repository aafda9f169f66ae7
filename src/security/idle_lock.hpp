#pragma once
// The idle-lock minutes of the security policy file, for the secret vault.
#include <cstdint>
#include <filesystem>

namespace qm::security {

// The minutes without vault use after which the secret vault locks (0: never), read afresh from
// "security-policies.toml" in the program's configuration folder. A missing or unusable file,
// or a file without the key, gives the policy's default of 30. Never fails.
std::uint32_t idle_lock_minutes();

// The same, read from the given file.
std::uint32_t idle_lock_minutes_from(const std::filesystem::path& file);

}  // namespace qm::security
