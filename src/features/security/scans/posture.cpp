#include "features/security/scans/posture.hpp"

#include <filesystem>

#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "features/security/policy_set.hpp"
#include "core/platform/digest.hpp"

namespace qm::security {
namespace fs = std::filesystem;

std::vector<std::string> tamper_checked_paths() {
    std::vector<std::string> out;
    out.push_back(state::config_file_path().string());
    out.push_back(security_policies_path().string());
    out.push_back((state::ai_data_dir() / "routing.toml").string());
    return out;
}

SettingsDigest settings_digest() {
    const auto paths = tamper_checked_paths();
    digest::Sha256 sha;
    SettingsDigest out;
    for (const auto& p : paths) {
        std::error_code ec;
        (void)fs::status(p, ec);  // only whether it can be looked at
        if (ec) continue;
        auto bytes = files::read_file(p);
        if (!bytes) throw AppError::io_errno(bytes.error());
        sha.update(*bytes);
        out.files.push_back(utf8::lossy(p));
    }
    out.hex = sha.hex();
    return out;
}

TamperStatus policy_config_digest() {
    SettingsDigest digest = settings_digest();
    TamperStatus status;
    status.files = std::move(digest.files);
    bool exists = false;
    try {
        exists = credentials::vault_exists(kTamperBaselineItem, std::nullopt);
    } catch (const std::exception&) {
        exists = false;
    }
    if (exists) {
        status.installed = true;
        std::string stored;
        try {
            if (auto v = credentials::vault_get(kTamperBaselineItem, std::nullopt)) stored = *v;
        } catch (const std::exception&) {
            stored.clear();  // a locked vault: the baseline cannot be compared
        }
        status.matches = !stored.empty() && stored == digest.hex;
    }
    status.last_checked_ms = time_text::unix_now_ms();
    return status;
}

SecurityDashboard security_dashboard() {
    SecurityDashboard d;
    d.vault = credentials::vault_status();
    try {
        d.tamper = policy_config_digest();
    } catch (const std::exception&) {
        d.tamper.reset();
    }
    try {
        d.idle_lock_minutes = load_policy_set().idle_lock_minutes;
    } catch (const std::exception&) {
        // A damaged policy file: the vault still locks by the minutes it reported.
        d.idle_lock_minutes = d.vault.idle_minutes;
    }
    return d;
}

}  // namespace qm::security
