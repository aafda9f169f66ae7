#include "features/autocommit/pass.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "features/autocommit/identity.hpp"
#include "features/autocommit/message.hpp"
#include "features/autocommit/push.hpp"
#include "features/autocommit/stage_rules.hpp"
#include "features/security/secrets/secret_scan.hpp"
#include "git/conflicts.hpp"
#include "git/index_lock.hpp"
#include "git/runner.hpp"
#include "git/staging.hpp"

namespace qm::autocommit {
namespace fs = std::filesystem;
namespace {

auto& logger() { return log::logger("quillmoor_lib::autocommit"); }

// Paths are given to Git literally: a file named "*" must not stage every file (secrets
// included), and one named ":(top)x" must not reach outside what was listed.
constexpr const char* kLiteral = "--literal-pathspecs";

std::vector<std::string> split_nul(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        std::size_t nul = text.find('\0');
        std::string_view item = text.substr(0, nul);
        if (!item.empty()) out.emplace_back(item);
        if (nul == std::string_view::npos) break;
        text.remove_prefix(nul + 1);
    }
    return out;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.emplace_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::string first_line_trimmed(std::string_view text) {
    return std::string(utf8::trim_white_space(text.substr(0, text.find('\n'))));
}

// Runs `git [--literal-pathspecs] <head...> -- <paths>` in runs of kPathsPerRun; results ignored
// except for the exit codes, which it returns (one per run).
std::vector<std::optional<int>> run_in_batches(const std::string& repo, const std::vector<std::string>& head,
                                               const std::vector<std::string>& paths) {
    std::vector<std::optional<int>> codes;
    for (std::size_t at = 0; at < paths.size(); at += kPathsPerRun) {
        std::vector<std::string> args{kLiteral};
        args.insert(args.end(), head.begin(), head.end());
        args.emplace_back("--");
        const std::size_t end = std::min(paths.size(), at + kPathsPerRun);
        args.insert(args.end(), paths.begin() + static_cast<std::ptrdiff_t>(at),
                    paths.begin() + static_cast<std::ptrdiff_t>(end));
        try {
            codes.push_back(git::run_git_on_index(repo, args).exit_code);
        } catch (const AppError&) {
            codes.emplace_back(std::nullopt);
        }
    }
    return codes;
}

// Stages the paths as `git add -- <paths>` stages them, in runs of kPathsPerRun, through the
// program's own staging (git::stage_paths), which stages what it read through the path gate: git's
// add would read each file by its name again, and a folder swapped for a link meanwhile would stage
// the file the link names. An untracked path git's add leaves out as ignored is left out; a run
// that fails stages nothing of it, as git's add of it fails whole.
void stage_in_batches(const std::string& repo, const std::vector<std::string>& paths) {
    for (std::size_t at = 0; at < paths.size(); at += kPathsPerRun) {
        const std::size_t end = std::min(paths.size(), at + kPathsPerRun);
        std::vector<std::string> run(paths.begin() + static_cast<std::ptrdiff_t>(at),
                                     paths.begin() + static_cast<std::ptrdiff_t>(end));
        std::string listed;
        for (const std::string& path : run) listed += path + '\0';
        try {
            const git::GitOutput ignored = git::run_git(repo, {"check-ignore", "-z", "--stdin"}, {.input = listed});
            if (ignored.exit_code == 0) {
                const std::vector<std::string> left_out = split_nul(ignored.stdout);
                std::erase_if(run, [&](const std::string& path) {
                    return std::find(left_out.begin(), left_out.end(), path) != left_out.end();
                });
            }
            if (!run.empty()) git::stage_paths(repo, run);
        } catch (const AppError& e) {
            logger().debug("staging a run of {} paths failed: {}", run.size(), e.text());
        }
    }
}

// Takes paths out of the index with `reset <head> -- paths`; where that fails (a repository
// without a first commit has no HEAD to reset to) with `rm --cached`, which leaves the files in
// the working tree.
void remove_from_index(const std::string& repo, const std::vector<std::string>& paths,
                       const std::vector<std::string>& reset_head) {
    for (std::size_t at = 0; at < paths.size(); at += kPathsPerRun) {
        const std::size_t end = std::min(paths.size(), at + kPathsPerRun);
        std::vector<std::string> run(paths.begin() + static_cast<std::ptrdiff_t>(at),
                                     paths.begin() + static_cast<std::ptrdiff_t>(end));
        auto codes = run_in_batches(repo, reset_head, run);
        if (!codes.empty() && codes.front() == 0) continue;
        (void)run_in_batches(repo, {"rm", "--cached", "-q", "--ignore-unmatch", "-r"}, run);
    }
}

// The operation whose marker the Git folder holds, or none (also when the repository cannot be
// opened: the pass then fails at its own Git commands).
std::optional<std::string> operation_in_progress(const std::string& repo) {
    git::MergeState state;
    try {
        state = git::repo_merge_state(repo);
    } catch (const AppError&) {
        return std::nullopt;
    }
    if (state.merging) return "merge";
    if (state.rebasing) return "rebase";
    if (state.cherry_picking) return "cherry-pick";
    if (state.reverting) return "revert";
    return std::nullopt;
}

// The pass's own candidates when the watcher gave none: every changed, staged or untracked file.
std::vector<std::string> status_candidates(const std::string& repo) {
    git::GitOutput out = git::run_git(repo, {"status", "--porcelain=v1", "-z", "--untracked-files=all"});
    std::vector<std::string> records = split_nul(out.stdout);
    std::vector<std::string> candidates;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& record = records[i];
        if (record.size() < 4) continue;
        candidates.push_back(record.substr(3));
        // With -z a rename or copy is followed by the path it came from.
        if (record[0] == 'R' || record[0] == 'C') ++i;
    }
    return candidates;
}

// An untracked folder the watcher listed as one entry ("newdir/") stands for its files: each is
// judged on its own, so that "newdir/.env" stays out however the folder is named.
std::vector<std::string> expand_untracked_folders(const std::string& repo, const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        if (!path.ends_with('/')) {
            out.push_back(path);
            continue;
        }
        git::GitOutput listed;
        try {
            listed = git::run_git(repo, {kLiteral, "ls-files", "--others", "--exclude-standard", "-z", "--", path});
        } catch (const AppError& e) {
            // A walk the runner refuses (a pipe git would wait on) is the pass's to tell.
            if (e.kind() == ErrorKind::Git) throw;
            continue;
        }
        for (std::string& file : split_nul(listed.stdout)) out.push_back(std::move(file));
    }
    return out;
}

