/*
 * Brings a package into service in two stages: the package store commits the files, then a
 * registry half builds or edits a StoredAddon and saves it. The file and catalog entry points
 * obtain and check the package in their own ways, then meet in install_validated() or
 * update_validated(). An id already in the registry takes the update path, a new one the register
 * path. The registry halves take the store's commit back when a step throws an AppError, so their
 * callers don't undo it again. Audit entries are written after the save, outside that undo.
 */
#include "features/addons/registry/install.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/addons/package/installed_verification.hpp"
#include "features/addons/package/package_commit.hpp"
#include "features/addons/package/package_store.hpp"

namespace qm::addons {
namespace {

void require_compatible(const AddonManifest& manifest) {
    const auto compatibility = check_platform_support(manifest);
    if (!compatibility.compatible) throw AppError::invalid(compatibility.reason.value_or("add-on is incompatible"));
}

// Downloaded bytes must be the package the catalog lists for the add-on asked for.
void require_selected_package(const ValidatedPackage& package, const CatalogPackage& selected) {
    if (package.manifest.id != selected.addon_id)
        throw AppError::invalid(fmt::format("package add-on ID {} does not match requested add-on {}",
                                            package.manifest.id, selected.addon_id));
    if (package.package_digest != selected.package_sha256)
        throw AppError::invalid("downloaded package digest does not match the signed catalog");
}

// Undoes what commit_new_package() committed; the error that made it necessary is the one
// reported.
void uninstall_quietly(RegistryCore& core, std::string_view addon_id) {
    try {
        uninstall_package_files(core, addon_id);
    } catch (const AppError&) {
    }
}

// The caller passes the commit's result as an argument, so the files have already changed when
// this starts. That is why refusing an add-on of another origin has to undo the commit as well as
// throw.
AddonRegistryEntry apply_update_to_registered_addon(RegistryCore& core, std::string_view addon_id,
                                                    const PackageUpdateCommit& commit) {
    const StoredAddon& stored = find_stored_addon(core, addon_id);
    if (stored.origin != AddonOrigin::InstalledPackage) {
        // A state file left for an id registered otherwise: the update is taken back.
        try {
            // A failing undo is dropped here so that the refusal below is still the error the
            // caller gets.
            undo_package_update(core.packages_dir, addon_id, commit);
        } catch (const AppError&) {
        }
        throw AppError::invalid(fmt::format("add-on ID {} is already registered", addon_id));
    }
    // `stored` refers into the registry, but the parameter it goes to is taken by value. The
    // update therefore edits a copy, and the registry sees it only when it is saved.
    return apply_package_update(core, addon_id, stored, commit);
}

// Installing an id that is already registered becomes an update. For a new id, compatibility is
// checked before the commit, so a package that can't run here is refused before its files reach
// the store.
AddonRegistryEntry install_validated(RegistryCore& core, const ValidatedPackage& package) {
    const std::string& id = package.manifest.id;
    if (core.registry.contains(id)) {
        return apply_update_to_registered_addon(core, id, commit_package_update(core, id, package));
    }
    require_compatible(package.manifest);
    const InstalledPackageRecord record = commit_new_package(core, package);
    return register_installed_package(core, package.manifest, record);
}

AddonRegistryEntry update_validated(RegistryCore& core, std::string_view addon_id, const ValidatedPackage& package) {
    // Looked up before the commit in the next statement: an unregistered id throws while the store
    // is still untouched. It is a copy, so it also keeps the entry as it was before the update.
    const StoredAddon stored = find_stored_addon(core, addon_id);
    return apply_package_update(core, addon_id, stored, commit_package_update(core, addon_id, package));
}

// Called before the package is opened or validated, so a built-in or development add-on is refused
// without that work.
void require_updatable(RegistryCore& core, std::string_view addon_id) {
    if (find_stored_addon(core, addon_id).origin != AddonOrigin::InstalledPackage)
        throw AppError::invalid("only package-installed add-ons can be updated");
}

}  // namespace

PackageValidationReport validate_package_file(RegistryCore& core, std::string_view path) {
    return validation_report(open_and_validate_addon_package(core, path));
}

AddonRegistryEntry install_addon_package(RegistryCore& core, std::string_view path) {
    return install_validated(core, open_and_validate_addon_package(core, path));
}

AddonRegistryEntry install_from_catalog(RegistryCore& core, const CatalogPackage& selected, std::string_view bytes) {
    const ValidatedPackage package = validate_downloaded_package(core, bytes);
    // The comparison needs the manifest id and digest that validation produced, so it comes after
    // validation and before anything is committed.
    require_selected_package(package, selected);
    return install_validated(core, package);
}

AddonRegistryEntry update_addon_package(RegistryCore& core, std::string_view addon_id, std::string_view path) {
    require_updatable(core, addon_id);
    return update_validated(core, addon_id, open_and_validate_addon_package(core, path));
}

AddonRegistryEntry update_from_catalog(RegistryCore& core, std::string_view addon_id, const CatalogPackage& selected,
                                       std::string_view bytes) {
    require_updatable(core, addon_id);
    const ValidatedPackage package = validate_downloaded_package(core, bytes);
    require_selected_package(package, selected);
    return update_validated(core, addon_id, package);
}

AddonRegistryEntry register_installed_package(RegistryCore& core, const AddonManifest& manifest,
                                              const InstalledPackageRecord& record) {
    StoredAddon stored;
    // The save is the last step in this block. A failure in provenance, compatibility or saving
    // removes the committed files again; once the save has succeeded, nothing below can trigger
    // the uninstall.
    try {
        verify_package_provenance(core, record);
        require_compatible(manifest);
        // Read once, so a fresh entry has equal installed and updated times.
        const std::string now = core.now_text();
        stored.entry.id = manifest.id;
        stored.entry.manifest = manifest;
        stored.entry.manifest_path = record.manifest_path;
        stored.entry.state = AddonState::Disabled;
        stored.entry.enabled = false;
        stored.entry.compatibility = check_platform_support(manifest);
        stored.entry.package =
            AddonPackageMetadata{record.package_digest, record.content_digest, record.trust, record.signer_key_id};
        stored.entry.installed_at = now;
        stored.entry.updated_at = now;
        stored.origin = AddonOrigin::InstalledPackage;
        stored.lifecycle = new_lifecycle_metadata(manifest.version);
        put_addon_registry_entry(core, stored);
    } catch (const AppError&) {
        uninstall_quietly(core, manifest.id);
        throw;
    }
    audit_addon(core, stored, AddonAuditAction::Installed, AddonAuditOutcome::Success,
                "Installed the verified package atomically with all capabilities denied.");
    return stored.entry;
}

AddonRegistryEntry apply_package_update(RegistryCore& core, std::string_view addon_id, StoredAddon stored,
                                        const PackageUpdateCommit& commit) {
    const InstalledPackageRecord& record = commit.record;
    // Kept for the audit text, because the entry's manifest is replaced below.
    const std::string former = stored.entry.manifest.version;
    try {
        AddonManifest manifest = read_installed_manifest_file(record.manifest_path);
        auto& entry = stored.entry;
        // Approvals can shrink here but not grow. With A and B approved and a new manifest
        // requesting B and C, B stays approved, A is dropped and C waits for approval. This reads
        // `manifest`, so it must come before the move into the entry.
        std::erase_if(entry.approved_capabilities, [&](CapabilityId id) {
            return std::ranges::none_of(manifest.capabilities, [&](const CapabilityRequest& r) { return r.id == id; });
        });
        // An incompatible verdict is stored in the entry and does not throw; the add-on ends up
        // disabled either way.
        entry.compatibility = check_platform_support(manifest);
        entry.manifest = std::move(manifest);
        entry.manifest_path = record.manifest_path;
        entry.failure.reset();
        entry.package = AddonPackageMetadata{record.package_digest, record.content_digest, record.trust, record.signer_key_id};
        entry.updated_at = core.now_text();
        entry.enabled = false;
        entry.state = AddonState::Disabled;
        verify_package_provenance(core, record);
        // Uses the version and time just written to the entry, so both must be set before this
        // line.
        record_lifecycle_version(stored.lifecycle, entry.manifest.version, entry.updated_at);
        // Handles issued to the former version end here, before the save. A save that fails does
        // not bring them back.
        core.scoped_handles.revoke(addon_id);
        put_addon_registry_entry(core, stored);
    } catch (const AppError&) {
        try {
            // If the undo fails too, its error is dropped and the rethrow below reports the first
            // one.
            undo_package_update(core.packages_dir, addon_id, commit);
        } catch (const AppError&) {
        }
        throw;
    }
    audit_addon(core, stored, AddonAuditAction::Updated, AddonAuditOutcome::Success,
                "Updated the verified package atomically and retained one rollback version.");
    audit_addon(core, stored, AddonAuditAction::Migrated, AddonAuditOutcome::Success,
                fmt::format("Migrated extension lifecycle state from version {} to {}.", former,
                            stored.entry.manifest.version));
    return addon_entry_view(core, stored);
}

}  // namespace qm::addons
