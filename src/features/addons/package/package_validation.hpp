#pragma once
// Whether a package file may be installed, checked whole: the file (its suffix, a regular file,
// at most 64 MiB), its canonical archive, then its contents: the manifest addon.toml, the files
// it declares with their digests, the entry component, the two digests, and its trust (signed by
// a trusted key, or an unsigned developer package). Nothing is written; the first broken rule
// refuses the package with a fixed text (AppError Invalid unless named otherwise).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/addons/host_result_records.hpp"
#include "features/addons/keyword_records.hpp"
#include "features/addons/manifest_records.hpp"
#include "features/addons/package/package_host.hpp"
#include "features/addons/package_records.hpp"

namespace qm::addons {

inline constexpr std::size_t kManifestFileLimit = 1048576;  // addon.toml

struct ValidatedPackage {
    AddonManifest manifest;
    std::string package_digest;  // SHA-256 of the whole file
    std::string content_digest;  // SHA-256 over the entries but the signature bundle
    std::optional<std::string> signer_key_id;  // only for a signed package
    std::uint64_t file_count = 0;
    std::uint64_t expanded_bytes = 0;
    PackageTrust trust = PackageTrust::Signed;
    std::vector<PackageEntry> entries;  // archive order
    std::string archive;                // the file's bytes
};

// The file at `path` validated whole. `allow_unsigned` admits a package without a signature
// bundle whatever developer mode says (the re-verification of an installed package); otherwise
// an unsigned package needs developer mode. An elapsed developer-mode expiry is cleared first.
ValidatedPackage validate_addon_package(PackageHost& host, std::string_view path, bool allow_unsigned);

// The contents checks on an archive's entries and bytes.
ValidatedPackage check_package_contents(PackageHost& host, std::vector<PackageEntry> entries, std::string archive,
                                        bool allow_unsigned);

// Every entry but the two metadata files is declared with its digest, and every declared file is
// in the archive.
void check_declared_files(std::span<const PackageFile> declared, std::span<const PackageEntry> entries);

// The bundle's three fields within their lengths and characters.
void check_signature_bundle_fields(const SignatureBundle& bundle);

// 64 lower-case hexadecimal digits.
std::string compute_package_digest(std::string_view archive);
// Over each entry but "signature.bundle.json", in archive order: the path's length (4 bytes,
// big-endian), the path, the data's length (8 bytes, big-endian), the data's raw SHA-256.
std::string compute_content_digest(std::span<const PackageEntry> entries);

// What addon_package_validate answers for a validated package.
PackageValidationReport validation_report(const ValidatedPackage& package);

}  // namespace qm::addons
