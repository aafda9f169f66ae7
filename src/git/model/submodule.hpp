#pragma once
// The repository data model's submodule record: where a submodule stands against the
// superproject. Written forms and value rules as in git/model/commit.hpp.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::git {

// A submodule's state, by the first rule that applies: status unreadable or working folder
// uninitialised, its own index or files modified, untracked files in it, checked-out commit
// differs from the superproject's index, added/deleted/changed in the superproject's index,
// otherwise unchanged.
enum class SubmoduleStatus { needs_init, modified, untracked, uncommitted, needs_update, unchanged };

constexpr auto keyword_spellings(const SubmoduleStatus*) {
    return records::keyword<SubmoduleStatus>("SubmoduleStatus", {
                                                                    {SubmoduleStatus::needs_init, "needs_init"},
                                                                    {SubmoduleStatus::modified, "modified"},
                                                                    {SubmoduleStatus::untracked, "untracked"},
                                                                    {SubmoduleStatus::uncommitted, "uncommitted"},
                                                                    {SubmoduleStatus::needs_update, "needs_update"},
                                                                    {SubmoduleStatus::unchanged, "unchanged"},
                                                                });
}

struct SubmoduleInfo {
    std::string name;
    std::string path;
    std::string url;
    std::optional<std::string> branch;
    std::optional<std::string> head_oid;     // recorded in the superproject's HEAD
    std::optional<std::string> index_oid;    // recorded in the index
    std::optional<std::string> working_oid;  // checked out in its working folder
    bool initialized = false;
    bool has_workdir = false;
    SubmoduleStatus status = SubmoduleStatus::unchanged;

    bool operator==(const SubmoduleInfo&) const = default;
};

constexpr auto record_fields(const SubmoduleInfo*) {
    using namespace records;
    return record<SubmoduleInfo>("SubmoduleInfo",
                                 req("name", &SubmoduleInfo::name),
                                 req("path", &SubmoduleInfo::path),
                                 req("url", &SubmoduleInfo::url),
                                 opt("branch", &SubmoduleInfo::branch),
                                 opt("head_oid", &SubmoduleInfo::head_oid),
                                 opt("index_oid", &SubmoduleInfo::index_oid),
                                 opt("working_oid", &SubmoduleInfo::working_oid),
                                 req("initialized", &SubmoduleInfo::initialized),
                                 req("has_workdir", &SubmoduleInfo::has_workdir),
                                 req("status", &SubmoduleInfo::status));
}

}  // namespace qm::git
