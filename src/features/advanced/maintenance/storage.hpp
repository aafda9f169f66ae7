#pragma once
// Where a repository's disk space goes, from directory listings and file metadata alone (no object
// or pack index is ever opened): the loose objects and pack files of its object database, the size
// of its Git folder, and its disk use by top-level folder and by file extension.
//
// Every walk follows symbolic links but enters each folder at most once (by device and inode), so
// a link back up the tree cannot make it loop. All of it blocks: run it on the blocking pool.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "features/advanced/inspection_records.hpp"

namespace qm::advanced {

// The folder names a disk-usage walk never enters (exact, case-sensitive): dependency, build and
// cache folders that would drown what the repository itself holds.
inline constexpr std::array<std::string_view, 17> kDiskUsageSkipList = {
    "node_modules", "target", "vendor",        "dist",        "build",     ".next",
    ".nuxt",        ".turbo", ".cache",        ".parcel-cache", ".pnpm-store", "__pycache__",
    "venv",         ".venv",  "tmp",           ".tmp",        "bower_components"};

bool on_disk_usage_skip_list(std::string_view name);

// The pack files of `repo`/.git/objects/pack, largest first (equal sizes in listing order): each
// ".pack" file's own size and its object count estimated from its ".idx" file (every ".pack" in
// the name replaced by ".idx") as the index's size / 24, none when the index cannot be examined.
// No pack folder gives an empty listing. Throws AppError Io when the folder exists but cannot be
// listed.
PackMmapStatus collect_pack_status(const std::string& repo);

// The loose objects of `repo`/.git/objects (regular files in its two-character folders) counted
// with their sizes, the first 30 met shown largest first, and the pack listing's totals. A missing
// or unlistable objects folder counts no loose objects. Throws collect_pack_status's AppError.
OdbSummary odb_summary(const std::string& repo);

// The sizes of everything below `folder` that is not a folder, a link counting its own size.
// Never fails: what cannot be read adds nothing.
std::uint64_t dir_total_bytes(const std::string& folder);

// The disk use of the repository folder: its Git folder as "(.git)", each other top-level folder
// under its name, the files directly in it as "(root files)", files by lower-case extension
// ("(no ext)" for none), each list largest first (equal sizes by name) and cut to 20; folders on
// the skip list are counted in skipped_dirs and not entered, names that are not UTF-8 left out.
// Sizes follow links. Throws AppError RepoNotFound when `repo` cannot be examined.
DiskUsageReport disk_usage_scan(const std::string& repo);

}  // namespace qm::advanced
