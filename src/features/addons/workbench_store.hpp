#pragma once
// The rules of the workbench stores kept in an add-on's state: reading and writing the stored
// database profiles, HTTP environments and HTTP exchange histories, the summaries the commands
// return, one HTTP command's history with the comparison of each run against the previous one,
// and the plans of saving a profile or an environment.
//
// A save is planned before anything changes: the plan holds the whole new store text, already
// checked against the 32-entry and the state-size limits, and the secrets that become stale. It
// is carried out by writing the text and only then erasing those secrets, so a save that is
// refused or whose write fails erases nothing and no stored secret is lost with it. Nothing here
// touches a file or the credential store: the caller hands in the state text it read and the
// two actions.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/addons/workbench_records.hpp"

namespace qm::addons {

// The most bytes one stored add-on state may hold.
inline constexpr std::size_t kExtensionStateLimit = 262144;
// The most profiles, and the most environments, one add-on keeps.
inline constexpr std::size_t kWorkbenchStoreLimit = 32;
// The most exchanges one HTTP command's history keeps; the oldest go first.
inline constexpr std::size_t kHttpHistoryLimit = 50;

// The stores from their state text: text that is empty or only white space is an empty store.
// A text that does not read throws AppError Other "Database profile decoding failed: {}",
// "HTTP environment decoding failed: {}" or "HTTP history decoding failed: {}" with the reader's
// text.
StoredDatabaseProfiles decode_database_profiles(std::string_view text);
StoredHttpEnvironments decode_http_environments(std::string_view text);
HttpHistory decode_http_history(std::string_view text);

// Compact JSON. A value that cannot be written throws AppError Other "Database profile encoding
// failed: {}", "HTTP environment encoding failed: {}" or "HTTP history encoding failed: {}".
std::string encode_database_profiles(const StoredDatabaseProfiles& store);
std::string encode_http_environments(const StoredHttpEnvironments& store);
std::string encode_http_history(const HttpHistory& history);

// `password_stored`: the OS credential store holds the profile's password; an SQLite profile
// never has one, whatever it says.
DatabaseProfileSummary summarize_database_profile(const DatabaseProfileInput& profile, bool password_stored);

// `configured(name)` tells whether the OS credential store holds the value of a secret name.
template <class Configured>
HttpEnvironmentSummary summarize_http_environment(const HttpEnvironmentInput& environment, Configured&& configured) {
    HttpEnvironmentSummary s{environment.name, environment.variables, {}};
    s.secrets.reserve(environment.secretNames.size());
    for (const auto& name : environment.secretNames) s.secrets.push_back({name, static_cast<bool>(configured(name))});
    return s;
}

// The newest exchange of the history with the same request and environment names, compared
// byte for byte; nullptr when there is none.
const HttpExchange* find_previous_exchange(const HttpHistory& history, std::string_view request_name,
                                           std::string_view environment_name);
// The text handed to the add-on for a run: the exchange and how it compares with the previous
// run of the same request and environment ("Live exchange\nRequest: …").
std::string describe_http_exchange(const HttpExchange& exchange, const HttpExchange* previous);
// Appends the exchange, then drops the oldest until at most kHttpHistoryLimit remain.
void push_http_exchange(HttpHistory& history, HttpExchange exchange);

struct DatabaseProfileSavePlan {
    std::string store_text;      // the new "database-profiles" state
    DatabaseProfileInput saved;  // the profile as stored
    // The stored password of the profile's name no longer belongs to it: the profile became an
    // SQLite one, or now names another driver, host, port or user.
    bool erase_password = false;

    // `write(text)` stores the state; `erase()` then removes the password. A write that throws
    // erases nothing.
    template <class Write, class Erase>
    void carry_out(Write&& write, Erase&& erase) const {
        write(std::string_view(store_text));
        if (erase_password) erase();
    }
};

struct HttpEnvironmentSavePlan {
    std::string store_text;       // the new "http-environments" state
    HttpEnvironmentInput saved;   // the environment as stored
    // Secret names the environment of that name declared and no longer does, in their stored
    // order: their values are erased.
    std::vector<std::string> erase_secret_names;

    // `write(text)` stores the state; `erase(name)` then removes one secret's value. A write
    // that throws erases nothing.
    template <class Write, class Erase>
    void carry_out(Write&& write, Erase&& erase) const {
        write(std::string_view(store_text));
        for (const auto& name : erase_secret_names) erase(std::string_view(name));
    }
};

// Plans saving an already validated profile into the stored state `stored_text`: it replaces
// the profile of its name or joins the list, which is kept sorted by name in byte order. Throws
// the decoding and encoding failures above, AppError Invalid "An extension may keep at most 32
// database profiles." for a 33rd name, and "The saved database profiles are larger than an
// extension may store." when the new text passes kExtensionStateLimit.
DatabaseProfileSavePlan plan_database_profile_save(std::string_view stored_text, DatabaseProfileInput profile);

// The same for an already validated environment: "An extension may keep at most 32 HTTP
// environments." and "The saved HTTP environments are larger than an extension may store.".
HttpEnvironmentSavePlan plan_http_environment_save(std::string_view stored_text, HttpEnvironmentInput environment);

}  // namespace qm::addons
