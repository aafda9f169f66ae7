/*
 * Takes signed catalogs into the host and brings installed add-ons into line with them. A refresh
 * first verifies the document and holds it to the persisted sequence floor, then caches it in
 * verified_catalogs, which the two passes over the registry rely on. The first pass pauses or
 * blocks enabled signed add-ons that no longer verify; the second retries held or integrity-failed
 * ones. Annotation comes last so that the returned view shows the resulting states. Listing a
 * cached catalog skips both passes and reads from the floor.
 */
#include "features/addons/registry/catalog_refresh.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "features/addons/catalog/trust_root_change.hpp"
#include "features/addons/registry/activation.hpp"

namespace qm::addons {
namespace {

// The context is absent when the package store has no catalog verification; the error is raised
// here, before a caller uses the reference.
const CatalogTrustContext& require_context(const RegistryCore& core) {
    if (!core.catalog_context) throw AppError::other("catalog verification is unavailable for this package store");
    return *core.catalog_context;
}

// The catalog part of a refresh: verified, checked against and recorded in the floor.
VerifiedCatalog accept_catalog(RegistryCore& core, std::string_view document) {
    const CatalogTrustContext& context = require_context(core);
    VerifiedCatalog catalog = core.catalog_service->verify_signed_catalog(context.signers, document, std::nullopt, core.now());
    // Taken over the raw document, so two catalogs with equal content but different bytes count as
    // different.
    const std::string digest = digest::sha256_hex(document);
    // Held until the function returns, so reading the floor, comparing and recording form one step
    // for everyone who takes this lock. Without it two refreshes could both pass against the same
    // old floor.
    auto lock = take_floor_lock(context);
    auto floor = latest_floor_for_current_root(context, catalog.audience);
    // Runs only when the current root has no floor at all, not merely none for this audience.
    // Floors under other roots then call for an authorized rotation; with no other roots, an older
    // snapshot may be migrated, and the floor is read again because the migration may have created
    // it.
    if (!floor && !latest_floor_for_current_root(context, std::nullopt)) {
        if (const auto others = list_other_trust_roots(context); !others.empty()) {
            authorize_trust_root_rotation(context, others);
        } else if (migrate_catalog_snapshot(context)) {
            floor = latest_floor_for_current_root(context, catalog.audience);
        }
    }
    bool record = true;
    // With a floor at 7, sequence 6 is refused, 7 passes only with the same digest and is not
    // written again, and 8 is recorded as the new floor. Without a floor any verified sequence is
    // recorded.
    if (floor) {
        if (catalog.sequence < floor->sequence)
            throw AppError::invalid(fmt::format("signed catalog sequence is stale: {} is below persisted floor {}",
                                                catalog.sequence, floor->sequence));
        if (catalog.sequence == floor->sequence) {
            if (digest != floor->catalog_sha256)
                throw AppError::invalid(
                    fmt::format("signed catalog sequence {} conflicts with the persisted catalog", catalog.sequence));
            record = false;
        }
    }
    if (record) persist_catalog_floor(context, document, catalog.sequence, digest);
    return catalog;
}

std::vector<AddonRegistryEntry> listing_entries(const RegistryCore& core) { return addon_registry_listing(core).addons; }

}  // namespace

// Makes no test of its own: callers have already found the listing expired. Handles go first, so
// access ends even if saving the record fails.
void check_catalog_freshness(RegistryCore& core, std::string_view addon_id) {
    StoredAddon stored = find_stored_addon(core, addon_id);
    core.scoped_handles.revoke(addon_id);
    // The true value is read back as resume_enabled by a later refresh, which then tries to turn
    // the add-on on again.
    stored.catalog_hold = CatalogHold{true};
    stored.entry.state = AddonState::Blocked;
    stored.entry.enabled = false;
    stored.entry.failure.reset();
    stored.entry.updated_at = core.now_text();
    put_addon_registry_entry(core, stored);
    audit_addon(core, stored, AddonAuditAction::Blocked, AddonAuditOutcome::Blocked,
                "Paused until the signed extension list is refreshed.");
}

TrustedCatalogListing refresh_signed_catalog(RegistryCore& core, std::string_view document) {
    // Must come first: a refused document throws here, before the cache or an add-on is changed.
    VerifiedCatalog catalog = accept_catalog(core, document);
    TrustedCatalogListing view = core.catalog_service->catalog_freshness(catalog, "online", core.now());
    // Copied out because the catalog is moved into the cache on the next line; the view is built
    // before that for the same reason.
    const std::string audience = catalog.audience;
    core.verified_catalogs.insert_or_assign(audience, std::move(catalog));

    // The ids are collected first because the loop below puts records back into the same registry.
    std::vector<std::string> enabled_signed;
    for (const auto& [id, stored] : core.registry)
        if (stored.entry.state == AddonState::Enabled && stored.entry.enabled && stored.entry.package &&
            stored.entry.package->trust == PackageTrust::Signed)
            enabled_signed.push_back(id);
    for (const auto& id : enabled_signed) {
        const std::string version = core.registry.at(id).entry.manifest.version;
        try {
            require_verified_active_package(core, id, version);
            continue;
        } catch (const AppError& e) {
            const auto now = core.now();
            // Judged against the cache just updated. An add-on listed in another, expired catalog
            // is paused here, while one whose listing is current falls through and is blocked.
            if (addon_catalog_listing_expired(core.verified_catalogs, id, now)) {
                check_catalog_freshness(core, id);
                continue;
            }
            StoredAddon stored = core.registry.at(id);
            core.scoped_handles.revoke(id);
            // Unlike a pause, this sets no catalog hold, so it does not ask the second pass to
            // bring the add-on back.
            stored.entry.state = AddonState::Blocked;
            stored.entry.enabled = false;
            stored.entry.failure.reset();
            stored.entry.updated_at = core.now_text();
            put_addon_registry_entry(core, stored);
            audit_addon(core, stored, AddonAuditAction::Blocked, AddonAuditOutcome::Blocked,
                        fmt::format("Turned off by the signed extension list: {}", e.text()));
        }
    }

    std::vector<std::string> held;
    // A quarantined add-on keeps a hold it had before, but only its release takes it out.
    for (const auto& [id, stored] : core.registry)
        if (stored.entry.state != AddonState::Quarantined &&
            (stored.catalog_hold || (stored.entry.state == AddonState::Failed && stored.entry.failure &&
                                     stored.entry.failure->code == "package_integrity_failed")))
            held.push_back(id);
    for (const auto& id : held) {
        // Add-ons paused in the first pass are in this list too; while their listing is still
        // expired they simply keep their hold.
        if (addon_catalog_listing_expired(core.verified_catalogs, id, core.now())) continue;
        StoredAddon stored = core.registry.at(id);
        const std::optional<CatalogHold> hold = stored.catalog_hold;
        // Cleared on the copy only. If the loop continues without putting the copy back, the
        // registered record keeps what it had.
        stored.catalog_hold.reset();
        const std::string now = core.now_text();
        try {
            verify_active_package(core, id, stored.entry.manifest.version);
        } catch (const AppError& e) {
            // Without a hold the add-on is here because it already failed its integrity check, so
            // a repeated failure needs no new record or audit entry.
            if (!hold) continue;
            stored.entry.state = AddonState::Failed;
            stored.entry.enabled = false;
            // The selection above looks for this same code, so later refreshes try the package
            // again.
            stored.entry.failure = AddonFailure{
                "package_integrity_failed",
                "This extension's installed files did not pass the integrity check. Remove it and install it again.",
                true, now};
            stored.entry.updated_at = now;
            put_addon_registry_entry(core, stored);
            audit_addon(core, stored, AddonAuditAction::Failed, AddonAuditOutcome::Failed,
                        fmt::format("The package did not verify against the refreshed list: {}", e.text()));
            continue;
        }
        // Disabled is the resting state after recovery; an add-on that had only failed its
        // integrity check stays there.
        stored.entry.state = AddonState::Disabled;
        stored.entry.enabled = false;
        stored.entry.failure.reset();
        stored.entry.updated_at = now;
        put_addon_registry_entry(core, stored);
        audit_addon(core, stored, AddonAuditAction::Recovered, AddonAuditOutcome::Success,
                    "The signed extension list was refreshed and the package verified again.");
        // Turning it on goes through set_addon_enabled and its own checks. A refusal is swallowed
        // so that one add-on does not end the refresh for the others.
        if (hold && hold->resume_enabled) {
            try {
                set_addon_enabled(core, id, true);
            } catch (const AppError&) {
            }
        }
    }

    // Read after both passes, since entries taken earlier would show states that have since
    // changed.
    const auto entries = listing_entries(core);
    core.catalog_service->annotate_catalog_entries(view, entries);
    return view;
}

// Works from the recorded floor without a new document. It refills the cache for the audience, but
// no add-on is verified or changed here; an audience with nothing recorded is an error.
TrustedCatalogListing list_trusted_catalog(RegistryCore& core, std::string_view audience) {
    const CatalogTrustContext& context = require_context(core);
    auto catalog = load_catalog_floor(context, std::string(audience));
    if (!catalog) throw AppError::invalid(fmt::format("no verified {} extension catalog is cached", audience));
    TrustedCatalogListing view = core.catalog_service->catalog_freshness(*catalog, "signedCache", core.now());
    core.verified_catalogs.insert_or_assign(catalog->audience, std::move(*catalog));
    const auto entries = listing_entries(core);
    core.catalog_service->annotate_catalog_entries(view, entries);
    return view;
}

}  // namespace qm::addons
