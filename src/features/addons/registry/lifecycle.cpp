/*
 * Takes add-ons through rollback, quarantine, crash, removal and recovery by pairing package-store
 * steps with a registry save. Most operations edit a copy from find_stored_addon() and pass it to
 * put_addon_registry_entry(), so the in-memory entry stays unchanged until then. Rollback changes
 * the package slots before the save and swaps them back if a later step fails. Removal runs the
 * other way: it saves the registry without the entry first and deletes the files last. The success
 * audit follows the completed change, and clean_package_cache() touches no registry entry.
 */
#include "features/addons/registry/lifecycle.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/uuid.hpp"
#include "features/addons/host_files.hpp"
#include "features/addons/package/installed_verification.hpp"
#include "features/addons/package/package_store.hpp"
#include "features/addons/package/package_sweeps.hpp"
#include "features/addons/registry/registry_file.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::extensions"); }

// The caller supplies the refusal text, so the error names the operation that was asked for.
void require_installed_package(const StoredAddon& stored, std::string_view refusal) {
    if (stored.origin != AddonOrigin::InstalledPackage) throw AppError::invalid(std::string(refusal));
}

// Undoes restore_rollback_slot() by swapping the add-on's slots. An error here is dropped, because
// the caller is about to rethrow the one that made the swap necessary.
void swap_back_quietly(RegistryCore& core, std::string_view addon_id) {
    try {
        swap_package_slots(core.packages_dir, addon_id);
    } catch (const AppError&) {
    }
}

}  // namespace

InstalledPackageRecord move_active_package_to_quarantine(RegistryCore& core, std::string_view addon_id) {
    const auto slot = read_package_state(core.packages_dir, addon_id);
    // Two refusals are kept apart: no package state at all, and a state whose active slot is
    // empty, as it is after an earlier quarantine.
    if (!slot) throw AppError::invalid(fmt::format("add-on {} has no installed package", addon_id));
    if (!slot->active) throw AppError::invalid(fmt::format("add-on {} has no active installed version", addon_id));
    const InstalledPackageRecord active = *slot->active;
    const fs::path source = installed_version_dir(core.packages_dir, active);
    // The random suffix keeps targets distinct, so quarantining version 1.2.0 a second time does
    // not collide with the directory left by the first.
    const fs::path target =
        core.quarantine_dir() / std::string(addon_id) / (active.version + "-" + uuid::new_v4());
    // The rename needs the target's parent folder to exist.
    make_folders(target.parent_path());
    // Holds the whole slot, active and rollback, so that a failed rename can write both back.
    const auto current = read_package_state(core.packages_dir, addon_id);
    if (!current) throw AppError::invalid(fmt::format("add-on {} has no installed package", addon_id));
    // The active slot is emptied before the directory moves. If the process stops between the two
    // steps, the state file does not name an active version whose directory has gone. The rollback
    // record is carried over, so the retained version stays available.
    write_package_state(core.packages_dir, addon_id, PackageSlot{std::nullopt, current->rollback});
    try {
        commit_rename(source, target);
    } catch (const AppError&) {
        try {
            // The directory did not move, so the former state is written back. An error from that
            // write is dropped in favour of the rename's.
            write_package_state(core.packages_dir, addon_id, *current);
        } catch (const AppError&) {
        }
        throw;
    }
    core.developer_mode.unsigned_addon_active = false;
    return active;
}

AddonRegistryEntry quarantine_addon(RegistryCore& core, std::string_view addon_id) {
    StoredAddon stored = find_stored_addon(core, addon_id);
    require_installed_package(stored, "only package-installed add-ons can be quarantined");
    move_active_package_to_quarantine(core, addon_id);
    // Also disables the entry, clears an earlier failure and revokes the handles; the save below
    // then stores the result.
    set_stopped_state(core, stored, AddonState::Quarantined);
    put_addon_registry_entry(core, stored);
    audit_addon(core, stored, AddonAuditAction::Quarantined, AddonAuditOutcome::Success,
                "Moved the active package to quarantine and revoked all scoped handles.");
    return addon_entry_view(core, stored);
}

