/*
 * Builds descriptor lists by walking each provider family in its own order and joining every entry
 * with the stored settings and an installed check. Knowledge and observability share
 * `switch_list`; deploy needs no settings, and secrets takes its enabled state from the stored
 * locators. Nothing is cached here, so each call asks for the settings it needs again.
 */
#include "features/integrations/lists/provider_lists.hpp"

#include <map>
#include <string>
#include <string_view>

#include "core/error/app_error.hpp"
#include "features/integrations/deploy/deploy_family.hpp"
#include "features/integrations/knowledge/knowledge_family.hpp"
#include "features/integrations/observability/observability_family.hpp"
#include "features/integrations/providers/integration_env.hpp"
#include "features/integrations/secrets/secrets_family.hpp"
#include "features/integrations/settings_records.hpp"

namespace qm::integrations {
namespace {

using Descriptors = std::vector<IntegrationProviderDescriptor>;

// Only `AppError` counts as unreadable settings; other exceptions still reach the caller.
IntegrationSettings settings_or_default() {
    try {
        return integration_settings_load();
    } catch (const AppError&) {
        return {};
    }
}

// An id without an entry counts as off, the same as one stored as false.
bool switched_on(const std::map<std::string, bool>& switches, std::string_view id) {
    auto it = switches.find(std::string(id));
    return it != switches.end() && it->second;
}

// Works for any family whose elements offer `id()` and `label()`. The views they return are copied
// into strings, so the descriptors outlive the family.
template <class Family>
Descriptors switch_list(const Family& family, IntegrationFamily kind, const std::map<std::string, bool>& switches) {
    const auto env = integration_env();
    const auto lookup = [&](const char* name) { return env->get(name); };
    Descriptors out;
    for (const auto& p : family)
        out.push_back({std::string(p->id()), std::string(p->label()), kind, switched_on(switches, p->id()),
                       provider_installed_from_env(p->id(), lookup), std::nullopt});
    return out;
}

}  // namespace

Descriptors deploy_provider_list() {
    Descriptors out;
    for (const auto& p : deploy_family())
        out.push_back({std::string(p->id()), std::string(p->label()), IntegrationFamily::deploy, true, std::nullopt,
                       std::nullopt});
    return out;
}

Descriptors secrets_provider_list() {
    const IntegrationSettings settings = settings_or_default();
    const auto family = secrets_family();
    // `installed` is matched to the family by index below, so the checks must run on this same
    // vector.
    const std::vector<bool> installed = secrets_family_checks(family);
    Descriptors out;
    for (std::size_t i = 0; i < family.size(); ++i) {
        // A stored locator is itself the switch: its presence enables the provider, even when its
        // text is empty.
        const auto it = settings.secrets_provider_locators.find(std::string(family[i]->id()));
        const bool stored = it != settings.secrets_provider_locators.end();
        out.push_back({std::string(family[i]->id()), std::string(family[i]->label()), IntegrationFamily::secrets, stored,
                       installed[i], stored ? std::optional(it->second) : std::nullopt});
    }
    return out;
}

Descriptors knowledge_provider_list() {
    // The temporary settings live until the whole expression ends, so the map reference stays
    // valid throughout the call.
    return switch_list(knowledge_family(), IntegrationFamily::knowledge, settings_or_default().knowledge_enabled);
}

Descriptors observability_provider_list() {
    return switch_list(observability_family(), IntegrationFamily::observability,
                       settings_or_default().observability_enabled);
}

}  // namespace qm::integrations
