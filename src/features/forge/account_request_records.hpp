#pragma once
// The requests of the forge account commands: adding or replacing an account, choosing the active
// account of a host, binding a repository to an account, cloning an account, adding a Forgejo or
// Gitea account found by detection, and starting a browser sign-in. The tokens they carry are put
// into the credential store by the commands and never written to a file.
#include <cstdint>
#include <optional>
#include <string>

#include "core/config/app_config.hpp"
#include "core/records/fields.hpp"
#include "features/forge/multiforge_records.hpp"

namespace qm::forge {

// multiforge_account_upsert; the token goes to the credential store, never into a file
struct AccountUpsertReq {
    forge::ForgeAccount account;
    std::optional<std::string> token;

    bool operator==(const AccountUpsertReq&) const = default;
};

constexpr auto record_fields(const AccountUpsertReq*) {
    using namespace records;
    using R = AccountUpsertReq;
    return record<R>("AccountUpsertReq", req("account", &R::account),
                                         opt("token", &R::token))
        .settings_rules();
}

// multiforge_account_set_active
struct AccountSetActiveReq {
    state::ForgeKind provider = state::ForgeKind::gitlab;
    std::string host;
    std::string account_id;

    bool operator==(const AccountSetActiveReq&) const = default;
};

constexpr auto record_fields(const AccountSetActiveReq*) {
    using namespace records;
    using R = AccountSetActiveReq;
    // The array form carries the account before the host.
    return record<R>("AccountSetActiveReq", req("provider", &R::provider),
                                            req("account_id", &R::account_id),
                                            req("host", &R::host))
        .settings_rules();
}

// multiforge_account_repo_identity_set and forge_repo_identity_set; an empty account_id clears the binding
struct RepoIdentitySetReq {
    std::string repo_path;
    std::string account_id;

    bool operator==(const RepoIdentitySetReq&) const = default;
};

constexpr auto record_fields(const RepoIdentitySetReq*) {
    using namespace records;
    using R = RepoIdentitySetReq;
    return record<R>("RepoIdentitySetReq", req("repo_path", &R::repo_path),
                                           req("account_id", &R::account_id));
}

// forge_repo_identity_clear
struct RepoIdentityClearReq {
    std::string repo_path;

    bool operator==(const RepoIdentityClearReq&) const = default;
};

constexpr auto record_fields(const RepoIdentityClearReq*) {
    using namespace records;
    using R = RepoIdentityClearReq;
    return record<R>("RepoIdentityClearReq", req("repo_path", &R::repo_path));
}

// forge_account_clone; the array form needs every element, the optional ones as null
struct AccountCloneReq {
    std::string source_account_id;
    std::string new_account_id;
    std::string new_label;
    std::optional<std::string> new_username;
    std::optional<std::string> new_note;
    std::string new_token;

    bool operator==(const AccountCloneReq&) const = default;
};

constexpr auto record_fields(const AccountCloneReq*) {
    using namespace records;
    using R = AccountCloneReq;
    return record<R>("AccountCloneReq", req("source_account_id", &R::source_account_id),
                                        req("new_account_id", &R::new_account_id),
                                        req("new_label", &R::new_label),
                                        opt("new_username", &R::new_username),
                                        opt("new_note", &R::new_note),
                                        req("new_token", &R::new_token));
}

// forgejo_detect_and_add_account
struct ForgejoStubReq {
    std::string host;
    std::string account_id;
    std::string label;
    std::string username;
    std::string token;

    bool operator==(const ForgejoStubReq&) const = default;
};

constexpr auto record_fields(const ForgejoStubReq*) {
    using namespace records;
    using R = ForgejoStubReq;
    return record<R>("ForgejoStubReq", req("host", &R::host),
                                       req("account_id", &R::account_id),
                                       req("label", &R::label),
                                       req("username", &R::username),
                                       req("token", &R::token));
}

// forge_oauth_flow_begin; a preferred_port of 0 counts as none
struct OAuthBeginRequest {
    state::ForgeKind provider = state::ForgeKind::gitlab;
    std::string host;
    std::optional<std::string> scopes;
    std::optional<std::uint16_t> preferred_port;
    std::string client_id;

    bool operator==(const OAuthBeginRequest&) const = default;
};

constexpr auto record_fields(const OAuthBeginRequest*) {
    using namespace records;
    using R = OAuthBeginRequest;
    return record<R>("OAuthBeginRequest", req("provider", &R::provider),
                                          req("host", &R::host),
                                          opt("scopes", &R::scopes),
                                          opt("preferred_port", &R::preferred_port),
                                          req("client_id", &R::client_id))
        .settings_rules();
}
}  // namespace qm::forge