void record_addon_crash(RegistryCore& core, std::string_view addon_id, std::string code, std::string message,
                        bool quarantine) {
    // Without quarantine the shared failure path does everything, including saving and auditing,
    // so nothing may follow it here.
    if (!quarantine) {
        record_addon_failure(core, addon_id, std::move(code), std::move(message));
        return;
    }
    StoredAddon stored = find_stored_addon(core, addon_id);
    if (stored.origin == AddonOrigin::InstalledPackage) {
        // Moving the files is best effort: an add-on whose active slot is already empty, or whose
        // rename fails, is still disabled and recorded as quarantined below.
        try {
            move_active_package_to_quarantine(core, addon_id);
        } catch (const AppError& e) {
            lg().warn("could not move a crashed extension package to quarantine: {}", e.text());
        }
    }
    const std::string now = core.now_text();
    stored.entry.updated_at = now;
    stored.entry.state = AddonState::Quarantined;
    stored.entry.enabled = false;
    // `message` is copied here because the audit entry at the end still needs it; `code` has no
    // later use and is moved. The failure shares its time with the entry.
    stored.entry.failure = AddonFailure{std::move(code), message, true, now};
    core.scoped_handles.revoke(addon_id);
    put_addon_registry_entry(core, stored);
    audit_addon(core, stored, AddonAuditAction::Quarantined, AddonAuditOutcome::Failed, std::move(message));
}

AddonRegistryEntry rollback_addon_package(RegistryCore& core, std::string_view addon_id) {
    StoredAddon stored = find_stored_addon(core, addon_id);
    require_installed_package(stored, "only package-installed add-ons can be rolled back");
    // Taken before the manifest is replaced, for the audit text.
    const std::string before = stored.entry.manifest.version;
    const InstalledPackageRecord record = restore_rollback_slot(core, addon_id);
    // The slots have already changed at this point, so an AppError from any step up to and
    // including the save has to swap them back.
    try {
        verify_package_provenance(core, record);
        AddonManifest manifest = read_installed_manifest_file(record.manifest_path);
        auto& entry = stored.entry;
        entry.compatibility = check_platform_support(manifest);
        entry.manifest = std::move(manifest);
        entry.manifest_path = record.manifest_path;
        // An update keeps approvals the new manifest still requests, but a rollback drops them
        // all, so each capability must be approved again.
        entry.approved_capabilities.clear();
        entry.package = AddonPackageMetadata{record.package_digest, record.content_digest, record.trust, record.signer_key_id};
        // Must run before the lifecycle record below, which uses the updated time that this call
        // sets.
        set_stopped_state(core, stored, AddonState::Disabled);
        record_lifecycle_version(stored.lifecycle, entry.manifest.version, entry.updated_at);
        put_addon_registry_entry(core, stored);
    } catch (const AppError&) {
        swap_back_quietly(core, addon_id);
        throw;
    }
    audit_addon(core, stored, AddonAuditAction::RolledBack, AddonAuditOutcome::Success,
                "Rolled back to the retained verified package with capabilities reset.");
    audit_addon(core, stored, AddonAuditAction::Migrated, AddonAuditOutcome::Success,
                fmt::format("Migrated extension lifecycle state from version {} to {}.", before,
                            stored.entry.manifest.version));
    return addon_entry_view(core, stored);
}

