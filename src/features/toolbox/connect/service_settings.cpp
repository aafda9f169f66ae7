#include "features/toolbox/connect/service_settings.hpp"

#include <future>
#include <vector>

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

std::string site_origin(std::string_view base_url) {
    auto parsed = url::request_target(base_url, url::Reach::any);
    return parsed ? parsed->origin() : std::string(base_url);
}

ServiceLookup toolbox_service_lookup(std::string_view provider) {
    TrackerConfigStore store = toolbox_trackers_load();
    auto it = store.configs.find(std::string(provider));
    ServiceLookup lookup{it == store.configs.end() ? TrackerConfig{} : it->second, {}, std::nullopt};
    if (auto bound = store.token_origins.find(std::string(provider)); bound != store.token_origins.end())
        lookup.token_origin = bound->second;
    SecretState secret = secret_state(provider);
    lookup.config.configured = secret.present;
    lookup.secret_item = std::move(secret.item);
    return lookup;
}

TrackerConfig toolbox_service_config(std::string_view provider) { return toolbox_service_lookup(provider).config; }

std::string toolbox_service_token(const ServiceLookup& lookup, std::string_view missing) {
    std::optional<std::string> token = credentials::vault_get(lookup.secret_item, std::nullopt);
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
            // The site the token was given for: as recorded, else the one it has served so far.
            std::optional<std::string> bound;
            if (auto it = s.token_origins.find(key); it != s.token_origins.end()) bound = it->second;
            else if (cfg.base_url) bound = site_origin(*cfg.base_url);
            const std::string next = site_origin(*base_url);
            if (bound && *bound != next) {
                credentials::os_credential_erase(credentials::vault_item_key(secret.item, std::nullopt),
                                                 credentials::VAULT_LABEL);
                s.token_origins.erase(key);
                configured = false;
            } else {
                s.token_origins[key] = next;
            }
        }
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
    if (!trimmed.empty()) {
        credentials::vault_set(item, std::nullopt, trimmed);
    } else {
        credentials::os_credential_erase(credentials::vault_item_key(item, std::nullopt), credentials::VAULT_LABEL);
    }
    toolbox_store_update<TrackerConfigStore>(kTrackersStoreFile, [&](TrackerConfigStore& s) {
        const std::string key(provider);
        TrackerConfig& cfg = s.configs[key];
        cfg.configured = !trimmed.empty();
        // The token belongs to the site set now; one saved before any site, to the first one set.
        if (!token_follows_site(key)) return;
        if (!trimmed.empty() && cfg.base_url) s.token_origins[key] = site_origin(*cfg.base_url);
        else s.token_origins.erase(key);
    });
}

}  // namespace qm::toolbox
