#pragma once
// Staging, unstaging, discarding or copying one hunk of the open file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "features/repo/editor/editor_records.hpp"

namespace qm::repo {

// The file modes of the two sides a hunk was taken between; none for a side where the file does
// not exist. For the working-tree diff the old side is the index (an intent-to-add entry counts
// as absent) and the new side the working tree; for the index diff, HEAD and the index.
struct PatchSides {
    std::optional<std::uint32_t> old_mode;
    std::optional<std::uint32_t> new_mode;
};

// The sides of `rel_path` for a diff of `target_kind` "worktree" or "index".
// Throws AppError Git when the repository or its index cannot be read.
PatchSides patch_sides(const std::filesystem::path& repo, const std::string& rel_path, const std::string& target_kind);

// A hunk made into a one-file patch `git apply` takes. A text that already holds a "diff --git "
// line is returned unchanged; otherwise the file's header lines go in front:
//   diff --git a/<rel> b/<rel>, --- a/<rel>, +++ b/<rel>.
// With `sides`, a hunk that creates the whole file (old range 0,0 and no old side) gets
// "new file mode" and "--- /dev/null", and one that removes the whole file (new range 0,0 and
// no new side) "deleted file mode" and "+++ /dev/null", so that applying it adds or removes the
// path instead of leaving an empty file behind.
std::string complete_hunk_patch(const std::string& rel_path, const std::string& patch,
                                const std::optional<PatchSides>& sides = std::nullopt);

// Feeds `patch` to `git <args>` on standard input in `repo`.
// Throws AppError: Io when Git cannot be started, written to or waited for; Other "git apply
// failed: {}" with Git's standard error when it refuses the patch.
void git_apply_patch(const std::filesystem::path& repo, const std::string& patch, const std::vector<std::string>& args);

// Acts on one hunk. `action` (trimmed, ASCII lower-cased): "stage" applies a working-tree hunk to
// the index; "unstage" applies an index hunk in reverse to the index; "discard" applies a
// working-tree hunk in reverse to the working tree, as git would, git working on a copy of the
// file read through the path gate and the work tree's writer writing the result
// (git/patch_discard.hpp); "copy" only returns the patch. The hunk is
// the selection's patch when it is a bare hunk ("@@ " first) or names the file ("+++ b/<rel>");
// otherwise it is looked up in the diff (working tree for stage and discard, index for unstage,
// `target` for the rest) by id, or else as the first hunk whose range encloses the selection.
// `target` is a normalised target. Afterwards the file's status is read again; after a discard
// its work-tree side is judged from what was written (git::written_path_status_flags).
// Throws AppError: Invalid "selected hunk not found", Invalid "unknown hunk action: {}" (checked
// after the hunk is found), the diff's, git_apply_patch's, git::discard_patch's and the status
// read's errors.
IdeGitHunkActionResult apply_hunk_action(const std::filesystem::path& repo, const std::string& rel_path,
                                         const std::string& action, const IdeGitHunkSelection& hunk,
                                         const IdeGitDiffTarget& target);

}  // namespace qm::repo
