#pragma once
// The forge accounts file "multiforge.toml" beside config.toml: loading, saving, and the
// changes every multi-account feature makes to it. Every change holds one lock, shared by the
// threads of this process and by other processes, from its load to its save, so two changes
// made at the same time never undo each other. Tokens are never written here; they live in the
// OS credential store (forge_credentials.hpp).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "features/forge/multiforge.hpp"

namespace qm::forge {

// The path of "multiforge.toml": the folder of config.toml joined with that name. Throws the
// errors of the configuration path, and AppError Other "config dir has no parent".
std::filesystem::path multiforge_config_path();

// Replaces the file in one step (a sibling written, given mode 0600, renamed over it; a save
// cut short leaves the old file whole) and the process-wide copy. Creates the folder when
// missing. Throws AppError Io, or Other "multiforge.toml serialize: {}".
void multiforge_config_save(const MultiForgeConfig& config);

// A copy of the configuration last loaded or saved; never touches the file, never fails.
MultiForgeConfig multiforge_config_snapshot();

// Trims the host and lower-cases it, then checks it is "name" or "name:port": not blank, and
// no "@", "/", "?", "#", "\", white space or control character inside, a port of 1-65535
// digits when given. Throws AppError Invalid "account host is required" for a blank host and
// Invalid "invalid forge host: {host as given}" otherwise.
std::string checked_forge_host(std::string_view host);

// True when the two hosts name the same forge host (compared without regard to case, after
// trimming).
bool same_forge_host(std::string_view a, std::string_view b);

// The "active_per_host" key of an account: "{provider}:{host}".
std::string active_key(ForgeKind provider, std::string_view host);

// Adds the account or replaces the one with its id (in place), with its host checked and
// normalised (checked_forge_host) and a blank label replaced by the username; makes it active
// for its provider and host when none is; stores a non-blank token (exactly as given) in the
// credential store before saving. When a replaced account's host had another spelling of the
// same host, a token under the old spelling is moved to the new one. Throws AppError Invalid
// "account id is required" / "account host is required" / "invalid forge host: {}" (nothing
// read), the load's and save's errors, and the credential store's (the file then unchanged).
MultiForgeConfig multiforge_account_upsert_body(const ForgeAccount& account, const std::optional<std::string>& token);

// Removes the first account with exactly this id (none: the configuration saved unchanged),
// erases its token (a failure ignored), hands its active entry to the next account of the same
// provider and host or drops it, and drops the repositories bound to it.
MultiForgeConfig multiforge_account_remove_body(std::string_view account_id);

// The account with exactly this id.
std::optional<ForgeAccount> find_account(const MultiForgeConfig& config, std::string_view account_id);

// Runs `change` on the loaded configuration and saves what it leaves, all under the store's
// lock, and answers the saved configuration. For the other changes of the store (active
// account, repository bindings, token rotation). Not re-entrant: `change` must not change the
// store itself.
template <class Change>
MultiForgeConfig multiforge_config_update(Change&& change);

namespace detail {
// Holds the in-process lock and the cross-process lock of the accounts file while it lives.
class StoreGuard {
public:
    StoreGuard();
    ~StoreGuard();
    StoreGuard(const StoreGuard&) = delete;
    StoreGuard& operator=(const StoreGuard&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};
}  // namespace detail

template <class Change>
MultiForgeConfig multiforge_config_update(Change&& change) {
    detail::StoreGuard guard;
    MultiForgeConfig config = multiforge_config_load();
    change(config);
    multiforge_config_save(config);
    return config;
}

}  // namespace qm::forge
