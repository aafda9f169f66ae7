#pragma once
// The commit identity of a repository and the signing of its commits, read and written through
// `git config`, and the user's GnuPG secret keys as `gpg` lists them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/security/dependency_records.hpp"

namespace qm::security {

using GitIdentity = CommitIdentity;

struct GpgKeyInfo {
    std::string key_id;
    std::string fingerprint;
    std::string uid;
    std::string kind;  // "secret" or "public"
    std::optional<std::string> created;
    std::optional<std::string> expires;

    bool operator==(const GpgKeyInfo&) const = default;
};

constexpr auto record_fields(const GpgKeyInfo*) {
    using namespace records;
    using R = GpgKeyInfo;
    return record<R>("GpgKeyInfo", req("key_id", &R::key_id), req("fingerprint", &R::fingerprint),
                     req("uid", &R::uid), req("kind", &R::kind), opt("created", &R::created),
                     opt("expires", &R::expires));
}

struct SigningState {
    bool gpgsign_enabled = false;
    std::optional<std::string> signing_key;
    std::uint32_t recent_signed = 0;
    std::uint32_t recent_unsigned = 0;
    std::optional<std::string> format;

    bool operator==(const SigningState&) const = default;
};

constexpr auto record_fields(const SigningState*) {
    using namespace records;
    using R = SigningState;
    return record<R>("SigningState", req("gpgsign_enabled", &R::gpgsign_enabled), opt("signing_key", &R::signing_key),
                     req("recent_signed", &R::recent_signed), req("recent_unsigned", &R::recent_unsigned),
                     opt("format", &R::format));
}

// A configuration value (trimmed; none when unset, empty or unreadable): the repository's own,
// the user's global one, and the one in effect for the repository.
std::optional<std::string> read_git_config_local(const std::string& repo, const std::string& key);
std::optional<std::string> read_git_config_global(const std::string& key);
std::optional<std::string> read_git_config(const std::string& repo, const std::string& key);

// The repository's own name and e-mail address, each falling back on the global one.
GitIdentity identity_get(const std::string& repo);
// Throws AppError Other "git config {} failed: {}" (the key, then the reason).
GitIdentity identity_set(const std::string& repo, const std::string& name, const std::string& email);
// Removes the repository's own name and e-mail address; a key that was not set is no failure.
// Throws AppError Other "git config --unset {} failed: {}".
void identity_clear(const std::string& repo);

// The secret keys in `gpg`'s colon listing (read in the C locale); none when gpg is missing or
// the listing fails. Throws AppError Other "gpg --list-secret-keys failed: {}" when gpg cannot
// be started for the listing.
std::vector<GpgKeyInfo> list_gpg_secret_keys();
// The keys of a colon listing.
std::vector<GpgKeyInfo> parse_gpg_colon_listing(std::string_view listing);

// Stores the signing key and switches commit signing on or off. Throws AppError Other "git config
// failed: {}", "git config user.signingkey failed: {}" or "git config commit.gpgsign failed: {}".
void set_signing_key(const std::string& repo, const std::string& key_id, bool sign_commits);
// Switches signing of commits and tags together. Throws AppError Other "git config {} failed: {}".
void set_signing_enforced(const std::string& repo, bool on);

// Whether commit.gpgsign reads as on: "true", "1", or "yes" in any letter case.
bool gpgsign_value_on(const std::optional<std::string>& value);
// The signing settings and how many of the last five commits carry a good signature and how
// many none, from Git's own verdict (GnuPG and SSH signatures alike, in any language).
SigningState signing_state(const std::string& repo);

}  // namespace qm::security
