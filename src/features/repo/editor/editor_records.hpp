#pragma once
// The records of the editor's Git view: what the front end sends (a diff target, a hunk
// selection) and what the six editor commands answer. Every record is written as one compact
// JSON object, its keys in declaration order, every key always present (null for an absent
// value, [] for an empty list).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "git/model/history.hpp"
#include "features/ide/git_file_status.hpp"
#include "core/records/fields.hpp"

namespace qm::repo {

using ide::IdeGitFileStatus;

// The comparison point of an editor diff: "worktree" (working tree against the index), "index"
// (index against HEAD), or a revision the working tree is compared with ("head", "branch",
// "commit", "tag"). Read from an object or a three-element array.
struct IdeGitDiffTarget {
    std::string kind;
    std::optional<std::string> name;
    std::optional<std::string> revspec;

    bool operator==(const IdeGitDiffTarget&) const = default;
};

constexpr auto record_fields(const IdeGitDiffTarget*) {
    using namespace records;
    return record<IdeGitDiffTarget>("IdeGitDiffTarget",
                                    req("kind", &IdeGitDiffTarget::kind),
                                    opt("name", &IdeGitDiffTarget::name),
                                    opt("revspec", &IdeGitDiffTarget::revspec));
}

// One changed line beside the editor's line numbers: "added", "deleted" or "modified".
struct IdeGitChangedRange {
    std::string kind;
    std::uint32_t start_line = 0;  // in the compared (new) file; a deletion's position there
    std::uint32_t end_line = 0;    // equal to start_line
    std::optional<std::uint32_t> old_start_line;  // a deleted line's number in the old file
    std::optional<std::uint32_t> old_end_line;
    std::optional<std::string> hunk_id;

    bool operator==(const IdeGitChangedRange&) const = default;
};
using IdeGitChangedLine = IdeGitChangedRange;

constexpr auto record_fields(const IdeGitChangedRange*) {
    using namespace records;
    return record<IdeGitChangedRange>("IdeGitChangedRange",
                                      req("kind", &IdeGitChangedRange::kind),
                                      req("start_line", &IdeGitChangedRange::start_line),
                                      req("end_line", &IdeGitChangedRange::end_line),
                                      opt("old_start_line", &IdeGitChangedRange::old_start_line),
                                      opt("old_end_line", &IdeGitChangedRange::old_end_line),
                                      opt("hunk_id", &IdeGitChangedRange::hunk_id));
}

// One hunk of an editor diff.
struct IdeGitDiffHunk {
    std::string id;      // "<rel_path>:<new start>:<old start>"
    std::string header;  // the "@@" line as Git wrote it
    std::uint32_t old_start_line = 0;
    std::uint32_t old_line_count = 0;
    std::uint32_t new_start_line = 0;
    std::uint32_t new_line_count = 0;
    std::uint32_t start_line = 0;  // smallest start_line of its changed lines
    std::uint32_t end_line = 0;    // largest
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    std::string patch;  // the header and body lines, each ending in "\n"

    bool operator==(const IdeGitDiffHunk&) const = default;
};

constexpr auto record_fields(const IdeGitDiffHunk*) {
    using namespace records;
    return record<IdeGitDiffHunk>("IdeGitDiffHunk",
                                  req("id", &IdeGitDiffHunk::id),
                                  req("header", &IdeGitDiffHunk::header),
                                  req("old_start_line", &IdeGitDiffHunk::old_start_line),
                                  req("old_line_count", &IdeGitDiffHunk::old_line_count),
                                  req("new_start_line", &IdeGitDiffHunk::new_start_line),
                                  req("new_line_count", &IdeGitDiffHunk::new_line_count),
                                  req("start_line", &IdeGitDiffHunk::start_line),
                                  req("end_line", &IdeGitDiffHunk::end_line),
                                  req("additions", &IdeGitDiffHunk::additions),
                                  req("deletions", &IdeGitDiffHunk::deletions),
                                  req("patch", &IdeGitDiffHunk::patch));
}

// The changed lines and hunks of one file against a target.
struct IdeGitChangedLines {
    std::string repo_path;
    std::string rel_path;
    IdeGitDiffTarget target;
    std::vector<IdeGitChangedRange> lines;
    std::vector<IdeGitDiffHunk> hunks;
    std::uint32_t additions = 0;
    std::uint32_t deletions = 0;
    bool binary = false;
    bool truncated = false;

