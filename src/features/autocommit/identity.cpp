/*
 * Turns a policy's identity and signing settings into `git config` calls run in the repository.
 * Both entry points trim the values first and treat blank ones as not set.
 */
#include "features/autocommit/identity.hpp"

#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "git/runner.hpp"

namespace qm::autocommit {
namespace {

std::string trimmed(const std::optional<std::string>& text) {
    return text ? std::string(utf8::trim_white_space(*text)) : std::string();
}

// The "--" ends Git's options, so a value that begins with a dash is stored as text and not read
// as a flag.
void set_config(const std::string& repo, const std::string& key, const std::string& value) {
    (void)git::run_git(repo, {"config", "--", key, value});
}

}  // namespace

std::optional<std::pair<std::string, std::string>> apply_autocommit_identity(const std::string& repo,
                                                                             const AutoCommitPolicy& policy) {
    const std::string name = trimmed(policy.identity_name);
    const std::string email = trimmed(policy.identity_email);
    if (name.empty() && email.empty()) return std::nullopt;
    // Each key stands alone: with a name and a blank email, user.email keeps whatever value it
    // had.
    if (!name.empty()) set_config(repo, "user.name", name);
    if (!email.empty()) set_config(repo, "user.email", email);
    return std::pair{name, email};
}

bool apply_autocommit_signing(const std::string& repo, const AutoCommitPolicy& policy) {
    if (!policy.sign_commits) {
        try {
            (void)git::run_git(repo, {"config", "--unset", "commit.gpgsign"});
        } catch (...) {
        }
        return false;
    }
    const std::string kind = utf8::to_lower(policy.sign_kind);
    const std::string key = trimmed(policy.sign_key);
    if (key.empty()) return false;
    set_config(repo, "gpg.format", kind == "ssh" ? "ssh" : "openpgp");
    set_config(repo, "user.signingkey", key);
    // Switched on after the format and key are written, so if Git cannot be run for one of those,
    // this call has not turned signing on without them.
    set_config(repo, "commit.gpgsign", "true");
    set_config(repo, "tag.gpgsign", "true");
    return true;
}

}  // namespace qm::autocommit
