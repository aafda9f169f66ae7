/*
 * Turns the text of a signed catalog, or of a trust-root rotation, into checked records, or throws
 * on the first rule broken. Both paths follow the same pattern: check the signature record,
 * rebuild the canonical payload text, compare its digest, look up the signer in the given set,
 * then verify the signature with the key from that set. For a catalog, the typed payload is read
 * and its entries examined only after the signature has passed. parse_catalog_payload then
 * collects packages, revocations and listing entries into one VerifiedCatalog, to which the
 * signature record is added last.
 */
#include "features/addons/catalog/catalog_verification.hpp"

#include <chrono>
#include <set>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/base64.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "features/addons/catalog/catalog_listing.hpp"
#include "features/addons/catalog/catalog_rules.hpp"
#include "features/addons/catalog/trust_root.hpp"
#include "features/addons/catalog/trust_root_change.hpp"

namespace qm::addons {
namespace {

using std::chrono::days;
using std::chrono::seconds;

[[noreturn]] void refuse(std::string text) { throw AppError::invalid(std::move(text)); }

// Tolerance for clocks that disagree, applied to the generation time against now and to
// publication times against the generation time. With now at 12:00:00, a catalog generated at
// 12:05:00 passes and one generated at 12:05:01 is refused.
constexpr auto kClockSkew = seconds(300);

// Frees a parsed document child by child (the reader bounds its depth). Letting the whole tree
// go at once first moves every node into one growing list, and each time that list moves the
// allocator sweeps all the small blocks freed so far: a large part of a large catalog's
// verification went there.
void release_tree(nlohmann::json& value) {
    if (value.is_array()) {
        auto& items = value.get_ref<nlohmann::json::array_t&>();
        // Children are reduced to null before their container is cleared, so clear() meets no
        // nested containers and has just a flat row of empty values to destroy.
        for (auto& child : items) release_tree(child);
        items.clear();
    } else if (value.is_object()) {
        auto& members = value.get_ref<nlohmann::json::object_t&>();
        for (auto& member : members) release_tree(member.second);
        members.clear();
    }
    value = nullptr;
}

// A slug and version, hashed together.
struct ViewPairHash {
    // Hashes the characters viewed, not their addresses, so equal text in different strings gives
    // the same result. Mixing in shifted copies of the first hash makes the order of the pair
    // count. A collision costs time but no correctness, since the set still compares the pairs
    // themselves.
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
        const std::size_t a = std::hash<std::string_view>{}(p.first);
        return a ^ (std::hash<std::string_view>{}(p.second) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
};

// The expiry is not read from the payload but derived from the generation time: a catalog
// generated on 1 March expires on 15 March at the same time of day. The same span limits how late
// a revocation may take effect.
constexpr auto kCatalogLifetime = days(14);

}  // namespace

// Checks the form of the record and proves nothing about the payload. The caller must still
// compare the digest, match public_key against its own key and verify the signature.
void parse_catalog_signature(const addons::CatalogSignature& signature) {
    if (signature.algorithm != "Ed25519") refuse("catalog signature algorithm must be Ed25519");
    validate_catalog_token("signer key ID", signature.key_id);
    validate_catalog_sha256(signature.payload_sha256);
}

std::vector<CatalogRevocation> parse_catalog_revocations(std::span<const addons::WebsiteCatalogRevocation> list,
                                                         time_text::UtcTime generated_at) {
    std::vector<CatalogRevocation> out;
    std::set<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>> seen;
    for (const auto& revocation : list) {
        validate_catalog_token("revocation add-on ID", revocation.addon_id);
        validate_catalog_token("revocation reason code", revocation.reason_code);
        validate_catalog_text("revocation reason", revocation.reason, 1000);
        // Called for its refusal alone; the triple is dropped and the version is kept as written.
        if (revocation.version) parse_version_triple(*revocation.version);
        if (revocation.package_sha256) validate_catalog_sha256(*revocation.package_sha256);
        const auto effective_at = parse_catalog_timestamp("revocation effective_at", revocation.effective_at);
        // The limit equals the catalog's expires_at, and the exact moment of expiry is still
        // allowed. A revocation may thus lie in the future when the catalog is generated, and its
        // effective time is stored for later comparison.
        if (effective_at > generated_at + kCatalogLifetime)
            refuse("catalog revocation cannot take effect after the catalog expires");
        // The key is what is revoked, not why: two revocations of the same target with different
        // reasons are duplicates. An absent version or digest is a value of its own, so revoking
        // add-on "a" as a whole and "a" at "1.0.0" can stand side by side.
        if (!seen.emplace(revocation.addon_id, revocation.version, revocation.package_sha256).second)
            refuse("extension catalog contains duplicate revocations");
        out.push_back({revocation.addon_id, revocation.reason_code, revocation.reason, revocation.version,
                       revocation.package_sha256, effective_at});
    }
    return out;
}

// Does no signature check itself, so a payload from outside must have passed
// verify_signed_catalog's earlier steps. An old catalog is not refused for its age here:
// expires_at is recorded so that freshness can be judged at the time of use.
VerifiedCatalog parse_catalog_payload(const addons::CatalogPayload& payload, time_text::UtcTime now) {
    if (payload.schema != "qvx.extension.catalog" || payload.schema_version != "1.0")
        refuse("extension catalog schema is unsupported");
    if (payload.audience != "private" && payload.audience != "public") refuse("extension catalog audience is invalid");
    // Zero is the one sequence refused at this point. A comparison with a previously accepted
    // sequence needs a minimum, which this function is not given.
    if (payload.sequence == 0) refuse("extension catalog sequence is stale");
    const auto generated_at = parse_catalog_timestamp("generated_at", payload.generated_at);
    if (generated_at > now + kClockSkew) refuse("extension catalog generation time is in the future");
    if (payload.entries.size() > 5000) refuse("extension catalog contains too many entries");

    VerifiedCatalog catalog;
    catalog.schema = payload.schema;
    catalog.schema_version = payload.schema_version;
    catalog.audience = payload.audience;
    catalog.sequence = payload.sequence;
    catalog.generated_at_text = payload.generated_at;
    catalog.generated_at = generated_at;
    catalog.expires_at = generated_at + kCatalogLifetime;

    // Seen identities and digests, as views of the payload (which outlives them).
    std::size_t versions = 0;
    // Totals the versions first so that the two sets and the package list are reserved once and do
    // not rehash or reallocate while they fill.
    for (const auto& entry : payload.entries) versions += entry.versions.size();
    std::unordered_set<std::pair<std::string_view, std::string_view>, ViewPairHash> identities;
    std::unordered_set<std::string_view> digests;
    identities.reserve(versions);
    digests.reserve(versions);
    catalog.packages.reserve(versions);
    for (const auto& entry : payload.entries) {
        validate_catalog_token("entry slug", entry.slug);
        validate_catalog_text("entry name", entry.name, 160);
        validate_catalog_text("entry publisher", entry.publisher, 160);
        validate_catalog_text("entry summary", entry.summary, 2000);
        validate_entry_visibility(payload.audience, entry.visibility);
        // An entry must offer something to install, so an empty version list refuses the whole
        // catalog, as does one with more than 100.
        if (entry.versions.empty() || entry.versions.size() > 100)
            refuse("extension catalog entry version count is invalid");
        // Starts empty for each entry, so the order is required within an entry and not between
        // entries.
        std::optional<VersionTriple> previous;
        for (const auto& version : entry.versions) {
            const VersionTriple triple = parse_version_triple(version.version);
            // Compares numbers, not text: "1.9.0" followed by "1.10.0" is in order. As the suffix
            // after "-" is not part of the triple, "2.0.0-beta" followed by "2.0.0" counts as
            // equal and is refused.
            if (previous && !(*previous < triple)) refuse("extension catalog versions must be strictly increasing");
            previous = triple;
            validate_catalog_compatibility(version.compatibility);
            validate_catalog_sha256(version.package_sha256);
            validate_extension_request_target(version.package_request_target);
            const auto published_at = parse_catalog_timestamp("published_at", version.published_at);
            // Measured against the generation time, not now: a catalog cannot list a package
            // published after it was made, beyond the clock tolerance.
            if (published_at > generated_at + kClockSkew)
                refuse("extension catalog package publication time is in the future");
            validate_catalog_source(version.source);
            // Run for its refusals; the converted requests are discarded, and the listing entry is
            // later built from the payload entry itself.
            validate_catalog_capabilities(version.capabilities);
            // Both sets span the whole catalog, not one entry. A slug and version may occur once,
            // and so may a digest, which means the same package file cannot be listed under two
            // slugs or two versions.
            if (!identities.emplace(entry.slug, version.version).second || !digests.insert(version.package_sha256).second)
                refuse("extension catalog contains duplicate package identities");
            // The values are matched to the fields of CatalogPackage by position and are nearly
            // alike in type, so two swapped values could compile unnoticed. Keep this order in
            // step with the record.
            catalog.packages.push_back({entry.slug, version.version, entry.publisher, version.package_sha256,
                                        version.package_request_target, version.compatibility.minimum_qvx_version,
                                        version.compatibility.maximum_qvx_version, version.published_at,
                                        version.source.url, version.source.path.value_or("."),
                                        version.source.revision});
        }
    }
    // Must come before the listing entries, which are built from the checked revocations and now.
    catalog.revocations = parse_catalog_revocations(payload.revocations, generated_at);
    catalog.entries.reserve(payload.entries.size());
    for (const auto& entry : payload.entries)
        catalog.entries.push_back(build_catalog_listing_entry(entry, catalog.revocations, now));
    return catalog;
}

VerifiedCatalog verify_signed_catalog(const CatalogSignerSet& signers, std::string_view document,
                                      time_text::UtcTime now) {
    // Bounds the work before any parsing: empty input and documents over 4194304 bytes are turned
    // away unread.
    if (document.empty() || document.size() > kSignedCatalogMaxBytes) refuse("signed catalog size is invalid");
    addons::SignedCatalogWire wire;
    // Reader errors are turned into the Invalid refusal here and again at the payload step, so
    // callers deal with one kind of error for a bad document.
    try {
        wire = records::from_json<addons::SignedCatalogWire>(document);
    } catch (const records::ReadError& e) {
        refuse(fmt::format("signed catalog JSON is invalid: {}", e.what()));
    }
    parse_catalog_signature(wire.signature);
    if (!wire.data.is_object()) refuse("signed catalog payload is invalid: the payload is not an object");
    // The digest and the signature cover this rebuilt text, not the bytes received. It is made
    // from wire.data, which must therefore stay unchanged until the payload has been read from it.
    const std::string canonical = addons::canonical_payload_text(wire.data);
    if (catalog_sha256_hex(canonical) != wire.signature.payload_sha256)
        refuse("signed catalog payload digest does not match");
    // The document merely names its signer by id. The key itself comes from the signer set, so an
    // unknown id ends here, whatever public key the document carries.
    const auto key = signers.find(wire.signature.key_id);
    if (key == signers.end()) refuse("catalog signer key is not pinned by this QVX build");
    // The key in the document is compared and not used: verification below works with the pinned
    // one. The comparison is on Base64 text, so another spelling of the same bytes does not match.
    if (base64::encode(key->second) != wire.signature.public_key)
        refuse("catalog response public key does not match the pinned key");
    verify_ed25519_signature(key->second, wire.signature.signature, canonical);
    addons::CatalogPayload payload;
    try {
        payload = addons::read_catalog_payload(wire.data);
    } catch (const records::ReadError& e) {
        refuse(fmt::format("signed catalog payload is invalid: {}", e.what()));
    }
    // The generic tree is no longer needed once the typed payload exists, and releasing it now
    // keeps it from occupying memory while the catalog is built. Nothing after this line may refer
    // to wire.data.
    release_tree(wire.data);
    VerifiedCatalog catalog = parse_catalog_payload(payload, now);
    // parse_catalog_payload does not see the envelope and leaves this member unset, so it is
    // filled in here.
    catalog.signature = wire.signature;
    return catalog;
}

addons::CatalogTrustRotationPayload verify_catalog_trust_rotation(const CatalogSignerSet& previous_signers,
                                                                      std::string_view document,
                                                                      std::string_view catalog_identity,
                                                                      std::string_view previous_identity,
                                                                      std::string_view next_identity) {
    const addons::SignedCatalogTrustRotation rotation = parse_trust_rotation(document);
    verify_trust_rotation_payload(rotation.data);
    // Ties the rotation to one catalog and one step between roots. A correctly signed rotation
    // from A to B is refused when the caller is moving from A to C, or when it belongs to another
    // catalog.
    if (rotation.data.catalog_identity != catalog_identity ||
        rotation.data.previous_trust_identity != previous_identity ||
        rotation.data.next_trust_identity != next_identity)
        refuse("catalog trust-root rotation does not authorize this exact transition");
    parse_catalog_signature(rotation.signature);
    const std::string canonical = addons::canonical_rotation_payload_text(rotation.data);
    if (catalog_sha256_hex(canonical) != rotation.signature.payload_sha256)
        refuse("catalog trust-root rotation payload digest does not match");
    // Looked up in the previous root's signers, because a new root cannot vouch for itself: the
    // change needs the consent of a key that was already accepted.
    const auto key = previous_signers.find(rotation.signature.key_id);
    if (key == previous_signers.end()) refuse("catalog trust-root rotation signer is not in the previous root");
    if (base64::encode(key->second) != rotation.signature.public_key)
        refuse("catalog trust-root rotation public key does not match the previous root");
    // The signed message is the label, a zero byte and the canonical text, whereas a catalog
    // signature covers canonical text alone; the prefix keeps the two uses of a key apart. The
    // digest compared above leaves the label out.
    std::string message(trust_root::trust_rotation_label());
    // Added as a character on purpose: appending the literal "\0" as a C string would add nothing,
    // and the signature would no longer match.
    message.push_back('\0');
    message += canonical;
    verify_ed25519_signature(key->second, rotation.signature.signature, message);
    return rotation.data;
}

}  // namespace qm::addons
