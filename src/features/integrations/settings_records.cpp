/*
 * Keeps the integration settings in one store shared by the whole process and backed by a JSON
 * file. Reads go through the snapshot, which hands out a copy; writes go through
 * integration_settings_update, and the setters differ only in the change they pass to it. Both
 * paths name integration_settings_load as their loader, so a file that does not parse fails a
 * write as well as a read.
 */
#include "features/integrations/settings_records.hpp"

#include <fmt/format.h>

#include "core/config/app_config.hpp"
#include "core/platform/utf8.hpp"
#include "core/error/app_error.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"

namespace qm::integrations {
namespace fs = std::filesystem;
namespace {

using Store = records::SharedStore<IntegrationSettings>;

Store& store() {
    static Store* s = new Store();  // used by detached tasks until the process ends
    return *s;
}

// Meant for the file's raw text and knows only four ASCII blanks; locators are tested with
// is_blank_text, which relies on the UTF-8 trimming instead.
bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

bool is_blank_text(std::string_view text) { return utf8::trim_white_space(text).empty(); }

}  // namespace

fs::path integration_settings_path() { return state::app_config_dir_ensure() / "integrations.json"; }

IntegrationSettings integration_settings_load() {
    const fs::path path = integration_settings_path();
    auto text = records::read_store_file(path);
    if (!text || is_blank(*text)) return {};
    try {
        return records::from_json<IntegrationSettings>(*text);
    } catch (const records::ReadError& e) {
        // Comes before the throw, so that the bad file is out of the way by the time the caller
        // sees the error.
        records::set_aside_invalid(path, e);
        throw AppError::other(fmt::format("integrations.json parse: {}", e.what()));
    }
}

IntegrationSettings integration_settings_snapshot() {
    return store().current(integration_settings_path(), integration_settings_load).copy();
}

IntegrationSettings integration_settings_update(const std::function<void(IntegrationSettings&)>& change) {
    const fs::path path = integration_settings_path();
    return store().change(path, integration_settings_load, change,
                          [&](const IntegrationSettings& next) { records::save_json_store(path, next); });
}

IntegrationSettings set_knowledge_enabled(const std::string& provider_id, bool enabled) {
    return integration_settings_update([&](IntegrationSettings& s) { s.knowledge_enabled[provider_id] = enabled; });
}

IntegrationSettings set_observability_enabled(const std::string& provider_id, bool enabled) {
    return integration_settings_update([&](IntegrationSettings& s) { s.observability_enabled[provider_id] = enabled; });
}

IntegrationSettings set_secrets_locator(const std::string& provider_id, const std::string& locator) {
    return integration_settings_update([&](IntegrationSettings& s) {
        if (is_blank_text(locator)) s.secrets_provider_locators.erase(provider_id);
        else s.secrets_provider_locators[provider_id] = locator;
    });
}

IntegrationSettings set_deploy_binding(const std::string& repo_path, const std::string& provider_id,
                                       const std::string& project_locator) {
    return integration_settings_update([&](IntegrationSettings& s) {
        // operator[] adds an empty map for an unknown repository. The emptiness test below removes
        // that one too, so clearing a binding that never existed leaves no empty entry behind.
        auto& bindings = s.deploy_bindings[repo_path];
        if (is_blank_text(project_locator)) bindings.erase(provider_id);
        else bindings[provider_id] = project_locator;
        if (bindings.empty()) s.deploy_bindings.erase(repo_path);
    });
}

void record_registry_version(const std::string& repo_path, const std::string& ecosystem, const std::string& version) {
    // Both map levels are created on first use, and a later version replaces the earlier one for
    // the same repository and ecosystem.
    integration_settings_update([&](IntegrationSettings& s) { s.registry_cache[repo_path][ecosystem] = version; });
}

void reset_integration_settings_for_tests() { store().forget(); }

}  // namespace qm::integrations