// Whether anything, a dangling link included, is at the path.
bool exists_in_tree(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// What the format step leaves as its note.
std::string run_format_command(const std::string& repo, const std::string& command,
                               const std::vector<std::string>& staged, std::chrono::milliseconds limit) {
    std::vector<std::string> words = split_command_words(command);
    std::vector<std::string> files;
    for (const std::string& path : staged) files.push_back(path.starts_with('-') ? "./" + path : path);
    auto slot = std::find(words.begin(), words.end(), "{files}");
    if (slot != words.end()) {
        auto at = words.erase(slot);
        words.insert(at, files.begin(), files.end());
    } else {
        words.insert(words.end(), files.begin(), files.end());
    }
    if (words.empty()) return {};
    process::Command cmd;
    cmd.program = words.front();
    cmd.args.assign(words.begin() + 1, words.end());
    cmd.cwd = repo;
    cmd.input = std::string();
    cmd.timeout = limit;
    auto result = process::run(cmd);
    if (!result) return AppError::io_errno(result.error().code).text();
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) joined += ' ';
        joined += words[i];
    }
    std::string note = "$ " + joined + "\n" + utf8::lossy(result->out) + utf8::lossy(result->err);
    if (result->timed_out)
        note += "\nThe format command was stopped after " +
                (limit.count() % 60000 == 0 ? std::to_string(limit.count() / 60000) + " minutes."
                                            : std::to_string(limit.count()) + " milliseconds.");
    return note;
}

}  // namespace

