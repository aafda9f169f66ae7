/*
 * Guards the steps by which an add-on gains the right to act: registering an imported manifest,
 * changing its approved capabilities and testing its entry before use. The functions share one
 * RegistryCore and work on a copy of the stored record, which is put back whole and then audited.
 * Import ends with a disabled entry, an approval change can block an enabled one, and the run
 * check can stop an installed package. Scoped handles are revoked before a changed record is put
 * back, so a failed save does not leave old handles usable.
 */
#include "features/addons/registry/approvals.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/addons/manifest_validation.hpp"
#include "features/addons/package/package_commit.hpp"
#include "features/addons/package/package_paths.hpp"
#include "features/addons/registry/activation.hpp"
#include "features/addons/registry/catalog_refresh.hpp"
#include "features/addons/registry/registry_file.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
namespace {

// An import refused after the manifest was read: audited under the manifest's id and name, then
// refused with `refusal`.
[[noreturn]] void refuse_import(RegistryCore& core, const AddonManifest& manifest, AddonAuditAction action,
                                AddonAuditOutcome outcome, std::string message, std::string refusal) {
    // Written by id and name, because a refused import has no stored record to hand to
    // audit_addon, and before the throw that ends the call.
    append_addon_audit_entry(core.root,
                             new_addon_audit_entry(core, manifest.id, manifest.name, action, outcome, std::move(message)));
    throw AppError::invalid(std::move(refusal));
}

}  // namespace

// The first check that fails decides the error: validation, capabilities, platform, duplicate id,
// developer mode, then the path. The registry is not written until all of them have passed, so a
// refused import leaves no entry behind.
AddonRegistryEntry import_addon_manifest(RegistryCore& core, std::string_view manifest_path) {
    const AddonManifest manifest = read_manifest_import_file(std::string(manifest_path));
    if (auto e = validate_addon_manifest(manifest)) {
        // A host range mismatch is audited as Blocked, since the manifest may be well formed but
        // meant for another host; other validation errors count as Failed.
        const bool range = e->code == "unsupported_host_range";
        refuse_import(core, manifest, range ? AddonAuditAction::Blocked : AddonAuditAction::Failed,
                      range ? AddonAuditOutcome::Blocked : AddonAuditOutcome::Failed,
                      fmt::format("Manifest rejected: {}: {}", e->code, e->message),
                      fmt::format("add-on manifest validation failed: {}: {}", e->code, e->message));
    }
    if (auto refusal = refuse_unsupported_capabilities(manifest.capabilities))
        refuse_import(core, manifest, AddonAuditAction::Blocked, AddonAuditOutcome::Blocked,
                      fmt::format("Manifest rejected: {}", *refusal), *refusal);
    const AddonCompatibilityResult compatibility = check_platform_support(manifest);
    if (!compatibility.compatible) {
        const std::string reason = compatibility.reason.value_or("add-on is incompatible");
        refuse_import(core, manifest, AddonAuditAction::Blocked, AddonAuditOutcome::Blocked,
                      fmt::format("Manifest rejected: {}", reason), reason);
    }
    // An import does not replace an entry, whatever its origin; the existing record stays as it
    // is.
    if (core.registry.contains(manifest.id))
        refuse_import(core, manifest, AddonAuditAction::Failed, AddonAuditOutcome::Failed,
                      "Manifest rejected because the add-on ID is already registered.",
                      fmt::format("add-on ID {} is already registered", manifest.id));
    // Tested after the manifest checks, so a bad manifest reports its own error even with
    // developer mode off.
    if (!developer_mode_active(core)) throw AppError::invalid("manifest imports require active Developer Mode");
    std::error_code ec;
    // Resolves links and relative parts, so the stored path does not depend on the working
    // directory. It needs an existing file and fails with the system's error code otherwise.
    const fs::path resolved = fs::canonical(std::string(manifest_path), ec);
    if (ec) throw AppError::io_errno(ec.value());
    const std::string path_text = package_path_text(resolved);

    StoredAddon stored;
    const std::string now = core.now_text();
    stored.entry.id = manifest.id;
    stored.entry.manifest = manifest;
    stored.entry.manifest_path = path_text;
    // Approvals are not filled in here, so a later set_approved_capabilities call has to grant
    // them.
    stored.entry.state = AddonState::Disabled;
    stored.entry.enabled = false;
    stored.entry.compatibility = compatibility;
    stored.entry.installed_at = now;
    stored.entry.updated_at = now;
    stored.origin = AddonOrigin::ImportedManifest;
    stored.lifecycle = new_lifecycle_metadata(manifest.version);
    put_addon_registry_entry(core, stored);
    audit_addon(core, stored, AddonAuditAction::Imported, AddonAuditOutcome::Success,
                "Imported the manifest with all capabilities denied and the add-on disabled.");
    return stored.entry;
}

