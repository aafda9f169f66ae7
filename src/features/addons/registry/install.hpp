#pragma once
// Installing and updating add-on packages: a package file the user picked, or the bytes of a
// package downloaded from the signed catalog, validated whole, then committed to the package
// store and only then registered (disabled, every capability denied) or, for an add-on already
// installed, updated (disabled again, approvals the new manifest still asks for kept, the
// replaced version kept for rollback). A registry change that fails undoes the package store's.
#include <string_view>

#include "features/addons/catalog/verified_catalog.hpp"
#include "features/addons/host_result_records.hpp"
#include "features/addons/package/package_commit.hpp"
#include "features/addons/package/package_validation.hpp"
#include "features/addons/registry/registry_core.hpp"

namespace qm::addons {

// A package file checked without installing it (addon_package_validate).
PackageValidationReport validate_package_file(RegistryCore& core, std::string_view path);

// Installs the package file; an add-on already installed from a package is updated instead.
AddonRegistryEntry install_addon_package(RegistryCore& core, std::string_view path);

// Installs downloaded package bytes, which must be the catalog package the caller selected
// (its add-on id and its digest).
AddonRegistryEntry install_from_catalog(RegistryCore& core, const CatalogPackage& selected, std::string_view bytes);

// Updates an add-on installed from a package to a newer version from a file, or from downloaded
// catalog bytes (which must be the selected catalog package of that add-on).
AddonRegistryEntry update_addon_package(RegistryCore& core, std::string_view addon_id, std::string_view path);
AddonRegistryEntry update_from_catalog(RegistryCore& core, std::string_view addon_id, const CatalogPackage& selected,
                                       std::string_view bytes);

// The registry halves: a new installed add-on from its committed record (removed again when
// registering fails), and an update of the stored add-on to the committed version (taken back
// when it fails).
AddonRegistryEntry register_installed_package(RegistryCore& core, const AddonManifest& manifest,
                                              const InstalledPackageRecord& record);
AddonRegistryEntry apply_package_update(RegistryCore& core, std::string_view addon_id, StoredAddon stored,
                                        const PackageUpdateCommit& commit);

}  // namespace qm::addons
