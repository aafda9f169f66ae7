#pragma once
// A repository's auto-commit policy: the file ".qvx-auto.toml" at the top of its working tree,
// which governs every automatic behaviour of that repository (committing on save, messages, what
// is staged, pulling with rebase or autostash, fetching on focus, pushing, signing, ...).
//
// The file travels with the repository, so it can arrive from other people through a pull. A
// format command named in it therefore runs only after the user has typed it on this computer:
// saving a new command records its approval key in "approved-format-commands.json" beside the
// other per-user stores.
//
// Nothing caches the policy: every step reads the file anew, and a damaged file never blocks a
// caller (it reads as the defaults, with the reader's error text beside them).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::autocommit {

// Glob patterns for the files a pass stages: `always` first, `never` second.
struct AutoStageRules {
    std::vector<std::string> always;
    std::vector<std::string> never;

    bool operator==(const AutoStageRules&) const = default;
};

constexpr auto record_fields(const AutoStageRules*) {
    using namespace records;
    using R = AutoStageRules;
    return record<R>("AutoStageRules", def("always", &R::always), def("never", &R::never)).settings_rules();
}

// Times are milliseconds. Every key may be missing when read and then takes the value below.
struct AutoCommitPolicy {
    bool commit_on_save = false;
    std::uint32_t debounce_ms = 4000;
    std::string commit_message_provider = "static";
    std::string commit_message_static = "auto: WIP";
    std::string commit_style = "conventional";
    std::optional<std::string> ai_provider;
    std::optional<std::string> ai_model;
    AutoStageRules auto_stage;
    bool auto_stash_on_pull = false;
    bool auto_fetch_on_focus = false;
    bool auto_push = false;
    std::uint32_t push_delay_ms = 10000;
    bool auto_open_pr = false;
    std::optional<std::string> pr_base_branch;
    bool auto_release_on_tag = false;
    bool auto_changelog_on_tag = true;
    bool auto_rebase_on_pull = false;
    std::vector<std::string> rebase_branches{"main", "master"};
    std::string ticket_pattern = "[A-Z][A-Z0-9]+-\\d+";
    std::optional<std::string> ticket_tracker_url;
    bool format_on_commit = false;
    std::optional<std::string> format_command;
    std::optional<std::string> identity_email;
    std::optional<std::string> identity_name;
    bool sign_commits = false;
    std::string sign_kind = "ssh";
    std::optional<std::string> sign_key;

    bool operator==(const AutoCommitPolicy&) const = default;
};

// The JSON form (front end) writes all 27 keys, an absent text as null; the file leaves absent
// texts out (policy_toml_text). Both readers take the keys in any order, skip unknown ones and
// refuse a value of the wrong type; JSON also takes the positional array form.
constexpr auto record_fields(const AutoCommitPolicy*) {
    using namespace records;
    using P = AutoCommitPolicy;
    return record<P>("AutoCommitPolicy",
                     def("commit_on_save", &P::commit_on_save),
                     def("debounce_ms", &P::debounce_ms),
                     def("commit_message_provider", &P::commit_message_provider),
                     def("commit_message_static", &P::commit_message_static),
                     def("commit_style", &P::commit_style),
                     opt("ai_provider", &P::ai_provider),
                     opt("ai_model", &P::ai_model),
                     def("auto_stage", &P::auto_stage),
                     def("auto_stash_on_pull", &P::auto_stash_on_pull),
                     def("auto_fetch_on_focus", &P::auto_fetch_on_focus),
                     def("auto_push", &P::auto_push),
                     def("push_delay_ms", &P::push_delay_ms),
                     def("auto_open_pr", &P::auto_open_pr),
                     opt("pr_base_branch", &P::pr_base_branch),
                     def("auto_release_on_tag", &P::auto_release_on_tag),
                     def("auto_changelog_on_tag", &P::auto_changelog_on_tag),
                     def("auto_rebase_on_pull", &P::auto_rebase_on_pull),
                     def("rebase_branches", &P::rebase_branches),
                     def("ticket_pattern", &P::ticket_pattern),
                     opt("ticket_tracker_url", &P::ticket_tracker_url),
                     def("format_on_commit", &P::format_on_commit),
                     opt("format_command", &P::format_command),
                     opt("identity_email", &P::identity_email),
                     opt("identity_name", &P::identity_name),
                     def("sign_commits", &P::sign_commits),
                     def("sign_kind", &P::sign_kind),
                     opt("sign_key", &P::sign_key))
        .settings_rules();
}

// The second argument of repo_pull. Both keys are required.
struct PullOptions {
    bool ff_only = false;
    bool rebase = false;

    bool operator==(const PullOptions&) const = default;
};

