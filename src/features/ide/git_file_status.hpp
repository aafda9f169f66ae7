#pragma once
// The IDE's record of one file's Git status, as the editor's Git view and the IDE's own staging
// commands report it. Every field is a text and always written.
#include <string>

#include "core/records/fields.hpp"

namespace qm::ide {

struct IdeGitFileStatus {
    std::string repo_path;  // the canonical repository folder as text
    std::string rel_path;   // the file, relative to it, "/" as separator
    std::string status;
    std::string index_status;
    std::string worktree_status;
    std::string raw;

    bool operator==(const IdeGitFileStatus&) const = default;
};

constexpr auto record_fields(const IdeGitFileStatus*) {
    using namespace records;
    return record<IdeGitFileStatus>("IdeGitFileStatus",
                                    req("repo_path", &IdeGitFileStatus::repo_path),
                                    req("rel_path", &IdeGitFileStatus::rel_path),
                                    req("status", &IdeGitFileStatus::status),
                                    req("index_status", &IdeGitFileStatus::index_status),
                                    req("worktree_status", &IdeGitFileStatus::worktree_status),
                                    req("raw", &IdeGitFileStatus::raw));
}

}  // namespace qm::ide
