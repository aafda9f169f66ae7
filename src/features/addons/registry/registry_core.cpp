/*
 * Holds the shared steps that the add-on operations are built from: lookup, save with restore, the
 * view for the front end, compatibility, stopping and auditing. A typical change copies the record
 * from find_stored_addon(), edits the copy, passes it to put_addon_registry_entry() and then calls
 * audit_addon(). Handle revocation acts on the shared table at once and is not tied to the save.
 * Each save writes the whole registry, not just the entry that changed.
 */
#include "features/addons/registry/registry_core.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "features/addons/manifest_toml.hpp"
#include "features/addons/manifest_validation.hpp"
#include "features/addons/package/package_store.hpp"
#include "features/addons/registry/registry_file.hpp"

namespace qm::addons {
namespace fs = std::filesystem;

std::uint64_t ScopedHandleTable::issue(std::string owner, std::optional<std::string> scope) {
    // Ids count up from 1 and are not reused after a revoke. If an add-on owns 1 and 3 and is
    // revoked, the next handle issued is 4, so an old id can't come to mean a newer handle.
    const std::uint64_t id = next_id_++;
    handles_.push_back({id, std::move(owner), std::move(scope)});
    return id;
}

std::size_t ScopedHandleTable::revoke(std::string_view owner) {
    return std::erase_if(handles_, [&](const ScopedHandle& h) { return h.owner == owner; });
}

std::size_t ScopedHandleTable::count(std::string_view owner) const {
    return static_cast<std::size_t>(std::ranges::count_if(handles_, [&](const ScopedHandle& h) { return h.owner == owner; }));
}

// The reference points into the map and stays valid until that entry is erased. Writing through it
// changes the registry without saving, so callers that edit should work on a copy.
StoredAddon& find_stored_addon(RegistryCore& core, std::string_view addon_id) {
    const auto it = core.registry.find(std::string(addon_id));
    if (it == core.registry.end()) throw AppError::invalid(fmt::format("add-on {} is not registered", addon_id));
    return it->second;
}

void persist_addon_registry(RegistryCore& core) {
    RegistryDocument document;
    document.addons.reserve(core.registry.size());
    // The map is ordered by id, so the same set of add-ons is written in the same order each time.
    for (const auto& [id, stored] : core.registry) document.addons.push_back(stored);
    save_addon_registry(core.root, document);
}

void put_addon_registry_entry(RegistryCore& core, StoredAddon stored) {
    // Copied first, because `stored` is moved into the map before the restore below needs the key.
    const std::string id = stored.entry.id;
    std::optional<StoredAddon> previous;
    if (auto it = core.registry.find(id); it != core.registry.end()) previous = std::move(it->second);
    core.registry.insert_or_assign(id, std::move(stored));
    try {
        persist_addon_registry(core);
    } catch (const AppError&) {
        // An entry that existed gets its former value back; one that was new is erased. Either way
        // memory matches the last saved document again.
        if (previous) {
            core.registry.insert_or_assign(id, std::move(*previous));
        } else {
            core.registry.erase(id);
        }
        throw;
    }
}

AddonRegistryEntry addon_entry_view(const RegistryCore& core, const StoredAddon& stored) {
    AddonRegistryEntry entry = stored.entry;
    // Both derived fields are cleared and worked out again, so values carried in the stored entry
    // don't reach the caller. A catalog hold shows as a reason only while the state is blocked.
    entry.block_reason.reset();
    if (entry.state == AddonState::Blocked && stored.catalog_hold) entry.block_reason = AddonBlockReason::CatalogExpired;
    entry.rollback_available = false;
    if (stored.origin == AddonOrigin::InstalledPackage) {
        // A package state that can't be read counts as no rollback version, so one damaged add-on
        // does not make the whole listing fail.
        try {
            const auto slot = read_package_state(core.packages_dir, entry.id);
            entry.rollback_available = slot && slot->rollback.has_value();
        } catch (const AppError&) {
        }
    }
    return entry;
}

AddonRegistryList addon_registry_listing(const RegistryCore& core) {
    AddonRegistryList listing{std::string(kHostApiVersion), SupportedPlatform::Linux, {}};
    listing.addons.reserve(core.registry.size());
    // Each installed package costs one read of its state file here.
    for (const auto& [id, stored] : core.registry) listing.addons.push_back(addon_entry_view(core, stored));
    return listing;
}

AddonAuditEntry new_addon_audit_entry(const RegistryCore& core, std::string addon_id, std::string addon_name,
                                      AddonAuditAction action, AddonAuditOutcome outcome, std::string message) {
    return {uuid::new_v4(), std::move(addon_id), std::move(addon_name), action, outcome, std::move(message),
            core.now_text()};
}

void audit_addon(RegistryCore& core, const StoredAddon& stored, AddonAuditAction action, AddonAuditOutcome outcome,
                 std::string message) {
    append_addon_audit_entry(core.root, new_addon_audit_entry(core, stored.entry.id, stored.entry.manifest.name, action,
                                                              outcome, std::move(message)));
}

AddonCompatibilityResult check_platform_support(const AddonManifest& manifest) {
    // Starts as incompatible, and only the last branch changes that. Manifest errors are tested
    // before the platform, so an invalid manifest without Linux reports the validation error.
    AddonCompatibilityResult result{false, std::string(kHostApiVersion), SupportedPlatform::Linux, std::nullopt};
    if (auto e = validate_addon_manifest(manifest)) {
        result.reason = validation_text(*e);
    } else if (std::ranges::find(manifest.platforms, SupportedPlatform::Linux) == manifest.platforms.end()) {
        result.reason = "add-on does not support the current Linux platform";
    } else {
        result.compatible = true;
    }
    return result;
}

std::string join_capability_ids(std::span<const CapabilityId> ids) {
    std::string out;
    for (auto id : ids) {
        // The separator goes before each id but the first, so an empty span gives an empty string
        // and one id gives no comma.
        if (!out.empty()) out += ", ";
        out += capability_text(id);
    }
    return out;
}

AddonManifest read_installed_manifest_file(const fs::path& path) {
    auto bytes = files::read_file(path);
    if (!bytes) throw AppError::io_errno(bytes.error());
    // Checked before parsing, so text that is not UTF-8 gets its own error and not a TOML one.
    if (!utf8::is_valid(*bytes)) throw AppError::invalid("installed addon.toml must be UTF-8");
    AddonManifest manifest = read_manifest_toml(*bytes);
    if (auto e = validate_addon_manifest(manifest))
        throw AppError::invalid(fmt::format("installed manifest validation failed: {}: {}", e->code, e->message));
    return manifest;
}

// Edits the caller's record but does not save it; the caller must still store it. The failure is
// cleared, so one that should be kept has to be set after this call. Handles are revoked
// immediately, even if the later save fails.
void set_stopped_state(RegistryCore& core, StoredAddon& stored, AddonState state) {
    stored.entry.state = state;
    stored.entry.enabled = false;
    stored.entry.failure.reset();
    stored.entry.updated_at = core.now_text();
    core.scoped_handles.revoke(stored.entry.id);
}

void refuse_while_quarantined(const StoredAddon& stored) {
    if (stored.entry.state == AddonState::Quarantined)
        throw AppError::invalid(
            fmt::format("add-on {} is quarantined: roll it back or update it to release it, or remove it", stored.entry.id));
}

void record_addon_failure(RegistryCore& core, std::string_view addon_id, std::string code, std::string message) {
    StoredAddon stored = find_stored_addon(core, addon_id);
    const std::string now = core.now_text();
    stored.entry.state = AddonState::Failed;
    stored.entry.enabled = false;
    // `message` is copied here and moved only into the audit call at the end; moving it here would
    // leave the audit text without its content.
    stored.entry.failure = AddonFailure{std::move(code), message, true, now};
    stored.entry.updated_at = now;
    core.scoped_handles.revoke(addon_id);
    put_addon_registry_entry(core, stored);
    audit_addon(core, stored, AddonAuditAction::Failed, AddonAuditOutcome::Failed, std::move(message));
}

}  // namespace qm::addons
