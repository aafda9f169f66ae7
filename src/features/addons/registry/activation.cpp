/*
 * Switches add-ons on and off while keeping registry entries, scoped handles, the audit log and
 * developer mode in step. set_addon_enabled first ends an elapsed developer mode, then works on a
 * copy of the entry that counts only once it is put back into the registry. Turning on an
 * installed package goes through require_verified_active_package, which also sets the
 * unsigned_addon_active flag that status_of reports. Ending developer mode by time changes the
 * development add-ons together, while ending it by request sends each through set_addon_enabled.
 */
#include "features/addons/registry/activation.hpp"

#include <chrono>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/addons/package/installed_verification.hpp"
#include "features/addons/package/package_store.hpp"

namespace qm::addons {
namespace {

DeveloperModeStatus status_of(RegistryCore& core) {
    DeveloperModeStatus status;
    // Has to come before the expiry is read, since this call may clear it.
    status.enabled = developer_mode_active(core);
    if (status.enabled) status.confirmation_expires_at = time_text::utc_millis_text(*core.developer_mode.expiry);
    status.unsigned_addon_active = core.developer_mode.unsigned_addon_active;
    return status;
}

// A refused activation: blocked, not running, handles revoked, saved and audited.
AddonRegistryEntry block_activation(RegistryCore& core, StoredAddon& stored, std::string message) {
    // `stored` is the caller's working copy, so whatever the caller changed in it, such as a
    // catalog hold, is stored along with the block.
    stored.entry.state = AddonState::Blocked;
    stored.entry.enabled = false;
    stored.entry.failure.reset();
    core.scoped_handles.revoke(stored.entry.id);
    put_addon_registry_entry(core, stored);
    audit_addon(core, stored, AddonAuditAction::Blocked, AddonAuditOutcome::Blocked, std::move(message));
    return stored.entry;
}

}  // namespace

std::vector<CapabilityId> missing_required_capabilities(const AddonRegistryEntry& entry) {
    std::vector<CapabilityId> missing;
    for (const auto& request : entry.manifest.capabilities) {
        if (!request.required) continue;
        if (std::ranges::find(entry.approved_capabilities, request.id) == entry.approved_capabilities.end())
            missing.push_back(request.id);
    }
    return missing;
}

bool is_development_addon(const StoredAddon& stored) {
    // An add-on already off does not count, so ending developer mode a second time neither stops
    // nor audits it again.
    if (stored.entry.state != AddonState::Enabled) return false;
    return stored.origin == AddonOrigin::ImportedManifest ||
           (stored.entry.package && stored.entry.package->trust == PackageTrust::DeveloperUnsigned);
}

InstalledPackageRecord verify_active_package(RegistryCore& core, std::string_view addon_id,
                                             std::string_view registry_version) {
    const auto slot = read_package_state(core.packages_dir, addon_id);
    if (!slot || !slot->active) throw AppError::invalid(fmt::format("add-on {} is not installed", addon_id));
    // Package state and registry are kept apart and may disagree: with 1.2.0 active and 1.1.0
    // registered, this throws before the installed files are looked at.
    if (slot->active->version != registry_version)
        throw AppError::invalid(fmt::format("installed package version {} does not match registry version {}",
                                            slot->active->version, registry_version));
    // Called for its checks alone; the manifest it returns is not used, and a failure arrives as
    // an exception.
    load_installed_manifest(core, *slot->active);
    return *slot->active;
}

InstalledPackageRecord require_verified_active_package(RegistryCore& core, std::string_view addon_id,
                                                       std::string_view registry_version) {
    InstalledPackageRecord record = verify_active_package(core, addon_id, registry_version);
    const bool unsigned_package = record.trust == PackageTrust::DeveloperUnsigned;
    if (unsigned_package && !developer_mode_active(core)) {
        core.developer_mode.unsigned_addon_active = false;
        throw AppError::invalid("unsigned add-ons require active Developer Mode");
    }
    core.developer_mode.unsigned_addon_active = unsigned_package;
    return record;
}

bool catalog_listing_expired(const RegistryCore& core, const AddonRegistryEntry& entry) {
    if (!entry.package || entry.package->trust != PackageTrust::Signed) return false;
    return addon_catalog_listing_expired(core.verified_catalogs, entry.id, core.now());
}

void expire_developer_mode(RegistryCore& core) {
    auto& mode = core.developer_mode;
    // A missing expiry goes on just like an elapsed one, because developer_mode_active may have
    // cleared it earlier without turning any add-on off.
    if (mode.expiry && core.now() < *mode.expiry) return;
    mode.expiry.reset();
    std::vector<std::string> ended;
    for (const auto& [id, stored] : core.registry)
        if (is_development_addon(stored)) ended.push_back(id);
    if (ended.empty()) return;
    for (const auto& id : ended) set_stopped_state(core, core.registry.at(id), AddonState::Disabled);
    mode.unsigned_addon_active = false;
    // One save covers all the stopped add-ons. The audit entries follow it, so none is written if
    // the save throws.
    persist_addon_registry(core);
    for (const auto& id : ended)
        audit_addon(core, core.registry.at(id), AddonAuditAction::Disabled, AddonAuditOutcome::Success,
                    "Developer Mode ended, so the development extension was turned off and its access removed.");
}

AddonRegistryEntry set_addon_enabled(RegistryCore& core, std::string_view addon_id, bool enabled) {
    // Must run before the copy below is taken; otherwise the copy could still say enabled for an
    // add-on this call has just turned off.
    expire_developer_mode(core);
    StoredAddon stored = find_stored_addon(core, addon_id);
    auto& entry = stored.entry;
    // Holds in both directions: a failed add-on cannot be turned off here either.
    if (entry.state == AddonState::Failed)
        throw AppError::invalid("recover the failed add-on before changing activation");
    refuse_while_quarantined(stored);
    // Worked out afresh on each call, so an earlier verdict does not decide.
    entry.compatibility = check_platform_support(entry.manifest);
    entry.updated_at = core.now_text();

    // Turning off needs no compatibility, approval or package check, so an add-on whose package no
    // longer verifies can still be turned off.
    if (!enabled) {
        if (entry.package && entry.package->trust == PackageTrust::DeveloperUnsigned)
            core.developer_mode.unsigned_addon_active = false;
        entry.state = AddonState::Disabled;
        entry.enabled = false;
        entry.failure.reset();
        stored.catalog_hold.reset();
        core.scoped_handles.revoke(entry.id);
        put_addon_registry_entry(core, stored);
        audit_addon(core, stored, AddonAuditAction::Disabled, AddonAuditOutcome::Success,
                    "Disabled the add-on and revoked its scoped handles.");
        return stored.entry;
    }

    // Throws without storing anything, whereas the two refusals after it store the entry as
    // blocked and return normally.
    if (stored.origin == AddonOrigin::ImportedManifest && !developer_mode_active(core))
        throw AppError::invalid("manifest development extensions require active Developer Mode");
    if (!entry.compatibility.compatible)
        return block_activation(core, stored, entry.compatibility.reason.value_or("Add-on compatibility check failed."));
    if (const auto missing = missing_required_capabilities(entry); !missing.empty())
        return block_activation(core, stored,
                                fmt::format("Required capabilities are not approved: {}.", join_capability_ids(missing)));
    if (stored.origin == AddonOrigin::InstalledPackage) {
        try {
            require_verified_active_package(core, entry.id, entry.manifest.version);
        } catch (const AppError& e) {
            // Set before block_activation, which is what stores the entry; set later, the hold
            // would be lost with the copy.
            if (catalog_listing_expired(core, entry)) stored.catalog_hold = CatalogHold{true};
            block_activation(core, stored, fmt::format("Could not be turned on: {}", e.text()));
            // The entry is stored as blocked, yet the caller still gets the original verification
            // error.
            throw;
        }
    }
    stored.catalog_hold.reset();
    entry.state = AddonState::Enabled;
    entry.enabled = true;
    entry.failure.reset();
    put_addon_registry_entry(core, stored);
    audit_addon(core, stored, AddonAuditAction::Enabled, AddonAuditOutcome::Success, "Enabled the add-on.");
    return stored.entry;
}

DeveloperModeStatus enable_developer_mode(RegistryCore& core, std::uint16_t duration_minutes, bool acknowledged_risk) {
    if (!acknowledged_risk) throw AppError::invalid("developer mode requires visible risk confirmation");
    if (duration_minutes < 1 || duration_minutes > 60)
        throw AppError::invalid("developer mode duration must be between 1 and 60 minutes");
    // Counted from now, replacing any earlier expiry: asking for 15 minutes while 50 are left
    // leaves 15.
    core.developer_mode.expiry = core.now() + std::chrono::minutes(duration_minutes);
    return status_of(core);
}

DeveloperModeStatus disable_developer_mode(RegistryCore& core) {
    std::vector<std::string> development;
    for (const auto& [id, stored] : core.registry)
        if (is_development_addon(stored)) development.push_back(id);
    for (const auto& id : development) set_addon_enabled(core, id, false);
    // Cleared last: without an expiry, the first set_addon_enabled call would have
    // expire_developer_mode turn all of them off and audit them as ended by time.
    core.developer_mode.expiry.reset();
    return status_of(core);
}

DeveloperModeStatus package_policy_status(RegistryCore& core) {
    // Comes first so that the status does not report developer mode as off while development
    // add-ons are still enabled.
    expire_developer_mode(core);
    return status_of(core);
}

}  // namespace qm::addons
