/*
 * Brings the stored add-ons into a state the host can start from. The steps build on one another:
 * reconcile_package_states aligns the slots on disk with the registry document, check_stored_addon
 * verifies a record and inserts it into core.registry, and mark_interrupted_sessions looks add-ons
 * up there, so it finds only records already inserted. The boolean results tell the caller whether
 * a record changed, and the notices describe repairs by add-on.
 */
#include "features/addons/host/startup_check.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/uuid.hpp"
#include "features/addons/host_files.hpp"
#include "features/addons/manifest_validation.hpp"
#include "features/addons/package/package_store.hpp"
#include "features/addons/package/package_sweeps.hpp"
#include "features/addons/registry/activation.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::extensions"); }

[[noreturn]] void inconsistent(std::string text) { throw AppError::other(std::move(text)); }

// A quarantined add-on accepts an empty active slot or its own version there; in other states the
// active slot must hold exactly the registered version. With 1.2 registered, an empty slot matches
// only under quarantine, and 1.3 matches in neither case.
bool slot_matches(const PackageSlot& slot, const StoredAddon& stored) {
    const std::string& version = stored.entry.manifest.version;
    if (stored.entry.state == AddonState::Quarantined) return !slot.active || slot.active->version == version;
    return slot.active && slot.active->version == version;
}

// An interrupted quarantine emptied the active slot but did not store the add-on as quarantined:
// it is finished, the version it meant to move (when still installed and kept by no slot) moved
// into quarantine.
void finish_quarantine(RegistryCore& core, StoredAddon& stored, const PackageSlot& slot) {
    const std::string& id = stored.entry.id;
    const std::string& version = stored.entry.manifest.version;
    const fs::path left = core.installed_dir() / id / version;
    if (is_folder(left, false) && !(slot.rollback && slot.rollback->version == version)) {
        // The random suffix gives each move its own name, so a second quarantine of the same
        // version does not meet the first folder. The move comes before the record is edited: if
        // it throws, the add-on keeps its old state.
        const fs::path target = core.quarantine_dir() / id / (version + "-" + uuid::new_v4());
        make_folders(target.parent_path());
        commit_rename(left, target);
    }
    stored.entry.state = AddonState::Quarantined;
    stored.entry.enabled = false;
    stored.entry.failure.reset();
    stored.entry.updated_at = core.now_text();
}

}  // namespace

bool reconcile_package_states(RegistryCore& core, RegistryDocument& document, std::vector<StartupNotice>& notices) {
    // The pointers lead into document.addons, which must not grow or shrink during the loop. Of
    // two records with one id the first is taken; check_stored_addon refuses such duplicates.
    std::unordered_map<std::string, StoredAddon*> installed;
    for (auto& stored : document.addons)
        if (stored.origin == AddonOrigin::InstalledPackage) installed.try_emplace(stored.entry.id, &stored);
    // Turns true only when a record in the document is edited; the branches that rewrite or remove
    // package files leave it alone.
    bool changed = false;
    for (const auto& [id, file] : package_state_files(core.packages_dir)) {
        const PackageSlot slot = read_package_state_file(file, id);
        const auto found = installed.find(id);
        if (found == installed.end()) {
            lg().info("removing the package files of {}, which no registered add-on owns", id);
            uninstall_package_files(core, id);
            continue;
        }
        StoredAddon& stored = *found->second;
        if (slot_matches(slot, stored)) continue;
        // Swapping is tried before quarantine. With 1.0 registered and enabled, slots of 1.1
        // active and 1.0 rollback are turned round; the same happens when the active slot is empty
        // and 1.0 is the rollback, so that version becomes active again instead of being
        // quarantined.
        const PackageSlot swapped{slot.rollback, slot.active};
        if (slot_matches(swapped, stored)) {
            write_package_state(core.packages_dir, id, swapped);
        } else if (stored.entry.state != AddonState::Quarantined && !slot.active) {
            finish_quarantine(core, stored, slot);
            notices.push_back({id, stored.entry.manifest.name,
                               "Finished quarantining the package that an interrupted operation had taken out of "
                               "service."});
            changed = true;
        } else if (stored.entry.state == AddonState::Quarantined && slot.active) {
            // Both slots hold versions other than the registered one here. With 1.0 quarantined,
            // 2.0 active and 0.9 as rollback, the active slot is emptied and 0.9 stays.
            write_package_state(core.packages_dir, id, PackageSlot{std::nullopt, slot.rollback});
        }
    }
    return changed;
}

