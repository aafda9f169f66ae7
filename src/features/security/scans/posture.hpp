#pragma once
// The settings tamper check and the security dashboard: one SHA-256 over config.toml,
// security-policies.toml and the AI routing.toml, compared with the baseline kept in the secret
// vault under "__qvx_tamper__"; the dashboard adds the vault's lock state and the idle lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/vault.hpp"
#include "core/records/fields.hpp"

namespace qm::security {

inline constexpr const char* kTamperBaselineItem = "__qvx_tamper__";

struct TamperStatus {
    bool installed = false;
    std::optional<bool> matches;
    std::int64_t last_checked_ms = 0;
    std::vector<std::string> files;

    bool operator==(const TamperStatus&) const = default;
};

constexpr auto record_fields(const TamperStatus*) {
    using namespace records;
    using R = TamperStatus;
    return record<R>("TamperStatus", req("installed", &R::installed), opt("matches", &R::matches),
                     req("last_checked_ms", &R::last_checked_ms), req("files", &R::files));
}

struct SecurityDashboard {
    credentials::VaultState vault;
    std::optional<TamperStatus> tamper;
    std::uint32_t idle_lock_minutes = 0;
};

constexpr auto record_fields(const SecurityDashboard*) {
    using namespace records;
    using R = SecurityDashboard;
    return record<R>("SecurityDashboard", req("vault", &R::vault), opt("tamper", &R::tamper),
                     req("idle_lock_minutes", &R::idle_lock_minutes));
}

// The three settings files, in digest order. Throws the resolvers' AppError.
std::vector<std::string> tamper_checked_paths();

// The digest of the existing files' bytes, one after the other, as 64 lower-case hex digits,
// and the files that went into it.
struct SettingsDigest {
    std::string hex;
    std::vector<std::string> files;
};
// Throws the resolvers' AppError, and Io when a file exists but cannot be read.
SettingsDigest settings_digest();

// The check against the baseline (blocking). Throws settings_digest's AppError.
TamperStatus policy_config_digest();

// The vault's state, the tamper check (none when it failed) and the idle lock (blocking).
SecurityDashboard security_dashboard();

}  // namespace qm::security
