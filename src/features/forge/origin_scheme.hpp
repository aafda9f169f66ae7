#pragma once
// Whether a repository's "origin" is reached over SSH or HTTPS, its form in the other scheme,
// and the switch of its URL. Every URL that goes back to the front end is in its shown form: an
// SSH address without its password, any other URL without its user information, so a secret
// kept in a remote URL never reaches a reply.
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"
#include "features/forge/inbox_records.hpp"

namespace qm::forge {

// `origin_url_scheme_get`.
struct OriginUrlSchemeInfo {
    std::string repo_path;
    std::string current_url;
    std::string current_scheme;
    std::optional<std::string> ssh_url;
    std::optional<std::string> https_url;

    bool operator==(const OriginUrlSchemeInfo&) const = default;
};

constexpr auto record_fields(const OriginUrlSchemeInfo*) {
    using namespace records;
    using R = OriginUrlSchemeInfo;
    return record<R>("OriginUrlSchemeInfo", req("repo_path", &R::repo_path), req("current_url", &R::current_url),
                     req("current_scheme", &R::current_scheme), opt("ssh_url", &R::ssh_url),
                     opt("https_url", &R::https_url));
}

// `origin_url_scheme_apply`.
struct RemoteUrlApplyResult {
    std::string previous_url;
    std::string new_url;
    std::string scheme;

    bool operator==(const RemoteUrlApplyResult&) const = default;
};

constexpr auto record_fields(const RemoteUrlApplyResult*) {
    using namespace records;
    using R = RemoteUrlApplyResult;
    return record<R>("RemoteUrlApplyResult", req("previous_url", &R::previous_url), req("new_url", &R::new_url),
                     req("scheme", &R::scheme));
}

// "ssh" (starts with "git@" or "ssh://"), "https" ("http://" or "https://") or "unknown", the
// URL trimmed first and prefixes compared case-sensitively.
std::string remote_url_scheme(std::string_view url);

// The URL as a reply may carry it: an SSH address ("git@..." or "ssh://" in any case) without its
// password, any other address without its user information, whatever the case of its scheme.
std::string display_remote_url(std::string_view url);

// The URL (trimmed) in the other scheme, always ending in one ".git"; nothing when it has no such
// form. "ssh": any absolute URL with a host becomes "git@HOST:PATH.git" (port, user, query and
// fragment dropped). "https": "git@HOST:PATH" and "ssh://git@HOST[:PORT]/PATH" become
// "https://HOST/PATH.git". Every trailing ".git" of the path is removed before one is added.
std::optional<std::string> remote_url_alternative(std::string_view url, std::string_view to_scheme);

// The SSH and HTTPS forms of `url` for its scheme class: the URL's own form stands for its class
// (shown form for HTTPS), the other form is rewritten.
SchemeAlternatives remote_url_alternatives(std::string_view url, std::string_view scheme_class);

// SSH or HTTPS for `remote_url` as this machine's Git can sign in (detect_local_git_auth), the
// suggestion in shown form. Blocks while the probes run.
SchemeRecommendation remote_scheme_recommend(std::string_view remote_url);

// The info of a URL read from `repo_path`'s origin. Pure.
OriginUrlSchemeInfo origin_scheme_info(const std::string& repo_path, std::string_view url);

// What the recommendation of the local authentication gives, completed with the alternatives and
// with its suggestion in shown form. Pure.
OriginSchemeRecommendation origin_scheme_recommendation(std::string_view url, const SchemeRecommendation& advice);

// Sets the URL of `repo_path`'s origin with `git remote set-url` (through git::run_git, so its
// standard error comes back without URL user information). Throws AppError: Invalid
// "new_url is empty" (blank), Invalid "new_url must not start with '-'", the errors of reading
// the origin (no remote: nothing is run), Other "git remote set-url spawn: {}", Other "git remote
// set-url failed: {stderr}". Blocks.
RemoteUrlApplyResult set_origin_url(const std::string& repo_path, const std::string& new_url);

}  // namespace qm::forge
