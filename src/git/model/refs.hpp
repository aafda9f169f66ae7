#pragma once
// The repository data model's reference records: branches (one repository's or many
// repositories'), stash entries, references by kind and tags. Written forms and value rules as in
// git/model/commit.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::git {

// One branch.
struct BranchInfo {
    std::string name;  // short name; "remote/branch" for a remote-tracking branch
    bool is_head = false;
    bool is_remote = false;
    std::optional<std::string> upstream;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    std::optional<std::string> last_commit_summary;
    std::optional<std::int64_t> last_commit_timestamp;

    bool operator==(const BranchInfo&) const = default;
};

constexpr auto record_fields(const BranchInfo*) {
    using namespace records;
    return record<BranchInfo>("BranchInfo",
                              req("name", &BranchInfo::name),
                              req("is_head", &BranchInfo::is_head),
                              req("is_remote", &BranchInfo::is_remote),
                              opt("upstream", &BranchInfo::upstream),
                              req("ahead", &BranchInfo::ahead),
                              req("behind", &BranchInfo::behind),
                              opt("last_commit_summary", &BranchInfo::last_commit_summary),
                              opt("last_commit_timestamp", &BranchInfo::last_commit_timestamp));
}

struct BranchList {
    std::vector<BranchInfo> local;
    std::vector<BranchInfo> remote;

    bool operator==(const BranchList&) const = default;
};

constexpr auto record_fields(const BranchList*) {
    using namespace records;
    return record<BranchList>("BranchList", req("local", &BranchList::local), req("remote", &BranchList::remote));
}

// One repository's branches in a many-repository listing.
struct RepoBranches {
    std::string path;
    std::string name;  // as RepoStatus::name
    BranchList branches;
    std::optional<std::string> error;  // the error's display text when the branches could not be read

    bool operator==(const RepoBranches&) const = default;
};

constexpr auto record_fields(const RepoBranches*) {
    using namespace records;
    return record<RepoBranches>("RepoBranches",
                                req("path", &RepoBranches::path),
                                req("name", &RepoBranches::name),
                                req("branches", &RepoBranches::branches),
                                opt("error", &RepoBranches::error));
}

// One stash entry.
struct StashEntry {
    std::uint32_t index = 0;  // 0 is the newest
    std::string message;
    std::string oid;
    // The message without a leading "WIP on ", then without a leading "On ", up to its first
    // colon; none when there is no colon.
    std::optional<std::string> branch;
    bool branch_exists = false;
    std::int64_t timestamp = 0;
    std::uint32_t files = 0;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    std::string parent_oid;
    bool stale = false;  // now - timestamp >= 2592001

    bool operator==(const StashEntry&) const = default;
};

constexpr auto record_fields(const StashEntry*) {
    using namespace records;
    return record<StashEntry>("StashEntry",
                              req("index", &StashEntry::index),
                              req("message", &StashEntry::message),
                              req("oid", &StashEntry::oid),
                              opt("branch", &StashEntry::branch),
                              req("branch_exists", &StashEntry::branch_exists),
                              req("timestamp", &StashEntry::timestamp),
                              req("files", &StashEntry::files),
                              req("additions", &StashEntry::additions),
                              req("deletions", &StashEntry::deletions),
                              req("parent_oid", &StashEntry::parent_oid),
                              req("stale", &StashEntry::stale));
}

enum class RefKind { head, branch, remote, tag };

constexpr auto keyword_spellings(const RefKind*) {
    return records::keyword<RefKind>("RefKind", {
                                                    {RefKind::head, "head"},
                                                    {RefKind::branch, "branch"},
                                                    {RefKind::remote, "remote"},
                                                    {RefKind::tag, "tag"},
                                                });
}

// One reference; a listing starts with HEAD, then branches, remote-tracking branches and tags.
struct RefInfo {
    std::string name;  // without "refs/heads/", "refs/remotes/" or "refs/tags/"
    RefKind kind = RefKind::branch;
    bool is_head = false;  // the HEAD entry and the branch HEAD points to

    bool operator==(const RefInfo&) const = default;
};

constexpr auto record_fields(const RefInfo*) {
    using namespace records;
    return record<RefInfo>("RefInfo",
                           req("name", &RefInfo::name),
                           req("kind", &RefInfo::kind),
                           req("is_head", &RefInfo::is_head));
}

// One tag. For a tag without a tagger the tagger fields come from the commit it leads to.
struct TagInfo {
    std::string name;        // without "refs/tags/"
    std::string oid;         // what the reference points to (the tag object of an annotated tag)
    std::string target_oid;  // the tagged object
    bool is_annotated = false;
    std::optional<std::string> message;
    std::optional<std::string> tagger_name;
    std::optional<std::string> tagger_email;
    std::optional<std::int64_t> tagger_timestamp;
    std::optional<std::string> last_commit_summary;

    bool operator==(const TagInfo&) const = default;
};

constexpr auto record_fields(const TagInfo*) {
    using namespace records;
    return record<TagInfo>("TagInfo",
                           req("name", &TagInfo::name),
                           req("oid", &TagInfo::oid),
                           req("target_oid", &TagInfo::target_oid),
                           req("is_annotated", &TagInfo::is_annotated),
                           opt("message", &TagInfo::message),
                           opt("tagger_name", &TagInfo::tagger_name),
                           opt("tagger_email", &TagInfo::tagger_email),
                           opt("tagger_timestamp", &TagInfo::tagger_timestamp),
                           opt("last_commit_summary", &TagInfo::last_commit_summary));
}

}  // namespace qm::git
