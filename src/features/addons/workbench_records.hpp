#pragma once
// The stores of the add-on workbenches, kept in an add-on's state: the database workbench's
// connection profiles, the HTTP workbench's environments, and one HTTP command's exchange
// history.
//
// No secret is part of these records: a server password and the values of an environment's
// secrets live in the OS credential store; a profile says only who connects where, and an
// environment lists only its secrets' names. A profile or environment refuses keys it does not
// know (the same record is the command's argument); the store envelopes skip them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::addons {

enum class DatabaseDriver { postgresql, mysql, sqlite };

constexpr auto keyword_spellings(const DatabaseDriver*) {
    return records::keyword<DatabaseDriver>("DatabaseDriver", {
                                                                  {DatabaseDriver::postgresql, "postgresql"},
                                                                  {DatabaseDriver::mysql, "mysql"},
                                                                  {DatabaseDriver::sqlite, "sqlite"},
                                                              });
}

struct DatabaseProfileInput {
    std::string name;
    DatabaseDriver driver = DatabaseDriver::postgresql;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::optional<std::string> database;
    std::optional<std::string> username;
    std::optional<std::string> sqlitePath;  // relative to the repository
    bool tls = false;

    bool operator==(const DatabaseProfileInput&) const = default;
};

constexpr auto record_fields(const DatabaseProfileInput*) {
    using namespace records;
    using R = DatabaseProfileInput;
    return record<R>("DatabaseProfileInput",
                     req("name", &R::name),
                     req("driver", &R::driver),
                     opt("host", &R::host),
                     opt("port", &R::port),
                     opt("database", &R::database),
                     opt("username", &R::username),
                     opt("sqlitePath", &R::sqlitePath),
                     req("tls", &R::tls))
        .strict();
}

// A profile as the profile commands return it: the profile's keys, every one written (an absent
// value as null), then whether the OS credential store holds its password (never for an SQLite
// profile).
struct DatabaseProfileSummary : DatabaseProfileInput {
    bool passwordConfigured = false;

    bool operator==(const DatabaseProfileSummary&) const = default;
};

constexpr auto record_fields(const DatabaseProfileSummary*) {
    using namespace records;
    using R = DatabaseProfileSummary;
    return std::apply(
        [](auto... profile) {
            return record<R>("DatabaseProfileSummary", profile..., req("passwordConfigured", &R::passwordConfigured));
        },
        record_fields(static_cast<const DatabaseProfileInput*>(nullptr)).fields);
}

struct StoredDatabaseProfiles {
    std::vector<DatabaseProfileInput> profiles;  // by name, ascending

    bool operator==(const StoredDatabaseProfiles&) const = default;
};

constexpr auto record_fields(const StoredDatabaseProfiles*) {
    using namespace records;
    return record<StoredDatabaseProfiles>("StoredDatabaseProfiles", req("profiles", &StoredDatabaseProfiles::profiles));
}

struct HttpEnvironmentInput {
    std::string name;
    std::map<std::string, std::string> variables;  // written in name order
    std::vector<std::string> secretNames;          // values in the OS credential store

    bool operator==(const HttpEnvironmentInput&) const = default;
};

constexpr auto record_fields(const HttpEnvironmentInput*) {
    using namespace records;
    using R = HttpEnvironmentInput;
    return record<R>("HttpEnvironmentInput",
                     req("name", &R::name),
                     req("variables", &R::variables),
                     req("secretNames", &R::secretNames))
        .strict();
}

// Whether the OS credential store holds a value for one of an environment's secret names.
struct HttpSecretStatus {
    std::string name;
    bool configured = false;

    bool operator==(const HttpSecretStatus&) const = default;
};

constexpr auto record_fields(const HttpSecretStatus*) {
    using namespace records;
    return record<HttpSecretStatus>("HttpSecretStatus", req("name", &HttpSecretStatus::name),
                                    req("configured", &HttpSecretStatus::configured));
}

// An environment as the environment commands return it: its secrets' names with their presence,
// never their values.
struct HttpEnvironmentSummary {
    std::string name;
    std::map<std::string, std::string> variables;
    std::vector<HttpSecretStatus> secrets;  // in the order of the environment's secretNames

    bool operator==(const HttpEnvironmentSummary&) const = default;
};

constexpr auto record_fields(const HttpEnvironmentSummary*) {
    using namespace records;
    using R = HttpEnvironmentSummary;
    return record<R>("HttpEnvironmentSummary", req("name", &R::name), req("variables", &R::variables),
                     req("secrets", &R::secrets));
}

struct StoredHttpEnvironments {
    std::vector<HttpEnvironmentInput> environments;  // by name, ascending

    bool operator==(const StoredHttpEnvironments&) const = default;
};

constexpr auto record_fields(const StoredHttpEnvironments*) {
    using namespace records;
    return record<StoredHttpEnvironments>("StoredHttpEnvironments",
                                          req("environments", &StoredHttpEnvironments::environments));
}

// One sent request and its response. The elapsed time is held in 64 bits: 2^64 milliseconds is
// far beyond any request's life.
struct HttpExchange {
    std::string requestName;
    std::string environmentName;
    std::uint16_t status = 0;
    std::uint64_t responseBytes = 0;
    std::string responseSha256;
    std::uint64_t elapsedMs = 0;

    bool operator==(const HttpExchange&) const = default;
};

constexpr auto record_fields(const HttpExchange*) {
    using namespace records;
    using R = HttpExchange;
    return record<R>("HttpExchange",
                     req("requestName", &R::requestName),
                     req("environmentName", &R::environmentName),
                     req("status", &R::status),
                     req("responseBytes", &R::responseBytes),
                     req("responseSha256", &R::responseSha256),
                     req("elapsedMs", &R::elapsedMs));
}

struct HttpHistory {
    std::vector<HttpExchange> exchanges;  // oldest first

    bool operator==(const HttpHistory&) const = default;
};

constexpr auto record_fields(const HttpHistory*) {
    using namespace records;
    return record<HttpHistory>("HttpHistory", req("exchanges", &HttpHistory::exchanges));
}

}  // namespace qm::addons