// Works on its own copy of the record, so an inconsistency thrown halfway leaves nothing of it in
// the registry.
bool check_stored_addon(RegistryCore& core, StoredAddon stored, std::vector<StartupNotice>& notices) {
    auto& entry = stored.entry;
    const std::string& id = entry.id;
    if (id != entry.manifest.id) inconsistent("extension registry contains a mismatched add-on identifier");
    if (auto e = validate_addon_manifest(entry.manifest))
        inconsistent(fmt::format("extension registry manifest {} is invalid: {}: {}", id, e->code, e->message));
    // The dereference of entry.package further down relies on this: past here a record of
    // installed origin has package data.
    if ((stored.origin == AddonOrigin::InstalledPackage) != entry.package.has_value())
        inconsistent(fmt::format("extension registry add-on {} has inconsistent package provenance", id));
    for (std::size_t i = 0; i < entry.approved_capabilities.size(); ++i) {
        const auto capability = entry.approved_capabilities[i];
        const bool declared =
            std::ranges::any_of(entry.manifest.capabilities, [&](const CapabilityRequest& r) { return r.id == capability; });
        // Searches only the approvals before position i. With A, B, A the third finds the first
        // and is refused, while the first has an empty range to search.
        const bool repeated = std::find(entry.approved_capabilities.begin(),
                                        entry.approved_capabilities.begin() + static_cast<std::ptrdiff_t>(i),
                                        capability) != entry.approved_capabilities.begin() + static_cast<std::ptrdiff_t>(i);
        if (!declared || repeated)
            inconsistent(fmt::format("extension registry add-on {} contains invalid capability approvals", id));
    }
    if (core.registry.contains(id)) inconsistent(fmt::format("extension registry contains duplicate add-on ID {}", id));

    bool changed = false;
    auto touch = [&] {
        entry.updated_at = core.now_text();
        changed = true;
    };
    auto block = [&] {
        entry.state = AddonState::Blocked;
        entry.enabled = false;
        entry.failure.reset();
        touch();
    };
    auto notice = [&](std::string message) { notices.push_back({id, entry.manifest.name, std::move(message)}); };

    // Worked out afresh and stored before the test below, which must judge the present platform
    // and not an earlier stored answer.
    if (const auto compatibility = check_platform_support(entry.manifest); compatibility != entry.compatibility) {
        entry.compatibility = compatibility;
        touch();
    }
    if (entry.state == AddonState::Enabled && !entry.compatibility.compatible) block();
    if (entry.state == AddonState::Enabled && !missing_required_capabilities(entry).empty()) block();
    if (entry.state == AddonState::Failed && !entry.failure)
        inconsistent(fmt::format("extension registry add-on {} has failed without failure details", id));
    if (entry.state != AddonState::Failed && entry.failure) {
        entry.failure.reset();
        touch();
    }
    auto& lifecycle = stored.lifecycle;
    // Schema 0 is lifted to 1 with the manifest's version as the active one; numbers other than 0
    // and 1 are refused. These lifecycle repairs set changed without touch, so updated_at stays as
    // it was.
    if (lifecycle.state_schema_version == 0) {
        lifecycle.state_schema_version = 1;
        lifecycle.active_extension_version = entry.manifest.version;
        changed = true;
    } else if (lifecycle.state_schema_version != 1) {
        inconsistent(fmt::format("extension registry add-on {} uses unsupported lifecycle schema {}", id,
                                 lifecycle.state_schema_version));
    }
    if (lifecycle.active_extension_version.empty()) {
        lifecycle.active_extension_version = entry.manifest.version;
        changed = true;
    }

    // A quarantined add-on's package is out of the installed tree on purpose: there is nothing to
    // verify, and failing it for that would undo the quarantine at every start.
    if (stored.origin == AddonOrigin::InstalledPackage && entry.state != AddonState::Quarantined) {
        std::optional<InstalledPackageRecord> active;
        try {
            active = verify_active_package(core, id, entry.manifest.version);
        } catch (const AppError& e) {
            if (entry.package->trust == PackageTrust::Signed &&
                addon_catalog_listing_expired(core.verified_catalogs, id, core.now())) {
                // The hold remembers whether the add-on was enabled, so it must be taken before
                // block() clears that flag. An existing hold is kept: on a second start enabled is
                // already false, and a new hold would forget that the add-on should resume. The
                // notice is likewise given once per hold.
                if (!stored.catalog_hold) {
                    stored.catalog_hold = CatalogHold{entry.enabled};
                    notice("Paused until the signed extension list is refreshed.");
                }
                block();
            } else {
                // Any other failed check ends the hold, so a later successful one does not switch
                // the add-on on again through it.
                stored.catalog_hold.reset();
                entry.state = AddonState::Failed;
                entry.enabled = false;
                entry.failure = AddonFailure{
                    "package_integrity_failed",
                    "This extension's installed files did not pass the integrity check. Remove it and install it again.",
                    true, core.now_text()};
                touch();
                notice(fmt::format("Blocked an invalid installed package during startup: {}", e.text()));
            }
        }
        if (active) {
            if (stored.catalog_hold) {
                const bool resume = stored.catalog_hold->resume_enabled && entry.compatibility.compatible &&
                                    missing_required_capabilities(entry).empty();
                stored.catalog_hold.reset();
                // A failure recorded meanwhile (a run cut short) stays for recovery to clear.
                if (entry.state != AddonState::Failed) {
                    entry.state = resume ? AddonState::Enabled : AddonState::Disabled;
                    entry.enabled = resume;
                }
                touch();
            }
            // Only the integrity failure is cleared, recognised by the code set above, so both
            // strings must stay equal. The add-on becomes disabled, not enabled, even if it was
            // running before the failure.
            if (entry.state == AddonState::Failed && entry.failure && entry.failure->code == "package_integrity_failed") {
                entry.state = AddonState::Disabled;
                entry.failure.reset();
                touch();
            }
            if (active->trust == PackageTrust::DeveloperUnsigned && entry.enabled) {
                entry.state = AddonState::Disabled;
                entry.enabled = false;
                entry.failure.reset();
                touch();
                notice("Disabled an unsigned development package because Developer Mode never persists across restarts.");
            }
        }
    } else if (stored.origin == AddonOrigin::ImportedManifest && entry.enabled) {
        entry.state = AddonState::Disabled;
        entry.enabled = false;
        entry.failure.reset();
        touch();
        notice("Disabled a manifest development extension because Developer Mode never persists across restarts.");
    }
    // Runs after the last change of state, with state as the authority: a disabled record whose
    // flag still says enabled gets the flag cleared.
    if (entry.enabled != (entry.state == AddonState::Enabled)) {
        entry.enabled = entry.state == AddonState::Enabled;
        touch();
    }
    core.registry.emplace(id, std::move(stored));
    return changed;
}

std::vector<std::string> mark_interrupted_sessions(RegistryCore& core, const std::vector<RecoveredSession>& sessions) {
    std::vector<std::string> marked;
    for (const auto& session : sessions) {
        const auto it = core.registry.find(session.record.addon_id);
        if (it == core.registry.end() || it->second.origin == AddonOrigin::BuiltinDiagnostics) continue;
        auto& entry = it->second.entry;
        const std::string now = core.now_text();
        entry.state = AddonState::Failed;
        entry.enabled = false;
        entry.failure = AddonFailure{"interrupted_runtime_session",
                                     "This extension was stopped when Quillmoor last closed. Turn it on again when you "
                                     "are ready.",
                                     true, now};
        entry.updated_at = now;
        // Two sessions of one add-on mark the record twice but list its id once, at the place of
        // the first.
        if (std::ranges::find(marked, entry.id) == marked.end()) marked.push_back(entry.id);
    }
    return marked;
}

}  // namespace qm::addons
