/*
 * Signs and checks catalogs, trust rotations and packages for the add-on tests, with both sides
 * built on one keyed hash, tag(). A package goes through listed() and catalog_payload() into
 * sign_catalog(), and verify_signed_catalog() turns that document into the VerifiedCatalog which
 * the other catalog methods read. The signing and checking halves must agree on the exact bytes
 * they tag, so a change to one needs the same change in the other. listed() hashes a package as it
 * is at the call, so it comes after the last change to the package. Catalog and scan refusals are
 * thrown, while the package verifier returns its own.
 */
#include "addon_doubles.hpp"

#include <sodium.h>

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "addon_packer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/base64.hpp"
#include "core/platform/digest.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "features/addons/package/package_paths.hpp"
#include "features/addons/package/package_validation.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

using addons::CatalogPayload;
using addons::CatalogSignature;

// Never returns, so callers can go on to use what they have just checked: parse_time reads its
// optional right after the test.
[[noreturn]] void refuse(std::string text) { throw qm::AppError::invalid(std::move(text)); }

// Makes the same key pair on every run from a seed kept as hex text. Only the public half goes
// into the signer, since tag() takes that as its key.
TestSigner signer_from_seed(const std::string& key_id, const std::string& seed_file) {
    // The hex reader below is given no characters to ignore and no end pointer, so it fails on
    // anything after the digits; line ends are therefore cut off first.
    std::string hex = read_file(source_dir() / "tests" / "keys" / seed_file);
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
    unsigned char seed[crypto_sign_SEEDBYTES];
    std::size_t n = 0;
    // sodium_init gives 1 when the library is already set up, so only a negative result is a
    // failure. The length is compared as well because a shorter hex text decodes without an error.
    if (sodium_init() < 0 ||
        sodium_hex2bin(seed, sizeof seed, hex.c_str(), hex.size(), nullptr, &n, nullptr) != 0 || n != sizeof seed)
        throw std::runtime_error("unreadable test seed " + seed_file);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed);
    return {key_id, std::string(reinterpret_cast<const char*>(pk), sizeof pk)};
}

// HMAC-SHA-256 as 32 raw bytes, not hex; callers encode it for their document. Every signature
// made or checked here comes from this function.
std::string tag(const std::string& key, std::string_view message) { return digest::hmac_sha256(key, message); }

// The label says which field was bad, as in "catalog generated_at timestamp is invalid".
time_text::UtcTime parse_time(std::string_view text, std::string_view label) {
    auto t = time_text::parse_rfc3339(text);
    if (!t) refuse(fmt::format("catalog {} timestamp is invalid", label));
    return *t;
}

// A version or digest missing from the revocation matches every one, so a revocation with only an
// id covers the whole add-on. It counts from the very moment it takes effect; one dated later than
// now does nothing yet.
bool revoked_by(const addons::CatalogRevocation& r, std::string_view id, std::string_view version,
                std::string_view digest, time_text::UtcTime now) {
    return r.addon_id == id && (!r.version || *r.version == version) && (!r.package_sha256 || *r.package_sha256 == digest) &&
           r.effective_at <= now;
}

// The first revocation that matches supplies the reason in the text, in the order the catalog
// lists them.
void refuse_if_revoked(const addons::VerifiedCatalog& catalog, std::string_view id, std::string_view version,
                       std::string_view digest, time_text::UtcTime now) {
    for (const auto& r : catalog.revocations)
        if (revoked_by(r, id, version, digest, now))
            refuse(fmt::format("signed catalog revoked add-on {} version {}: {} ({})", id, version, r.reason,
                               r.reason_code));
}

void refuse_if_expired(const addons::VerifiedCatalog& catalog, time_text::UtcTime now) {
    if (addons::catalog_expired(catalog, now))
        throw qm::AppError::other(
            "The signed extension list is out of date. Connect to the internet and open Extensions to refresh it.");
}

// Signer and verifier both put this before a zero byte and the digest. It is a std::string so that
// adding '\0' appends a real byte.
std::string rotation_label() { return "qvx-test-rotation-label-of-39-bytes-xx"; }

}  // namespace

// Time stands still until a test moves it. The lock lets other threads read the clock while that
// happens.
time_text::UtcTime ManualHostClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualHostClock::set(time_text::UtcTime t) {
    std::lock_guard lock(mutex_);
    now_ = t;
}

