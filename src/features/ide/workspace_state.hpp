#pragma once
// The short summary the IDE shows when it opens a repository: its canonical root, whether it is
// trusted, how many files the workspace walk sees, which conventional source folders exist and
// which folder names the walk skips. Computed on every call.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ide {

struct IdeWorkspaceState {
    std::string repo_path;
    bool trusted = false;
    std::uint64_t file_count = 0;  // regular files the walk sees, at most kWorkspaceFileCap
    bool file_count_truncated = false;
    std::vector<std::string> source_roots;  // candidate order; ["."] when none exists
    std::vector<std::string> ignored_dirs;  // kIgnoredDirs
};

constexpr auto record_fields(const IdeWorkspaceState*) {
    using namespace records;
    using R = IdeWorkspaceState;
    return record<R>("IdeWorkspaceState", req("repo_path", &R::repo_path), req("trusted", &R::trusted),
                     req("file_count", &R::file_count), req("file_count_truncated", &R::file_count_truncated),
                     req("source_roots", &R::source_roots), req("ignored_dirs", &R::ignored_dirs));
}

inline constexpr std::uint64_t kWorkspaceFileCap = 100000;

struct FileCount {
    std::uint64_t count = 0;
    bool truncated = false;  // the walk stopped at kWorkspaceFileCap
};

// Regular files of the workspace walk; unreadable parts are passed over.
FileCount count_workspace_files(const std::filesystem::path& root);

// The conventional source folders present (links followed), in candidate order; ["."] when none.
std::vector<std::string> detect_source_roots(const std::filesystem::path& root);

// The summary of a canonical root. Throws load_ide_trust_record's errors.
IdeWorkspaceState workspace_state(const std::filesystem::path& root);

}  // namespace qm::ide
