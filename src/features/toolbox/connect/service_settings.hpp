#pragma once
// The toolbox's connections to outside services (issue trackers and boards, chat webhooks and a
// chat bot, two calendars): a few plain settings per provider in "toolbox-trackers.json", and the
// provider's token (or webhook address) only in the secret vault, as "service:<provider>".
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"

namespace qm::toolbox {

// The settings of one connection.
struct TrackerConfig {
    // Whether the provider's token was in the vault when the record was last refreshed.
    bool configured = false;
    std::optional<std::string> project;   // the main identifier on the provider's side
    std::optional<std::string> base_url;  // Jira's site
    std::optional<std::string> extra;     // Trello's app key

    bool operator==(const TrackerConfig&) const = default;
};

constexpr auto record_fields(const TrackerConfig*) {
    using namespace records;
    return record<TrackerConfig>("TrackerConfig", req("configured", &TrackerConfig::configured),
                                 opt("project", &TrackerConfig::project), opt("base_url", &TrackerConfig::base_url),
                                 opt("extra", &TrackerConfig::extra));
}

struct TrackerConfigStore {
    std::map<std::string, TrackerConfig> configs;  // by provider key
    // By provider key, in files of earlier versions: the origin of the site a connection's token
    // was saved for. The token's entry in the vault holds that origin now (a file beside the
    // address, where one edit changes both, cannot say where a token goes); an entry found here is
    // still honoured, and dropped when the connection is next saved.
    std::map<std::string, std::string> token_origins;
    bool operator==(const TrackerConfigStore&) const = default;
};

constexpr auto record_fields(const TrackerConfigStore*) {
    using namespace records;
    return record<TrackerConfigStore>("TrackerConfigStore", req("configs", &TrackerConfigStore::configs),
                                      def("token_origins", &TrackerConfigStore::token_origins));
}

inline constexpr const char* kTrackersStoreFile = "trackers.json";

// The fourteen providers the toolbox reaches, in the order the list visits them.
inline constexpr std::array<std::string_view, 14> kKnownProviders = {
    "jira",    "bitbucket", "notion",     "trello",     "asana",    "clickup",         "monday",
    "discord", "ms-teams",  "mattermost", "rocketchat", "telegram", "google-calendar", "outlook-365"};

// The vault item of `key`'s secret, "service:<key>". An item an earlier version kept as
// "z9i:<key>" is moved there first (a failure leaves it for the next call). Never fails.
std::string toolbox_service_secret_key(std::string_view key);

// The stored store, or the empty one when the file is missing, damaged or has no folder.
TrackerConfigStore toolbox_trackers_load();

// The provider's settings as stored (a new record when none are), `configured` taken from the
// vault now (false when the vault cannot tell). Never fails, writes nothing.
TrackerConfig toolbox_service_config(std::string_view provider);

// What a connector needs before it sends anything: the settings, the vault item of the token,
// and for a connection whose token follows a site it names (Jira), the origin of that site and
// the origin an earlier version's file recorded for the token (none when none is recorded).
struct ServiceLookup {
    TrackerConfig config;
    std::string secret_item;
    std::optional<std::string> site;
    std::optional<std::string> token_origin;
};

ServiceLookup toolbox_service_lookup(std::string_view provider);

// The token (or webhook address) of a connector whose settings say `configured`: the vault's
// value, else AppError Invalid `missing`. A token that follows a site goes only to the site it was
// saved for: one saved for another origin throws AppError Invalid "<name> token was saved for
// another site: enter it again", `name` the connection's name. The vault's own failures ("vault
// is locked") pass unchanged.
std::string toolbox_service_token(const ServiceLookup& lookup, std::string_view missing, std::string_view name = {});

// The settings screen. Every known provider (and every other stored one) with its record, the
// known ones refreshed from the vault; nothing is saved.
std::map<std::string, TrackerConfig> service_connection_list_all();
// Replaces the three settings (none clears one) and saves; answers the record as saved. A site
// whose origin is not the one the stored token belongs to removes the token first (the record then
// says not configured): a token is never sent to a site it was not given for. A token stored
// without its site (by an earlier version) belongs to the site stored when it is first changed,
// or, saved before any site, to the first site set. Throws the vault's or the store's AppError;
// the file is then unchanged.
TrackerConfig service_connection_set_config(std::string_view provider, std::optional<std::string> project,
                                            std::optional<std::string> base_url, std::optional<std::string> extra);
// Stores the token without the white space around it (bound to the origin of the site set now,
// for a connection whose token follows its site), or removes it when nothing is left, then
// records `configured`. Throws the vault's AppError (the store is then not touched) or the
// store's.
void service_connection_set_token(std::string_view provider, std::string_view token);

}  // namespace qm::toolbox