// A negative duration moves the clock back.
void ManualHostClock::advance(std::chrono::nanoseconds d) {
    std::lock_guard lock(mutex_);
    now_ += d;
}

// The seed file is read once per process, on the first call. If that throws, the next call tries
// again.
TestSigner test_catalog_signer() {
    static const TestSigner s = signer_from_seed("qvx-test-catalog-2026", "catalog-signer.seed");
    return s;
}

// Has another key id and seed than the signer above, so a set holding only one of the two refuses
// what the other signed.
TestSigner previous_catalog_signer() {
    static const TestSigner s = signer_from_seed("qvx-test-catalog-previous", "catalog-signer-previous.seed");
    return s;
}

TestSigner test_package_signer() {
    static const TestSigner s = signer_from_seed("qvx-test-package-2026", "package-signer.seed");
    return s;
}

// Maps the key id to the raw key bytes, not to their base64 form.
addons::CatalogSignerSet signer_set(const TestSigner& signer) { return {{signer.key_id, signer.public_key}}; }

// The payload is turned into JSON first and the canonical text made from that, because the
// verifier also starts from the parsed JSON and must reach the same bytes.
std::string sign_catalog(const CatalogPayload& payload, const TestSigner& signer) {
    const nlohmann::json data = nlohmann::json::parse(records::to_json(payload));
    const std::string canonical = addons::canonical_payload_text(data);
    // The digest and the tag both cover the canonical text itself; a trust rotation tags the
    // digest instead.
    CatalogSignature signature{"Ed25519", signer.key_id, digest::sha256_hex(canonical), base64::encode(signer.public_key),
                               base64::encode(tag(signer.public_key, canonical))};
    nlohmann::json document = {{"data", data}, {"signature", nlohmann::json::parse(records::to_json(signature))}};
    return document.dump();
}

// Each package becomes an entry of its own with a single version. Two versions of one add-on
// therefore give two entries with the same slug.
addons::CatalogPayload catalog_payload(const std::string& audience, std::uint64_t sequence,
                                           time_text::UtcTime generated_at, const std::vector<ListedPackage>& packages) {
    CatalogPayload payload;
    payload.audience = audience;
    payload.generated_at = time_text::utc_millis_text(generated_at);
    payload.schema = "qvx.extension.catalog";
    payload.schema_version = "1.0";
    payload.sequence = sequence;
    for (const auto& p : packages) {
        addons::WebsiteCatalogEntry entry;
        entry.name = "Listed " + p.addon_id;
        entry.publisher = "Example Publisher";
        entry.slug = p.addon_id;
        entry.summary = "A listed add-on.";
        entry.visibility = audience;
        addons::WebsiteCatalogVersion version;
        // Lowest and highest are equal, so a listed package names exactly one program version.
        version.compatibility = {"3.0.3", "3.0.3"};
        version.package_request_target = "/api/v1/account/extensions/packages/00000000-0000-4000-8000-000000000000";
        version.package_sha256 = p.package_sha256;
        version.published_at = payload.generated_at;
        version.source = {p.source_path, p.source_revision, p.source_url};
        version.version = p.version;
        entry.versions.push_back(version);
        payload.entries.push_back(entry);
    }
    // Revocations are left empty. A test that wants one adds it before signing, since the
    // signature covers the whole payload.
    return payload;
}

// The digest covers the packed bytes, so signing the package or changing a file afterwards calls
// for a new listing.
ListedPackage listed(const TestPackage& package) {
    const std::string bytes = package.bytes();
    const auto& m = package.manifest;
    return {m.id, m.version, digest::sha256_hex(bytes), m.source.repository_url, m.source.repository_path,
            m.source.commit};
}

// The signer being replaced vouches for the change. The payload ties it to one catalog and to one
// pair of trust identities, old and new, which the verifier compares with its own.
std::string sign_trust_rotation(const TestSigner& previous, const addons::CatalogSignerSet& next_signers) {
    addons::CatalogTrustRotationPayload payload;
    payload.catalog_identity = addons::catalog_identity_digest();
    payload.next_trust_identity = addons::catalog_trust_identity(next_signers);
    payload.previous_trust_identity = addons::catalog_trust_identity(signer_set(previous));
    payload.reset_sequence_to = 0;
    payload.schema = "qvx.extension.catalog-trust-rotation";
    payload.schema_version = "1.0";
    const std::string digest = digest::sha256_hex(addons::canonical_rotation_payload_text(payload));
    // The tag covers the label, a zero byte and the hex digest, not the payload text.
    CatalogSignature signature{"Ed25519", previous.key_id, digest, base64::encode(previous.public_key),
                               base64::encode(tag(previous.public_key, rotation_label() + '\0' + digest))};
    return records::to_json(addons::SignedCatalogTrustRotation{payload, signature});
}

