#pragma once
// What the front end asks before the first repository is opened: can Git be run, who does Git
// think the user is, and which credential helper it uses. Also the two pieces of the first-run
// identity prompt: the check of a typed name or e-mail address and the write of one global Git
// setting. Every function here blocks while `git` runs: call it on the blocking pool.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::settings {

struct StartupChecks {
    std::optional<std::string> git_version;
    std::optional<std::string> identity_name;
    std::optional<std::string> identity_email;
    std::optional<std::string> credential_helper;

    bool operator==(const StartupChecks&) const = default;
};

constexpr auto record_fields(const StartupChecks*) {
    using namespace records;
    using S = StartupChecks;
    return record<S>("StartupChecks", opt("git_version", &S::git_version), opt("identity_name", &S::identity_name),
                     opt("identity_email", &S::identity_email), opt("credential_helper", &S::credential_helper));
}

// `git ARGS...` with this process's environment outside every repository (in "/", GIT_DIR and
// GIT_WORK_TREE removed), stopped after 5 seconds: its standard output, read lossily as UTF-8 and
// trimmed, or nothing when git cannot start, exits non-zero, is stopped or prints only white space.
std::optional<std::string> run_git_capture(const std::vector<std::string>& args);

// The short name of a `credential.helper` value: the quoted path or first word, its last path
// component, without ".exe" and without the "git-credential-" prefix. Nothing when that is empty.
std::optional<std::string> normalise_credential_helper(std::string_view raw);

// The four runs of git; a missing Git gives four nulls and no further run. Never fails.
StartupChecks collect_startup_checks();

// The typed value without surrounding white space. Throws AppError Invalid "Enter your {}.",
// "Your {} cannot start with a hyphen." or "Your {} cannot contain line breaks or control
// characters." with `label` ("name" or "email") in place of the braces.
std::string validate_identity_value(std::string_view label, std::string_view value);

// `git config --global KEY VALUE` (no shell), outside every repository as above. Throws AppError Other "Git was not found on this
// computer." or "Git could not save your {}." with `label`.
void git_config_set_global(const std::string& key, const std::string& value, std::string_view label);

// The whole first-run identity write: both values checked (name first), the address must hold
// "@" (Invalid "An email address needs an @."), then user.name and, only when that was saved,
// user.email. `write` runs the two saves (on the blocking pool, in the command).
struct GlobalIdentity {
    std::string name;
    std::string email;
};
GlobalIdentity validate_global_identity(std::string_view name, std::string_view email);
void write_global_identity(const GlobalIdentity& identity);

}  // namespace qm::settings
