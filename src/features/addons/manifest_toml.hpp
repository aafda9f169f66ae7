#pragma once
// A package's manifest, addon.toml: the AddonManifest record in TOML.
#include <cstddef>
#include <string_view>

#include "features/addons/manifest_records.hpp"

namespace qm::addons {

// The most table headers an addon.toml may hold. The TOML parser's time grows with the square
// of nested array-of-tables headers, so a manifest with tens of thousands of them would take
// seconds to read; no manifest within the validation's list limits needs this many.
inline constexpr std::size_t kManifestTableHeaderLimit = 16384;

// Throws AppError TomlDe with the reader's framed message (also for a text with more than
// kManifestTableHeaderLimit lines that open a table).
AddonManifest read_manifest_toml(std::string_view text);

}  // namespace qm::addons