// The checks run in a fixed order and the first that fails decides the text: size, JSON,
// algorithm, digest, key, signature, then the payload's own fields. A test that wants a later
// message has to keep everything before it valid, which usually means signing again after an edit.
addons::VerifiedCatalog TestCatalogService::verify_signed_catalog(const addons::CatalogSignerSet& signers,
                                                                  std::string_view document,
                                                                  std::optional<std::uint64_t> minimum_sequence,
                                                                  time_text::UtcTime now) const {
    // Exactly 4194304 bytes still pass; one more is refused.
    if (document.empty() || document.size() > 4194304) refuse("signed catalog size is invalid");
    addons::SignedCatalogWire wire;
    try {
        wire = records::from_json<addons::SignedCatalogWire>(document);
    } catch (const records::ReadError& e) {
        refuse(fmt::format("signed catalog JSON is invalid: {}", e.what()));
    }
    if (wire.signature.algorithm != "Ed25519") refuse("catalog signature algorithm must be Ed25519");
    // Built from the parsed data, so spacing in the document has no effect on the digest.
    const std::string canonical = addons::canonical_payload_text(wire.data);
    if (digest::sha256_hex(canonical) != wire.signature.payload_sha256) refuse("signed catalog payload digest does not match");
    const auto key = signers.find(wire.signature.key_id);
    if (key == signers.end()) refuse("catalog signer key is not pinned by this QVX build");
    // The document's copy of the key only has to equal the pinned one; the tag below is computed
    // with the pinned key.
    if (base64::encode(key->second) != wire.signature.public_key)
        refuse("catalog response public key does not match the pinned key");
    if (base64::encode(tag(key->second, canonical)) != wire.signature.signature)
        refuse("catalog Ed25519 signature verification failed");
    CatalogPayload payload;
    try {
        // The payload is read into its record only once the signature has matched.
        payload = addons::read_catalog_payload(wire.data);
    } catch (const records::ReadError& e) {
        refuse(fmt::format("signed catalog payload is invalid: {}", e.what()));
    }
    if (payload.schema != "qvx.extension.catalog" || payload.schema_version != "1.0")
        refuse("extension catalog schema is unsupported");
    if (payload.audience != "private" && payload.audience != "public") refuse("extension catalog audience is invalid");
    // The minimum itself is accepted: with a minimum of 7, sequence 7 passes and 6 is stale. Zero
    // is refused even when no minimum is given.
    if (payload.sequence == 0 || (minimum_sequence && payload.sequence < *minimum_sequence))
        refuse("extension catalog sequence is stale");
    addons::VerifiedCatalog catalog;
    catalog.schema = payload.schema;
    catalog.schema_version = payload.schema_version;
    catalog.audience = payload.audience;
    catalog.sequence = payload.sequence;
    catalog.generated_at_text = payload.generated_at;
    catalog.generated_at = parse_time(payload.generated_at, "generated_at");
    // Allows clocks to differ by five minutes: at 12:00:00 a catalog made at 12:05:00 passes and
    // one made at 12:05:01 does not.
    if (catalog.generated_at > now + std::chrono::seconds(300)) refuse("extension catalog generation time is in the future");
    // Counted from the catalog's own time, not from now. An expired catalog still passes here; the
    // lookups below refuse it and catalog_freshness only marks it.
    catalog.expires_at = catalog.generated_at + std::chrono::days(14);
    for (const auto& entry : payload.entries) {
        addons::TrustedCatalogListingEntry listing;
        listing.addon_id = entry.slug;
        listing.name = entry.name;
        listing.description = entry.summary;
        listing.publisher = {entry.publisher, entry.publisher};
        for (const auto& v : entry.versions) {
            // Packages form one flat list with a row per version, which the lookups search. A
            // source without a path is taken as ".".
            catalog.packages.push_back({entry.slug, v.version, entry.publisher, v.package_sha256, v.package_request_target,
                                        v.compatibility.minimum_qvx_version, v.compatibility.maximum_qvx_version,
                                        v.published_at, v.source.url, v.source.path.value_or("."), v.source.revision});
            // Each pass overwrites the one before, so the last version in the document is the one
            // shown.
            listing.latest_version = {v.version, v.compatibility.minimum_qvx_version, v.compatibility.maximum_qvx_version,
                                      v.package_sha256, v.package_request_target, v.published_at};
            listing.source_repository_url = v.source.url;
            listing.source_repository_path = v.source.path.value_or(".");
            listing.source_commit = v.source.revision;
        }
        listing.compatible = true;
        listing.updated_at = payload.generated_at;
        catalog.entries.push_back(listing);
    }
    // Revocation times are parsed here, so one bad time refuses the whole catalog before any
    // lookup.
    for (const auto& r : payload.revocations)
        catalog.revocations.push_back(
            {r.addon_id, r.reason_code, r.reason, r.version, r.package_sha256, parse_time(r.effective_at, "revocation effective_at")});
    catalog.signature = wire.signature;
    return catalog;
}

