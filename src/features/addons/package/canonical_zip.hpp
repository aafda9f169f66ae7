#pragma once
// The one form of ZIP archive an add-on package may take, read straight from the file's bytes:
// every entry stored uncompressed with fixed metadata, packed back to back from the first byte in
// strictly ascending path order, the central directory right after the last entry's data and the
// end record as the last 22 bytes, nothing hidden before, between or after. No general ZIP
// reader takes part, and nothing is ever decompressed. Every refusal is AppError Invalid with a
// fixed text.
#include <cstdint>
#include <string_view>
#include <vector>

#include "features/addons/package/package_services.hpp"

namespace qm::addons {

inline constexpr std::uint64_t kPackageArchiveLimit = 67108864;   // the file and the expanded total
inline constexpr std::uint64_t kPackageEntryLimit = 33554432;     // one entry
inline constexpr std::size_t kPackageEntryCountLimit = 256;

// The entries of a canonical archive, in archive order.
std::vector<PackageEntry> read_canonical_zip(std::string_view bytes);

// An entry path: 1 to 240 bytes of ASCII letters, digits, ".", "_", "-" and "/" as separator,
// no empty, ".", ".." or dot-ended part, no Windows device name ("unsafe or non-normalized ZIP
// path {}", "reserved filesystem path {}").
void check_zip_path(std::string_view path);

// Refuses native executables and host scripts, nested archives (by name and by their first
// bytes) and ".wasm" entries that are neither a core module nor a component.
void reject_forbidden_payload(std::string_view path, std::string_view data);

}  // namespace qm::addons
