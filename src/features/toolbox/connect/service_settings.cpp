#include "features/toolbox/connect/service_settings.hpp"

#include <future>

#include <fmt/format.h>
#include <vector>

#include "core/config/bound_secret.hpp"
#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "features/toolbox/store/toolbox_store.hpp"

namespace qm::toolbox {
namespace {

// The item name of `key` and whether the vault holds it, after the move of a legacy item. Every
// failure of the vault only means "not there".
struct SecretState {
    std::string item;
    bool present = false;
};

SecretState secret_state(std::string_view key) {
    SecretState state{"service:" + std::string(key), false};
    try {
        if (credentials::vault_exists(state.item, std::nullopt)) {
            state.present = true;
            return state;
        }
    } catch (const AppError&) {
    }
    const std::string legacy = "z9i:" + std::string(key);
    std::optional<std::string> value;
    try {
        value = credentials::vault_get(legacy, std::nullopt);
    } catch (const AppError&) {
        return state;
    }
    if (!value) return state;
    try {
        credentials::vault_set(state.item, std::nullopt, *value);
    } catch (const AppError&) {
        return state;  // the legacy item stays; the move is tried again next time
    }
    state.present = true;
    try {
        credentials::os_credential_erase(credentials::vault_item_key(legacy, std::nullopt), credentials::VAULT_LABEL);
    } catch (const AppError&) {
    }
    return state;
}

// The connections whose token goes to a site the user names (`base_url`); every other one sends
// its token to a fixed host, or its secret is the address itself.
bool token_follows_site(std::string_view key) { return key == "jira"; }

}  // namespace

std::string toolbox_service_secret_key(std::string_view key) { return secret_state(key).item; }

TrackerConfigStore toolbox_trackers_load() {
    try {
        return toolbox_store_load<TrackerConfigStore>(toolbox_store_path(kTrackersStoreFile));
    } catch (const AppError&) {
        return {};
    }
}

ServiceLookup toolbox_service_lookup(std::string_view provider) {
    TrackerConfigStore store = toolbox_trackers_load();
    auto it = store.configs.find(std::string(provider));
    ServiceLookup lookup{it == store.configs.end() ? TrackerConfig{} : it->second, {}, std::nullopt, std::nullopt};
    if (token_follows_site(provider) && lookup.config.base_url)
        lookup.site = credentials::address_origin(*lookup.config.base_url);
    if (auto bound = store.token_origins.find(std::string(provider)); bound != store.token_origins.end())
        lookup.token_origin = bound->second;
    SecretState secret = secret_state(provider);
    lookup.config.configured = secret.present;
    lookup.secret_item = std::move(secret.item);
    return lookup;
}

TrackerConfig toolbox_service_config(std::string_view provider) { return toolbox_service_lookup(provider).config; }

std::string toolbox_service_token(const ServiceLookup& lookup, std::string_view missing, std::string_view name) {
    std::optional<std::string> token;
    if (lookup.site) {
        const std::string elsewhere = fmt::format("{} token was saved for another site: enter it again", name);
        // An earlier version's file named the token's site beside the address: a site moved away
        // from it behind the settings' back does not get the token either.
        if (lookup.token_origin && *lookup.token_origin != *lookup.site) throw AppError::invalid(elsewhere);
        token = credentials::vault_get_bound(lookup.secret_item, std::nullopt, *lookup.site, elsewhere);
    } else {
        token = credentials::vault_get(lookup.secret_item, std::nullopt);
    }
    if (!token) throw AppError::invalid(std::string(missing));
    return std::move(*token);
}

std::map<std::string, TrackerConfig> service_connection_list_all() {
    TrackerConfigStore store = toolbox_trackers_load();
    // Each provider costs one to four keyring round trips: they run side by side.
    std::vector<std::future<bool>> present;
    present.reserve(kKnownProviders.size());
    for (std::string_view key : kKnownProviders)
        present.push_back(rt::spawn_blocking([key] { return secret_state(key).present; }));
    for (std::size_t i = 0; i < kKnownProviders.size(); ++i) {
        bool configured = false;
        try {
            configured = present[i].get();
        } catch (...) {
        }
        store.configs[std::string(kKnownProviders[i])].configured = configured;
    }
    return std::move(store.configs);
}

TrackerConfig service_connection_set_config(std::string_view provider, std::optional<std::string> project,
                                            std::optional<std::string> base_url, std::optional<std::string> extra) {
    const SecretState secret = secret_state(provider);
    const std::string key(provider);
    TrackerConfigStore saved = toolbox_store_update<TrackerConfigStore>(kTrackersStoreFile, [&](TrackerConfigStore& s) {
        TrackerConfig& cfg = s.configs[key];
        bool configured = secret.present;
        if (configured && base_url && token_follows_site(key)) {
            // The site the token has served so far, for a token stored without its own: as an
            // earlier version's file recorded it, else the site stored now, else none (saved
            // before any site: the first site set takes it).
            std::optional<std::string> previous;
            if (auto it = s.token_origins.find(key); it != s.token_origins.end()) previous = it->second;
            else if (cfg.base_url) previous = credentials::address_origin(*cfg.base_url);
            configured = credentials::vault_rebind_for(secret.item, std::nullopt, previous,
                                                       credentials::address_origin(*base_url));
        }
        if (base_url && token_follows_site(key)) s.token_origins.erase(key);
        cfg.project = std::move(project);
        cfg.base_url = std::move(base_url);
        cfg.extra = std::move(extra);
        cfg.configured = configured;
    });
    return saved.configs.at(key);
}

void service_connection_set_token(std::string_view provider, std::string_view token) {
    const std::string trimmed(utf8::trim_white_space(token));
    const std::string item = toolbox_service_secret_key(provider);
    const std::string key(provider);
    if (!trimmed.empty()) {
        // The token belongs to the site set now; one saved before any site, to the first one set.
        const TrackerConfigStore current = toolbox_trackers_load();
        auto it = current.configs.find(key);
        if (token_follows_site(key) && it != current.configs.end() && it->second.base_url)
            credentials::vault_set_bound(item, std::nullopt, trimmed, credentials::address_origin(*it->second.base_url));
        else
            credentials::vault_set(item, std::nullopt, trimmed);
    } else {
        credentials::vault_erase(item, std::nullopt);
    }
    toolbox_store_update<TrackerConfigStore>(kTrackersStoreFile, [&](TrackerConfigStore& s) {
        s.configs[key].configured = !trimmed.empty();
        if (token_follows_site(key)) s.token_origins.erase(key);
    });
}

}  // namespace qm::toolbox
