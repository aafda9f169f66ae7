/*
 * Turns the state text of an add-on into records and back, and works out what a save would change
 * without carrying it out. Both planners follow one path: decode the stored text, compare entries
 * of the same name with the new one to find stale secrets, replace them in the list, encode the
 * list and check its size. The comparison has to come before the replacement, which drops the old
 * entries it reads. For the history, the previous run must be looked up before the new one is
 * pushed, or a run would be compared with itself.
 */
#include "features/addons/workbench_store.hpp"

#include <algorithm>
#include <ranges>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"

namespace qm::addons {
namespace {

// Only records::ReadError becomes an AppError here; other exceptions pass through unchanged.
template <class T>
T decode_state(std::string_view text, std::string_view failure) {
    if (utf8::trim_white_space(text).empty()) return T{};
    try {
        return records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        // `failure` is a parameter, so fmt::runtime is needed and the format is not checked at
        // compile time. Each text passed in may have just one placeholder: a second would throw
        // fmt::format_error in place of the AppError.
        throw AppError::other(fmt::format(fmt::runtime(failure), e.what()));
    }
}

template <class T>
std::string encode_state(const T& value, std::string_view failure) {
    try {
        return records::to_json(value);
    } catch (const records::WriteError& e) {
        throw AppError::other(fmt::format(fmt::runtime(failure), e.what()));
    }
}

// Replaces the entries named like `entry` (or adds it), keeps the list sorted by name and holds
// it to the limit; `too_many` is the refusal.
template <class E>
void put_by_name(std::vector<E>& list, E entry, std::string_view too_many) {
    // Runs before the push, since the lambda still reads `entry.name` and the move would leave
    // that unspecified. If the stored list holds the same name twice, both go and one entry takes
    // their place.
    std::erase_if(list, [&](const E& e) { return e.name == entry.name; });
    list.push_back(std::move(entry));
    std::ranges::stable_sort(list, {}, &E::name);
    // Counted after the replacement, so a full list can still be edited: with 32 stored, saving a
    // known name gives 31 + 1 = 32 and passes, while a new name gives 33 and is refused. The
    // planners pass their own decoded copy, so the throw leaves the stored state alone.
    if (list.size() > kWorkbenchStoreLimit) throw AppError::invalid(std::string(too_many));
}

void check_state_size(const std::string& text, std::string_view too_large) {
    // Counts bytes of the encoded text, not characters; a text of exactly kExtensionStateLimit
    // bytes passes.
    if (text.size() > kExtensionStateLimit) throw AppError::invalid(std::string(too_large));
}

constexpr std::string_view kProfileDecoding = "Database profile decoding failed: {}";
constexpr std::string_view kProfileEncoding = "Database profile encoding failed: {}";
constexpr std::string_view kEnvironmentDecoding = "HTTP environment decoding failed: {}";
constexpr std::string_view kEnvironmentEncoding = "HTTP environment encoding failed: {}";

}  // namespace

StoredDatabaseProfiles decode_database_profiles(std::string_view text) {
    return decode_state<StoredDatabaseProfiles>(text, kProfileDecoding);
}

StoredHttpEnvironments decode_http_environments(std::string_view text) {
    return decode_state<StoredHttpEnvironments>(text, kEnvironmentDecoding);
}

HttpHistory decode_http_history(std::string_view text) {
    return decode_state<HttpHistory>(text, "HTTP history decoding failed: {}");
}

std::string encode_database_profiles(const StoredDatabaseProfiles& store) { return encode_state(store, kProfileEncoding); }

std::string encode_http_environments(const StoredHttpEnvironments& store) {
    return encode_state(store, kEnvironmentEncoding);
}

std::string encode_http_history(const HttpHistory& history) {
    return encode_state(history, "HTTP history encoding failed: {}");
}

DatabaseProfileSummary summarize_database_profile(const DatabaseProfileInput& p, bool password_stored) {
    return {p, password_stored && p.driver != DatabaseDriver::sqlite};
}

const HttpExchange* find_previous_exchange(const HttpHistory& history, std::string_view request_name,
                                           std::string_view environment_name) {
    // New exchanges are appended, so walking backwards makes the first match the newest one. The
    // returned pointer refers into `history.exchanges`: use it before push_http_exchange, which
    // may move or erase the element.
    for (const auto& e : std::views::reverse(history.exchanges))
        if (e.requestName == request_name && e.environmentName == environment_name) return &e;
    return nullptr;
}

std::string describe_http_exchange(const HttpExchange& exchange, const HttpExchange* previous) {
    std::string comparison;
    // The order of the cases matters: the status is compared before the hash, so going from 200 to
    // 500 with an identical body is reported as a status change, and the hashes decide only
    // between runs of equal status.
    if (!previous) comparison = "This is the first captured run for this request and environment.";
    else if (previous->status != exchange.status)
        comparison = fmt::format("Status changed from {} to {}.", previous->status, exchange.status);
    else if (previous->responseSha256 == exchange.responseSha256)
        comparison = "Response status and content match the previous run.";
    else comparison = "Response content changed since the previous run.";
    return fmt::format("Live exchange\nRequest: {}\nEnvironment: {}\nStatus: {}\nResponse: {} bytes\nSHA-256: {}\n"
                       "Elapsed: {} ms\n{}",
                       exchange.requestName, exchange.environmentName, exchange.status, exchange.responseBytes,
                       exchange.responseSha256, exchange.elapsedMs, comparison);
}

void push_http_exchange(HttpHistory& history, HttpExchange exchange) {
    auto& list = history.exchanges;
    list.push_back(std::move(exchange));
    // The size check keeps `end() - kHttpHistoryLimit` from pointing before the start of a shorter
    // list. At 51 entries it erases one from the front; a stored history of 60 becomes 61 and
    // loses its 11 oldest.
    if (list.size() > kHttpHistoryLimit) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kHttpHistoryLimit));
}

