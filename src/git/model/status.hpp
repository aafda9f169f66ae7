#pragma once
// The repository data model's status records: a repository's summary (RepoStatus with its
// dirty counts, remotes and last commit) and the changed paths of a status walk. Written forms
// and value rules as in git/model/commit.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "git/model/commit.hpp"

namespace qm::git {

// One configured remote.
struct RemoteInfo {
    std::string name;
    std::string url;   // the fetch URL without user information; "" when none or not UTF-8
    std::string host;  // "unknown" when the URL names none

    bool operator==(const RemoteInfo&) const = default;
};

constexpr auto record_fields(const RemoteInfo*) {
    using namespace records;
    return record<RemoteInfo>("RemoteInfo",
                              req("name", &RemoteInfo::name),
                              req("url", &RemoteInfo::url),
                              req("host", &RemoteInfo::host));
}

// Counts over one status walk (untracked folders count once, ignored files never); one entry can
// count in several fields.
struct DirtyCounts {
    std::uint32_t staged = 0;      // any index change
    std::uint32_t unstaged = 0;    // working-tree modification, deletion, type change or rename
    std::uint32_t untracked = 0;   // new in the working tree
    std::uint32_t conflicted = 0;

    bool operator==(const DirtyCounts&) const = default;
};

constexpr auto record_fields(const DirtyCounts*) {
    using namespace records;
    return record<DirtyCounts>("DirtyCounts",
                               req("staged", &DirtyCounts::staged),
                               req("unstaged", &DirtyCounts::unstaged),
                               req("untracked", &DirtyCounts::untracked),
                               req("conflicted", &DirtyCounts::conflicted));
}

// The summary of one repository (git/status.hpp computes it).
struct RepoStatus {
    std::string path;  // as the caller gave it
    std::string name;  // the path's last component; "?" when it has none or it is not UTF-8
    // HEAD's short name; "HEAD" when detached; the unborn branch's name; none when not UTF-8.
    std::optional<std::string> branch;
    bool detached = false;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    std::optional<std::string> upstream;  // "remote/branch"
    DirtyCounts dirty;
    std::optional<CommitInfo> last_commit;
    std::vector<RemoteInfo> remotes;
    std::uint32_t stashes = 0;
    std::optional<std::int64_t> last_fetched;  // FETCH_HEAD's modification time
    // Written only as true. A shallow clone: its history is cut where the clone or a fetch
    // stopped (the commits there have no parents), so counts over its history stop there.
    std::optional<bool> shallow;
    // A sparse checkout: tracked files outside its patterns are not in the working tree.
    std::optional<bool> sparse_checkout;

    bool operator==(const RepoStatus&) const = default;
};

constexpr auto record_fields(const RepoStatus*) {
    using namespace records;
    return record<RepoStatus>("RepoStatus",
                              req("path", &RepoStatus::path),
                              req("name", &RepoStatus::name),
                              opt("branch", &RepoStatus::branch),
                              req("detached", &RepoStatus::detached),
                              req("ahead", &RepoStatus::ahead),
                              req("behind", &RepoStatus::behind),
                              opt("upstream", &RepoStatus::upstream),
                              req("dirty", &RepoStatus::dirty),
                              opt("last_commit", &RepoStatus::last_commit),
                              req("remotes", &RepoStatus::remotes),
                              req("stashes", &RepoStatus::stashes),
                              opt("last_fetched", &RepoStatus::last_fetched),
                              opt("shallow", &RepoStatus::shallow).omit_when_absent(),
                              opt("sparse_checkout", &RepoStatus::sparse_checkout).omit_when_absent());
}

// One changed path of a status walk. `status_code` is two characters: the index state ("A" new,
// "M" modified, "D" deleted, "R" renamed, "T" type change, else " "), then the working-tree
// state ("?" untracked, "M", "D", "R", "T", else " "), each by the first rule that applies.
struct FileEntry {
    std::string path;
    std::string status_code;
    bool staged = false;
    bool unstaged = false;
    bool is_new = false;        // new in the index or untracked
    bool is_deleted = false;    // deleted in the index or in the working tree
    bool is_renamed = false;    // renamed in the index or in the working tree
    bool is_conflicted = false;
    std::optional<std::string> old_path;  // the path before a rename, when it differs

    bool operator==(const FileEntry&) const = default;
};

constexpr auto record_fields(const FileEntry*) {
    using namespace records;
    return record<FileEntry>("FileEntry",
                             req("path", &FileEntry::path),
                             req("status_code", &FileEntry::status_code),
                             req("staged", &FileEntry::staged),
                             req("unstaged", &FileEntry::unstaged),
                             req("is_new", &FileEntry::is_new),
                             req("is_deleted", &FileEntry::is_deleted),
                             req("is_renamed", &FileEntry::is_renamed),
                             req("is_conflicted", &FileEntry::is_conflicted),
                             opt("old_path", &FileEntry::old_path));
}

}  // namespace qm::git