std::vector<std::string> staged_file_names(const std::string& repo) {
    git::GitOutput out = git::run_git(repo, {"diff", "--name-only", "--cached", "-z"});
    std::vector<std::string> names;
    for (std::string& name : split_nul(out.stdout)) {
        std::string trimmed(utf8::trim_white_space(name));
        if (!trimmed.empty()) names.push_back(std::move(name));
    }
    return names;
}

void unstage_paths(const std::string& repo, const std::vector<std::string>& paths) {
    remove_from_index(repo, paths, {"reset", "-q"});
}

std::vector<std::string> added_diff_lines(std::string_view diff) {
    std::vector<std::string> out;
    for (std::string& line : lines_of(diff))
        if (line.starts_with('+') && !line.starts_with("+++")) out.push_back(line.substr(1));
    return out;
}

std::vector<std::string> split_command_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::size_t ws = utf8::white_space_at(text, i)) {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
            i += ws;
            continue;
        }
        const char c = text[i];
        if (c == '\'' || c == '"') {
            in_word = true;
            std::size_t close = text.find(c, i + 1);
            if (close == std::string_view::npos) close = text.size();
            word.append(text.substr(i + 1, close - i - 1));
            i = close == text.size() ? close : close + 1;
            continue;
        }
        in_word = true;
        word += c;
        ++i;
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

AutoCommitOutcome autocommit_run_once(const std::shared_ptr<AutoCommitRuntime>& runtime,
                                      const std::optional<std::vector<std::string>>& paths, const std::string& repo,
                                      const AutoCommitPolicy& policy) {
    AutoCommitRuntime& rt = *runtime;
    if (policy.commit_message_provider == "none") return autocommit_skip(rt, repo, kReasonMessagesNone, false);
    if (auto op = operation_in_progress(repo))
        return autocommit_skip(rt, repo, "A " + *op + " is in progress, so nothing was committed automatically. Finish it first.",
                               false);

    // Settings that reach outside the repository (pushes, pull requests, who signs, which AI gets
    // the diff) are used only once they were saved on this computer.
    const bool approved = are_policy_settings_approved(repo, policy);
    if (approved) {
        try {
            (void)apply_autocommit_identity(repo, policy);
        } catch (const AppError&) {
        }
        try {
            (void)apply_autocommit_signing(repo, policy);
        } catch (const AppError&) {
        }
    }

    std::vector<std::string> pre_staged;
    try {
        pre_staged = staged_file_names(repo);
    } catch (const AppError&) {
    }

    std::vector<std::string> candidates;
    try {
        candidates = paths && !paths->empty() ? expand_untracked_folders(repo, *paths) : status_candidates(repo);
    } catch (const AppError& e) {
        // A walk the runner refuses skips the repository in the runner's words: a folder left
        // out unsaid would commit the rest as if it were everything.
        if (e.kind() != ErrorKind::Git) throw;
        return autocommit_skip(rt, repo, e.text(), true);
    }

    std::vector<std::string> stage, excluded;
    for (std::string& candidate : candidates) {
        if (is_never_autostaged(candidate, policy.auto_stage) == StageDecision::never) excluded.push_back(std::move(candidate));
        else stage.push_back(std::move(candidate));
    }
    if (!stage.empty()) stage_in_batches(repo, stage);
    if (!excluded.empty()) remove_from_index(repo, excluded, {"reset", "HEAD"});

    std::vector<std::string> staged;
    try {
        staged = staged_file_names(repo);
    } catch (const AppError&) {
        staged = stage;
    }
    std::vector<std::string> newly_staged;
    for (const std::string& path : staged)
        if (std::find(pre_staged.begin(), pre_staged.end(), path) == pre_staged.end()) newly_staged.push_back(path);

    if (staged.empty()) return autocommit_skip(rt, repo, "nothing to commit", false);

    bool refused = true;
    try {
        // The scan reads the staged bytes themselves: a diff program or a text conversion of the
        // user's would show it something else.
        git::GitOutput diff = git::run_git(repo, {"diff", "--cached", "--no-color", "--no-ext-diff", "--no-textconv", "-U0"});
        if (diff.exit_code == 0) {
            std::string added;
            for (const std::string& line : added_diff_lines(diff.stdout)) {
                added += line;
                added += '\n';
            }
            refused = !security::scan_text_for_secrets("(staged)", added).empty();
        }
    } catch (const AppError&) {
    }
    if (refused) {
        unstage_paths(repo, newly_staged);
        return autocommit_skip(rt, repo, kReasonSecrets, true);
    }

    std::optional<std::string> format_note;
    if (policy.format_on_commit) {
        const std::string command(policy.format_command ? utf8::trim_white_space(*policy.format_command) : "");
        if (command.empty()) format_note = "";
        else if (!is_format_command_approved(repo, command)) format_note = AppError::invalid(kFormatNotApproved).text();
        else format_note = run_format_command(repo, command, staged, rt.format_command_limit);
        // What the command changed is staged again. A path with no file left (a staged deletion)
        // would fail a whole run of paths, so those are named one by one.
        std::vector<std::string> present;
        for (const std::string& path : staged) {
            if (exists_in_tree(fs::path(repo) / path)) present.push_back(path);
            else stage_in_batches(repo, {path});
        }
        stage_in_batches(repo, present);
    }

    AutoCommitMessage message = build_autocommit_message(policy, repo, staged, rt.app_handle(), approved);

    git::GitOutput commit = git::run_git_on_index(repo, {"commit", "-m", message.full});
    if (commit.exit_code != 0) {
        unstage_paths(repo, newly_staged);
        return autocommit_skip(rt, repo, kReasonCommitRefused, true);
    }

    std::optional<std::string> oid;
    try {
        std::string head = first_line_trimmed(git::run_git(repo, {"rev-parse", "HEAD"}).stdout);
        if (!head.empty()) oid = head;
    } catch (const AppError&) {
    }

    call::Json committed{{"repo", repo},
                        {"subject", message.subject},
                        {"oid", oid ? call::Json(*oid) : call::Json(nullptr)},
                        {"git_stdout", commit.stdout},
                        {"ticket", message.ticket ? call::Json(*message.ticket) : call::Json(nullptr)}};
    (void)emit_autocommit_event(rt, "autocommit::committed", committed);

    if (!approved) {
        (void)emit_autocommit_event(rt, "autocommit::needs_approval",
                                    call::Json{{"repo", repo}, {"reason", kSettingsNotApproved}});
    } else if (policy.auto_push) {
        schedule_auto_push(runtime, repo, policy.push_delay_ms);
    }

    AutoCommitOutcome out;
    out.repo = repo;
    out.files = std::move(staged);
    out.subject = message.subject;
    out.oid = oid;
    out.format_note = format_note;
    out.ticket = message.ticket;
    out.committed = true;
    return out;
}