std::string remove_addon(RegistryCore& core, std::string_view addon_id) {
    // A copy is needed: the entry is erased below, and this is what restores it on failure and
    // names it in the audit.
    const StoredAddon stored = find_stored_addon(core, addon_id);
    if (stored.origin == AddonOrigin::BuiltinDiagnostics) {
        audit_addon(core, stored, AddonAuditAction::Removed, AddonAuditOutcome::Blocked,
                    "Removal is blocked because diagnostics is a trusted built-in add-on.");
        throw AppError::invalid("the trusted built-in diagnostics add-on cannot be removed");
    }
    // An owned copy of the id outlives the erase, even if the caller's view points into the
    // registry entry.
    const std::string id(addon_id);
    core.registry.erase(id);
    core.scoped_handles.revoke(id);
    try {
        persist_addon_registry(core);
    } catch (const AppError&) {
        // Puts the entry back in memory, since the saved document still lists it. The handles
        // revoked above are not reissued.
        core.registry.emplace(id, stored);
        throw;
    }
    if (stored.origin == AddonOrigin::InstalledPackage) {
        try {
            // The files go only after the registry was saved without the add-on. If deleting them
            // fails, the entry is restored in memory and saved again.
            uninstall_package_files(core, id);
        } catch (const AppError&) {
            core.registry.emplace(id, stored);
            persist_addon_registry(core);
            throw;
        }
    }
    audit_addon(core, stored, AddonAuditAction::Removed, AddonAuditOutcome::Success,
                "Removed the add-on registry entry and revoked its scoped handles.");
    return id;
}

AddonRegistryEntry recover_addon(RegistryCore& core, std::string_view addon_id) {
    StoredAddon stored = find_stored_addon(core, addon_id);
    auto& entry = stored.entry;
    // A quarantined add-on would fail the state check below too, but this error tells the user how
    // to release it.
    refuse_while_quarantined(stored);
    if (entry.state != AddonState::Blocked && entry.state != AddonState::Failed)
        throw AppError::invalid("only blocked or failed add-ons can be recovered");
    if (entry.failure && !entry.failure->recoverable) throw AppError::invalid("this add-on failure is not recoverable");
    // The verdict is computed afresh, because the stored one may predate the current host.
    entry.compatibility = check_platform_support(entry.manifest);
    if (entry.compatibility.compatible) {
        const bool builtin = stored.origin == AddonOrigin::BuiltinDiagnostics;
        // The built-in add-on goes straight back into service; any other waits disabled until it
        // is turned on.
        entry.state = builtin ? AddonState::Enabled : AddonState::Disabled;
        entry.enabled = builtin;
        entry.failure.reset();
        stored.catalog_hold.reset();
        entry.updated_at = core.now_text();
        core.scoped_handles.revoke(addon_id);
        put_addon_registry_entry(core, stored);
        audit_addon(core, stored, AddonAuditAction::Recovered, AddonAuditOutcome::Success,
                    builtin ? "Recovered and re-enabled the trusted built-in add-on."
                            : "Recovered the add-on in a disabled state.");
        return stored.entry;
    }
    // Still incompatible: a failed add-on becomes blocked, and its failure and any catalog hold
    // stay on the record. The reason goes to the audit log and the call returns normally, so
    // callers must look at the state.
    entry.state = AddonState::Blocked;
    entry.enabled = false;
    entry.updated_at = core.now_text();
    put_addon_registry_entry(core, stored);
    audit_addon(core, stored, AddonAuditAction::Recovered, AddonAuditOutcome::Blocked,
                entry.compatibility.reason.value_or("Add-on remains incompatible."));
    return stored.entry;
}

PackageCacheCleanupResult clean_package_cache(RegistryCore& core) {
    prune_orphaned_installed_packages(core.packages_dir);
    PackageCacheCleanupResult result;
    // Only this count and the next are reported; the orphaned packages pruned above are not part
    // of the result.
    result.removed_staging_directories = recover_package_operations(core.packages_dir);
    result.removed_cache_files = prune_package_cache(core.packages_dir);
    append_addon_audit_entry(
        core.root, new_addon_audit_entry(core, "host.package-cache", "Package Cache", AddonAuditAction::CacheCleaned,
                                         AddonAuditOutcome::Success,
                                         fmt::format("Removed {} staging items and {} unreferenced cache files.",
                                                     result.removed_staging_directories, result.removed_cache_files)));
    return result;
}

}  // namespace qm::addons
