/*
 * Plans and carries out branch renames over a list of repositories. Preview and apply both build
 * their rows with plan_of, so they follow the same rules; apply then runs Git for each planned row
 * and overwrites its `ok` and `message` with the outcome. Apply plans afresh and takes nothing
 * from an earlier preview, so branches created in between are renamed too.
 */
#include "features/productivity/repo_archive.hpp"

#include <optional>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/repo_reads.hpp"
#include "git/runner.hpp"

namespace qm::productivity {
namespace {

// When is_repo is false, `rows` holds one finished failure row with empty names, which must not be
// run as a rename.
struct RepoPlan {
    bool is_repo = false;
    std::vector<BranchRenameRow> rows;
};

RepoPlan plan_of(const std::string& path, const std::string& pattern, const std::string& replacement) {
    RepoPlan plan;
    std::optional<git::RepoReader> repo = git::RepoReader::open_if_repository(path);
    if (!repo) {
        plan.rows.push_back({path, "", "", false, "not a git repo"});
        return plan;
    }
    plan.is_repo = true;
    // This test follows the repository check, so with an empty pattern a path that is no
    // repository still gets its row, while a repository gets none.
    if (pattern.empty()) return plan;
    for (const std::string& name : repo->local_branch_names()) {
        std::string to = replace_all_plain(name, pattern, replacement);
        // With "feat/" replaced by "feature/", "feat/login" is planned as "feature/login" and
        // "main" gets no row.
        if (to != name) plan.rows.push_back({path, name, std::move(to), true, ""});
    }
    return plan;
}

// Git's reason for a refusal: the last line of its error output without its "fatal: " or
// "error: " label.
std::string git_reason(const git::GitOutput& out) {
    // Trimming comes first, or the final line break would leave an empty last line. "hint:
    // x\nfatal: no such branch\n" gives "no such branch".
    std::string_view text = utf8::trim_white_space(out.stderr);
    if (auto nl = text.rfind('\n'); nl != std::string_view::npos) text = utf8::trim_white_space(text.substr(nl + 1));
    for (std::string_view label : {"fatal: ", "error: "})
        if (text.starts_with(label)) text.remove_prefix(label.size());
    if (text.empty()) return "git branch -m failed";
    return std::string(text);
}

}  // namespace

std::string replace_all_plain(const std::string& name, const std::string& pattern, const std::string& replacement) {
    std::string out = name;
    utf8::replace_all(out, pattern, replacement);
    return out;
}

std::vector<BranchRenameRow> branch_rename_preview(const std::vector<std::string>& repos, const std::string& pattern,
                                                   const std::string& replacement) {
    std::vector<BranchRenameRow> rows;
    for (const std::string& path : repos) {
        RepoPlan plan = plan_of(path, pattern, replacement);
        rows.insert(rows.end(), plan.rows.begin(), plan.rows.end());
    }
    return rows;
}

std::vector<BranchRenameRow> branch_rename_apply(const std::vector<std::string>& repos, const std::string& pattern,
                                                 const std::string& replacement) {
    std::vector<BranchRenameRow> rows;
    for (const std::string& path : repos) {
        // The names are read before the first rename of this repository, so a new name that
        // contains the pattern again is not renamed twice.
        RepoPlan plan = plan_of(path, pattern, replacement);
        for (BranchRenameRow& row : plan.rows) {
            if (plan.is_repo) {
                try {
                    // "--" keeps a name that starts with "-" from being read as an option.
                    git::GitOutput out = git::run_git(path, {"branch", "-m", "--", row.from, row.to});
                    row.ok = out.exit_code == 0;
                    row.message = row.ok ? "" : git_reason(out);
                } catch (const AppError& e) {
                    // An AppError from run_git becomes this row's message, and the remaining rows
                    // still run.
                    row.ok = false;
                    row.message = e.text();
                }
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace qm::productivity
