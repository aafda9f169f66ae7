#pragma once
// The Composer project of a repository, read from its files alone (Composer and PHP are never
// run, so a project whose dependencies were never installed reads the same): the one
// composer.json found at the root or a few folders below it, with composer.lock for the locked
// framework version. Also the folder filter and the display paths every PHP scan shares.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/walk.hpp"
#include "features/php/records.hpp"

namespace qm::php {

// The largest manifest, lock or scanned source file that is read.
inline constexpr std::uint64_t kScanFileLimit = 1024 * 1024;

// Whether a walk keeps an entry and, for a folder, goes into it: the walk's own starting folder
// and everything that is not a folder are kept; a folder named (in any ASCII letter case) ".git",
// "dist", ".qvx", "build", "vendor", "target", ".qvx-trash" or "node_modules" is pruned.
walk::Visit keep_scan_entry(const walk::Entry& entry);

// The path below `root` as "/"-separated text ("" for the root itself), compared component by
// component; a path not below the root as its whole text. Invalid UTF-8 becomes U+FFFD.
std::string rel_display_path(const std::filesystem::path& root, const std::filesystem::path& path);

// The bytes of `path` (`root` joined with names below it), at most `limit` + 1 of them, read where
// the path gate's walk from `root` judged it and through the folder the walk held, never by the
// joined name: a link is followed only while it stays below `root`, and a folder swapped for a
// link since a walk listed it is never read through. read_judged_beneath's errors (EXDEV for a
// way out of `root`, files::kNotRegularFile for a FIFO or a device, never waited on).
std::expected<std::string, int> read_beneath(const std::filesystem::path& root, const std::filesystem::path& path,
                                             std::uint64_t limit);

// The JSON document of a file below `root` (read_beneath) of at most kScanFileLimit bytes that is
// UTF-8 and one JSON value (white space around it allowed); nothing otherwise.
std::optional<nlohmann::json> read_json_file(const std::filesystem::path& root, const std::filesystem::path& path);

// The Composer project below `root` (a canonical repository root). Never fails: a manifest that
// cannot be read gives the record's warning and the note "Could not parse {}" in `notes`.
ComposerProject read_composer_project(const std::filesystem::path& root, std::vector<std::string>& notes);

// The folder holding the project's composer.json (the root when none was found).
std::filesystem::path composer_root(const std::filesystem::path& root, const ComposerProject& project);

}  // namespace qm::php
