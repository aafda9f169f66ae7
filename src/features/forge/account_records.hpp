#pragma once
// Forge account records the front end exchanges with the forge commands: the short reference to
// a stored account, an account with its health, the per-repository identity row, the Forgejo
// detection result, the browser sign-in completion request and its result, an uploaded release
// asset, and the branch-protection rules.
//
// The sign-in request carries the OAuth client secret for the token exchange only; no record
// here is stored, and none writes a token.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/app_config.hpp"
#include "core/records/fields.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

using state::ForgeKind;

// A stored account named without its note, expiry or sign-in kind.
struct ForgeAccountRef {
    std::string account_id;
    std::string host;
    ForgeKind provider = ForgeKind::gitlab;
    std::string username;

    bool operator==(const ForgeAccountRef&) const = default;
};

constexpr auto record_fields(const ForgeAccountRef*) {
    using namespace records;
    using R = ForgeAccountRef;
    return record<R>("ForgeAccountRef",
                     req("account_id", &R::account_id),
                     req("host", &R::host),
                     req("provider", &R::provider),
                     req("username", &R::username));
}

// A stored account and what the account list shows beside it.
struct ForgeAccountHealth {
    forge::ForgeAccount account;
    bool token_present = false;
    bool is_active_for_host = false;
    std::optional<std::int64_t> days_until_expiry;  // none: the account does not expire
    std::uint64_t repo_override_count = 0;          // repositories bound to the account

    bool operator==(const ForgeAccountHealth&) const = default;
};

constexpr auto record_fields(const ForgeAccountHealth*) {
    using namespace records;
    using R = ForgeAccountHealth;
    return record<R>("ForgeAccountHealth",
                     req("account", &R::account),
                     req("token_present", &R::token_present),
                     req("is_active_for_host", &R::is_active_for_host),
                     opt("days_until_expiry", &R::days_until_expiry),
                     req("repo_override_count", &R::repo_override_count));
}

// What detection found at a host, and the accounts after the detected account was added.
struct ForgejoDetectResult {
    std::string detected_kind;
    bool is_forgejo = false;
    std::string version;
    forge::MultiForgeConfig config;

    bool operator==(const ForgejoDetectResult&) const = default;
};

constexpr auto record_fields(const ForgejoDetectResult*) {
    using namespace records;
    using R = ForgejoDetectResult;
    return record<R>("ForgejoDetectResult",
                     req("detected_kind", &R::detected_kind),
                     req("is_forgejo", &R::is_forgejo),
                     req("version", &R::version),
                     req("config", &R::config));
}

// One repository bound to an account, with the account's particulars spelled out for display.
struct RepoIdentityRow {
    std::string repo_path;
    std::string account_id;
    std::string account_label;
    ForgeKind provider = ForgeKind::gitlab;
    std::string host;
    std::string username;

    bool operator==(const RepoIdentityRow&) const = default;
};

constexpr auto record_fields(const RepoIdentityRow*) {
    using namespace records;
    using R = RepoIdentityRow;
    return record<R>("RepoIdentityRow",
                     req("repo_path", &R::repo_path),
                     req("account_id", &R::account_id),
                     req("account_label", &R::account_label),
                     req("provider", &R::provider),
                     req("host", &R::host),
                     req("username", &R::username));
}

// The second half of the browser sign-in (authorization code with PKCE). Also accepted as an
// array in field order, the optional fields at the end may be left off.
struct OAuthCompleteReq {
    ForgeKind provider = ForgeKind::gitlab;
    std::string host;
    std::string client_id;
    std::optional<std::string> client_secret;  // sent in the token exchange only, never stored
    std::string redirect_uri;
    std::string code_verifier;
    std::uint16_t port = 0;  // the loopback port the redirect is awaited on
    std::string account_id;
    std::string label;
    std::optional<std::string> username;
    std::optional<std::uint64_t> timeout_secs;

    bool operator==(const OAuthCompleteReq&) const = default;
};

constexpr auto record_fields(const OAuthCompleteReq*) {
    using namespace records;
    using R = OAuthCompleteReq;
    return record<R>("OAuthCompleteReq",
                     req("provider", &R::provider),
                     req("host", &R::host),
                     req("client_id", &R::client_id),
                     opt("client_secret", &R::client_secret).never_written(),
                     req("redirect_uri", &R::redirect_uri),
                     req("code_verifier", &R::code_verifier),
                     req("port", &R::port),
                     req("account_id", &R::account_id),
                     req("label", &R::label),
                     opt("username", &R::username),
                     opt("timeout_secs", &R::timeout_secs))
        .settings_rules();  // the positional form may leave the optional fields off its end
}

struct OAuthFlowResult {
    bool exchanged = false;  // the code was exchanged for a token and the account stored
    bool timed_out = false;
    bool state_ok = false;
    std::optional<ForgeAccountRef> account;
    std::optional<std::string> message;  // why the sign-in did not finish; none on success

    bool operator==(const OAuthFlowResult&) const = default;
};

constexpr auto record_fields(const OAuthFlowResult*) {
    using namespace records;
    using R = OAuthFlowResult;
    return record<R>("OAuthFlowResult",
                     req("exchanged", &R::exchanged),
                     req("timed_out", &R::timed_out),
                     req("state_ok", &R::state_ok),
                     opt("account", &R::account),
                     opt("message", &R::message));
}

struct ReleaseAsset {
    std::int64_t id = 0;
    std::string name;
    std::uint64_t size = 0;
    std::string url;
    std::string browser_download_url;
    std::string content_type;

    bool operator==(const ReleaseAsset&) const = default;
};

constexpr auto record_fields(const ReleaseAsset*) {
    using namespace records;
    using R = ReleaseAsset;
    return record<R>("ReleaseAsset",
                     req("id", &R::id),
                     req("name", &R::name),
                     req("size", &R::size),
                     req("url", &R::url),
                     req("browser_download_url", &R::browser_download_url),
                     req("content_type", &R::content_type));
}

// The protection rules of one branch, forge-neutral. Every member may be missing when read and
// then takes its default, so the editor can send only what it shows. Note the singular
// `allow_force_push` and `allow_deletion`.
struct BranchProtection {
    bool enforce_admins = false;
    bool require_pr_reviews = false;
    std::int64_t required_approving_review_count = 0;
    bool require_code_owner_reviews = false;
    bool allow_force_push = false;
    bool allow_deletion = false;
    std::vector<std::string> required_status_checks;
    bool strict_status_checks = false;
    std::vector<std::string> required_reviewers;  // user logins
    bool auto_merge_enabled = false;              // carried for the front end; no forge reads it

    bool operator==(const BranchProtection&) const = default;
};

constexpr auto record_fields(const BranchProtection*) {
    using namespace records;
    using R = BranchProtection;
    return record<R>("BranchProtection",
                     def("enforce_admins", &R::enforce_admins),
                     def("require_pr_reviews", &R::require_pr_reviews),
                     def("required_approving_review_count", &R::required_approving_review_count),
                     def("require_code_owner_reviews", &R::require_code_owner_reviews),
                     def("allow_force_push", &R::allow_force_push),
                     def("allow_deletion", &R::allow_deletion),
                     def("required_status_checks", &R::required_status_checks),
                     def("strict_status_checks", &R::strict_status_checks),
                     def("required_reviewers", &R::required_reviewers),
                     def("auto_merge_enabled", &R::auto_merge_enabled));
}

}  // namespace qm::forge