// Compares the three identities with the caller's before looking at the signature, so a well
// signed rotation for another change is refused as not authorizing this one. Unreadable JSON
// leaves as a ReadError, not as a refusal.
addons::CatalogTrustRotationPayload TestCatalogService::verify_catalog_trust_rotation(
    const addons::CatalogSignerSet& previous_signers, std::string_view document, std::string_view catalog_identity,
    std::string_view previous_identity, std::string_view next_identity) const {
    const auto rotation = records::from_json<addons::SignedCatalogTrustRotation>(document);
    const auto& p = rotation.data;
    if (p.catalog_identity != catalog_identity || p.previous_trust_identity != previous_identity ||
        p.next_trust_identity != next_identity)
        refuse("catalog trust-root rotation does not authorize this exact transition");
    const std::string digest = digest::sha256_hex(addons::canonical_rotation_payload_text(p));
    if (digest != rotation.signature.payload_sha256) refuse("catalog trust-root rotation payload digest does not match");
    // Looked up among the previous signers only: a key that appears just in the next set cannot
    // approve its own arrival.
    const auto key = previous_signers.find(rotation.signature.key_id);
    if (key == previous_signers.end() || base64::encode(key->second) != rotation.signature.public_key)
        refuse("catalog trust-root rotation public key does not match the previous root");
    if (base64::encode(tag(key->second, rotation_label() + '\0' + digest)) != rotation.signature.signature)
        refuse("catalog trust-root rotation signature verification failed");
    return p;
}

// Expiry comes first, then the listing, then revocation, and that order decides the text when
// several apply. On success the caller gets the sequence of the catalog that allowed the package.
std::uint64_t TestCatalogService::select_catalog_version(const addons::VerifiedCatalog& catalog,
                                                         std::string_view addon_id, std::string_view version,
                                                         std::string_view package_digest, time_text::UtcTime now) const {
    refuse_if_expired(catalog, now);
    // All three must match in the same row, so a known version with another digest counts as not
    // listed.
    const bool listed = std::ranges::any_of(catalog.packages, [&](const addons::CatalogPackage& p) {
        return p.addon_id == addon_id && p.version == version && p.package_sha256 == package_digest;
    });
    if (!listed) refuse("signed package is not addressed by the verified catalog");
    refuse_if_revoked(catalog, addon_id, version, package_digest, now);
    return catalog.sequence;
}

// Takes the given version, or the highest when none is given.
addons::CatalogPackage TestCatalogService::find_catalog_package_for_addon(const addons::VerifiedCatalog& catalog,
                                                                          std::string_view addon_id,
                                                                          std::optional<std::string_view> version,
                                                                          time_text::UtcTime now) const {
    refuse_if_expired(catalog, now);
    const addons::CatalogPackage* best = nullptr;
    for (const auto& p : catalog.packages) {
        if (p.addon_id != addon_id || (version && p.version != *version)) continue;
        // Compared as parsed versions, because as text "1.10.0" sorts before "1.9.0". Of equal
        // versions the first listed stays.
        if (!best || addons::parse_package_version(p.version) > addons::parse_package_version(best->version)) best = &p;
    }
    if (!best) refuse(fmt::format("no signed catalog package matches add-on {}", addon_id));
    // Only the chosen package is checked. When the highest version is revoked the call fails; it
    // does not fall back to an older one.
    refuse_if_revoked(catalog, best->addon_id, best->version, best->package_sha256, now);
    return *best;
}

