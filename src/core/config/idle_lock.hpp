#pragma once
// Where the secret vault learns its idle-lock minutes. The minutes live in the security policy
// set, a feature above this layer, so start-up installs the policy set's reader here; until then
// (and for a reader that fails) the vault locks after the default of 30 minutes.
#include <cstdint>

namespace qm::config {

inline constexpr std::uint32_t kDefaultIdleLockMinutes = 30;

// A reader of the idle-lock minutes (0: never lock). It must not throw.
using IdleLockSource = std::uint32_t (*)() noexcept;

// Installs the reader; nullptr goes back to the default. Safe from any thread.
void set_idle_lock_source(IdleLockSource source) noexcept;

// The minutes the installed reader gives, or the default without one.
std::uint32_t idle_lock_minutes() noexcept;

}  // namespace qm::config
