/*
 * Builds the add-on registry a host starts with, repairing what an interrupted earlier run left on
 * disk. Folders and package files are settled first, then the registry document is loaded,
 * reconciled with the package states and checked add-on by add-on against the verified catalogs.
 * Changes found on the way gather in one flag that decides on a single save, and audit entries are
 * appended only after that save. Trouble with the signed catalogs is logged and start-up goes on
 * without them; other errors are not caught here, so the caller gets no half-built registry.
 */
#include "features/addons/host/construction.hpp"

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "features/addons/catalog/trust_root.hpp"
#include "features/addons/host/startup_check.hpp"
#include "features/addons/host_files.hpp"
#include "features/addons/package/package_sweeps.hpp"
#include "features/addons/registry/diagnostics.hpp"
#include "features/addons/registry/runtime_journal.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::extensions"); }

// The verified catalogs of the floor: the newest of each audience, the history read once.
// Without a context, or on any floor or trust-root error, none.
void load_verified_catalogs(RegistryCore& core) {
    if (!core.catalog_context) return;
    try {
        // Filled locally and moved into the core only once the loop has finished, so an error on
        // the second audience does not leave the first one behind alone.
        VerifiedCatalogs catalogs;
        for (auto& [audience, catalog] : load_catalog_floors(*core.catalog_context))
            catalogs.emplace(audience, std::move(catalog));
        core.verified_catalogs = std::move(catalogs);
    } catch (const AppError& e) {
        lg().warn("signed extension catalogs are unavailable: {}", e.text());
        // Dropping the context keeps the two in step: when the floors cannot be loaded, the core
        // holds neither catalogs nor a context.
        core.catalog_context.reset();
    }
}

}  // namespace

ConstructedRegistry new_extension_host(const fs::path& root, HostServices services) {
    ConstructedRegistry built;
    RegistryCore& core = built.core;
    core.root = root;
    core.packages_dir = root / "packages";
    core.package_verifier = std::move(services.package_verifier);
    core.publication_scanner = std::move(services.publication_scanner);
    core.catalog_service = std::move(services.catalog_service);
    core.repository_reads = std::move(services.repository_reads);
    core.clock = std::move(services.clock);
    try {
        // The service and the clock are passed from the core, so they must already have been moved
        // into it. On an error the context stays empty and load_verified_catalogs returns at once.
        core.catalog_context = CatalogTrustContext::make(core.catalog_dir(), pinned_catalog_keys(),
                                                         trust_root::catalog_rotation_authorization(),
                                                         core.catalog_service, core.clock);
    } catch (const AppError& e) {
        lg().warn("signed extension catalogs are unavailable: {}", e.text());
    }

    for (const fs::path& dir : {core.staging_dir(), core.installed_dir(), core.state_dir(), core.quarantine_dir(),
                                core.cache_dir(), core.catalog_dir(), core.runtime_dir()})
        make_folders(dir);
    settle_package_state_writes(core.packages_dir);
    recover_package_operations(core.packages_dir);

    // The registry is read before the installed versions and cached files are swept, so that a
    // package state an interrupted operation left behind is first brought in line with it.
    RegistryLoad load = load_addon_registry(root);
    built.set_aside = std::move(load.set_aside);
    std::vector<StartupNotice> notices;
    // A document read from a copy an interrupted save left is saved as registry.json again; one
    // read from registry.json makes those copies waste.
    const bool from_registry_file = load.source == root / "registry.json";
    if (from_registry_file) remove_interrupted_save(root);
    // With no source at all (a first start, nothing set aside) this is false, and a save then
    // depends on the steps below.
    bool changed = !built.set_aside.empty() || (load.source && !from_registry_file);
    // The call stands left of || because short-circuiting would otherwise skip the work itself
    // once changed is true. The loop over the stored add-ons keeps the same order.
    changed = reconcile_package_states(core, load.document, notices) || changed;
    prune_orphaned_installed_packages(core.packages_dir);
    prune_package_cache(core.packages_dir);

    load_verified_catalogs(core);
    // Each record is moved out here, so load.document.addons must not be read afterwards.
    for (auto& stored : load.document.addons) changed = check_stored_addon(core, std::move(stored), notices) || changed;

    const auto sessions = recover_runtime_sessions(core.packages_dir);
    const auto interrupted = mark_interrupted_sessions(core, sessions);
    changed = changed || !interrupted.empty();

    const RegistrationChange builtin = register_builtin_diagnostics(core.registry, core.now_text());
    changed = changed || builtin.changed;
    if (changed) persist_addon_registry(core);
    // Cleared only after the save: if saving throws, the session records remain for the next start
    // to recover.
    clear_recovered_sessions(sessions);

    // Tests inserted, not changed: an update to an existing built-in entry is saved but gets no
    // Imported entry.
    if (builtin.inserted) {
        append_addon_audit_entry(root, new_addon_audit_entry(core, std::string(kDiagnosticsAddonId), "Host Diagnostics",
                                                             AddonAuditAction::Imported, AddonAuditOutcome::Success,
                                                             "Registered the trusted built-in diagnostics add-on."));
    }
    for (const auto& notice : notices)
        append_addon_audit_entry(root, new_addon_audit_entry(core, notice.addon_id, notice.addon_name,
                                                             AddonAuditAction::StartupRecovered,
                                                             AddonAuditOutcome::Blocked, notice.message));
    for (const auto& id : interrupted) {
        const auto it = core.registry.find(id);
        if (it == core.registry.end()) continue;
        append_addon_audit_entry(root, new_addon_audit_entry(core, id, it->second.entry.manifest.name,
                                                             AddonAuditAction::StartupRecovered, AddonAuditOutcome::Failed,
                                                             "Recovered an interrupted runtime session and left the add-on "
                                                             "disabled."));
    }
    return built;
}

}  // namespace qm::addons
