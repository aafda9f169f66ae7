/*
 * Rebuilds the expected state of an installed package from its cached archive and the catalogs,
 * then compares the install record and the files on disk with it. load_installed_manifest runs the
 * whole chain: archive against record, provenance, manifest path, then the unpacked files. The
 * archive is validated first because its entries are the reference for the file comparison.
 * match_package_to_catalog serves the step before installation and yields the catalog sequence
 * that verify_package_provenance later expects in a signed package's record.
 */
#include "features/addons/package/installed_verification.hpp"

#include <set>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "features/addons/host_files.hpp"
#include "features/addons/package/package_paths.hpp"
#include "features/addons/package/package_store.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void refuse(std::string_view text) { throw AppError::invalid(std::string(text)); }

// Path equality by components, empty components (doubled or trailing separators) aside.
bool same_path(const fs::path& a, const fs::path& b) {
    auto ai = a.begin(), bi = b.begin();
    while (true) {
        while (ai != a.end() && ai->empty()) ++ai;
        while (bi != b.end() && bi->empty()) ++bi;
        // Equal only if both run out together; a path that is merely the start of the other
        // differs.
        if (ai == a.end() || bi == b.end()) return ai == a.end() && bi == b.end();
        if (*ai != *bi) return false;
        ++ai;
        ++bi;
    }
}

// Compares whole components, so "/store/ab" is not inside "/store/a", which a text prefix test
// would accept. A path counts as inside itself. Links and ".." are not resolved here, so both
// arguments should be canonical already.
bool inside(const fs::path& child, const fs::path& parent) {
    auto c = child.begin();
    for (auto p = parent.begin(); p != parent.end(); ++p, ++c)
        if (c == child.end() || *c != *p) return false;
    return true;
}

// Resolves symbolic links and requires the path to exist; a missing folder therefore surfaces as
// an Io error, not as Invalid.
fs::path canonical_or_throw(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::canonical(path, ec);
    if (ec) throw AppError::io_errno(ec.value());
    return out;
}

}  // namespace

void load_installed_manifest(PackageHost& host, const InstalledPackageRecord& record) {
    // The digest in the record names the file, but the name proves nothing by itself: the digest
    // of the validated package is compared with the record below.
    const fs::path cached = host.cache_dir() / (record.package_digest + ".qvx-addon");
    const std::string cached_text = package_path_text(cached);
    ValidatedPackage package = validate_addon_package(host, cached_text, true);
    if (package.manifest.id != record.addon_id || package.manifest.version != record.version ||
        package.package_digest != record.package_digest || package.content_digest != record.content_digest ||
        package.trust != record.trust || package.signer_key_id != record.signer_key_id)
        refuse("installed package metadata does not match the verified archive");
    verify_package_provenance(host, record);
    // The recorded path must be the one derived from the store folder and the record itself, so a
    // record cannot point the host at a manifest elsewhere.
    if (!same_path(fs::path(record.manifest_path), installed_version_dir(host.packages_dir, record) / "addon.toml"))
        refuse("installed package manifest path is not canonical");
    verify_installed_checksums(host.packages_dir, record, package.entries);
}

