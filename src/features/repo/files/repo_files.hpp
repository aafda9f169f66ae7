#pragma once
// A repository's working tree as the front end browses it: one folder listed, one file shown as
// text, as an image or as a refusal. Every path is confined to the working tree of the
// repository folder after symbolic links are resolved, and nothing inside a ".git" folder (or
// file) is ever served.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::repo_files {

inline constexpr std::uint64_t kTextSizeLimit = 5ull * 1024 * 1024;
inline constexpr std::uint64_t kImageSizeLimit = 10ull * 1024 * 1024;
inline constexpr std::size_t kBinarySample = 8192;

struct DirEntry {
    std::string name;
    std::string rel_path;
    bool is_dir = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0;

    bool operator==(const DirEntry&) const = default;
};

constexpr auto record_fields(const DirEntry*) {
    using namespace records;
    return record<DirEntry>("DirEntry",
                            req("name", &DirEntry::name),
                            req("rel_path", &DirEntry::rel_path),
                            req("is_dir", &DirEntry::is_dir),
                            req("size", &DirEntry::size),
                            req("modified", &DirEntry::modified));
}

struct DirListing {
    std::string rel_path;
    std::vector<DirEntry> entries;
};

constexpr auto record_fields(const DirListing*) {
    using namespace records;
    return record<DirListing>("DirListing", req("rel_path", &DirListing::rel_path), req("entries", &DirListing::entries));
}

struct TextView {
    std::string rel_path;
    std::uint64_t size = 0;
    std::string language_hint;
    std::string content;
    bool truncated = false;
};

constexpr auto record_fields(const TextView*) {
    using namespace records;
    return record<TextView>("Text",
                            req("rel_path", &TextView::rel_path),
                            req("size", &TextView::size),
                            req("language_hint", &TextView::language_hint),
                            req("content", &TextView::content),
                            req("truncated", &TextView::truncated));
}

struct BinaryView {
    std::string rel_path;
    std::uint64_t size = 0;
    std::string reason;
};

constexpr auto record_fields(const BinaryView*) {
    using namespace records;
    return record<BinaryView>("Binary",
                              req("rel_path", &BinaryView::rel_path),
                              req("size", &BinaryView::size),
                              req("reason", &BinaryView::reason));
}

struct TooLargeView {
    std::string rel_path;
    std::uint64_t size = 0;
};

constexpr auto record_fields(const TooLargeView*) {
    using namespace records;
    return record<TooLargeView>("TooLarge", req("rel_path", &TooLargeView::rel_path), req("size", &TooLargeView::size));
}

struct ImageView {
    std::string rel_path;
    std::uint64_t size = 0;
    std::string mime;
    std::string data_base64;
};

constexpr auto record_fields(const ImageView*) {
    using namespace records;
    return record<ImageView>("Image",
                             req("rel_path", &ImageView::rel_path),
                             req("size", &ImageView::size),
                             req("mime", &ImageView::mime),
                             req("data_base64", &ImageView::data_base64));
}

using FileView = std::variant<TextView, BinaryView, TooLargeView, ImageView>;

constexpr auto tagged_variants(const FileView*) {
    return records::tagged<FileView>("FileView", "kind",
                                     {
                                         {"text", "Text"},
                                         {"binary", "Binary"},
                                         {"too_large", "TooLarge"},
                                         {"image", "Image"},
                                     });
}

// The canonical path of `rel` inside the canonical root of the repository folder `repo`.
// Throws AppError:
//   Other "cannot canonicalize repo path '{}': {}"   the repository folder does not resolve
//   Invalid "not a git working tree: {}"              the folder is not the top of a working tree
//   Invalid "path '{}' escapes the repo root"         `rel` starts at "/", holds "..", or leads
//                                                     outside the root through a link
//   Invalid "path '{}' is inside the .git folder"    `rel` names, or resolves into, a ".git" entry
//   Other "path '{}' not found: {}"                   the joined path does not resolve
// "\" in `rel` is read as "/"; an empty `rel` is the root itself.
std::filesystem::path resolve_repo_relative_path(const std::string& repo, const std::string& rel);

// The whole regular file `rel`, read where resolve_repo_relative_path's walk judged it (through
// the folder the walk held, never by the joined name), with its errors; what the open or the read
// answers otherwise (files::kNotRegularFile, EISDIR, ELOOP when a link stands there now, ...).
std::expected<std::string, int> read_repo_relative_file(const std::string& repo, const std::string& rel);

// Where a file `rel` may be written inside the repository folder `repo`: its folder resolved as
// resolve_repo_relative_path does (it must exist), the file itself never followed: an existing
// symbolic link there is refused, so a write cannot leave the working tree. No part may be
// ".git" in any letter case. Throws those errors (naming the folder where it is the folder that
// fails), Invalid "path '{}' names no file" (empty, or ending in "/" or "."), and Invalid
// "path '{}' is a symbolic link".
std::filesystem::path resolve_repo_write_path(const std::string& repo, const std::string& rel);

// The lower-cased extension of a file name (the text after its last "."); empty when there is
// none: no ".", a name that is "." followed by no other ".", and "..".
std::string lowercase_extension(std::string_view file_name);

// The syntax-colouring hint for a lower-cased extension; "plaintext" for any other.
std::string language_hint_for_path(std::string_view extension);

// One file of the working tree: an image (by its extension, up to 10 MiB), text (up to 5 MiB,
// without a zero byte in its first 8 KiB) or a refusal; `rel_path` is `rel` as given. Throws
// the errors of resolve_repo_relative_path, Invalid "not a regular file: {}", or Io.
FileView view_file(const std::string& repo, const std::string& rel);

// The entries of one folder of the working tree, folders first, then by lower-cased name;
// ".git" entries and symbolic links left out. `rel` empty or "." is the root. Throws the errors
// of resolve_repo_relative_path, Other "cannot canonicalize repo path: {}", Invalid "not a
// directory: {}", or Io.
DirListing browse_dir(const std::string& repo, const std::string& rel);

}  // namespace qm::repo_files
