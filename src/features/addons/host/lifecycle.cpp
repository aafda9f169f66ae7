/*
 * Joins registry changes to the runtime work around them. Most entry points choose their steps and
 * a registry operation and pass both to run_lifecycle_change; updates and rollback go through
 * change_running_code, which also settles the crash count. Removal and the catalog refresh take
 * the lifecycle lock themselves, because removal has work to do between stopping and
 * unregistering, and a refresh learns only afterwards which add-ons to stop. That mutex is not
 * recursive, so neither may call run_lifecycle_change while holding it.
 */
#include "features/addons/host/lifecycle.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/config/vault.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/catalog_refresh.hpp"
#include "features/addons/registry/install.hpp"
#include "features/addons/registry/lifecycle.hpp"
#include "features/addons/runtime/runtime.hpp"
#include "features/addons/state/extension_state.hpp"
#include "features/addons/workbench_store.hpp"

namespace qm::addons {

namespace {

// The stores of the add-on's state that name secrets kept in the credential store.
constexpr std::string_view kHttpEnvironmentsStore = "http-environments";
constexpr std::string_view kDatabaseProfilesStore = "database-profiles";

constexpr LifecycleSteps kStopAndForget{.cancel_invocations = true, .drop_fleet_reads = true};

// Runs `operation`, a change that may put other code of the add-on in service, as a lifecycle
// change; afterwards the crash count starts again when the add-on was quarantined before (the
// change released it) or another version is active now.
template <class Operation>
AddonRegistryEntry change_running_code(ExtensionHost& host, std::string_view addon_id, Operation&& operation) {
    bool quarantined = false;
    std::optional<std::string> version;
    AddonRegistryEntry changed = run_lifecycle_change(host, addon_id, kStopAndForget, [&](RegistryCore& core) {
        // The old state and version are read in the same locked section as the operation and
        // before it, since the operation may replace both. For an id that is not registered the
        // version stays empty, which differs from every real version.
        if (const auto it = core.registry.find(std::string(addon_id)); it != core.registry.end()) {
            quarantined = it->second.entry.state == AddonState::Quarantined;
            version = it->second.entry.manifest.version;
        }
        return operation(core);
    });
    // Reached only when the change succeeded. Going from 1.2.0 to 1.3.0 clears the count;
    // installing 1.2.0 over 1.2.0 keeps it, unless the add-on was in quarantine.
    if (quarantined || version != changed.manifest.version) forget_addon_crashes(host, addon_id);
    return changed;
}

// Erases the credential-store items of every secret the add-on's stores name, in stored order.
// Both stores are read before anything is erased, so a store that does not read erases nothing.
void erase_addon_secrets(const std::filesystem::path& state_dir, std::string_view addon_id) {
    const auto environments =
        addons::decode_http_environments(read_extension_state(state_dir, addon_id, kHttpEnvironmentsStore));
    const auto profiles =
        addons::decode_database_profiles(read_extension_state(state_dir, addon_id, kDatabaseProfilesStore));
    // The item name joins add-on, environment and secret with slashes: for add-on notes,
    // environment dev and secret token it is notes/dev/token. The environment is part of it
    // because two environments may use the same secret name.
    for (const auto& environment : environments.environments)
        for (const auto& secret : environment.secretNames)
            credentials::vault_erase("extension-http", fmt::format("{}/{}/{}", addon_id, environment.name, secret));
    // A profile has a single secret, so the last part is the fixed word password.
    for (const auto& profile : profiles.profiles)
        credentials::vault_erase("extension-database", fmt::format("{}/{}/password", addon_id, profile.name));
}

}  // namespace

void drop_addon_fleet_reads(ExtensionHost& host, std::string_view addon_id) {
    // The lambda returns a copy of the pointer, which keeps the reader alive once the registry
    // lock is released. It may be null, and then there is nothing to forget.
    const auto reads = host.with_registry([](RegistryCore& core) { return core.repository_reads; });
    if (reads) reads->forget_fleet_reads(addon_id);
}

AddonRegistryEntry host_registry_set_enabled(ExtensionHost& host, std::string_view addon_id, bool enabled) {
    // Turning on has nothing to stop, so no step is set, yet the change still waits its turn on
    // the lifecycle lock. Turning off also cancels test tasks, which the other changes made
    // through run_lifecycle_change here leave alone.
    const LifecycleSteps steps =
        enabled ? LifecycleSteps{}
                : LifecycleSteps{.cancel_tasks = true, .cancel_invocations = true, .drop_fleet_reads = true};
    return run_lifecycle_change(host, addon_id, steps,
                                [&](RegistryCore& core) { return set_addon_enabled(core, addon_id, enabled); });
}

AddonRegistryEntry host_package_update(ExtensionHost& host, std::string_view addon_id, std::string_view package_path) {
    return change_running_code(host, addon_id,
                               [&](RegistryCore& core) { return update_addon_package(core, addon_id, package_path); });
}

AddonRegistryEntry host_registry_set_permissions(ExtensionHost& host, std::string_view addon_id,
                                                 std::span<const CapabilityId> approved) {
    const std::vector<CapabilityId> ids(approved.begin(), approved.end());
    // Running invocations are ended first so that none carries on under the old approvals, and
    // kept fleet reads are dropped so that later ones are made under the new approvals.
    return run_lifecycle_change(host, addon_id, {.cancel_invocations = true, .drop_fleet_reads = true},
                                [&](RegistryCore& core) { return set_approved_capabilities(core, addon_id, ids); });
}

AddonRegistryEntry host_rollback(ExtensionHost& host, std::string_view addon_id) {
    return change_running_code(host, addon_id,
                               [&](RegistryCore& core) { return rollback_addon_package(core, addon_id); });
}

AddonRegistryEntry host_quarantine(ExtensionHost& host, std::string_view addon_id) {
    return run_lifecycle_change(host, addon_id, kStopAndForget,
                                [&](RegistryCore& core) { return quarantine_addon(core, addon_id); });
}

AddonRegistryEntry host_trusted_catalog_update(ExtensionHost& host, std::string_view addon_id,
                                               const CatalogPackage& selected, std::string_view bytes) {
    return change_running_code(host, addon_id, [&](RegistryCore& core) {
        return update_from_catalog(core, addon_id, selected, bytes);
    });
}

void stop_addon_invocations(ExtensionHost& host, std::string_view addon_id) {
    cancel_addon_invocations(host.runtime(), addon_id);
}

void forget_addon_crashes(ExtensionHost& host, std::string_view addon_id) {
    reset_addon_crash_count(host.runtime(), addon_id);
}

AddonRegistryEntry host_registry_recover(ExtensionHost& host, std::string_view addon_id) {
    // This does not go through change_running_code, so leaving quarantine this way clears nothing:
    // a count of 3 stays 3 and the next crash makes it 4.
    return run_lifecycle_change(host, addon_id, {.cancel_invocations = true},
                                [&](RegistryCore& core) { return recover_addon(core, addon_id); });
}

std::string host_remove_addon(ExtensionHost& host, std::string_view addon_id) {
    std::lock_guard lifecycle(host.lifecycle_lock());
    host.tasks().cancel_addon(addon_id);
    stop_addon_invocations(host, addon_id);
    // Asking for the folder takes the registry lock and throws when another process keeps the
    // add-ons, so this must come before any secret is erased.
    const auto state_dir = extension_state_dir(host);
    // The state folder is named after the add-on; an id that could not name one has no stores.
    if (is_plain_lowercase_identifier(addon_id)) erase_addon_secrets(state_dir, addon_id);
    // The registry lock is not held while secrets are erased; the lifecycle lock alone keeps other
    // lifecycle changes out between the two steps.
    std::string removed = host.with_registry([&](RegistryCore& core) { return remove_addon(core, addon_id); });
    drop_addon_fleet_reads(host, addon_id);
    forget_addon_crashes(host, addon_id);
    // The folder goes last because its stores are the list of secret names. If an earlier step
    // throws, that list is still there for another attempt.
    if (is_plain_lowercase_identifier(addon_id)) remove_extension_state_dir(state_dir, addon_id);
    return removed;
}

TrustedCatalogListing host_trusted_catalog_list(ExtensionHost& host, std::string_view document) {
    std::lock_guard lifecycle(host.lifecycle_lock());
    std::map<std::string, bool> was_enabled;
    std::vector<std::string> stopped;
    auto listing = host.with_registry([&](RegistryCore& core) {
        // The states are noted in the same locked section as the refresh, so a difference found
        // below comes from the refresh and not from another operation.
        for (const auto& entry : addon_registry_listing(core).addons) was_enabled[entry.id] = entry.enabled;
        auto refreshed = refresh_signed_catalog(core, document);
        // Only a move from enabled to disabled counts. An id that was not listed before reads as
        // false from the map and is therefore not stopped.
        for (const auto& entry : addon_registry_listing(core).addons)
            if (!entry.enabled && was_enabled[entry.id]) stopped.push_back(entry.id);
        return refreshed;
    });
    // This runs after the registry lock is released: dropping fleet reads takes that lock again
    // and would deadlock inside the section above, and waiting for invocations there would hold up
    // other add-on operations.
    for (const auto& id : stopped) {
        host.tasks().cancel_addon(id);
        stop_addon_invocations(host, id);
        drop_addon_fleet_reads(host, id);
    }
    return listing;
}

}  // namespace qm::addons