// Reports expiry as a flag and does not refuse, so an old list can still be shown. The entries are
// copied, so annotating the listing leaves the catalog as it was.
addons::TrustedCatalogListing TestCatalogService::catalog_freshness(const addons::VerifiedCatalog& catalog,
                                                                    std::string_view source,
                                                                    time_text::UtcTime now) const {
    addons::TrustedCatalogListing listing;
    listing.generated_at = catalog.generated_at_text;
    listing.expires_at = time_text::utc_millis_text(catalog.expires_at);
    listing.expired = addons::catalog_expired(catalog, now);
    listing.signer_key_id = catalog.signature.key_id;
    listing.source = std::string(source);
    listing.entries = catalog.entries;
    return listing;
}

// Fills in what is installed, matched by add-on id. Entries missing from the registry keep their
// fields as they were.
void TestCatalogService::annotate_catalog_entries(addons::TrustedCatalogListing& listing,
                                                  std::span<const addons::AddonRegistryEntry> registry) const {
    for (auto& entry : listing.entries) {
        const auto it = std::ranges::find(registry, entry.addon_id, &addons::AddonRegistryEntry::id);
        if (it == registry.end()) continue;
        entry.installed_version = it->manifest.version;
        // Only a higher listed version is an update: the same version, or an installed one that is
        // newer, gives false.
        entry.update_available =
            addons::parse_package_version(entry.latest_version.version) > addons::parse_package_version(it->manifest.version);
        // Indexed by the number behind the registry state, so the texts must stay in the order of
        // that enum.
        static constexpr const char* kStates[] = {"enabled", "disabled", "blocked", "failed", "quarantined"};
        // The enabled flag wins over the recorded state.
        entry.local_state = it->enabled ? "enabled" : kStates[static_cast<int>(it->state)];
    }
}

// Gives back the key id of the signer that matched, or the reason as text. The signature is
// decoded only once its key id is known.
std::expected<std::string, std::string> TestPackageVerifier::verify(const addons::PackageSignatureRequest& request) const {
    if (request.bundle.algorithm != "ed25519") return std::unexpected("package signature algorithm must be ed25519");
    const auto signer = std::ranges::find(signers_, request.bundle.key_id, &TestSigner::key_id);
    if (signer == signers_.end()) return std::unexpected("package signer key is not pinned by this QVX build");
    const auto signature = base64::decode_url_unpadded(request.bundle.signature);
    if (!signature) return std::unexpected("package signature is not canonical base64url");
    if (signature->size() != 64) return std::unexpected("package signature must contain 64 bytes");
    const std::string expected = tag(signer->public_key, request.content_digest);
    // A tag has 32 bytes and a signature must have 64, so the tag is written twice.
    if (*signature != expected + expected) return std::unexpected("package Ed25519 signature verification failed");
    return signer->key_id;
}

// The making half of the check above; both must repeat the tag in the same way.
addons::SignatureBundle sign_package_content(std::string_view content_digest, const TestSigner& signer) {
    const std::string t = tag(signer.public_key, content_digest);
    return {"ed25519", signer.key_id, base64::encode_url_unpadded(t + t)};
}

// The old bundle goes before the entries are read, so signing a second time does not build on the
// first signature.
void sign_package(TestPackage& package, const TestSigner& signer) {
    package.bundle.reset();
    std::vector<addons::PackageEntry> entries;
    // The content digest is computed from these pairs of path and data.
    for (const auto& [path, data] : package.entries()) entries.push_back({path, data});
    package.bundle = sign_package_content(addons::compute_content_digest(entries), signer);
}

// Knows one rule, a path ending in ".map". It throws at the first match, so the text speaks of one
// finding even when the package holds more.
void TestPublicationScanner::publication_scan(std::span<const addons::PackageEntry> entries) const {
    for (const auto& entry : entries)
        if (entry.path.ends_with(".map"))
            refuse(fmt::format("extension publication scan rejected 1 unsafe finding\n- [source-map] {} (path): A source "
                               "map is packaged. Remediation: Remove it.",
                               entry.path));
}

}  // namespace qm::test
