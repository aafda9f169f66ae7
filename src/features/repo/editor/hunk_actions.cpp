#include "features/repo/editor/hunk_actions.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "features/repo/editor/editor_diff.hpp"
#include "features/repo/editor/editor_paths.hpp"
#include "core/error/app_error.hpp"
#include "git/editor_repo.hpp"
#include "git/index_lock.hpp"
#include "git/patch_discard.hpp"
#include "git/runner.hpp"
#include "git/staging.hpp"
#include "core/platform/process.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;

// A selection patch is used as sent when it is a bare hunk or names the file.
bool usable_patch(const std::string& patch, const std::string& rel_path) {
    return patch.find("+++ b/" + rel_path) != std::string::npos || (patch.size() >= 3 && patch.starts_with("@@ "));
}

const IdeGitDiffHunk* find_hunk(const std::vector<IdeGitDiffHunk>& hunks, const IdeGitHunkSelection& selection) {
    for (const auto& h : hunks) {
        if (selection.hunk_id ? h.id == *selection.hunk_id
                              : h.start_line <= selection.start_line && h.end_line >= selection.end_line)
            return &h;
    }
    return nullptr;
}

}  // namespace

PatchSides patch_sides(const fs::path& repo_path, const std::string& rel_path, const std::string& target_kind) {
    const std::string repo = repo_path.native();
    if (target_kind == "index") {
        git::HeadAndIndexModes modes = git::head_and_index_modes(repo, rel_path);
        return {modes.head, modes.index};
    }
    // The working tree's side as `git add` would record it: a new file is not executable where
    // core.fileMode does not believe the bit.
    return {git::index_entry_mode(repo, rel_path), git::mode_to_stage(repo, rel_path)};
}

std::string complete_hunk_patch(const std::string& rel_path, const std::string& patch,
                                const std::optional<PatchSides>& sides) {
    if (patch.find("\ndiff --git ") != std::string::npos || (patch.size() >= 11 && patch.starts_with("diff --git ")))
        return patch;
    std::string header = fmt::format("diff --git a/{0} b/{0}\n", rel_path);
    if (sides && patch.starts_with("@@ ")) {
        std::string_view first_line = std::string_view(patch).substr(0, patch.find('\n'));
        if (auto ranges = parse_hunk_header(first_line)) {
            const auto& [old_range, new_range] = *ranges;
            const bool creates = old_range.start == 0 && old_range.count == 0 && !sides->old_mode && sides->new_mode;
            const bool removes = new_range.start == 0 && new_range.count == 0 && !sides->new_mode && sides->old_mode;
            if (creates)
                return header + fmt::format("new file mode {:o}\n--- /dev/null\n+++ b/{}\n", *sides->new_mode, rel_path) +
                       patch;
            if (removes)
                return header +
                       fmt::format("deleted file mode {:o}\n--- a/{}\n+++ /dev/null\n", *sides->old_mode, rel_path) +
                       patch;
        }
    }
    return header + fmt::format("--- a/{0}\n+++ b/{0}\n", rel_path) + patch;
}

void git_apply_patch(const fs::path& repo, const std::string& patch, const std::vector<std::string>& args) {
    process::Command cmd;
    cmd.program = "git";
    cmd.args = args;
    cmd.env = editor_git_env();
    cmd.cwd = repo;
    cmd.input = patch;
    // git's apply reads the attributes files as it starts, and would wait on a named pipe there.
    git::refuse_waiting_run(repo.native(), args, {.input = patch});
    // A patch applied to the index changes it under its lock, as every index writer does.
    std::optional<git::IndexLock> index;
    if (std::find(args.begin(), args.end(), "--cached") != args.end()) {
        index = git::IndexLock::of_repository(repo.native());
        cmd.env["GIT_INDEX_FILE"] = index->index_file();
    }
    auto run = process::run(cmd);
    if (!run) throw AppError::io_errno(run.error().code);
    if (index) index->commit();
    if (run->input_error != 0) throw AppError::io_errno(run->input_error);
    if (run->exit_code != 0) throw AppError::other("git apply failed: " + utf8::lossy(run->err));
}

IdeGitHunkActionResult apply_hunk_action(const fs::path& repo, const std::string& rel_path, const std::string& action,
                                         const IdeGitHunkSelection& hunk, const IdeGitDiffTarget& target) {
    const std::string act = utf8::ascii_lower(utf8::trim_white_space(action));
    const bool applies = act == "stage" || act == "unstage" || act == "discard";
    IdeGitDiffTarget diff_target = target;
    if (act == "stage" || act == "discard") diff_target = normalize_diff_target(IdeGitDiffTarget{"worktree", {}, {}});
    else if (act == "unstage") diff_target = normalize_diff_target(IdeGitDiffTarget{"index", {}, {}});

    std::string hunk_text;
    if (hunk.patch && usable_patch(*hunk.patch, rel_path)) {
        hunk_text = *hunk.patch;
    } else {
        IdeGitChangedLines parsed = parse_diff_hunks(repo, rel_path, diff_target);
        const IdeGitDiffHunk* chosen = find_hunk(parsed.hunks, hunk);
        if (!chosen) throw AppError::invalid("selected hunk not found");
        hunk_text = chosen->patch;
    }

    // Only a patch that is applied needs the file's real sides: a hunk that adds or removes the
    // whole file must add or remove the path itself.
    std::optional<PatchSides> sides;
    if (applies) sides = patch_sides(repo, rel_path, diff_target.kind);
    std::string patch = complete_hunk_patch(rel_path, hunk_text, sides);

    bool changed = false;
    std::optional<std::vector<git::DiscardedPath>> discarded;
    if (act == "stage") {
        git_apply_patch(repo, patch, {"apply", "--cached", "--unidiff-zero"});
        changed = true;
    } else if (act == "unstage") {
        git_apply_patch(repo, patch, {"apply", "--reverse", "--cached", "--unidiff-zero"});
        changed = true;
    } else if (act == "discard") {
        // git works on a copy of the file read through the path gate; only the work tree's
        // writer writes the result, into the folder the file was read from.
        discarded = git::discard_patch(repo.native(), patch);
        changed = true;
    } else if (act != "copy") {
        throw AppError::invalid(fmt::format("unknown hunk action: {}", act));
    }

    IdeGitHunkActionResult result;
    result.repo_path = repo_path_text(repo);
    result.rel_path = rel_path;
    result.action = act;
    result.hunk = hunk;
    // After a discard, the file's status is judged from what the writer wrote: read again by
    // name, a folder on the way swapped for a link meanwhile would show another file, or fail.
    const git::DiscardedPath* wrote = nullptr;
    if (discarded) {
        for (const git::DiscardedPath& d : *discarded)
            if (d.path == rel_path && !d.folder) wrote = &d;
    }
    result.status = wrote ? editor_file_status(repo, rel_path, git::written_path_status_flags(repo.native(), rel_path,
                                                                                               wrote->bytes, wrote->mode))
                          : editor_file_status(repo, rel_path);
    result.patch = std::move(patch);
    result.changed = changed;
    return result;
}

}  // namespace qm::repo
