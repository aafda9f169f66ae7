#pragma once
// Stand-ins for what the add-on host asks outside its registry until this build verifies
// signatures and reads repositories for add-ons: a catalog service and a package signature
// verifier that check HMAC-SHA256 tags keyed with the signer's public key bytes (deterministic
// and bound to every byte they cover, though no real signature), a publication scan that refuses
// source maps, repository reads that answer what a test sets, and a clock a test moves.
//
// The documents are the real wire forms: a signed catalog is {"data": payload, "signature":
// {...}} with the payload's canonical digest; a package's bundle is signature.bundle.json.
#include <chrono>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/time_text.hpp"
#include "features/addons/catalog/catalog_service.hpp"
#include "features/addons/catalog_records.hpp"
#include "features/addons/host_clock.hpp"
#include "features/addons/package/package_services.hpp"
#include "features/addons/registry/registry_core.hpp"
#include "features/addons/registry/repository_reads.hpp"

namespace qm::test {

// The clock a test sets; starts at 2026-03-01T08:00:00Z.
class ManualHostClock final : public addons::HostClock {
public:
    time_text::UtcTime now() const override;
    void set(time_text::UtcTime t);
    void advance(std::chrono::nanoseconds d);

private:
    mutable std::mutex mutex_;
    time_text::UtcTime now_ = time_text::UtcTime(std::chrono::seconds(1772352000));
};

// The test catalog keys (tests/keys): key id and 32 public-key bytes.
struct TestSigner {
    std::string key_id;
    std::string public_key;
};
TestSigner test_catalog_signer();           // the key this build pins in its test variant
TestSigner previous_catalog_signer();       // a second catalog key
TestSigner test_package_signer();           // the package key this build pins in its test variant
addons::CatalogSignerSet signer_set(const TestSigner& signer);

// A signed catalog document of the payload.
std::string sign_catalog(const addons::CatalogPayload& payload, const TestSigner& signer = test_catalog_signer());

// A payload of the audience and sequence, generated at `generated_at`, listing each package
// (add-on id, version, digest, source) as its own entry.
struct ListedPackage {
    std::string addon_id;
    std::string version;
    std::string package_sha256;
    std::string source_url;
    std::string source_path = ".";
    std::string source_revision;
};
addons::CatalogPayload catalog_payload(const std::string& audience, std::uint64_t sequence,
                                           time_text::UtcTime generated_at,
                                           const std::vector<ListedPackage>& packages = {});

// The listed package of a test package as built.
struct TestPackage;
ListedPackage listed(const TestPackage& package);

// A rotation document authorising the change from `previous` to the root of `next_signers`,
// signed by `previous`.
std::string sign_trust_rotation(const TestSigner& previous, const addons::CatalogSignerSet& next_signers);

class TestCatalogService final : public addons::SignedCatalogService {
public:
    addons::VerifiedCatalog verify_signed_catalog(const addons::CatalogSignerSet& signers, std::string_view document,
                                                  std::optional<std::uint64_t> minimum_sequence,
                                                  time_text::UtcTime now) const override;
    addons::CatalogTrustRotationPayload verify_catalog_trust_rotation(
        const addons::CatalogSignerSet& previous_signers, std::string_view document, std::string_view catalog_identity,
        std::string_view previous_identity, std::string_view next_identity) const override;
    std::uint64_t select_catalog_version(const addons::VerifiedCatalog& catalog, std::string_view addon_id,
                                         std::string_view version, std::string_view package_digest,
                                         time_text::UtcTime now) const override;
    addons::CatalogPackage find_catalog_package_for_addon(const addons::VerifiedCatalog& catalog,
                                                          std::string_view addon_id,
                                                          std::optional<std::string_view> version,
                                                          time_text::UtcTime now) const override;
    addons::TrustedCatalogListing catalog_freshness(const addons::VerifiedCatalog& catalog, std::string_view source,
                                                    time_text::UtcTime now) const override;
    void annotate_catalog_entries(addons::TrustedCatalogListing& listing,
                                  std::span<const addons::AddonRegistryEntry> registry) const override;
};

// Accepts bundles {"ed25519", key id, base64url(HMAC(key, content digest))} of the keys it knows.
class TestPackageVerifier final : public addons::PackageSignatureVerifier {
public:
    explicit TestPackageVerifier(std::vector<TestSigner> signers = {test_package_signer()}) : signers_(std::move(signers)) {}
    std::expected<std::string, std::string> verify(const addons::PackageSignatureRequest& request) const override;

private:
    std::vector<TestSigner> signers_;
};

// The bundle that signs a package's content digest.
addons::SignatureBundle sign_package_content(std::string_view content_digest,
                                             const TestSigner& signer = test_package_signer());
// Signs the package as it stands (its bundle replaced).
void sign_package(TestPackage& package, const TestSigner& signer = test_package_signer());

// Refuses any entry ending in ".map" as an unsafe finding.
class TestPublicationScanner final : public addons::PublicationScanner {
public:
    void publication_scan(std::span<const addons::PackageEntry> entries) const override;
};

// Answers what the test sets; nothing set is a failure of the read.
class TestRepositoryReads final : public addons::RepositoryReads {
public:
    std::expected<addons::WorkspaceReadResult, addons::SourceReadError> workspace =
        std::unexpected(addons::SourceReadError{"no workspace set", "workspace_unset"});
    std::expected<addons::ChangedReadResult, addons::SourceReadError> changed =
        std::unexpected(addons::SourceReadError{"no changes set", "changed_unset"});
    std::expected<addons::FleetReadResult, addons::SourceReadError> fleet =
        std::unexpected(addons::SourceReadError{"no fleet set", "fleet_unset"});
    mutable int reads = 0;
    // Runs inside every fleet read, for tests of what the reader may do meanwhile.
    std::function<void()> during_fleet_read;

    std::expected<addons::WorkspaceReadResult, addons::SourceReadError> read_workspace_source(
        const std::filesystem::path&, const addons::WorkspaceSource&, const addons::WorkspaceReadLimits&) const override {
        ++reads;
        return workspace;
    }
    std::expected<addons::ChangedReadResult, addons::SourceReadError> read_changed_source(
        const std::filesystem::path&, const addons::ChangedSource&, std::size_t) const override {
        ++reads;
        return changed;
    }
    std::expected<addons::FleetReadResult, addons::SourceReadError> read_fleet_source(
        std::string_view, std::string_view, const addons::FleetSource&) const override {
        ++reads;
        if (during_fleet_read) during_fleet_read();
        return fleet;
    }
};

// The doubles together, with the clock.
struct TestHostServices {
    std::shared_ptr<ManualHostClock> clock = std::make_shared<ManualHostClock>();
    std::shared_ptr<TestCatalogService> catalog = std::make_shared<TestCatalogService>();
    std::shared_ptr<TestPackageVerifier> verifier = std::make_shared<TestPackageVerifier>();
    std::shared_ptr<TestPublicationScanner> scanner = std::make_shared<TestPublicationScanner>();
    std::shared_ptr<TestRepositoryReads> reads = std::make_shared<TestRepositoryReads>();

    addons::HostServices services() const { return {catalog, verifier, scanner, reads, clock}; }
};

}  // namespace qm::test
