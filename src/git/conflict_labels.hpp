#pragma once
// The labels on conflict markers. git's merge names the two sides on its markers by the names it
// was given; a merge run on scratch commits (for a cherry-pick, a revert or a stash apply, whose
// merge base is not the commits' own) names them by the scratch commits' ids. These functions put
// back the names git's own command would have written there ("HEAD", "Stashed changes", ...).
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/libgit2.hpp"

namespace qm::git {

// One side's name on the markers: what the merge wrote (`written`, a full commit id; the merge
// base's id, which git abbreviates on its marker, matches by any prefix of seven or more) and what
// goes there instead.
struct MarkerLabel {
    std::string written;
    std::string label;
    bool abbreviated = false;  // the merge writes it abbreviated (the merge base's id)
};

// `text` with every marker line ("<<<<<<< ", "||||||| ", ">>>>>>> " of any marker length of seven
// or more, or of exactly `width` characters where it is given) whose name is one of `labels`'
// written names, alone or before ":<path>", renamed. Other lines, and marker-like lines naming
// something else, stay as they are.
std::string relabel_markers(std::string_view text, const std::vector<MarkerLabel>& labels, std::size_t width = 0);

// The width of the markers in `text` where they are narrower than seven (a conflict-marker-size
// below git's own): the run of '<' on a marker line naming `ours`, a scratch commit's full id that
// no side's text can hold; 0 where there is none.
std::size_t narrow_marker_width(std::string_view text, std::string_view ours);

// The tree `tree` with the blobs at `paths` (the conflicted paths of a merge's result) relabelled
// by relabel_markers (a link's target left as it is: git writes no markers there), as a new tree
// written to the object store; `tree` itself when nothing changed. Throws AppError when an object
// cannot be read or written.
git_oid relabel_conflicted_tree(git_repository* repo, const git_oid& tree, const std::vector<std::string>& paths,
                                const std::vector<MarkerLabel>& labels);

// relabel_conflicted_tree for the paths of `sides` (each conflicted path with the blob of each of
// its stages), whose markers may be narrower than seven: a file's markers named by `ours` of a
// width below seven are renamed at that width alone. None where a side's own text holds a line
// reading as such a marker naming one of `labels` in the very form the merge writes it (the full
// id, or for an `abbreviated` label the abbreviation `git rev-parse --short` gives) at the
// width of the file's markers: git's merge copies a side's own line as it stands, and that one
// cannot be told from the merge's own. A side's line of another width or naming a side otherwise
// is left as it stands. Throws AppError when an object cannot be read or written, or Io when git
// cannot be started.
std::optional<git_oid> relabel_conflicted_tree(git_repository* repo, const git_oid& tree,
                                               const std::multimap<std::string, git_oid>& sides,
                                               const std::vector<MarkerLabel>& labels, std::string_view ours);

// Whether a blob at `paths` of `tree` still holds `written` (a scratch commit's full id) after
// relabel_conflicted_tree: markers it could not read as git wrote them (narrower than seven where
// the stages were not given), left naming the scratch commit. Throws AppError when an object
// cannot be read.
bool markers_still_name(git_repository* repo, const git_oid& tree, const std::vector<std::string>& paths,
                        std::string_view written);

}  // namespace qm::git