    bool operator==(const IdeGitChangedLines&) const = default;
};

constexpr auto record_fields(const IdeGitChangedLines*) {
    using namespace records;
    return record<IdeGitChangedLines>("IdeGitChangedLines",
                                      req("repo_path", &IdeGitChangedLines::repo_path),
                                      req("rel_path", &IdeGitChangedLines::rel_path),
                                      req("target", &IdeGitChangedLines::target),
                                      req("lines", &IdeGitChangedLines::lines),
                                      req("hunks", &IdeGitChangedLines::hunks),
                                      req("additions", &IdeGitChangedLines::additions),
                                      req("deletions", &IdeGitChangedLines::deletions),
                                      req("binary", &IdeGitChangedLines::binary),
                                      req("truncated", &IdeGitChangedLines::truncated));
}

// The hunk the editor points at: by id, by a line range it must enclose, or as patch text.
struct IdeGitHunkSelection {
    std::optional<std::string> hunk_id;
    std::uint32_t start_line = 0;
    std::uint32_t end_line = 0;
    std::optional<std::string> patch;

    bool operator==(const IdeGitHunkSelection&) const = default;
};

constexpr auto record_fields(const IdeGitHunkSelection*) {
    using namespace records;
    return record<IdeGitHunkSelection>("IdeGitHunkSelection",
                                       opt("hunk_id", &IdeGitHunkSelection::hunk_id),
                                       req("start_line", &IdeGitHunkSelection::start_line),
                                       req("end_line", &IdeGitHunkSelection::end_line),
                                       opt("patch", &IdeGitHunkSelection::patch));
}

// One blamed line of the open file.
struct IdeGitBlameLine {
    std::string rel_path;
    std::uint32_t line_number = 0;
    std::string commit_oid;
    std::string commit_short_oid;
    std::string author_name;
    std::string author_email;
    std::int64_t timestamp = 0;
    std::string summary;
    std::string content;

    bool operator==(const IdeGitBlameLine&) const = default;
};

constexpr auto record_fields(const IdeGitBlameLine*) {
    using namespace records;
    return record<IdeGitBlameLine>("IdeGitBlameLine",
                                   req("rel_path", &IdeGitBlameLine::rel_path),
                                   req("line_number", &IdeGitBlameLine::line_number),
                                   req("commit_oid", &IdeGitBlameLine::commit_oid),
                                   req("commit_short_oid", &IdeGitBlameLine::commit_short_oid),
                                   req("author_name", &IdeGitBlameLine::author_name),
                                   req("author_email", &IdeGitBlameLine::author_email),
                                   req("timestamp", &IdeGitBlameLine::timestamp),
                                   req("summary", &IdeGitBlameLine::summary),
                                   req("content", &IdeGitBlameLine::content));
}

// One commit of the open file's history (its parents are not carried).
struct IdeGitHistoryEntry {
    std::string commit_oid;
    std::string commit_short_oid;
    std::string summary;
    std::string author_name;
    std::string author_email;
    std::int64_t timestamp = 0;
    git::ChangeKind change_kind = git::ChangeKind::modified;
    std::optional<std::string> old_path;

    bool operator==(const IdeGitHistoryEntry&) const = default;
};
using IdeGitFileHistoryEntry = IdeGitHistoryEntry;

constexpr auto record_fields(const IdeGitHistoryEntry*) {
    using namespace records;
    return record<IdeGitHistoryEntry>("IdeGitHistoryEntry",
                                      req("commit_oid", &IdeGitHistoryEntry::commit_oid),
                                      req("commit_short_oid", &IdeGitHistoryEntry::commit_short_oid),
                                      req("summary", &IdeGitHistoryEntry::summary),
                                      req("author_name", &IdeGitHistoryEntry::author_name),
                                      req("author_email", &IdeGitHistoryEntry::author_email),
                                      req("timestamp", &IdeGitHistoryEntry::timestamp),
                                      req("change_kind", &IdeGitHistoryEntry::change_kind),
                                      opt("old_path", &IdeGitHistoryEntry::old_path));
}

// ---- the five answers ---------------------------------------------------------------------

// ide_git_diff_for_target: Git's raw diff of the file against the target.
struct IdeGitTargetDiff {
    std::string repo_path;
    std::string rel_path;
    IdeGitDiffTarget target;
    std::string diff;  // at most kEditorDiffMaxBytes
    bool binary = false;
    bool truncated = false;
    std::optional<std::int32_t> exit_code;  // none when a signal ended Git
    std::string stderr;                     // at most kEditorStderrMaxBytes

    bool operator==(const IdeGitTargetDiff&) const = default;
};

constexpr auto record_fields(const IdeGitTargetDiff*) {
    using namespace records;
    return record<IdeGitTargetDiff>("IdeGitTargetDiff",
                                    req("repo_path", &IdeGitTargetDiff::repo_path),
                                    req("rel_path", &IdeGitTargetDiff::rel_path),
                                    req("target", &IdeGitTargetDiff::target),
                                    req("diff", &IdeGitTargetDiff::diff),
                                    req("binary", &IdeGitTargetDiff::binary),
                                    req("truncated", &IdeGitTargetDiff::truncated),
                                    opt("exit_code", &IdeGitTargetDiff::exit_code),
                                    req("stderr", &IdeGitTargetDiff::stderr));
}

// ide_git_inline_blame: the blame of a line range; start_line and end_line echo the request.
struct IdeGitInlineBlame {
    std::string repo_path;
    std::string rel_path;
    std::optional<std::string> revspec;
    std::optional<std::uint32_t> start_line;
    std::optional<std::uint32_t> end_line;
    std::vector<IdeGitBlameLine> lines;
    bool truncated = false;

