#pragma once
// An installed package stays trusted only while its cached package file, its unpacked files and
// the record installation wrote still agree, and, for a signed package, while the verified
// catalog that governs it still lists the same version with the same digest. These checks change
// nothing: they answer with success or the first discrepancy (AppError Invalid with a fixed
// text; Io when a file cannot be read; errors of the checks they call pass through).
#include <filesystem>
#include <optional>
#include <span>

#include "features/addons/package/package_host.hpp"
#include "features/addons/package/package_validation.hpp"
#include "features/addons/package_records.hpp"

namespace qm::addons {

// The cached package validated again and held against the record, the record's provenance, its
// manifest path, and every installed file against the package's entries.
void load_installed_manifest(PackageHost& host, const InstalledPackageRecord& record);

// The version folder holds exactly the package's entries, as regular files with their bytes, and
// lies inside the store.
void verify_installed_checksums(const std::filesystem::path& packages_dir, const InstalledPackageRecord& record,
                                std::span<const PackageEntry> entries);

// An unsigned package has no catalog provenance; a signed one is still listed, unrevoked, by a
// current verified catalog at least as new as the one it was installed from, with its digest.
void verify_package_provenance(PackageHost& host, const InstalledPackageRecord& record);

// The sequence of the catalog that lists a signed package about to be installed or updated
// (none for an unsigned one); the package's source must be the catalog's.
std::optional<std::uint64_t> match_package_to_catalog(PackageHost& host, const ValidatedPackage& package);

}  // namespace qm::addons
