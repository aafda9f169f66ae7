#pragma once
// The integration settings in "integrations.json" in the program's configuration folder: which
// knowledge-export and observability providers are on, where each secrets provider finds its
// secrets (a locator, never the secret itself), the deployment bindings, and a cache of
// package-registry answers. Every field is a map that defaults to empty; a key named twice in one
// map keeps its later value.
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/records/fields.hpp"

namespace qm::integrations {

struct IntegrationSettings {
    std::map<std::string, bool> knowledge_enabled;
    std::map<std::string, std::string> secrets_provider_locators;  // blank locators are removed by the owner
    std::map<std::string, bool> observability_enabled;
    std::map<std::string, std::map<std::string, std::string>> deploy_bindings;
    std::map<std::string, std::map<std::string, std::string>> registry_cache;

    bool operator==(const IntegrationSettings&) const = default;
};

constexpr auto record_fields(const IntegrationSettings*) {
    using namespace records;
    using R = IntegrationSettings;
    return record<R>("IntegrationSettings", def("knowledge_enabled", &R::knowledge_enabled),
                     def("secrets_provider_locators", &R::secrets_provider_locators),
                     def("observability_enabled", &R::observability_enabled),
                     def("deploy_bindings", &R::deploy_bindings), def("registry_cache", &R::registry_cache));
}

// "integrations.json" in the program's configuration folder (created when missing). Throws
// AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path integration_settings_path();

// The settings as the file holds them: a missing or blank file gives empty settings. A file that
// does not read is moved aside ("integrations.json.invalid", in the log) and the call fails with
// AppError Other "integrations.json parse: {}" (the reader's text), so the user learns of it once
// and the next save cannot overwrite it. Throws AppError Io when the file cannot be read.
IntegrationSettings integration_settings_load();

// The settings as the newest file holds them (read again whenever another process saved).
IntegrationSettings integration_settings_snapshot();

// Runs `change` on the newest settings and writes them whole (pretty JSON, replaced in one step)
// under the file's cross-process lock. Returns the saved settings. Throws AppError (path, lock,
// load, save); after a failure the settings stay as they were.
IntegrationSettings integration_settings_update(const std::function<void(IntegrationSettings&)>& change);

// The five changes the integration commands make, each a whole load-change-save returning the
// settings as saved. Ids, paths and values are stored as given (no trimming, any id); a locator
// that is blank removes its entry, and a repository whose last deploy binding goes is removed.
IntegrationSettings set_knowledge_enabled(const std::string& provider_id, bool enabled);
IntegrationSettings set_observability_enabled(const std::string& provider_id, bool enabled);
IntegrationSettings set_secrets_locator(const std::string& provider_id, const std::string& locator);
IntegrationSettings set_deploy_binding(const std::string& repo_path, const std::string& provider_id,
                                       const std::string& project_locator);
// The latest published version found for the repository's package of that ecosystem.
void record_registry_version(const std::string& repo_path, const std::string& ecosystem, const std::string& version);

// Forgets the loaded settings so that the next use reads the file again (tests only).
void reset_integration_settings_for_tests();

}  // namespace qm::integrations
