#include "features/settings/startup_checks.hpp"

#include <chrono>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/child_locale.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::settings {
namespace {

// What these runs read is the user's Git (the system's and the user's own configuration), as
// git reads it outside every repository: run in the program's own folder, git would read the
// configuration of a repository there (a clone the program was started in, its `include.path`
// and helpers among it) and could wait for ever on a named pipe standing for one of its files.
// The root folder holds no repository a user could have planted, and nothing is above it.
constexpr const char* kOutsideEveryRepository = "/";
// A configuration read never takes long; a git that hangs must not hold the checks.
constexpr std::chrono::seconds kGitLimit{5};

std::expected<process::Output, process::Error> run_git(const std::vector<std::string>& args) {
    process::Command command;
    command.program = "git";
    command.args = args;
    command.env = process::english_messages_env();
    // A repository named in the environment is one as surely as the folder.
    command.env["GIT_DIR"] = std::nullopt;
    command.env["GIT_WORK_TREE"] = std::nullopt;
    command.cwd = kOutsideEveryRepository;
    command.timeout = kGitLimit;
    return process::run(command);
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::optional<std::string> non_empty(std::string_view s) {
    if (s.empty()) return std::nullopt;
    return std::string(s);
}

}  // namespace

std::optional<std::string> run_git_capture(const std::vector<std::string>& args) {
    auto result = run_git(args);
    if (!result || !result->success()) return std::nullopt;
    return non_empty(utf8::trim_white_space(utf8::lossy(result->out)));
}

std::optional<std::string> normalise_credential_helper(std::string_view raw) {
    std::string_view text = utf8::trim_white_space(raw);
    std::string_view word;
    if (text.starts_with('"')) {
        text.remove_prefix(1);
        word = text.substr(0, text.find('"'));
    } else {
        std::size_t end = 0;
        while (end < text.size() && utf8::white_space_at(text, end) == 0) {
            auto d = utf8::decode_at(text, end);
            end += d ? d->length : 1;
        }
        word = text.substr(0, end);
        if (word.empty()) return std::nullopt;
    }
    if (auto slash = word.find_last_of("/\\"); slash != std::string_view::npos) word.remove_prefix(slash + 1);
    if (word.size() > 3 && word.ends_with(".exe")) word.remove_suffix(4);
    constexpr std::string_view kPrefix = "git-credential-";
    if (word.size() > 14 && word.starts_with(kPrefix)) word.remove_prefix(kPrefix.size());
    return non_empty(word);
}

StartupChecks collect_startup_checks() {
    StartupChecks checks;
    checks.git_version = run_git_capture({"--version"});
    if (!checks.git_version) return checks;
    checks.identity_name = run_git_capture({"config", "--global", "--get", "user.name"});
    checks.identity_email = run_git_capture({"config", "--global", "--get", "user.email"});
    if (auto helper = run_git_capture({"config", "--get", "credential.helper"}))
        checks.credential_helper = normalise_credential_helper(*helper);
    return checks;
}

std::string validate_identity_value(std::string_view label, std::string_view value) {
    std::string_view trimmed = utf8::trim_white_space(value);
    if (trimmed.empty()) throw AppError::invalid(fmt::format("Enter your {}.", label));
    if (trimmed.starts_with('-')) throw AppError::invalid(fmt::format("Your {} cannot start with a hyphen.", label));
    for (std::size_t i = 0; i < trimmed.size();) {
        auto d = utf8::decode_at(trimmed, i);
        // Bytes that are not UTF-8 are left to Git; only real control characters are refused.
        if (d && is_control(d->value))
            throw AppError::invalid(fmt::format("Your {} cannot contain line breaks or control characters.", label));
        i += d ? d->length : 1;
    }
    return std::string(trimmed);
}

void git_config_set_global(const std::string& key, const std::string& value, std::string_view label) {
    auto result = run_git({"config", "--global", "--", key, value});
    if (!result) throw AppError::other("Git was not found on this computer.");
    if (!result->success()) throw AppError::other(fmt::format("Git could not save your {}.", label));
}

GlobalIdentity validate_global_identity(std::string_view name, std::string_view email) {
    GlobalIdentity identity{validate_identity_value("name", name), validate_identity_value("email", email)};
    if (identity.email.find('@') == std::string::npos) throw AppError::invalid("An email address needs an @.");
    return identity;
}

void write_global_identity(const GlobalIdentity& identity) {
    git_config_set_global("user.name", identity.name, "name");
    git_config_set_global("user.email", identity.email, "email");
}

}  // namespace qm::settings
