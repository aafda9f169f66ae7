#pragma once
// The repository data model's record of the files a commit changed against its first parent.
// Written forms and value rules as in git/model/commit.hpp.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::git {

// How a file changed in a commit against its first parent (libgit2's delta kinds).
enum class ChangeStatus { unmodified, added, deleted, modified, renamed, copied, ignored, untracked, type_changed, unreadable, conflicted };

constexpr auto keyword_spellings(const ChangeStatus*) {
    return records::keyword<ChangeStatus>("ChangeStatus", {
                                                              {ChangeStatus::unmodified, "unmodified"},
                                                              {ChangeStatus::added, "added"},
                                                              {ChangeStatus::deleted, "deleted"},
                                                              {ChangeStatus::modified, "modified"},
                                                              {ChangeStatus::renamed, "renamed"},
                                                              {ChangeStatus::copied, "copied"},
                                                              {ChangeStatus::ignored, "ignored"},
                                                              {ChangeStatus::untracked, "untracked"},
                                                              {ChangeStatus::type_changed, "type_changed"},
                                                              {ChangeStatus::unreadable, "unreadable"},
                                                              {ChangeStatus::conflicted, "conflicted"},
                                                          });
}

// One file changed by a commit against its first parent.
struct CommitFileChange {
    std::string path;                     // after the change
    std::optional<std::string> old_path;  // before a rename or copy
    ChangeStatus status = ChangeStatus::modified;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    bool binary = false;

    bool operator==(const CommitFileChange&) const = default;
};

constexpr auto record_fields(const CommitFileChange*) {
    using namespace records;
    return record<CommitFileChange>("CommitFileChange",
                                    req("path", &CommitFileChange::path),
                                    opt("old_path", &CommitFileChange::old_path),
                                    req("status", &CommitFileChange::status),
                                    req("additions", &CommitFileChange::additions),
                                    req("deletions", &CommitFileChange::deletions),
                                    req("binary", &CommitFileChange::binary));
}

}  // namespace qm::git
