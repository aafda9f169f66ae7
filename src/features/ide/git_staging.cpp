/*
 * Makes one change to one file through the Git engine, then asks git what state the file is in.
 * The path is checked first, and its resolved form serves both the change and the status query, so
 * the two speak of the same file. The first line of the query's output is split into two status
 * letters, which become the words of the record.
 */
#include "features/ide/git_staging.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/child_locale.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/tool_runner.hpp"
#include "git/runner.hpp"
#include "git/staging.hpp"

namespace qm::ide {
namespace fs = std::filesystem;

std::string porcelain_status_name(char letter) {
    switch (letter) {
        case ' ': return "clean";
        case 'M': return "modified";
        case 'A': return "added";
        case 'D': return "deleted";
        case 'R': return "renamed";
        case 'C': return "copied";
        case 'U': return "unmerged";
        case '?': return "untracked";
        case '!': return "ignored";
        default: return "unknown";
    }
}

IdeGitFileStatus classify_porcelain_line(std::string repo_path, std::string rel_path, std::string line) {
    IdeGitFileStatus s{std::move(repo_path), std::move(rel_path), "", "", "", std::move(line)};
    auto all = [&](const char* name) { s.status = s.index_status = s.worktree_status = name; };
    // The text lives in s.raw by now; line has been moved from.
    const std::string& raw = s.raw;
    if (raw.empty()) {
        all("clean");
    } else if (raw.starts_with("??")) {
        all("untracked");
    } else if (raw.starts_with("!!")) {
        all("ignored");
    } else {
        // The first column is the index, the second the worktree; a line of one letter counts as
        // having a blank second column.
        const char x = raw[0], y = raw.size() > 1 ? raw[1] : ' ';
        s.index_status = porcelain_status_name(x);
        s.worktree_status = porcelain_status_name(y);
        const bool staged = s.index_status != "clean", unstaged = s.worktree_status != "clean";
        // Conflicts are tested first, since "AA" or "UD" would otherwise come out as
        // staged_and_unstaged. Past this test "MM" gives staged_and_unstaged, "M " staged and " M"
        // unstaged.
        if (x == 'U' || y == 'U' || (x == 'A' && y == 'A') || (x == 'D' && y == 'D')) s.status = "conflicted";
        else if (staged && unstaged) s.status = "staged_and_unstaged";
        else if (staged) s.status = "staged";
        else if (unstaged) s.status = "unstaged";
        else s.status = "clean";
    }
    return s;
}

IdeGitFileActionResult ide_git_file_status(const fs::path& root, const std::string& rel_path, std::string_view action) {
    std::map<std::string, std::optional<std::string>> env = process::english_messages_env();
    env.insert({{"GIT_TERMINAL_PROMPT", "0"}, {"GCM_INTERACTIVE", "Never"}});
    // The literal setting keeps a name such as "a*.txt" from matching other files, and "--" keeps
    // one that starts with a dash from being read as an option.
    const std::vector<std::string> args{"--literal-pathspecs", "status",        "--porcelain=v1", "--untracked-files=all",
                                        "--ignored=matching",  "--",            rel_path};
    git::refuse_waiting_run(root.string(), args);
    std::vector<std::string> line{"git"};
    line.insert(line.end(), args.begin(), args.end());
    ToolRunOutput run = run_program(line, {.cwd = root, .fence = root, .env = std::move(env)});
    if (run.failed()) throw AppError::other(fmt::format("git status failed: {}", run.stderr_text));
    // Only the end is trimmed: a leading space is the index column, as in " M a.txt". Empty output
    // gives an empty line, which the classifier turns into "clean".
    std::string_view out = run.stdout_text;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.remove_suffix(1);
    std::string_view first = out.substr(0, out.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    const std::string root_text = path_to_lossy_string(root);
    return {root_text, rel_path, std::string(action), classify_porcelain_line(root_text, rel_path, std::string(first))};
}

IdeGitFileActionResult ide_git_file_action(const fs::path& root, std::string_view rel, GitFileAction action) {
    reject_reserved_ide_path(rel);
    ResolvedRepoPath resolved = ide_resolve_repo_path(root, rel);
    // stat follows links, so a link to a folder is refused as well. When stat fails the path goes
    // on, so a file gone from disk is not refused here.
    struct stat st {};
    // A folder's name would reach every file inside it.
    if (::stat(resolved.abs_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw AppError::invalid(fmt::format("path '{}' is a directory", resolved.rel_path));
    const std::string root_text = path_to_lossy_string(root);
    const std::vector<std::string> paths{resolved.rel_path};
    // The status is read after the change: if that read throws, the change has already been made
    // and stays.
    switch (action) {
        case GitFileAction::Stage:
            git::stage_paths(root_text, paths);
            return ide_git_file_status(root, resolved.rel_path, "stage");
        case GitFileAction::Unstage:
            git::unstage_paths(root_text, paths);
            return ide_git_file_status(root, resolved.rel_path, "unstage");
        case GitFileAction::Discard:
            git::discard_paths(root_text, paths);
            return ide_git_file_status(root, resolved.rel_path, "discard");
    }
    // Reached only by a value outside the three enumerators.
    throw AppError::invalid("unknown git file action");
}

}  // namespace qm::ide