void autocommit_run_task(const std::shared_ptr<AutoCommitRuntime>& runtime, const std::string& repo,
                         std::optional<std::vector<std::string>> paths) {
    {
        std::lock_guard lock(runtime->passes_lock);
        auto [it, fresh] = runtime->passes.try_emplace(repo);
        if (!fresh) {
            it->second.again = true;
            it->second.paths = std::move(paths);
            return;
        }
    }
    for (;;) {
        LoadedPolicy loaded = load_autocommit_policy(repo);
        if (loaded.error) {
            (void)autocommit_skip(*runtime, repo, kReasonUnreadablePolicy, true);
        } else {
            try {
                (void)autocommit_run_once(runtime, paths, repo, loaded.policy);
            } catch (const AppError& e) {
                logger().warn("autocommit handle_change for {} failed: {}", repo, e.text());
            } catch (const std::exception& e) {
                logger().warn("autocommit handle_change for {} failed: {}", repo, e.what());
            }
        }
        std::lock_guard lock(runtime->passes_lock);
        auto it = runtime->passes.find(repo);
        if (it == runtime->passes.end() || !it->second.again) {
            if (it != runtime->passes.end()) runtime->passes.erase(it);
            return;
        }
        it->second.again = false;
        paths = std::move(it->second.paths);
        it->second.paths.reset();
    }
}

}  // namespace qm::autocommit
