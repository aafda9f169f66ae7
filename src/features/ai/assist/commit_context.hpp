#pragma once
// The repository data the commit-message prompts carry: the staged changes as diff text within
// the byte budget, the recent authors of the current branch, and one existing commit's subject,
// body and diff. Only reads the repository. Blocking calls (libgit2 and `git` children): run
// them on the blocking pool or a task of their own.
//
// Diff text here is rendered line by line without file or hunk headers: "+" or "-" and the
// line for added and removed lines, " " and the line for context; binary notices and the
// end-of-file newline markers are left out, so a binary file contributes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::ai {

struct StagedContext {
    std::string diff;                 // "--- {path} ---\n" then the file's diff, per staged file
    std::vector<std::string> paths;   // every staged path in status order, also those cut off

    bool operator==(const StagedContext&) const = default;
};

// The staged files (git::repo_file_statuses) and their diffs, HEAD against the index. Reading a
// diff stops once the text holds kPromptDiffBudget bytes (later paths are still listed); the
// diff that meets the budget is cut on a character boundary and marked. A file whose diff cannot
// be read is listed without one. Throws the status read's AppError (RepoNotFound, Git).
StagedContext staged_diff_for_commit(const std::string& repo_path);

// The commits the contributor list looks at.
inline constexpr std::uint32_t kContributorCommits = 25;
inline constexpr std::size_t kContributorLimit = 8;

// "{name} <{email}>" of the authors of the newest `commits` commits from HEAD, each once (exact
// comparison), in log order, at most 8. Never fails: an unreadable history gives none.
std::vector<std::string> recent_contributors_block(const std::string& repo_path,
                                                   std::uint32_t commits = kContributorCommits);

struct CommitContext {
    std::string subject;
    std::string body;
    std::string diff;  // first parent against the commit, 2 context lines, at most ~60,000 bytes

    bool operator==(const CommitContext&) const = default;
};

// One commit's subject (the message's first paragraph on one line), body (the message after the
// subject, leading white space removed; the whole message when it does not start with the
// subject) and diff against its first parent (empty for a root commit or when it cannot be
// read). The revision is trimmed and passed to Git behind --end-of-options.
// Throws AppError: RepoNotFound or Git when the repository cannot be opened, Invalid "could not
// resolve oid '{rev}': {reason}" for a revision that names nothing, Git when it names no commit
// or the commit cannot be read, Io when `git` cannot run.
CommitContext commit_diff_for_oid(const std::string& repo_path, const std::string& revision);

}  // namespace qm::ai