void verify_installed_checksums(const fs::path& packages_dir, const InstalledPackageRecord& record,
                                std::span<const PackageEntry> entries) {
    // Both sides are resolved before the comparison, so a version folder that is a link to
    // somewhere outside the store shows its real place and is refused.
    const fs::path root = canonical_or_throw(packages_dir / "installed");
    const fs::path version = canonical_or_throw(installed_version_dir(packages_dir, record));
    if (!inside(version, root)) refuse("installed package directory resolves outside the package store");

    std::set<std::string> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(version, fs::directory_options::none, ec), end;
    if (ec) throw AppError::io_errno(ec.value());
    for (; it != end; it.increment(ec)) {
        if (ec) throw AppError::io_errno(ec.value());
        // symlink_status describes the link itself; status would follow it and report the target
        // as a regular file or folder.
        const auto type = it->symlink_status(ec).type();
        if (ec) throw AppError::io_errno(ec.value());
        // Folders are walked into but not recorded, as the comparison below is between file paths.
        if (type == fs::file_type::directory) continue;
        if (type == fs::file_type::symlink) refuse("installed packages cannot contain symbolic links");
        if (type != fs::file_type::regular) refuse("installed packages may contain only regular files");
        const fs::path relative = it->path().lexically_relative(version);
        if (relative.empty() || *relative.begin() == "..") refuse("installed package file escaped its version directory");
        std::string text = utf8::lossy(relative.native());
        // Archive paths use "/", so separators are brought to that form before the sets are
        // compared.
        for (char& c : text)
            if (c == '\\') c = '/';
        found.insert(std::move(text));
    }
    // A failed increment(ec) turns the iterator into the end iterator, which leaves the loop
    // before its first test can see the error. Without this check a walk cut short would go on to
    // the comparison with files missing.
    if (ec) throw AppError::io_errno(ec.value());
    std::set<std::string> declared;
    for (const auto& entry : entries) declared.insert(entry.path);
    // Set equality works both ways: a file added to the folder fails just as a deleted one does.
    if (found != declared) refuse("installed package contains missing or undeclared files");

    // The kind is tested again because the file may have changed since the walk, and O_NOFOLLOW
    // makes the open itself fail if a link has taken its place.
    for (const auto& entry : entries) {
        const fs::path file = join_package_path(version, entry.path);
        const auto kind = entry_kind(file, false);
        if (!kind) throw AppError::io_errno(errno);
        if (*kind != fs::file_type::regular)
            throw AppError::invalid(fmt::format("installed package path {} is not a regular file", entry.path));
        auto bytes = files::read_file(file, O_NOFOLLOW);
        if (!bytes) throw AppError::io_errno(bytes.error());
        if (digest::sha256(*bytes) != digest::sha256(entry.data))
            throw AppError::invalid(fmt::format("installed package checksum mismatch for {}", entry.path));
    }
}

void verify_package_provenance(PackageHost& host, const InstalledPackageRecord& record) {
    if (record.trust == PackageTrust::DeveloperUnsigned) {
        if (record.catalog_sequence) refuse("an unsigned developer package cannot have catalog provenance");
        return;
    }
    // One reading of the clock serves both catalog calls, so they judge by the same moment.
    const auto now = host.now();
    const VerifiedCatalog& catalog = find_catalog_package(host.verified_catalogs, record.addon_id, now);
    const std::uint64_t sequence =
        host.catalog_service->select_catalog_version(catalog, record.addon_id, record.version, record.package_digest, now);
    if (!record.catalog_sequence) refuse("installed package is missing signed catalog provenance");
    // An equal or lower sequence is normal as catalogs move on: recorded 5 passes against a
    // catalog at 7, while recorded 8 means the host now holds an older catalog than at
    // installation.
    if (*record.catalog_sequence > sequence) refuse("installed package catalog provenance is newer than the verified catalog");
    const CatalogPackage listed =
        host.catalog_service->find_catalog_package_for_addon(catalog, record.addon_id, record.version, now);
    if (listed.package_sha256 != record.package_digest)
        refuse("installed package digest does not match its verified catalog metadata");
}

std::optional<std::uint64_t> match_package_to_catalog(PackageHost& host, const ValidatedPackage& package) {
    if (package.trust == PackageTrust::DeveloperUnsigned) return std::nullopt;
    const auto& manifest = package.manifest;
    const auto now = host.now();
    const VerifiedCatalog& catalog = find_catalog_package(host.verified_catalogs, manifest.id, now);
    const std::uint64_t sequence = host.catalog_service->select_catalog_version(catalog, manifest.id, manifest.version,
                                                                                package.package_digest, now);
    const CatalogPackage listed = host.catalog_service->find_catalog_package_for_addon(catalog, manifest.id,
                                                                                      manifest.version, now);
    // Repository, path and commit must all agree, so a matching digest is not enough if the
    // manifest names another source than the catalog does.
    if (manifest.source.repository_url != listed.source_url || manifest.source.repository_path != listed.source_path ||
        manifest.source.commit != listed.source_revision)
        refuse("signed package source identity does not match its verified catalog metadata");
    return sequence;
}

}  // namespace qm::addons
