#pragma once
// The part of the add-on host that package validation and the package store work with: the
// packages folder, developer mode, the signature verifier and publication scan, and the verified
// catalogs a signed package is checked against. The registry's host (RegistryCore) is one.
//
// Folders under the packages folder: staging (work of operations in progress), installed
// (<addonId>/<version>/), state (<addonId>.json), quarantine (<addonId>/), cache
// (<packageDigest>.qvx-addon), catalog (the sequence floors), runtime (the session journal).
#include <filesystem>
#include <memory>
#include <optional>

#include "core/platform/time_text.hpp"
#include "features/addons/catalog/catalog_service.hpp"
#include "features/addons/catalog/verified_catalog.hpp"
#include "features/addons/host_clock.hpp"
#include "features/addons/package/package_services.hpp"

namespace qm::addons {

// Developer mode, in memory only: on while the clock is before `expiry`.
struct DeveloperModeState {
    std::optional<time_text::UtcTime> expiry;
    // Whether the package verified last for running was an unsigned developer package.
    bool unsigned_addon_active = false;
};

struct PackageHost {
    std::filesystem::path packages_dir;
    DeveloperModeState developer_mode;
    std::shared_ptr<const PackageSignatureVerifier> package_verifier;
    std::shared_ptr<const PublicationScanner> publication_scanner;
    std::shared_ptr<const SignedCatalogService> catalog_service;
    VerifiedCatalogs verified_catalogs;
    std::shared_ptr<const HostClock> clock;

    time_text::UtcTime now() const { return clock->now(); }
    std::string now_text() const { return time_text::utc_millis_text(clock->now()); }

    std::filesystem::path staging_dir() const { return packages_dir / "staging"; }
    std::filesystem::path installed_dir() const { return packages_dir / "installed"; }
    std::filesystem::path state_dir() const { return packages_dir / "state"; }
    std::filesystem::path quarantine_dir() const { return packages_dir / "quarantine"; }
    std::filesystem::path cache_dir() const { return packages_dir / "cache"; }
    std::filesystem::path catalog_dir() const { return packages_dir / "catalog"; }
    std::filesystem::path runtime_dir() const { return packages_dir / "runtime"; }
};

// Whether developer mode is on now; an elapsed expiry is cleared on the spot.
bool developer_mode_active(PackageHost& host);

}  // namespace qm::addons