AddonRegistryEntry set_approved_capabilities(RegistryCore& core, std::string_view addon_id,
                                             std::span<const CapabilityId> requested) {
    // This is a copy, so a refusal in the loop below leaves the registered approvals untouched.
    StoredAddon stored = find_stored_addon(core, addon_id);
    auto& entry = stored.entry;
    for (std::size_t i = 0; i < requested.size(); ++i) {
        // Searches only the part before position i. For {A, B, A}, i = 2 finds A at position 0 and
        // refuses; for i = 0 the range is empty and find returns its end, which passes.
        if (std::find(requested.begin(), requested.begin() + static_cast<std::ptrdiff_t>(i), requested[i]) !=
            requested.begin() + static_cast<std::ptrdiff_t>(i))
            throw AppError::invalid(fmt::format("approved capability {} is duplicated", capability_text(requested[i])));
        const bool declared = std::ranges::any_of(entry.manifest.capabilities,
                                                  [&](const CapabilityRequest& r) { return r.id == requested[i]; });
        if (!declared)
            throw AppError::invalid(fmt::format("capability {} is not declared by add-on {}",
                                                capability_text(requested[i]), addon_id));
    }
    // Rebuilt from the manifest rather than copied from the request, so the order is stable: a
    // manifest with A, B, C and a request of {C, A} store {A, C}. An empty request clears all
    // approvals.
    entry.approved_capabilities.clear();
    for (const auto& request : entry.manifest.capabilities)
        if (std::ranges::find(requested, request.id) != requested.end()) entry.approved_capabilities.push_back(request.id);
    entry.updated_at = core.now_text();
    const auto missing = missing_required_capabilities(entry);
    // Only an enabled add-on is blocked; a disabled one may keep incomplete approvals and stays
    // disabled.
    const bool blocked = entry.state == AddonState::Enabled && !missing.empty();
    if (blocked) {
        entry.state = AddonState::Blocked;
        entry.enabled = false;
        entry.failure.reset();
    }
    // Handles are revoked even when approvals grew or stayed equal, so none outlives the set it
    // was issued under.
    core.scoped_handles.revoke(entry.id);
    put_addon_registry_entry(core, stored);
    audit_addon(core, stored, AddonAuditAction::PermissionsChanged, AddonAuditOutcome::Success,
                "Updated approved capabilities and revoked existing scoped handles.");
    if (blocked)
        audit_addon(core, stored, AddonAuditAction::Blocked, AddonAuditOutcome::Blocked,
                    fmt::format("Required capabilities were revoked: {}.", join_capability_ids(missing)));
    return stored.entry;
}

AddonRegistryEntry require_runnable_addon(RegistryCore& core, std::string_view addon_id) {
    // Comes before the lookup, so the checks below see whatever it changed in the registry.
    expire_developer_mode(core);
    const StoredAddon& found = find_stored_addon(core, addon_id);
    // Other origins have no installed package to verify and go straight to the state test.
    if (found.origin == AddonOrigin::InstalledPackage) {
        try {
            require_verified_active_package(core, addon_id, found.entry.manifest.version);
        } catch (const AppError& e) {
            // An expired listing says nothing against the package itself, so the add-on is paused
            // with a hold that a refresh can lift, not marked failed. The verification error still
            // reaches the caller.
            if (catalog_listing_expired(core, found.entry)) {
                check_catalog_freshness(core, addon_id);
                throw;
            }
            // Copied so that the failed state, the failure and the time are put back together as
            // one record.
            StoredAddon stored = found;
            const std::string now = core.now_text();
            stored.entry.state = AddonState::Failed;
            stored.entry.enabled = false;
            stored.entry.failure = AddonFailure{
                "package_activation_failed",
                "This extension's package could not be verified, so it was stopped. Remove it and install it again.",
                true, now};
            stored.entry.updated_at = now;
            core.scoped_handles.revoke(addon_id);
            put_addon_registry_entry(core, stored);
            audit_addon(core, stored, AddonAuditAction::Blocked, AddonAuditOutcome::Blocked,
                        fmt::format("Package activation verification failed: {}", e.text()));
            throw;
        }
    }
    // Looked up again so that the test reads the record as it stands after verification.
    const StoredAddon& stored = find_stored_addon(core, addon_id);
    // Both the state and the flag must agree; either one alone does not let the add-on run.
    if (stored.entry.state != AddonState::Enabled || !stored.entry.enabled)
        throw AppError::invalid("add-on is not enabled");
    return stored.entry;
}

}  // namespace qm::addons
