#pragma once
// Reading a repository's files on a request's behalf. Every read stays inside the repository:
// a path given by a request must be relative and free of "..", must still lie under the
// canonical repository folder once symbolic links are resolved, and must be a regular file; it
// is read at most to its limit plus one byte, so a huge file costs no more than the limit and a
// FIFO or a device (also behind a link) is refused without being waited on.
//
// The source walk lists the source files below a repository folder the way the search and the
// work-in-progress scan want them: depth first, each folder in the order the file system lists
// it, build and dependency folders skipped, links followed only while their target stays inside
// the repository, and every folder entered at most once, so a cycle of folder links ends.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ai {

// Source files the search reads: at most 512 KiB each.
inline constexpr std::uint64_t kSearchFileSizeLimit = 524288;

// Whether a folder of this name is left out of the walk: the build and dependency folders, and
// every folder whose name begins with "." except ".github".
bool skipped_source_folder(std::string_view name);

// The extensions the searches read, and the fewer (code only) the index by meaning reads.
extern const std::span<const std::string_view> kSourceExtensions;
extern const std::span<const std::string_view> kIndexExtensions;

// Whether the file name's extension (after its last ".", when that is not the first character)
// is one of `extensions`, ignoring ASCII case.
bool is_source_file_name(std::string_view name, std::span<const std::string_view> extensions = kSourceExtensions);

// One file the walk found: the path to read it by (under the folder as given, or a link's resolved
// target inside the repository) and its path relative to the folder, "/" separators.
struct SourceFile {
    std::filesystem::path path;
    std::string rel;
    // The canonical folder the walk began at: the file is read by walking `rel` from it again
    // (empty: read by `path`).
    std::filesystem::path root;
};

// The source files (by `extensions`) of at most `max_size` bytes below `root`. A root that cannot be listed
// yields nothing; entries that cannot be examined, links whose target leaves the repository and
// anything that is not a regular file are passed over. Never fails.
std::vector<SourceFile> walk_source_files(const std::filesystem::path& root, std::uint64_t max_size,
                                          std::span<const std::string_view> extensions = kSourceExtensions);

// The bytes of a file read through `read_repo_file`. `truncated` says the file held more than the
// limit; `bytes` then holds the first limit + 1 bytes.
struct RepoFileBytes {
    std::string bytes;
    bool truncated = false;
};

// Reads `rel` below the repository folder `root`, at most `limit` + 1 bytes. The refusal, as a
// short lower-case text for the caller to word ("path must be relative to the repository",
// "path leaves the repository", "not a regular file", or the system's text when the file cannot be
// opened or read):
// - `rel` empty, absolute, or holding a ".." component;
// - the resolved file outside the canonical root (a link out of the repository);
// - anything but a regular file once opened (a FIFO, a device, a folder).
std::expected<RepoFileBytes, std::string> read_repo_file(const std::filesystem::path& root, std::string_view rel,
                                                         std::uint64_t limit);

// The same for a file found by the walk (already under the root): opened without waiting on
// FIFOs, refused unless regular, read at most to `limit` + 1 bytes.
std::expected<RepoFileBytes, std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t limit);

// The file's text when it can be read whole (at most `limit` bytes) and is UTF-8; nothing otherwise.
std::optional<std::string> read_source_text(const SourceFile& file, std::uint64_t limit);

// The lines of a text: split at each line feed, one carriage return before it removed; a final
// line feed starts no further line, and an empty text has none.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace qm::ai