constexpr auto record_fields(const PullOptions*) {
    using namespace records;
    return record<PullOptions>("PullOptions", req("ff_only", &PullOptions::ff_only),
                               req("rebase", &PullOptions::rebase));
}

// A policy as read, with the reason it could not be read (the defaults are used then).
struct LoadedPolicy {
    AutoCommitPolicy policy;
    std::optional<std::string> error;
};

inline constexpr const char* kPolicyFileName = ".qvx-auto.toml";

AutoCommitPolicy default_autocommit_policy();

// ".qvx-auto.toml" of the repository: the defaults without an error when the file is missing;
// the defaults with the read error's text when it cannot be read or is not UTF-8, or with the
// TOML reader's text when it is not a policy. Never fails, never creates anything.
LoadedPolicy load_autocommit_policy(const std::string& repo_path);

// The file's text: the keys in declaration order, absent texts left out, lists of two or more
// entries one entry a line, `auto_stage` as a table after the other keys.
// Throws AppError TomlSer (a text that is not UTF-8).
std::string policy_toml_text(const AutoCommitPolicy& policy);

// Replaces the repository's policy file with `policy` (through a temporary sibling renamed over
// it), approves a newly typed format command and the settings saved (approve_settings below), and keeps the repository's place on the
// focus-fetch list of the watch list in step with `auto_fetch_on_focus`.
// A format command counts as newly typed when it is not blank and differs (both trimmed) from
// the one the file held before; a command saved unchanged stays as approved as it was.
// Throws AppError: TomlSer; RepoNotFound (the repository folder does not exist; nothing is
// written); Io; then, with the policy file already written, Other "could not resolve OS config
// dir", Io or Json from the approval list. A failure to save the watch list is only logged.
void save_autocommit_policy(const std::string& repo_path, const AutoCommitPolicy& policy);

// load_autocommit_policy, and when the policy read without error, the repository's place on the
// focus-fetch list brought in line with `auto_fetch_on_focus` (a failed save is only logged).
LoadedPolicy autocommit_policy_with_state(const std::string& repo_path);

// ---- approval of format commands -----------------------------------------------------------

// "approved-format-commands.json" in the program's configuration folder.
// Throws AppError Other "could not resolve OS config dir".
std::filesystem::path approved_format_commands_path();

// The approval keys; empty when the path cannot be resolved, the file cannot be read, or it is
// not a JSON array of strings.
std::vector<std::string> load_approved_format_commands();

// Lower-case hexadecimal SHA-256 of the repository's canonical path (absolute, links resolved,
// as text; the path as passed when it cannot be resolved), a line feed, and the trimmed command.
std::string format_command_approval_key(const std::string& repo_path, const std::string& command);

// Whether the key of the repository and the command is on the approval list.
bool is_format_command_approved(const std::string& repo_path, const std::string& command);

// ---- approval of the settings that reach outside the repository ------------------------------
//
// The push, pull-request, identity, signing and AI provider settings of a policy file that came
// from elsewhere (a pull) are not used until the user saved the policy on this computer: a pass
// then only commits. Saving approves the settings saved; their approval key is kept in
// "approved-autocommit-settings.json" beside the format commands' list.

// "approved-autocommit-settings.json" in the program's configuration folder.
// Throws AppError Other "could not resolve OS config dir".
std::filesystem::path approved_settings_path();

// Lower-case hexadecimal SHA-256 of the repository's canonical path, a line feed, and the JSON
// text of the policy's auto_push, push_delay_ms, auto_open_pr, pr_base_branch, identity_name,
// identity_email, sign_commits, sign_kind, sign_key, ai_provider and ai_model.
std::string settings_approval_key(const std::string& repo_path, const AutoCommitPolicy& policy);

// True when those settings are all at their defaults, or their key is on the approval list.
bool are_policy_settings_approved(const std::string& repo_path, const AutoCommitPolicy& policy);

// Makes `path` present in (`listed`) or absent from `list`, compared exactly: a new path goes to
// the end, removing takes out every equal entry; anything else leaves the list as it is.
void set_repo_listed(std::vector<std::string>& list, const std::string& path, bool listed);

// ---- pulling -------------------------------------------------------------------------------

// The arguments of repo_pull's one `git` run: "pull"; then "--rebase" when `opts` asks for it,
// or when the policy rebases on pull and the current branch (empty when it cannot be read) is
// one of `rebase_branches`; otherwise "--ff-only" when `opts` asks for it; then "--autostash"
// when the policy stashes on pull (read through autocommit_policy_with_state).
// Runs `git` for the branch name: a blocking call.
std::vector<std::string> pull_git_args(const std::string& repo_path, const PullOptions& opts);

}  // namespace qm::autocommit
