#pragma once
// The package store's half of installing and updating: the checks a package must pass before it
// is committed (validation, capabilities this host cannot provide, the signed catalog, the
// versions), then its files moved into place, the package file cached and the package state
// written. What is committed is exactly the package that was validated: the file is read once.
// Nothing here touches the registry; until the state is written a failure leaves the store as it
// was, apart from temporary entries that start-up recovery removes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "features/addons/manifest_records.hpp"
#include "features/addons/package/package_host.hpp"
#include "features/addons/package/package_validation.hpp"
#include "features/addons/package_records.hpp"

namespace qm::addons {

// The refusal of a manifest that asks to change repository files, change Git data or send AI
// requests ("This extension asks to {}, which this version of Quillmoor cannot do, so it was
// refused."), or none.
std::optional<std::string> refuse_unsupported_capabilities(std::span<const CapabilityRequest> capabilities);

// validate_addon_package() for installing or updating (an unsigned package needs developer
// mode), then the capability refusal as AppError Invalid.
ValidatedPackage open_and_validate_addon_package(PackageHost& host, std::string_view path);

// The same for the bytes of a downloaded package (1 byte to 64 MiB, else "downloaded extension
// package size is invalid"), checked through a temporary staging/download-<uuid>.qvx-addon.
ValidatedPackage validate_downloaded_package(PackageHost& host, std::string_view bytes);

// The first version of a new add-on: refused when any state file exists for the id ("add-on {}
// is already installed"). Returns the new record (state {active: it, rollback: null}).
InstalledPackageRecord commit_new_package(PackageHost& host, const ValidatedPackage& package);

// What an update committed: the new version's record and the package state before it.
struct PackageUpdateCommit {
    InstalledPackageRecord record;
    PackageSlot previous;
};

// A newer version of an installed add-on made active, the former active one kept for rollback
// and the version kept before deleted.
PackageUpdateCommit commit_package_update(PackageHost& host, std::string_view addon_id,
                                          const ValidatedPackage& package);

// Takes a committed update back when its registry half fails: the former active version is
// active again with the new one kept for rollback (the version the update replaced is gone), or,
// when no version was active, the state is what it was.
void undo_package_update(const std::filesystem::path& packages_dir, std::string_view addon_id,
                         const PackageUpdateCommit& commit);

}  // namespace qm::addons
