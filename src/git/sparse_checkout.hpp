#pragma once
// Sparse checkouts (`git sparse-checkout set`): files outside the sparse patterns stay in the index
// with the skip-worktree bit and are not in the working tree. Git never takes such a missing file
// for a deletion: it is never shown as one, never staged as one, so every commit keeps it. Where
// the file is there after all, git (with the sparse checkout on) compares it as usual; a
// skip-worktree bit set by hand (`update-index --skip-worktree`) makes git look away from the
// working file altogether.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "git/libgit2.hpp"

namespace qm::git {

// Whether the repository's configuration switches the sparse checkout on (core.sparseCheckout).
bool sparse_checkout_on(git_repository* repo);

// Whether git keeps the sparse checkout's index as a sparse index (index.sparse), where git's
// merges leave the folders outside the patterns each one entry.
bool sparse_index_on(git_repository* repo);

// The patterns of a work tree's sparse checkout ("info/sparse-checkout" in its own Git folder),
// matched as git matches them when it decides which index entries the work tree holds. Cone
// patterns are a restricted form of the same language and give the same answers when matched as
// patterns, so one matcher serves both modes: each folder on the way is matched as a folder
// (a pattern that says nothing leaves its parent's answer), then the entry itself, the last
// pattern that matches deciding; outside any match is outside the work tree.
class SparsePatterns {
public:
    // The work tree's patterns, or none when the sparse checkout is off or its file is missing
    // (git then applies no patterns at all).
    static std::optional<SparsePatterns> of(git_repository* repo);
    // From the text of a patterns file, for tests and for callers that hold it.
    static SparsePatterns parse(std::string_view text, bool ignore_case);

    // Whether the index entry at `path` (a submodule's counts as a folder) lies inside the
    // patterns, so its file belongs in the work tree.
    bool includes(std::string_view path, bool is_submodule = false) const;

    struct Pattern {
        std::string text;          // without "!" and a trailing "/"
        bool negative = false;     // "!": a match puts the path outside
        bool folder_only = false;  // a trailing "/"
        bool no_slash = false;     // matched against the last part of the path alone
        std::size_t literal = 0;   // how many leading bytes hold no wildcard
    };

private:
    enum class Answer { Undecided, Outside, Inside };
    Answer match(std::string_view path, bool is_folder) const;
    Answer folder_answer(std::string_view folder) const;

    std::vector<Pattern> patterns_;
    bool ignore_case_ = false;
    mutable std::unordered_map<std::string, Answer> folders_;  // answers of folders already walked
};

// Whether git, reading the index, clears the skip-worktree bit of the entries whose file is there:
// in a sparse checkout, unless told to expect files outside its patterns.
bool clears_present_files(git_repository* repo);

// Does in memory what git does on reading the index of a sparse checkout (unless
// sparse.expectFilesOutsideOfPatterns is set): clears the skip-worktree bit of each entry whose
// file is there after all, so that the file is compared with its entry as any other. libgit2 1.5
// takes a skip-worktree file that is there for unchanged whatever it holds; git writes the
// cleared bit only when it writes the index for another reason, so without this the change would
// show or not by the timing of the last git command. The index is not written.
void unskip_present_files(git_repository* repo, git_index* index);

// The repository's own index, read again when its file changed, with unskip_present_files done:
// a status over it must be told not to read it again (GIT_STATUS_OPT_NO_REFRESH). A libgit2
// error code, 0 on success.
int read_index_as_git(Index& index, git_repository* repo);

// Whether git looks away from the working-tree file of the index entry at `path` (stage 0): its
// skip-worktree bit is set and either the file is not there or `sparse` (git clears the bit of
// files that are there) is false.
bool worktree_skipped(git_index* index, const char* path, const std::string& workdir, bool sparse);

// Takes out of a status list what git does not show of skip-worktree entries: their working-tree
// side (a missing file is no deletion); an entry left with nothing goes, and a new file paired
// with a missing one as its rename is listed as the untracked file it is (its delta made in `made`,
// which must live as long as the list).
void leave_out_skipped_worktree(git_repository* repo, std::vector<git_status_entry>& entries,
                                std::deque<git_diff_delta>& made);

}  // namespace qm::git
