#pragma once
// Add-on packages made in tests: a ZIP writer that writes the canonical form the host reads, or
// any field of it changed (each header field can be given its own value, bytes put before,
// between or after the records), a manifest builder, and a package builder that fills the
// manifest's file list, packs addon.toml and can sign the package with a test package key.
// `unzip -t` reads what the writer writes, and the source commits come from real `git` repos.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "features/addons/manifest_records.hpp"
#include "features/addons/package_records.hpp"

namespace qm::test {

// The header fields of one entry; empty means the canonical value (the sizes and CRC-32 of the
// data, the name's length, the real offset).
struct ZipHeaderFields {
    std::optional<std::uint16_t> made_by, needed, flags, method, time, date, name_length, extra_length, comment_length,
        disk_start, internal;
    std::optional<std::uint32_t> crc, compressed_size, uncompressed_size, external, local_offset;
    std::optional<std::string> name;
};

struct ZipEntrySpec {
    std::string path;
    std::string data;
    ZipHeaderFields central;
    ZipHeaderFields local;  // made_by, comment and the offset do not apply
};

struct ZipArchiveLayout {
    std::vector<ZipEntrySpec> entries;
    std::string leading;   // bytes before the first local header (offsets stay consistent)
    std::string gap;       // between the last entry's data and the central directory
    std::string trailing;  // after the end record
    std::string comment;   // the archive comment (and its length in the end record)
    std::optional<std::uint16_t> disk, central_disk, entries_here, total;
    std::optional<std::uint32_t> central_offset, central_size;
};

std::string pack_zip(const ZipArchiveLayout& layout);

// The canonical archive of the entries, in the order given.
std::string pack_entries(const std::vector<std::pair<std::string, std::string>>& entries);

// A WebAssembly component's header followed by `body`, and a core module's.
std::string component_bytes(std::string_view body = "component");
std::string core_module_bytes(std::string_view body = "module");

// The commit id of a one-commit repository made by `git` ("sha1" gives 40 digits, "sha256" 64).
std::string git_commit_id(const std::string& object_format = "sha1");

// A manifest that passes validation: one capability-free command, a panel, files
// "component.wasm" and "LICENSE" (digests filled in by TestPackage).
addons::AddonManifest test_manifest(const std::string& id, const std::string& version);

// A package under construction; `files` holds every entry but addon.toml (and the bundle).
struct TestPackage {
    addons::AddonManifest manifest;
    std::map<std::string, std::string> files;
    std::optional<addons::SignatureBundle> bundle;  // packed as signature.bundle.json when set
    std::optional<std::string> manifest_text;       // addon.toml as given, instead of the manifest's
    bool fill_digests = true;  // write each file's SHA-256 into the manifest's list

    TestPackage(const std::string& id, const std::string& version);

    // The manifest with the digests filled in, as packed.
    addons::AddonManifest packed_manifest() const;
    std::string manifest_toml() const;
    // Every entry, sorted, as packed.
    std::vector<std::pair<std::string, std::string>> entries() const;
    std::string bytes() const;
    // Writes the package to `dir/<id>-<version>.qvx-addon` (or the name given).
    std::filesystem::path write(const std::filesystem::path& dir, const std::string& name = "") const;
};

}  // namespace qm::test
