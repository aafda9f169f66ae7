#pragma once
// Signed add-on packages and signed catalogs as the maker's service hands them out, made with the
// independent python3 signer and the pinned test keys: a package's signature bundle over its
// content digest, and a catalog listing
// versions of one add-on with each package's SHA-256 and download path.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "addon_packer.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/time_text.hpp"
#include "features/addons/package/package_validation.hpp"
#include "python_signer.hpp"

namespace qm::test {

// A package as the catalog lists it.
struct SignedPackage {
    std::string bytes;
    std::string sha256;
    std::string target;  // its download path on the account service
    addons::AddonManifest manifest;
};

// The content digest of the package as packed, as the host computes it.
inline std::string test_package_content_digest(const TestPackage& package) {
    std::vector<addons::PackageEntry> entries;
    for (auto& [path, data] : package.entries()) entries.push_back({path, data});
    return addons::compute_content_digest(entries);
}

// Signs the package over `content_digest` with the pinned test package key and packs it into
// `dir`; `target` is where the service will serve it.
inline SignedPackage sign_test_package(TestPackage package, const std::string& content_digest,
                                       const std::filesystem::path& dir, const std::string& target) {
    const auto m = package.packed_manifest();
    const nlohmann::json payload = {{"schemaVersion", "1"}, {"addonId", m.id}, {"version", m.version},
                                    {"publisherId", m.publisher_id}, {"contentDigest", content_digest},
                                    {"sourceRepositoryUrl", m.source.repository_url},
                                    {"sourceRepositoryPath", m.source.repository_path}, {"sourceCommit", m.source.commit}};
    package.bundle = addons::SignatureBundle{
        "ed25519", "qvx-test-package-2026",
        python_signer({"package", "qvx-test-package-2026", test_key_file("package-signer.seed"), "QVX-PACKAGE-SIG-V1-0"},
                      {payload})
            .at(0)};
    const std::string bytes = read_file(package.write(dir));
    return {bytes, digest::sha256_hex(bytes), target, m};
}

// A catalog of the audience ("public" or "private") offering the packages (all of one add-on,
// the first one's name shown), signed by the pinned test catalog key.
inline std::string sign_test_catalog(const std::string& audience, std::uint64_t sequence,
                                     const std::vector<SignedPackage>& packages) {
    nlohmann::json listed = nlohmann::json::array();
    for (const auto& p : packages) {
        listed.push_back({{"version", p.manifest.version},
                          {"compatibility", {{"minimum_qvx_version", "3.0.0"}, {"maximum_qvx_version", "3.9.9"}}},
                          {"package_sha256", p.sha256},
                          {"package_request_target", p.target},
                          {"published_at", time_text::utc_now_rfc3339()},
                          {"source", {{"url", p.manifest.source.repository_url}, {"revision", p.manifest.source.commit},
                                      {"path", p.manifest.source.repository_path}}},
                          {"capabilities", nlohmann::json::array()}});
    }
    const auto& first = packages.at(0).manifest;
    const nlohmann::json payload = {
        {"schema", "qvx.extension.catalog"}, {"schema_version", "1.0"}, {"audience", audience},
        {"sequence", sequence}, {"generated_at", time_text::utc_now_rfc3339()},
        {"entries", nlohmann::json::array({{{"slug", first.id}, {"name", first.name}, {"publisher", "Acme"},
                                            {"summary", "Tools."}, {"visibility", audience}, {"versions", listed}}})},
        {"revocations", nlohmann::json::array()}};
    return python_sign_catalog(payload);
}

}  // namespace qm::test
