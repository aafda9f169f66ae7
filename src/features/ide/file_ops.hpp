#pragma once
// The editor's file tree changing one repository's working tree: create a file or folder, copy a
// file, move a file or folder, and delete into the quarantine folder ".qvx-trash" at the root
// (never unlinked), which Git is told to ignore. Every path passes the path gate.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"
#include "features/ide/path_gate.hpp"

namespace qm::ide {

struct IdeCreateResult {
    std::string repo_path;
    std::string rel_path;
    std::string abs_path;
    std::string action;  // "created", or "overwritten" when asked to overwrite
    std::string kind;    // "file" or "directory"
    std::optional<std::uint64_t> bytes_written;  // none for a folder
};

constexpr auto record_fields(const IdeCreateResult*) {
    using namespace records;
    using R = IdeCreateResult;
    return record<R>("IdeCreateResult", req("repo_path", &R::repo_path), req("rel_path", &R::rel_path),
                     req("abs_path", &R::abs_path), req("action", &R::action), req("kind", &R::kind),
                     opt("bytes_written", &R::bytes_written));
}

struct IdeCopyResult {
    std::string repo_path;
    std::string from_rel_path;
    std::string to_rel_path;
    std::string from_abs_path;
    std::string to_abs_path;
    std::string kind;  // "file"
    std::uint64_t bytes_copied = 0;
};

constexpr auto record_fields(const IdeCopyResult*) {
    using namespace records;
    using R = IdeCopyResult;
    return record<R>("IdeCopyResult", req("repo_path", &R::repo_path), req("from_rel_path", &R::from_rel_path),
                     req("to_rel_path", &R::to_rel_path), req("from_abs_path", &R::from_abs_path),
                     req("to_abs_path", &R::to_abs_path), req("kind", &R::kind), req("bytes_copied", &R::bytes_copied));
}

struct IdeMoveResult {
    std::string repo_path;
    std::string from_rel_path;
    std::string to_rel_path;
    std::string from_abs_path;
    std::string to_abs_path;
    std::string kind;  // "file" or "directory"
};

constexpr auto record_fields(const IdeMoveResult*) {
    using namespace records;
    using R = IdeMoveResult;
    return record<R>("IdeMoveResult", req("repo_path", &R::repo_path), req("from_rel_path", &R::from_rel_path),
                     req("to_rel_path", &R::to_rel_path), req("from_abs_path", &R::from_abs_path),
                     req("to_abs_path", &R::to_abs_path), req("kind", &R::kind));
}

struct IdeDeleteResult {
    std::string repo_path;
    std::string rel_path;
    std::string quarantined_rel_path;  // ".qvx-trash/<stamp>-<id>/<rel_path>"
    std::string quarantined_abs_path;
    std::string kind;
};

constexpr auto record_fields(const IdeDeleteResult*) {
    using namespace records;
    using R = IdeDeleteResult;
    return record<R>("IdeDeleteResult", req("repo_path", &R::repo_path), req("rel_path", &R::rel_path),
                     req("quarantined_rel_path", &R::quarantined_rel_path),
                     req("quarantined_abs_path", &R::quarantined_abs_path), req("kind", &R::kind));
}

// In every refusal below "{}" is the normalised path; all come before anything is changed.
// A file written over keeps its permission bits. Throws the path gate's errors; Invalid "path
// '{}' already exists" (without `overwrite`), "path '{}' is a directory"; the atomic write's
// errors; Io when a folder cannot be made.
IdeCreateResult ide_create_file(const std::filesystem::path& root, std::string_view rel,
                                std::optional<std::string_view> content, bool overwrite);

// Throws the path gate's errors, Invalid "path '{}' already exists", or Io.
IdeCreateResult ide_create_directory(const std::filesystem::path& root, std::string_view rel);

// The source's bytes written to the target through the atomic write, with the source's
// permission bits. Throws the path gate's errors; Invalid "path '{}' is not a file" (source, or
// an existing target), "cannot copy a file onto itself", "path '{}' already exists", "parent
// directory missing for '{}'"; Io.
IdeCopyResult ide_copy_file(const std::filesystem::path& root, std::string_view from, std::string_view to,
                            bool overwrite);

// One rename, never over an existing entry. Throws the path gate's errors; Invalid "path '{}'
// already exists", "parent directory missing for '{}'", "cannot move a directory into itself";
// Io.
IdeMoveResult ide_move_path(const std::filesystem::path& root, std::string_view from, std::string_view to);

// Where quarantine_entry put an entry.
struct QuarantinedEntry {
    std::string rel_path;  // ".qvx-trash/<stamp>-<id>/<rel_path>"
    std::filesystem::path abs_path;
};

// Moves an existing entry (as ide_path_kind gave it) with one rename into
// ".qvx-trash/<UTC %Y%m%dT%H%M%SZ>-<32 hex digits>/<rel>", its folders made first, and makes sure
// the repository's info/exclude holds "/.qvx-trash/", so that "add all" never commits it. Throws
// Io when a folder cannot be made; the rename's errno as its error, with nothing moved (ENOTDIR
// when something else than a folder, a link a clone brought for one, stands at ".qvx-trash").
std::expected<QuarantinedEntry, int> quarantine_entry(const std::filesystem::path& root, const ResolvedRepoEntry& entry);

// The entry quarantined (quarantine_entry). Throws ide_path_kind's errors, Io when a folder cannot
// be made, Other "could not quarantine '{}': {}" when the rename fails.
IdeDeleteResult ide_delete_path(const std::filesystem::path& root, std::string_view rel);

}  // namespace qm::ide
