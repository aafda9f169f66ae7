#pragma once
// The records of the account commands not declared beside the account store: replacing an
// account's token (request and result) and an account whose token runs out soon. The new token
// of a rotation goes to the credential store only; no record here writes a token.
#include <cstdint>
#include <optional>
#include <string>

#include "core/config/app_config.hpp"
#include "core/records/fields.hpp"

namespace qm::forge {

// forge_token_rotate; `new_token` and `expires_at` are kept byte for byte as sent
struct TokenRotateReq {
    std::string account_id;
    std::string new_token;
    std::optional<std::string> expires_at;  // none: the stored expiry stays

    bool operator==(const TokenRotateReq&) const = default;
};

constexpr auto record_fields(const TokenRotateReq*) {
    using namespace records;
    using R = TokenRotateReq;
    return record<R>("TokenRotateReq", req("account_id", &R::account_id),
                                       req("new_token", &R::new_token).never_written(),
                                       opt("expires_at", &R::expires_at))
        .settings_rules();
}

struct TokenRotateResult {
    std::string account_id;
    std::string host;
    state::ForgeKind provider = state::ForgeKind::gitlab;
    bool stored = true;  // a failed store is an error, never false
    std::optional<std::string> expires_at;

    bool operator==(const TokenRotateResult&) const = default;
};

constexpr auto record_fields(const TokenRotateResult*) {
    using namespace records;
    using R = TokenRotateResult;
    return record<R>("TokenRotateResult", req("account_id", &R::account_id),
                                          req("host", &R::host),
                                          req("provider", &R::provider),
                                          req("stored", &R::stored),
                                          opt("expires_at", &R::expires_at));
}

// One element of multiforge_account_expiring.
struct ExpiringAccount {
    std::string account_id;
    std::string label;
    std::string host;
    state::ForgeKind provider = state::ForgeKind::gitlab;
    std::string expires_at;              // exactly as stored
    std::int64_t days_until_expiry = 0;  // whole days, toward zero; negative once passed

    bool operator==(const ExpiringAccount&) const = default;
};

constexpr auto record_fields(const ExpiringAccount*) {
    using namespace records;
    using R = ExpiringAccount;
    return record<R>("ExpiringAccount", req("account_id", &R::account_id),
                                        req("label", &R::label),
                                        req("host", &R::host),
                                        req("provider", &R::provider),
                                        req("expires_at", &R::expires_at),
                                        req("days_until_expiry", &R::days_until_expiry));
}

}  // namespace qm::forge
