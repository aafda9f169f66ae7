/*
 * Reads and writes a repository's policy file and decides which parts of it may take effect on
 * this computer. Reading falls back to the defaults with an error text beside them, while saving
 * turns the policy into TOML by way of its JSON form and replaces the file whole. Approvals are
 * hashes of the repository path and the approved values, kept in two per-user lists outside the
 * repository, so a policy that arrives by a pull cannot approve itself. Saving adds to those
 * lists, and the approval checks look the same hashes up again. Loading with state and saving also
 * bring the shared focus-fetch list in line, and the pull arguments are built from a fresh read of
 * the policy.
 */
#include "features/autocommit/policy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "features/autocommit/state.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "core/config/folders.hpp"

namespace qm::autocommit {
namespace fs = std::filesystem;
namespace {

using Ordered = nlohmann::ordered_json;

fs::path policy_path(const std::string& repo_path) { return fs::path(repo_path) / kPolicyFileName; }

// The whole policy file as text, or the reason it cannot be read as UTF-8 text. It is read where
// the path gate's walk from the repository judged it, never by the joined name: a link standing
// for it is followed only while it stays in the repository (a clone's link to a file of the user
// is not read), and a FIFO is never waited on.
std::optional<std::string> read_text(const std::string& repo_path, std::string& error) {
    auto bytes = confine::read_judged_beneath(repo_path, kPolicyFileName);
    if (!bytes) {
        // EXDEV is how the judged read reports a path that leads out of the repository, so it gets
        // a text of its own; other codes use the system's wording.
        error = bytes.error() == EXDEV ? "path leaves the repository" : os_error_text(bytes.error());
        return std::nullopt;
    }
    std::string text = std::move(*bytes);
    if (!utf8::is_valid(text)) {
        error = "stream did not contain valid UTF-8";
        return std::nullopt;
    }
    return text;
}

// Writes one value and calls itself for the entries of an array. Null and objects end in the
// throw, so a caller has to sort them out first, as append_toml_table does.
void append_toml_value(std::string& out, const Ordered& value) {
    switch (value.type()) {
        case Ordered::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Ordered::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
        case Ordered::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
        case Ordered::value_t::string: records::append_toml_string(out, value.get_ref<const std::string&>()); return;
        case Ordered::value_t::array:
            // With no or one entry the list stays on its line, as in ["main"]. Two entries, "main"
            // and "master", give an opening bracket, two indented lines each ending in a comma,
            // and the closing bracket; TOML allows the comma after the last entry.
            if (value.size() < 2) {
                out += '[';
                for (const auto& item : value) append_toml_value(out, item);
                out += ']';
                return;
            }
            // One entry a line, so that a change to one branch or pattern is one line of a diff.
            out += "[\n";
            for (const auto& item : value) {
                out += "    ";
                append_toml_value(out, item);
                out += ",\n";
            }
            out += ']';
            return;
        default: throw AppError::toml_ser("unsupported value in the auto-commit policy");
    }
}

// Writes the plain keys of one table and leaves nested tables to the caller. Keys go out unquoted,
// so field names must stay valid bare TOML keys: letters, digits, underscores and hyphens.
void append_toml_table(std::string& out, const Ordered& table) {
    for (const auto& [key, value] : table.items()) {
        // TOML has no null, so an absent text is left out and reads back as absent.
        if (value.is_null() || value.is_object()) continue;
        out += key;
        out += " = ";
        append_toml_value(out, value);
        out += '\n';
    }
}

std::string trimmed(const std::string& text) { return std::string(utf8::trim_white_space(text)); }

// Appends the key to the approval list unless it is there already. The list is read and written
// under its cross-process lock ("approved-format-commands.json.lock"), so that approvals made by
// two processes at once are both kept; a damaged list is set aside rather than overwritten.
void approve(const fs::path& path, const std::string& key) {
    // The folder has to exist before the lock is taken, because on a first approval there may be
    // none yet.
    state::create_folder_all(path.parent_path());
    files::FileLock lock = records::lock_store_file(path);
    std::vector<std::string> keys = records::load_store(
        path, [](std::string_view text) { return records::from_json<std::vector<std::string>>(text); },
        [] { return std::vector<std::string>{}; });
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return;
    keys.push_back(key);
    std::string text;
    try {
        text = records::to_json(keys);
    } catch (const records::WriteError& e) {
        throw AppError::json(e.what());
    }
    records::atomic_replace(path, text);
}

// The repository path an approval key is made from: resolved when it can be, else as given.
std::string canonical_repo_text(const std::string& repo_path) {
    // Resolving links gives a repository reached through a link the same key as one reached
    // directly. A repository moved to another folder gets a new key and needs approving again.
    std::error_code ec;
    fs::path canonical = fs::canonical(repo_path, ec);
    return ec ? repo_path : utf8::lossy(canonical.string());
}

// The keys of an approval list; none when it is missing, unreadable or damaged (or its folder
// cannot be resolved).
std::vector<std::string> load_approval_list(fs::path (*list_path)()) {
    // A list that cannot be used counts as holding no approvals, so a failure here withholds
    // permission and never grants it.
    try {
        auto text = records::read_store_file(list_path());
        if (text) return records::from_json<std::vector<std::string>>(*text);
    } catch (const AppError&) {
    } catch (const records::ReadError&) {
    }
    return {};
}

}  // namespace

AutoCommitPolicy default_autocommit_policy() { return AutoCommitPolicy{}; }

LoadedPolicy load_autocommit_policy(const std::string& repo_path) {
    fs::path path = policy_path(repo_path);
    struct stat st {};
    // A failed stat, as for a missing file or a dangling link, is the ordinary case of a
    // repository without a policy and carries no error.
    if (::stat(path.c_str(), &st) != 0) return {default_autocommit_policy(), std::nullopt};
    std::string error;
    auto text = read_text(repo_path, error);
    if (!text) return {default_autocommit_policy(), error};
    try {
        return {records::from_toml_text<AutoCommitPolicy>(*text), std::nullopt};
    } catch (const records::ReadError& e) {
        return {default_autocommit_policy(), std::string(e.what())};
    }
}

// Going through JSON lets record_fields decide names and order for both forms, and the ordered
// JSON type keeps that order. The plain keys must come before the tables, since in TOML a key
// after a [table] header belongs to that table.
std::string policy_toml_text(const AutoCommitPolicy& policy) {
    Ordered document;
    try {
        document = Ordered::parse(records::to_json(policy));
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
    std::string out;
    append_toml_table(out, document);
    for (const auto& [key, value] : document.items()) {
        if (!value.is_object()) continue;
        out += "\n[";
        out += key;
        out += "]\n";
        append_toml_table(out, value);
    }
    return out;
}

void save_autocommit_policy(const std::string& repo_path, const AutoCommitPolicy& policy) {
    // The old policy must be read before the file is replaced, or the new command would be
    // compared with itself and never count as new. If the old file is unreadable there is no old
    // command, so a command that is not blank is approved.
    LoadedPolicy before = load_autocommit_policy(repo_path);
    std::optional<std::string> old_command = before.error ? std::nullopt : before.policy.format_command;

    // The text is built before anything is written, so a policy that cannot be serialized leaves
    // the old file in place.
    std::string text = policy_toml_text(policy);
    std::error_code ec;
    if (!fs::is_directory(repo_path, ec)) throw AppError::repo_not_found(repo_path);
    // A file of the repository, not a private one: the usual permissions of a checked-out file.
    records::atomic_replace(policy_path(repo_path), text, 0644);

    if (policy.format_command) {
        // Going from "fmt -w" to " fmt -w " approves nothing, as both trim to the same text. This
        // keeps a command that came with a pull from being approved just because some other
        // setting was saved.
        std::string command = trimmed(*policy.format_command);
        if (!command.empty() && (!old_command || trimmed(*old_command) != command))
            approve(approved_format_commands_path(), format_command_approval_key(repo_path, command));
    }
    // Unlike the format command, these settings are approved on saving even when they did not
    // change. Settings at their defaults pass the check already and add no entry.
    if (!are_policy_settings_approved(repo_path, policy))
        approve(approved_settings_path(), settings_approval_key(repo_path, policy));

    const bool listed = policy.auto_fetch_on_focus;
    update_autocommit_state(
        [&](AutoCommitWatchEntry& state) { set_repo_listed(state.focus_fetch, repo_path, listed); });
}

LoadedPolicy autocommit_policy_with_state(const std::string& repo_path) {
    LoadedPolicy loaded = load_autocommit_policy(repo_path);
    // After a read error the policy holds defaults, whose auto_fetch_on_focus is false; using them
    // would take the repository off the list because of a damaged file.
    if (!loaded.error) {
        const bool listed = loaded.policy.auto_fetch_on_focus;
        update_autocommit_state(
            [&](AutoCommitWatchEntry& state) { set_repo_listed(state.focus_fetch, repo_path, listed); });
    }
    return loaded;
}

fs::path approved_format_commands_path() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS config dir");
    return *base / "quillmoor" / "approved-format-commands.json";
}

std::vector<std::string> load_approved_format_commands() { return load_approval_list(approved_format_commands_path); }

fs::path approved_settings_path() {
    return approved_format_commands_path().parent_path() / "approved-autocommit-settings.json";
}

// The names, their order and the JSON layout are all part of the hash, so changing any of them
// voids the approvals already stored. An absent text is hashed as null and thus differs from an
// empty one. Bytes that are not UTF-8 are replaced instead of making the dump throw.
std::string settings_approval_key(const std::string& repo_path, const AutoCommitPolicy& p) {
    Ordered fields;
    auto text = [](const std::optional<std::string>& v) { return v ? Ordered(*v) : Ordered(nullptr); };
    fields["auto_push"] = p.auto_push;
    fields["push_delay_ms"] = p.push_delay_ms;
    fields["auto_open_pr"] = p.auto_open_pr;
    fields["pr_base_branch"] = text(p.pr_base_branch);
    fields["identity_name"] = text(p.identity_name);
    fields["identity_email"] = text(p.identity_email);
    fields["sign_commits"] = p.sign_commits;
    fields["sign_kind"] = p.sign_kind;
    fields["sign_key"] = text(p.sign_key);
    fields["ai_provider"] = text(p.ai_provider);
    fields["ai_model"] = text(p.ai_model);
    return digest::sha256_hex(canonical_repo_text(repo_path) + "\nsettings\n" + fields.dump(-1, ' ', false, Ordered::error_handler_t::replace));
}

bool are_policy_settings_approved(const std::string& repo_path, const AutoCommitPolicy& policy) {
    const AutoCommitPolicy d = default_autocommit_policy();
    const AutoCommitPolicy& p = policy;
    // This comparison has to cover the same fields as settings_approval_key. A field that is only
    // in the key could change here and still pass as a default.
    if (p.auto_push == d.auto_push && p.push_delay_ms == d.push_delay_ms && p.auto_open_pr == d.auto_open_pr &&
        p.pr_base_branch == d.pr_base_branch && p.identity_name == d.identity_name &&
        p.identity_email == d.identity_email && p.sign_commits == d.sign_commits && p.sign_kind == d.sign_kind &&
        p.sign_key == d.sign_key && p.ai_provider == d.ai_provider && p.ai_model == d.ai_model)
        return true;
    const std::vector<std::string> keys = load_approval_list(approved_settings_path);
    // Approvals are only ever added, so going back to a combination saved earlier, say a push
    // delay of 5000 after trying 8000, finds its old key again.
    return std::find(keys.begin(), keys.end(), settings_approval_key(repo_path, policy)) != keys.end();
}

std::string format_command_approval_key(const std::string& repo_path, const std::string& command) {
    return digest::sha256_hex(canonical_repo_text(repo_path) + "\n" + trimmed(command));
}

bool is_format_command_approved(const std::string& repo_path, const std::string& command) {
    std::string key = format_command_approval_key(repo_path, command);
    auto keys = load_approved_format_commands();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void set_repo_listed(std::vector<std::string>& list, const std::string& path, bool listed) {
    bool present = std::find(list.begin(), list.end(), path) != list.end();
    if (present && !listed) std::erase(list, path);
    else if (!present && listed) list.push_back(path);
}

// A rebase wins over fast-forward only. With ff_only set, auto_rebase_on_pull on and "main"
// checked out, the default branch list gives "pull --rebase" and no "--ff-only". When the caller
// asks for a rebase, the branch is not looked up at all.
std::vector<std::string> pull_git_args(const std::string& repo_path, const PullOptions& opts) {
    std::vector<std::string> args{"pull"};
    if (opts.rebase) {
        args.emplace_back("--rebase");
    } else {
        AutoCommitPolicy policy = load_autocommit_policy(repo_path).policy;
        bool rebase = false;
        if (policy.auto_rebase_on_pull) {
            std::string branch;
            try {
                branch = current_branch_name(repo_path);
            } catch (const AppError&) {
            }
            rebase = std::find(policy.rebase_branches.begin(), policy.rebase_branches.end(), branch) !=
                     policy.rebase_branches.end();
        }
        if (rebase) args.emplace_back("--rebase");
        else if (opts.ff_only) args.emplace_back("--ff-only");
    }
    // Asked for on both paths, with or without a rebase. Reading through the state version means
    // that a pull also refreshes the repository's place on the focus-fetch list.
    if (autocommit_policy_with_state(repo_path).policy.auto_stash_on_pull) args.emplace_back("--autostash");
    return args;
}

}  // namespace qm::autocommit
