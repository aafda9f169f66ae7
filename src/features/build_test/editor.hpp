#pragma once
// The plain text editor's file access inside a repository: opening gives the UTF-8 text with its
// line ends turned into "\n" and how the file was stored (line-ending kind, byte-order mark, size,
// mode); saving writes the text back with the chosen line end, keeps each unchanged line's own
// end, restores the mark and the mode on request (a file saved over keeps its own mode), and
// replaces the file in one step through a temporary sibling. Paths are confined to the
// repository, links followed by the path gate's own walk. Saving refuses Git's folder (by name or
// through a link: "path '{}' is inside the Git folder and cannot be saved") and a link at the
// target ("path '{}' is a symbolic link: save the file it points to instead"); opening refuses a
// link into Git's folder ("path '{}' leads into the Git folder through a link").
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "features/build_test/editor_records.hpp"

namespace qm::build_test {

// The target of `rel` inside the folder `repo` (joined, links not resolved). Throws AppError
// RepoNotFound, Io, Invalid "rel_path is required" or "path '{}' escapes the repo root".
std::filesystem::path editor_resolve_path(const std::string& repo, const std::string& rel);

EditorFile editor_open(const std::string& repo, const std::string& rel);

EditorSaveResult editor_save(const std::string& repo, const std::string& rel, const std::string& content, EolKind eol,
                             bool has_bom, std::optional<std::uint32_t> mode);

// The dominant line end of the first 64 KiB of a text.
EolKind detect_eol(std::string_view text);

// The content's lines written with line ends: the old text's own end on each line kept from its
// start and end, `eol`'s elsewhere.
std::string editor_convert_line_endings(std::string_view content, std::optional<std::string_view> old_text, EolKind eol);

}  // namespace qm::build_test
