#pragma once
// The repository data model: the plain records through which the program describes a repository
// (status, commits, branches, references, tags, stashes, blame, history, submodules, large-file
// statistics, conflicts, rebase plans). They are computed from the repository on every call and
// never stored.
//
// Written forms (records::to_json / ipc::record_answer): one compact JSON object per record, its
// keys exactly the field names below in declaration order; every key is always written and an
// absent value is written as null; lists are arrays, also when empty. The bridge's value routes
// write the same records with {.sorted_keys = true}.
//
// Value rules every producer keeps:
// - Counts are unsigned 32-bit, sizes unsigned 64-bit, times signed 64-bit seconds since
//   1970-01-01 UTC (a commit's committer time where a commit is meant).
// - An "oid" is the 40-digit lower-case hexadecimal id; a short id its first 8 characters.
// - Names, e-mail addresses, summaries and messages marked "text from Git" are "" when the bytes
//   are not valid UTF-8 (git::text_or_empty in git/libgit2.hpp); the writer refuses invalid UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/record.hpp"

namespace qm::git {

// One commit.
struct CommitInfo {
    std::string oid;
    std::string short_oid;
    std::string summary;       // the first paragraph of the message; text from Git
    std::string author_name;   // text from Git
    std::string author_email;  // text from Git
    std::int64_t timestamp = 0;  // committer time
    std::vector<std::string> parents;  // in parent order; empty for a root commit

    bool operator==(const CommitInfo&) const = default;
};

constexpr auto record_fields(const CommitInfo*) {
    using namespace records;
    return record<CommitInfo>("CommitInfo",
                              req("oid", &CommitInfo::oid),
                              req("short_oid", &CommitInfo::short_oid),
                              req("summary", &CommitInfo::summary),
                              req("author_name", &CommitInfo::author_name),
                              req("author_email", &CommitInfo::author_email),
                              req("timestamp", &CommitInfo::timestamp),
                              req("parents", &CommitInfo::parents));
}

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
                              opt("last_fetched", &RepoStatus::last_fetched));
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

// One line of a blamed file; lines without a blame hunk are left out, the others keep their
// numbers.
struct BlameLine {
    std::uint32_t line_number = 0;  // from 1
    std::string commit_oid;
    std::string commit_short_oid;
    std::string author_name;   // text from Git
    std::string author_email;  // text from Git
    std::int64_t timestamp = 0;
    std::string summary;
    std::string content;

    bool operator==(const BlameLine&) const = default;
};

constexpr auto record_fields(const BlameLine*) {
    using namespace records;
    return record<BlameLine>("BlameLine",
                             req("line_number", &BlameLine::line_number),
                             req("commit_oid", &BlameLine::commit_oid),
                             req("commit_short_oid", &BlameLine::commit_short_oid),
                             req("author_name", &BlameLine::author_name),
                             req("author_email", &BlameLine::author_email),
                             req("timestamp", &BlameLine::timestamp),
                             req("summary", &BlameLine::summary),
                             req("content", &BlameLine::content));
}

// How a followed file changed in one commit; any other change counts as modified.
enum class ChangeKind { added, deleted, modified, renamed, copied };

constexpr auto keyword_spellings(const ChangeKind*) {
    return records::keyword<ChangeKind>("ChangeKind", {
                                                          {ChangeKind::added, "added"},
                                                          {ChangeKind::deleted, "deleted"},
                                                          {ChangeKind::modified, "modified"},
                                                          {ChangeKind::renamed, "renamed"},
                                                          {ChangeKind::copied, "copied"},
                                                      });
}

// One commit that touched a file.
struct FileHistoryEntry {
    CommitInfo commit;
    ChangeKind change_kind = ChangeKind::modified;
    std::optional<std::string> old_path;  // for renamed and copied

    bool operator==(const FileHistoryEntry&) const = default;
};

constexpr auto record_fields(const FileHistoryEntry*) {
    using namespace records;
    return record<FileHistoryEntry>("FileHistoryEntry",
                                    req("commit", &FileHistoryEntry::commit),
                                    req("change_kind", &FileHistoryEntry::change_kind),
                                    opt("old_path", &FileHistoryEntry::old_path));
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

// One file extension in the large-file statistics.
struct LfsExtStat {
    std::string ext;
    std::uint64_t count = 0;
    std::uint64_t size_bytes = 0;

    bool operator==(const LfsExtStat&) const = default;
};

constexpr auto record_fields(const LfsExtStat*) {
    using namespace records;
    return record<LfsExtStat>("LfsExtStat",
                              req("ext", &LfsExtStat::ext),
                              req("count", &LfsExtStat::count),
                              req("size_bytes", &LfsExtStat::size_bytes));
}

// The blob ids of one conflicted path's index stages; none for a missing stage.
struct ConflictStageOids {
    std::optional<std::string> base_oid;    // stage 1
    std::optional<std::string> ours_oid;    // stage 2
    std::optional<std::string> theirs_oid;  // stage 3

    bool operator==(const ConflictStageOids&) const = default;
};

constexpr auto record_fields(const ConflictStageOids*) {
    using namespace records;
    return record<ConflictStageOids>("ConflictStageOids",
                                     opt("base_oid", &ConflictStageOids::base_oid),
                                     opt("ours_oid", &ConflictStageOids::ours_oid),
                                     opt("theirs_oid", &ConflictStageOids::theirs_oid));
}

// The operation in progress, by the first that applies: MERGE_HEAD; REBASE_HEAD, rebase-merge or
// rebase-apply; CHERRY_PICK_HEAD; REVERT_HEAD; otherwise unknown.
enum class MergeKind { merge, rebase, cherry_pick, revert, unknown };

constexpr auto keyword_spellings(const MergeKind*) {
    return records::keyword<MergeKind>("MergeKind", {
                                                        {MergeKind::merge, "merge"},
                                                        {MergeKind::rebase, "rebase"},
                                                        {MergeKind::cherry_pick, "cherry-pick"},
                                                        {MergeKind::revert, "revert"},
                                                        {MergeKind::unknown, "unknown"},
                                                    });
}

struct ConflictFile {
    std::string path;
    ConflictStageOids stages;
    MergeKind merge_kind = MergeKind::unknown;

    bool operator==(const ConflictFile&) const = default;
};

constexpr auto record_fields(const ConflictFile*) {
    using namespace records;
    return record<ConflictFile>("ConflictFile",
                                req("path", &ConflictFile::path),
                                req("stages", &ConflictFile::stages),
                                req("merge_kind", &ConflictFile::merge_kind));
}

// One commit of an interactive rebase plan.
struct RebaseStep {
    std::string oid;
    std::string short_oid;
    std::string action;  // "pick" in a freshly built plan
    std::string summary;
    std::string body;  // the whole message, leading empty lines skipped; "" when not UTF-8

    bool operator==(const RebaseStep&) const = default;
};

constexpr auto record_fields(const RebaseStep*) {
    using namespace records;
    return record<RebaseStep>("RebaseStep",
                              req("oid", &RebaseStep::oid),
                              req("short_oid", &RebaseStep::short_oid),
                              req("action", &RebaseStep::action),
                              req("summary", &RebaseStep::summary),
                              req("body", &RebaseStep::body));
}

}  // namespace qm::git
