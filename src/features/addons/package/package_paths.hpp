#pragma once
// Small rules the package store is built on: the add-on ids that become file names, package
// paths joined under a folder, paths as text, removing a version folder, and package versions
// and their order.
#include <compare>
#include <filesystem>
#include <string>
#include <string_view>

#include "features/addons/manifest_validation.hpp"

namespace qm::addons {

// An add-on id that may become a file or folder name: 3 to 128 bytes of a-z, 0-9, "-" and ".",
// with at least one ".". Throws AppError Invalid "invalid add-on storage identifier".
void validate_addon_storage_id(std::string_view id);

// The base folder joined with a package path ("/"-separated, checked by check_zip_path), never
// outside it ("package path escaped the staging directory").
std::filesystem::path join_package_path(const std::filesystem::path& base, std::string_view relative);

// The path as text; AppError Invalid "package path is not valid Unicode" when it is not UTF-8.
std::string package_path_text(const std::filesystem::path& path);

// Removes a folder tree (or a link, not its target) when something stands there; a path whose
// metadata cannot be read counts as absent. AppError Io for a regular file or a failed removal.
void remove_tree_if_present(const std::filesystem::path& path);

// A package version's major, minor and patch: everything from the first "+", then from the
// first "-", is dropped; the rest must be three "."-separated decimal numbers (leading zeros
// allowed) that fit 64 bits. Throws AppError Invalid "package version is not semantic".
VersionTriple parse_package_version(std::string_view text);

// The order of two package versions: by their numbers, then by their whole texts byte for byte
// (so 1.2.3 < 1.2.3-beta, unlike semantic-version precedence). Throws what parsing throws, the
// first text first.
std::strong_ordering compare_addon_versions(std::string_view a, std::string_view b);

}  // namespace qm::addons
