/*
 * Turns verified catalog data into what the host shows and installs. build_catalog_listing_entry
 * makes one entry, catalog_freshness copies a catalog's entries into a listing,
 * annotate_catalog_entries adds the registry's view, and notify_catalog_updates reads the update
 * flags set there, so annotation has to come before the notices. Package selection goes a separate
 * way, straight from the catalog's packages and revocations, and refuses by throwing. The service
 * class at the end forwards to these functions and adds a sequence check to verification.
 */
#include "features/addons/catalog/catalog_listing.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/app_version.hpp"
#include "features/addons/catalog/catalog_rules.hpp"
#include "features/addons/catalog/catalog_verification.hpp"
#include "features/workspace/notifications.hpp"

namespace qm::addons {
namespace {

constexpr std::int64_t kNoticeRepeatMs = 691'200'000;  // 8 days
constexpr std::string_view kUpdatesLink = "qvx:extensions/updates";

std::string revoked_text(std::string_view addon_id, std::string_view version, const CatalogRevocation& revocation) {
    return fmt::format("signed catalog revoked add-on {} version {}: {} ({})", addon_id, version, revocation.reason,
                       revocation.reason_code);
}

// Both selection functions call this first, so an expired catalog is reported as out of date and
// not as lacking the package. The listing path does not call it: an expired catalog can still be
// shown, but nothing can be selected from it.
void require_current(const VerifiedCatalog& catalog, time_text::UtcTime now) {
    if (catalog_expired(catalog, now)) throw AppError::other(std::string(kCatalogOutOfDateText));
}

// The ids are not compared, because the caller has already paired the two requests by id.
bool same_request(const CapabilityRequest& a, const CapabilityRequest& b) {
    return a.required == b.required && a.scopes == b.scopes;
}

std::vector<CatalogPermissionChange> permission_changes(std::span<const CapabilityRequest> installed,
                                                        std::span<const CapabilityRequest> offered) {
    std::vector<CatalogPermissionChange> out;
    for (const auto& next : offered) {
        const auto it = std::ranges::find(installed, next.id, &CapabilityRequest::id);
        if (it == installed.end())
            out.push_back({next.id, "added", std::nullopt, next.required, {}, next.scopes});
        else if (!same_request(*it, next))
            out.push_back({next.id, "changed", it->required, next.required, it->scopes, next.scopes});
    }
    for (const auto& previous : installed)
        if (std::ranges::find(offered, previous.id, &CapabilityRequest::id) == offered.end())
            out.push_back({previous.id, "removed", previous.required, std::nullopt, previous.scopes, {}});
    return out;
}

// The enabled flag wins over the state, so an enabled entry whose state is Failed still reads
// "enabled". States without a case of their own read "disabled", and so will any state added
// later.
std::string local_state(const AddonRegistryEntry& entry) {
    if (entry.enabled) return "enabled";
    switch (entry.state) {
        case AddonState::Blocked: return "blocked";
        case AddonState::Failed: return "failed";
        case AddonState::Quarantined: return "quarantined";
        default: return "disabled";
    }
}

}  // namespace

// The result points into the caller's span, so it is valid only while that array lives unchanged.
const CatalogRevocation* find_active_revocation(std::span<const CatalogRevocation> revocations,
                                                std::string_view addon_id, std::string_view version,
                                                std::string_view package_sha256, time_text::UtcTime now) {
    for (const auto& revocation : revocations) {
        // A revocation whose time equals `now` is already in effect.
        if (revocation.effective_at > now || revocation.addon_id != addon_id) continue;
        // An absent version or digest matches everything, so a revocation with neither withdraws
        // the whole add-on. Versions are compared as text, not as triples.
        if (revocation.version && *revocation.version != version) continue;
        if (revocation.package_sha256 && *revocation.package_sha256 != package_sha256) continue;
        return &revocation;
    }
    return nullptr;
}

// Whether a request is marked required is not looked at: an optional request for one of these is
// refused too. The phrases follow the order of kRefused, and each appears once even if the
// capability is requested twice.
std::optional<std::string> unsupported_capability_message(std::span<const CapabilityRequest> requests) {
    static constexpr std::pair<CapabilityId, std::string_view> kRefused[] = {
        {CapabilityId::WorkspaceWrite, "change repository files"},
        {CapabilityId::GitWrite, "change Git data"},
        {CapabilityId::AiRequest, "send AI requests"},
    };
    std::vector<std::string_view> found;
    for (const auto& [id, description] : kRefused)
        if (std::ranges::find(requests, id, &CapabilityRequest::id) != requests.end()) found.push_back(description);
    if (found.empty()) return std::nullopt;
    std::string list(found.front());
    // Only the last phrase is joined with "and". Three phrases give "change repository files,
    // change Git data and send AI requests"; with two, the loop runs once and adds just the "and".
    for (std::size_t i = 1; i < found.size(); ++i) {
        list += i + 1 == found.size() ? " and " : ", ";
        list += found[i];
    }
    return fmt::format("This extension asks to {}, which this version of Quillmoor cannot do, so it was refused.",
                       list);
}

TrustedCatalogListingEntry build_catalog_listing_entry(const addons::WebsiteCatalogEntry& entry,
                                                       std::span<const CatalogRevocation> revocations,
                                                       time_text::UtcTime now) {
    TrustedCatalogListingEntry out;
    out.addon_id = entry.slug;
    out.name = entry.name;
    out.description = entry.summary;
    out.publisher = {entry.publisher, entry.publisher};
    // An add-on without versions keeps its name, summary and publisher; all other members stay at
    // their defaults. The return also guards the call to front() below.
    if (entry.versions.empty()) return out;
    const addons::WebsiteCatalogVersion* newest = &entry.versions.front();
    // With >= the last listed of several equal triples wins. The first version is compared with
    // itself, which changes nothing.
    for (const auto& version : entry.versions)
        if (version_triple_or_zero(version.version) >= version_triple_or_zero(newest->version)) newest = &version;
    out.latest_version = {newest->version,        newest->compatibility.minimum_qvx_version,
                          newest->compatibility.maximum_qvx_version, newest->package_sha256,
                          newest->package_request_target,            newest->published_at};
    // This has to be filled before the refusal check below, which reads out.capabilities and not
    // the catalog's raw texts.
    for (const auto& capability : newest->capabilities) {
        try {
            out.capabilities.push_back(parse_catalog_capability(capability));
        } catch (const AppError&) {
            // Verification refused such a catalog already; a listing never fails.
        }
    }
    out.source_repository_url = newest->source.url;
    out.source_repository_path = newest->source.path.value_or(".");
    out.source_commit = newest->source.revision;
    out.updated_at = newest->published_at;

    const VersionTriple self = version_triple_or_zero(app_version());
    // Both bounds are inclusive: with a minimum of 1.2.0 and a maximum of 2.0.0, builds 1.2.0 and
    // 2.0.0 fit and 2.0.1 does not.
    const bool fits = !(self < version_triple_or_zero(newest->compatibility.minimum_qvx_version)) &&
                      !(version_triple_or_zero(newest->compatibility.maximum_qvx_version) < self);
    const CatalogRevocation* revocation =
        find_active_revocation(revocations, entry.slug, newest->version, newest->package_sha256, now);
    const auto refused = unsupported_capability_message(out.capabilities);
    // One reason is shown, by precedence: a withdrawal first, then a version that does not fit,
    // then refused capabilities. A withdrawn version that also does not fit therefore shows the
    // withdrawal. When nothing stands in the way, `refused` is empty and so is the reason.
    if (revocation) {
        out.revocation = CatalogListingRevocation{time_text::utc_offset_text(revocation->effective_at),
                                                  revocation->reason, revocation->reason_code};
        out.compatibility_reason = fmt::format("This extension was withdrawn: {}", revocation->reason);
    } else if (fits) {
        out.compatibility_reason = refused;
    } else {
        out.compatibility_reason = fmt::format("This version does not work with Quillmoor {}.", app_version());
    }
    out.compatible = fits && !revocation && !refused;
    return out;
}

// Expiry is only recorded here, never thrown. The entries are copied, so annotating the listing
// later leaves the verified catalog as it was.
TrustedCatalogListing catalog_freshness(const VerifiedCatalog& catalog, std::string_view source,
                                        time_text::UtcTime now) {
    TrustedCatalogListing out;
    out.generated_at = catalog.generated_at_text;
    out.expires_at = time_text::utc_offset_text(catalog.expires_at);
    out.expired = catalog_expired(catalog, now);
    out.signer_key_id = catalog.signature.key_id;
    out.source = std::string(source);
    out.entries = catalog.entries;
    return out;
}

void annotate_catalog_entries(TrustedCatalogListing& listing, std::span<const AddonRegistryEntry> registry) {
    for (auto& entry : listing.entries) {
        // Everything taken from the registry is cleared first, so a listing can be annotated again
        // after an install or removal without keeping old values. Add-ons not in the registry stop
        // at this cleared state.
        entry.installed_version.reset();
        entry.update_available = false;
        entry.permission_changes.clear();
        entry.local_state.reset();
        const auto it = std::ranges::find(registry, entry.addon_id, &AddonRegistryEntry::id);
        if (it == registry.end()) continue;
        entry.installed_version = it->manifest.version;
        // Only a strictly higher listed version is an update: 1.4.0 installed against 1.5.0 listed
        // is one, 1.5.0 against 1.5.0 is not.
        entry.update_available =
            version_triple_or_zero(it->manifest.version) < version_triple_or_zero(entry.latest_version.version);
        // Permission changes are worked out only for an update, so an entry without one has an
        // empty list even if its capabilities differ from the installed manifest.
        if (entry.update_available) entry.permission_changes = permission_changes(it->manifest.capabilities, entry.capabilities);
        entry.local_state = local_state(*it);
    }
}

std::uint64_t select_catalog_version(const VerifiedCatalog& catalog, std::string_view addon_id,
                                     std::string_view version, std::string_view package_digest,
                                     time_text::UtcTime now) {
    require_current(catalog, now);
    // All three values must match in the same package. A known add-on and version with a different
    // digest counts as not addressed.
    const auto it = std::ranges::find_if(catalog.packages, [&](const CatalogPackage& p) {
        return p.addon_id == addon_id && p.version == version && p.package_sha256 == package_digest;
    });
    if (it == catalog.packages.end()) throw AppError::invalid("signed package is not addressed by the verified catalog");
    if (const auto* revocation = find_active_revocation(catalog.revocations, addon_id, version, package_digest, now))
        throw AppError::invalid(revoked_text(addon_id, version, *revocation));
    return catalog.sequence;
}

// Returns a copy, so the package stays usable after the catalog is gone. A given version is
// matched as text; without one, every package of the add-on competes.
CatalogPackage find_catalog_package_for_addon(const VerifiedCatalog& catalog, std::string_view addon_id,
                                              std::optional<std::string_view> version, time_text::UtcTime now) {
    require_current(catalog, now);
    const CatalogPackage* best = nullptr;
    for (const auto& package : catalog.packages) {
        if (package.addon_id != addon_id || (version && package.version != *version)) continue;
        // Strictly higher only: among equal triples the first listed stays.
        if (!best || version_triple_or_zero(best->version) < version_triple_or_zero(package.version)) best = &package;
    }
    if (!best) throw AppError::invalid(fmt::format("no signed catalog package matches add-on {}", addon_id));
    // The revocation is tested only after the newest package is chosen. With 1.0.0 and 2.0.0
    // listed and 2.0.0 revoked this throws; testing inside the loop would hand out 1.0.0 instead.
    if (const auto* revocation =
            find_active_revocation(catalog.revocations, addon_id, best->version, best->package_sha256, now))
        throw AppError::invalid(revoked_text(addon_id, best->version, *revocation));
    return *best;
}

CatalogNoticeSink workspace_notice_sink() {
    CatalogNoticeSink sink;
    sink.list = [] {
        std::vector<CatalogNoticeSink::Notice> out;
        // Dismissed notices must reach the caller with their flag set, since
        // notify_catalog_updates decides for itself which ones count as still shown.
        for (const auto& entry : workspace::list_workspace_notifications(true))
            out.push_back({entry.title, entry.body, entry.dismissed_ts.has_value(), entry.created_ts});
        return out;
    };
    sink.push = [](const std::string& title, const std::string& body, const std::string& link) {
        workspace::push_workspace_notification("warning", title, body, std::nullopt, link);
    };
    return sink;
}

// Relies on update_available, so the listing must have been annotated first; otherwise the flags
// do not reflect the registry.
void notify_catalog_updates(const TrustedCatalogListing& listing, const CatalogNoticeSink& sink, std::int64_t now_ms) {
    for (const auto& entry : listing.entries) {
        if (!entry.update_available) continue;
        const std::string title = fmt::format("{} update available", entry.name);
        const std::string body = fmt::format(
            "Version {} is ready. Open Extensions, then Updates, to review and install it.", entry.latest_version.version);
        // The try block sits inside the loop, so a failure for one entry does not stop the notices
        // for the rest. The list is fetched anew for each entry, which lets a notice just pushed
        // count for the next one.
        try {
            const auto shown = sink.list();
            // A notice is recognised by its title and body. The body holds the version, so a newer
            // version is announced even while the older notice is still shown. At now_ms
            // 1,000,000,000 the cut-off is 308,800,000, and a notice created exactly then still
            // counts.
            const bool still_shown = std::ranges::any_of(shown, [&](const CatalogNoticeSink::Notice& n) {
                return !n.dismissed && n.created_at_ms >= now_ms - kNoticeRepeatMs && n.title == title && n.body == body;
            });
            if (!still_shown) sink.push(title, body, std::string(kUpdatesLink));
        } catch (const std::exception&) {
            // A notice that cannot be posted never fails the listing.
        }
    }
}

namespace {

// Holds no state of its own. The calls are qualified with addons:: because a plain name inside the
// class finds the member function first, and a forwarding method would then call itself.
class VerifyingCatalogService final : public SignedCatalogService {
public:
    VerifiedCatalog verify_signed_catalog(const CatalogSignerSet& signers, std::string_view document,
                                          std::optional<std::uint64_t> minimum_sequence,
                                          time_text::UtcTime now) const override {
        VerifiedCatalog catalog = addons::verify_signed_catalog(signers, document, now);
        // The sequence is read from the verified result, not from the raw document. An equal
        // sequence passes: with a minimum of 7, catalogs 7 and 8 are accepted and 6 is refused.
        // Without a minimum the check is skipped.
        if (minimum_sequence && catalog.sequence < *minimum_sequence)
            throw AppError::invalid("extension catalog sequence is stale");
        return catalog;
    }
    addons::CatalogTrustRotationPayload verify_catalog_trust_rotation(
        const CatalogSignerSet& previous_signers, std::string_view document, std::string_view catalog_identity,
        std::string_view previous_identity, std::string_view next_identity) const override {
        return addons::verify_catalog_trust_rotation(previous_signers, document, catalog_identity, previous_identity,
                                                     next_identity);
    }
    std::uint64_t select_catalog_version(const VerifiedCatalog& catalog, std::string_view addon_id,
                                         std::string_view version, std::string_view package_digest,
                                         time_text::UtcTime now) const override {
        return addons::select_catalog_version(catalog, addon_id, version, package_digest, now);
    }
    CatalogPackage find_catalog_package_for_addon(const VerifiedCatalog& catalog, std::string_view addon_id,
                                                  std::optional<std::string_view> version,
                                                  time_text::UtcTime now) const override {
        return addons::find_catalog_package_for_addon(catalog, addon_id, version, now);
    }
    TrustedCatalogListing catalog_freshness(const VerifiedCatalog& catalog, std::string_view source,
                                            time_text::UtcTime now) const override {
        return addons::catalog_freshness(catalog, source, now);
    }
    void annotate_catalog_entries(TrustedCatalogListing& listing,
                                  std::span<const AddonRegistryEntry> registry) const override {
        addons::annotate_catalog_entries(listing, registry);
    }
};

}  // namespace

// The instance is created on the first call, which the language makes thread-safe for a local
// static, and all callers share it.
std::shared_ptr<const SignedCatalogService> signed_catalog_service() {
    static const auto service = std::make_shared<VerifyingCatalogService>();
    return service;
}

}  // namespace qm::addons