    bool operator==(const IdeGitInlineBlame&) const = default;
};

constexpr auto record_fields(const IdeGitInlineBlame*) {
    using namespace records;
    return record<IdeGitInlineBlame>("IdeGitInlineBlame",
                                     req("repo_path", &IdeGitInlineBlame::repo_path),
                                     req("rel_path", &IdeGitInlineBlame::rel_path),
                                     opt("revspec", &IdeGitInlineBlame::revspec),
                                     opt("start_line", &IdeGitInlineBlame::start_line),
                                     opt("end_line", &IdeGitInlineBlame::end_line),
                                     req("lines", &IdeGitInlineBlame::lines),
                                     req("truncated", &IdeGitInlineBlame::truncated));
}

// ide_git_editor_context: everything the view shows when a file is opened.
struct IdeGitEditorContext {
    std::string repo_path;
    std::string rel_path;
    std::optional<std::string> branch;
    std::optional<std::string> upstream;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    std::optional<IdeGitFileStatus> file_status;
    IdeGitDiffTarget default_target;
    std::vector<IdeGitDiffTarget> available_targets;
    std::optional<IdeGitChangedLines> changed_lines;
    std::optional<IdeGitBlameLine> current_blame;
    std::vector<IdeGitHistoryEntry> history;
    std::vector<std::string> notes;

    bool operator==(const IdeGitEditorContext&) const = default;
};

constexpr auto record_fields(const IdeGitEditorContext*) {
    using namespace records;
    return record<IdeGitEditorContext>("IdeGitEditorContext",
                                       req("repo_path", &IdeGitEditorContext::repo_path),
                                       req("rel_path", &IdeGitEditorContext::rel_path),
                                       opt("branch", &IdeGitEditorContext::branch),
                                       opt("upstream", &IdeGitEditorContext::upstream),
                                       req("ahead", &IdeGitEditorContext::ahead),
                                       req("behind", &IdeGitEditorContext::behind),
                                       opt("file_status", &IdeGitEditorContext::file_status),
                                       req("default_target", &IdeGitEditorContext::default_target),
                                       req("available_targets", &IdeGitEditorContext::available_targets),
                                       opt("changed_lines", &IdeGitEditorContext::changed_lines),
                                       opt("current_blame", &IdeGitEditorContext::current_blame),
                                       req("history", &IdeGitEditorContext::history),
                                       req("notes", &IdeGitEditorContext::notes));
}

// ide_git_apply_hunk_action: what was done to one hunk and the file's status afterwards.
struct IdeGitHunkActionResult {
    std::string repo_path;
    std::string rel_path;
    std::string action;         // trimmed, lower-cased
    IdeGitHunkSelection hunk;   // as received
    IdeGitFileStatus status;
    std::optional<std::string> patch;  // the complete patch applied (or copied)
    bool changed = false;              // `git apply` ran and succeeded

    bool operator==(const IdeGitHunkActionResult&) const = default;
};

constexpr auto record_fields(const IdeGitHunkActionResult*) {
    using namespace records;
    return record<IdeGitHunkActionResult>("IdeGitHunkActionResult",
                                          req("repo_path", &IdeGitHunkActionResult::repo_path),
                                          req("rel_path", &IdeGitHunkActionResult::rel_path),
                                          req("action", &IdeGitHunkActionResult::action),
                                          req("hunk", &IdeGitHunkActionResult::hunk),
                                          req("status", &IdeGitHunkActionResult::status),
                                          opt("patch", &IdeGitHunkActionResult::patch),
                                          req("changed", &IdeGitHunkActionResult::changed));
}

// ide_git_editor_file_history: the commits that touched the file, newest first.
struct IdeGitFileHistory {
    std::string repo_path;
    std::string rel_path;
    std::vector<IdeGitHistoryEntry> entries;
    std::optional<std::uint32_t> limit;  // the limit in effect
    bool follow_renames = true;
    bool truncated = false;

    bool operator==(const IdeGitFileHistory&) const = default;
};

constexpr auto record_fields(const IdeGitFileHistory*) {
    using namespace records;
    return record<IdeGitFileHistory>("IdeGitFileHistory",
                                     req("repo_path", &IdeGitFileHistory::repo_path),
                                     req("rel_path", &IdeGitFileHistory::rel_path),
                                     req("entries", &IdeGitFileHistory::entries),
                                     opt("limit", &IdeGitFileHistory::limit),
                                     req("follow_renames", &IdeGitFileHistory::follow_renames),
                                     req("truncated", &IdeGitFileHistory::truncated));
}

}  // namespace qm::repo
