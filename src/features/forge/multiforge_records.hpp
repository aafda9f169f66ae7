#pragma once
// The records of "multiforge.toml": the forge accounts the user has signed in, which account is
// active for each forge host, and which account each repository uses. Account tokens are never
// part of these records; they live in the OS credential store.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/config/app_config.hpp"
#include "core/records/fields.hpp"

namespace qm::forge {

using state::ForgeKind;

struct ForgeAccount {
    std::string id;
    ForgeKind provider = ForgeKind::gitlab;
    std::string host;
    std::string username;
    std::string label;
    std::optional<std::string> note;
    std::optional<std::string> expires_at;
    bool oauth = false;  // signed in through the forge's authorization flow

    bool operator==(const ForgeAccount&) const = default;
};

constexpr auto record_fields(const ForgeAccount*) {
    using namespace records;
    return record<ForgeAccount>("ForgeAccount",
                                req("id", &ForgeAccount::id),
                                req("provider", &ForgeAccount::provider),
                                req("host", &ForgeAccount::host),
                                req("username", &ForgeAccount::username),
                                req("label", &ForgeAccount::label),
                                opt("note", &ForgeAccount::note),
                                opt("expires_at", &ForgeAccount::expires_at),
                                def("oauth", &ForgeAccount::oauth))
        .settings_rules();
}

// The account a repository uses; `account_id` is a ForgeAccount's id, not checked to exist.
struct RepoIdentity {
    std::string repo_path;
    std::string account_id;

    bool operator==(const RepoIdentity&) const = default;
};

constexpr auto record_fields(const RepoIdentity*) {
    using namespace records;
    return record<RepoIdentity>("RepoIdentity",
                                req("repo_path", &RepoIdentity::repo_path),
                                req("account_id", &RepoIdentity::account_id))
        .settings_rules();
}

struct MultiForgeConfig {
    std::vector<ForgeAccount> accounts;
    // "<provider spelling>:<host>" -> the id of the account active for that forge.
    std::map<std::string, std::string> active_per_host;
    std::vector<RepoIdentity> repo_identities;

    bool operator==(const MultiForgeConfig&) const = default;
};

constexpr auto record_fields(const MultiForgeConfig*) {
    using namespace records;
    return record<MultiForgeConfig>("MultiForgeConfig",
                                    def("accounts", &MultiForgeConfig::accounts),
                                    def("active_per_host", &MultiForgeConfig::active_per_host),
                                    def("repo_identities", &MultiForgeConfig::repo_identities))
        .settings_rules();
}

}  // namespace qm::forge
