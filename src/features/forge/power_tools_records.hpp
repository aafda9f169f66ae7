#pragma once
// The forge power tools' settings file "forge-tools.toml" beside config.toml: saved GraphQL
// queries, the proxy settings and the hosts whose certificates the user trusts; its records and
// the process-wide value, loaded on first use and saved whole after every change.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/config/app_config.hpp"
#include "core/records/fields.hpp"

namespace qm::forge {

// One saved query; `variables` is kept as the text given (empty when there were none).
struct GraphQlSavedQuery {
    std::string id;
    std::string name;
    std::string query;
    std::string variables;
    state::ForgeKind provider = state::ForgeKind::gitlab;

    bool operator==(const GraphQlSavedQuery&) const = default;
};

constexpr auto record_fields(const GraphQlSavedQuery*) {
    using namespace records;
    return record<GraphQlSavedQuery>("GraphQlSavedQuery", req("id", &GraphQlSavedQuery::id),
                                     req("name", &GraphQlSavedQuery::name), req("query", &GraphQlSavedQuery::query),
                                     req("variables", &GraphQlSavedQuery::variables),
                                     req("provider", &GraphQlSavedQuery::provider))
        .settings_rules();
}

// Proxy settings; an empty text means the setting is not used. `pac_url` is only kept.
struct ProxyConfig {
    std::string http_proxy;
    std::string https_proxy;
    std::string no_proxy;
    std::string pac_url;

    bool operator==(const ProxyConfig&) const = default;
};

constexpr auto record_fields(const ProxyConfig*) {
    using namespace records;
    return record<ProxyConfig>("ProxyConfig", def("http_proxy", &ProxyConfig::http_proxy),
                               def("https_proxy", &ProxyConfig::https_proxy),
                               def("no_proxy", &ProxyConfig::no_proxy), def("pac_url", &ProxyConfig::pac_url))
        .settings_rules();
}

// The whole of "forge-tools.toml". The reader keeps `trusted_hosts` as written; trimming,
// lowering and removing repeats belong to the command that sets them.
struct ForgePowerToolsStore {
    std::vector<GraphQlSavedQuery> saved_queries;
    ProxyConfig proxy;
    std::vector<std::string> trusted_hosts;

    bool operator==(const ForgePowerToolsStore&) const = default;
};

constexpr auto record_fields(const ForgePowerToolsStore*) {
    using namespace records;
    return record<ForgePowerToolsStore>("ForgePowerToolsStore",
                                        def("saved_queries", &ForgePowerToolsStore::saved_queries),
                                        def("proxy", &ForgePowerToolsStore::proxy),
                                        def("trusted_hosts", &ForgePowerToolsStore::trusted_hosts))
        .settings_rules();
}

// "forge-tools.toml" in config.toml's folder. When no "forge-tools.toml*" (the file, a copy set
// aside, its lock) stands there yet and the older "d9o_forge.toml" does, that file is moved to
// the new name first. Throws AppError: the configuration
// path's, Io when the move fails.
std::filesystem::path forge_tools_store_path();

// The file as it is now, never failing: a path that cannot be had, a missing file or one that
// cannot be read gives the default store; a file that does not read as a ForgePowerToolsStore is
// set aside ("forge-tools.toml.invalid", records::move_aside_invalid) with a logged warning and
// gives the default store.
ForgePowerToolsStore load_forge_power_tools_store();

// A copy of the process-wide store: loaded on first use, and again when another process has
// saved the file since.
ForgePowerToolsStore forge_tools_store();

// Changes the process-wide store and saves it whole, as one step against other savers (the
// newest file loaded first, its lock held to the save). A failed save keeps the change in memory
// and throws AppError: the path's, Io (folder, write, or a file there that cannot be read: it is
// kept for the user; a damaged one is set aside before it is replaced), TomlSer when the store
// cannot be written as TOML.
void change_forge_tools_store(const std::function<void(ForgePowerToolsStore&)>& apply);

// Makes `store` the process-wide store and saves it (change_forge_tools_store).
void forge_tools_store_save(const ForgePowerToolsStore& store);

// Back to nothing loaded, so the next use reads the file again (tests only).
void forget_forge_tools_store();

}  // namespace qm::forge
