#pragma once
// The problems of one repository for the editor: merge-conflict markers found without any outside
// program (always), then, in a trusted repository only, the project's own checks: the TypeScript
// compiler over a root tsconfig.json, Node's syntax check, `cargo check`, `php -l` and Python's own
// parser, one program at a time in the root, each under a time limit.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "features/ide/diagnostics_records.hpp"

namespace qm::ide {

// The repository-relative path a tool printed: an absolute path under the root, or a relative
// one the path rules accept; nothing otherwise.
std::optional<std::string> tool_path_to_rel_path(const std::filesystem::path& root, std::string_view text);

// The run of ASCII digits right after the first `marker` in `text`, as a number; nothing when
// there is none or it does not fit 32 bits.
std::optional<std::uint32_t> number_after_marker(std::string_view text, std::string_view marker);

// The diagnostics of a canonical root, at most `limit` (effective_limit's rule). Throws
// load_ide_trust_record's errors; every other problem becomes a note.
IdeProjectDiagnostics collect_project_diagnostics(const std::filesystem::path& root,
                                                  std::optional<std::uint32_t> max_diagnostics);

}  // namespace qm::ide