DatabaseProfileSavePlan plan_database_profile_save(std::string_view stored_text, DatabaseProfileInput profile) {
    StoredDatabaseProfiles store = decode_database_profiles(stored_text);
    DatabaseProfileSavePlan plan;
    // There is no early exit, so if a name is stored more than once, one mismatching entry is
    // enough to erase the password. A name not stored yet leaves the flag false.
    for (const auto& old : store.profiles) {
        if (old.name != profile.name) continue;
        // A password is kept only for the same kind of server, at the same place, for the same
        // user: sent anywhere else it would reach a server it was never meant for.
        if (profile.driver == DatabaseDriver::sqlite || old.driver != profile.driver || old.host != profile.host ||
            old.port != profile.port || old.username != profile.username)
            plan.erase_password = true;
    }
    // Copied before the next line moves `profile` into the list.
    plan.saved = profile;
    put_by_name(store.profiles, std::move(profile), "An extension may keep at most 32 database profiles.");
    plan.store_text = encode_database_profiles(store);
    // The limit applies to the JSON text, so it can only be checked once the list is encoded.
    check_state_size(plan.store_text, "The saved database profiles are larger than an extension may store.");
    return plan;
}

HttpEnvironmentSavePlan plan_http_environment_save(std::string_view stored_text, HttpEnvironmentInput environment) {
    StoredHttpEnvironments store = decode_http_environments(stored_text);
    HttpEnvironmentSavePlan plan;
    for (const auto& old : store.environments) {
        if (old.name != environment.name) continue;
        // Collects the names that were dropped. With old names token, key, key and new names
        // token, the first is skipped as still declared, the first key is added and the second key
        // is skipped as already planned, so each value is erased once.
        for (const auto& name : old.secretNames) {
            if (std::ranges::find(environment.secretNames, name) != environment.secretNames.end()) continue;
            if (std::ranges::find(plan.erase_secret_names, name) != plan.erase_secret_names.end()) continue;
            plan.erase_secret_names.push_back(name);
        }
    }
    plan.saved = environment;
    put_by_name(store.environments, std::move(environment), "An extension may keep at most 32 HTTP environments.");
    plan.store_text = encode_http_environments(store);
    check_state_size(plan.store_text, "The saved HTTP environments are larger than an extension may store.");
    return plan;
}

}  // namespace qm::addons
