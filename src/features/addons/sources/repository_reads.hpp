#pragma once
// The host's reads of a user's repository for an add-on: the files its workspace source
// matches, under fixed limits, and the paths that changed against the working tree or the
// upstream. Each ends with its whole result or a failure code and sentence, never a cut result.
// Secret-looking files (".env" and its variants, private keys, credentials) are neither read
// nor listed. A read holds no lock: the gate checks and audits under the registry lock, the
// read itself runs outside it.
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "features/addons/registry/repository_reads.hpp"

namespace qm::addons {

// The pattern language of add-on sources: "/"-separated segments, "*" inside a segment, "**"
// for any number of segments.
bool match_path_glob(std::string_view pattern, std::string_view path);

// Files never read for an add-on: ".env" and ".env.*" (but the shareable templates ".env.test",
// ".env.dist", ".env.sample", ".env.example", ".env.template"), and private keys and credential
// files ("id_rsa*", "*.pem", ".npmrc", ".pgpass", ...).
bool is_env_secret_file(std::string_view name);

// A safe repository-relative path: 1 to 512 bytes, no "\\", ":", control character, leading
// "/", empty, "." or ".." segment.
bool is_safe_repo_path(std::string_view path);

// The bounded read of the files the source's patterns match.
std::expected<WorkspaceReadResult, SourceReadError> read_workspace_files(std::string_view repository,
                                                                        const WorkspaceSource& source,
                                                                        const WorkspaceReadLimits& limits);

// The changed paths, sorted and unique, at most `max_paths`.
std::expected<ChangedReadResult, SourceReadError> read_changed_paths(std::string_view repository,
                                                                    ChangedAgainst against, std::size_t max_paths);

// Appends one file's block: "=== path ===", a line feed, the content and a line feed unless the
// content already ends with one.
void append_file_block(std::string& text, std::string_view path, std::string_view content);

// The "qvx.skipped-files" argument text (at most 200 lines, then "more {}"), and the note for
// the user ("QVX left out ... from this read."); none when nothing was skipped.
std::optional<std::string> skipped_files_argument(std::span<const SkippedFile> skipped);
std::optional<std::string> skipped_files_note(std::span<const SkippedFile> skipped);

// The reads this build runs with; fleet reads cover the repositories the settings' roots and
// extra paths hold, through a cache of their own.
std::shared_ptr<const RepositoryReads> host_repository_reads();

}  // namespace qm::addons
