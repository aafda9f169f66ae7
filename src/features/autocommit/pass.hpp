#pragma once
// One auto-commit pass: the saved changes of one watched repository become one commit by the
// rules of its policy. It refuses to work during a merge, rebase, cherry-pick or revert, applies
// the identity and signing settings, stages the changed paths except those that must never be
// staged automatically, refuses changes that look like secrets, runs the approved format
// command, commits, reports the commit and hands it to the delayed push.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/autocommit/events.hpp"
#include "features/autocommit/policy.hpp"
#include "features/autocommit/runtime.hpp"

namespace qm::autocommit {

// The most paths one staging, or one `git reset` or `git rm` run, is handed.
inline constexpr std::size_t kPathsPerRun = 64;

inline constexpr const char* kReasonUnreadablePolicy =
    "The automatic rules for this repository could not be read. Save them again on the Automate screen.";
inline constexpr const char* kReasonSecrets =
    "The saved changes look like they hold a password, token or key, so nothing was committed automatically. "
    "Check them and commit by hand.";
inline constexpr const char* kReasonCommitRefused =
    "Git did not make the automatic commit. A commit hook or signing may have refused it; commit by hand to see why.";
inline constexpr const char* kReasonMessagesNone =
    "Messages are set to \"I write every message\", so nothing was committed automatically.";
inline constexpr const char* kFormatNotApproved =
    "This repository's format command was not entered on this computer, so it did not run. Type it again in the "
    "automatic commit settings to approve it.";
inline constexpr const char* kIdentityNotApproved =
    "This repository's identity and signing settings changed outside this computer, so they were not applied. Check "
    "them on the Automate screen and save them to use them.";
inline constexpr const char* kSettingsNotApproved =
    "This repository's push, pull-request, identity, signing or AI settings changed outside this computer, so only "
    "the commit was made. Check them on the Automate screen and save them to use them.";

// The body of the task a watcher starts. Reads the policy (an unreadable one ends the task with
// "autocommit::skipped"), then runs one pass; a failed pass is logged ("autocommit handle_change
// for {} failed: {}"). Passes of one repository never overlap: one asked for while another runs
// is run right after it, with the paths of the latest request.
void autocommit_run_task(const std::shared_ptr<AutoCommitRuntime>& runtime, const std::string& repo,
                         std::optional<std::vector<std::string>> paths);

// One pass. A walk of the untracked files the runner refuses (a pipe git would wait on) skips
// the repository ("autocommit::skipped") with the runner's words as the reason. Throws the
// runner's other AppErrors when the status (without a watcher list) or the commit cannot be run.
AutoCommitOutcome autocommit_run_once(const std::shared_ptr<AutoCommitRuntime>& runtime,
                                      const std::optional<std::vector<std::string>>& paths, const std::string& repo,
                                      const AutoCommitPolicy& policy);

// The paths in the index that differ from HEAD. Throws the runner's AppError.
std::vector<std::string> staged_file_names(const std::string& repo);

// Takes the paths out of the index again (in runs of kPathsPerRun); failures are ignored.
void unstage_paths(const std::string& repo, const std::vector<std::string>& paths);

// The lines a unified diff adds ("+" but not "+++"), without their "+".
std::vector<std::string> added_diff_lines(std::string_view diff);

// Words separated by Unicode white space; a single or double quote runs to the next quote of the
// same kind (an open one to the end), the quotes dropped; no escapes; "" still makes a word.
std::vector<std::string> split_command_words(std::string_view text);

}  // namespace qm::autocommit
