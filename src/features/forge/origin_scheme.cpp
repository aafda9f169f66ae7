#include "features/forge/origin_scheme.hpp"

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/forgejo_detect.hpp"
#include "features/forge/repo_forge.hpp"
#include "git/runner.hpp"

namespace qm::forge {
namespace {

std::string_view without_git_suffixes(std::string_view path) {
    while (path.size() >= 4 && path.substr(path.size() - 4) == ".git") path.remove_suffix(4);
    return path;
}

// "scheme://user:password@host..." without ":password"; the user stays (an SSH login is no secret
// and the URL needs it). Anything else is returned as it is.
std::string without_password(std::string_view url) {
    std::size_t sep = url.find("://");
    if (sep == std::string_view::npos) return std::string(url);
    std::size_t authority = sep + 3;
    std::size_t end = url.find_first_of("/?#", authority);
    if (end == std::string_view::npos) end = url.size();
    std::size_t at = url.substr(authority, end - authority).rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    std::size_t colon = url.substr(authority, at).find(':');
    if (colon == std::string_view::npos) return std::string(url);
    std::string out(url.substr(0, authority + colon));
    out.append(url.substr(authority + at));
    return out;
}

}  // namespace

std::string remote_url_scheme(std::string_view url) {
    std::string_view t = utf8::trim_white_space(url);
    if (t.starts_with("git@") || t.starts_with("ssh://")) return "ssh";
    if (t.starts_with("http://") || t.starts_with("https://")) return "https";
    return "unknown";
}

std::string display_remote_url(std::string_view url) {
    // Only an SSH login keeps its user name; any other address with "://" loses the whole
    // user information, whatever the letter case of its scheme ("HTTPS://TOKEN@host" too).
    const std::string_view t = utf8::trim_white_space(url);
    if (t.starts_with("git@") || utf8::ascii_lower(t.substr(0, 6)) == "ssh://") return without_password(url);
    return strip_url_credentials(url);
}

std::optional<std::string> remote_url_alternative(std::string_view url, std::string_view to_scheme) {
    std::string_view t = utf8::trim_white_space(url);
    if (to_scheme == "ssh") {
        auto parsed = url::parse(t);
        if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
        std::string_view path = parsed->path;
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        return "git@" + *parsed->host + ":" + std::string(without_git_suffixes(path)) + ".git";
    }
    if (to_scheme == "https") {
        // The recommendation's rewrite keeps the path as it is; this form always ends in one ".git".
        auto rewritten = convert_remote_url(t, "https");
        if (!rewritten) return std::nullopt;
        return std::string(without_git_suffixes(*rewritten)) + ".git";
    }
    return std::nullopt;
}

SchemeAlternatives remote_url_alternatives(std::string_view url, std::string_view scheme_class) {
    SchemeAlternatives forms;
    forms.ssh_url = scheme_class == "ssh" ? std::optional(display_remote_url(url)) : remote_url_alternative(url, "ssh");
    forms.https_url =
        scheme_class == "https" ? std::optional(display_remote_url(url)) : remote_url_alternative(url, "https");
    return forms;
}

SchemeRecommendation remote_scheme_recommend(std::string_view remote_url) {
    SchemeRecommendation advice = detect_local_git_auth(remote_url);
    if (advice.suggested_url) advice.suggested_url = display_remote_url(*advice.suggested_url);
    return advice;
}

OriginUrlSchemeInfo origin_scheme_info(const std::string& repo_path, std::string_view url) {
    OriginUrlSchemeInfo info;
    info.repo_path = repo_path;
    info.current_url = display_remote_url(url);
    info.current_scheme = remote_url_scheme(url);
    SchemeAlternatives forms = remote_url_alternatives(url, info.current_scheme);
    info.ssh_url = std::move(forms.ssh_url);
    info.https_url = std::move(forms.https_url);
    return info;
}

OriginSchemeRecommendation origin_scheme_recommendation(std::string_view url, const SchemeRecommendation& advice) {
    OriginSchemeRecommendation rec;
    rec.recommended = advice.recommended;
    rec.current = advice.current;
    rec.reason = advice.reason;
    if (advice.suggested_url) rec.suggested_url = display_remote_url(*advice.suggested_url);
    rec.alternatives = remote_url_alternatives(url, advice.current);
    return rec;
}

RemoteUrlApplyResult set_origin_url(const std::string& repo_path, const std::string& new_url) {
    std::string_view trimmed = utf8::trim_white_space(new_url);
    if (trimmed.empty()) throw AppError::invalid("new_url is empty");
    // Git would take such a value for one of its own options.
    if (trimmed.front() == '-') throw AppError::invalid("new_url must not start with '-'");
    const std::string previous = read_origin_url(repo_path);

    git::GitOutput ran;
    try {
        ran = git::run_git(repo_path, {"remote", "set-url", "--", "origin", new_url});
    } catch (const AppError& e) {
        // The runner's Io: git could not be started (or waited for).
        if (e.kind() == ErrorKind::Io) throw AppError::other("git remote set-url spawn: " + e.payload());
        throw;
    }
    if (ran.exit_code != 0) throw AppError::other("git remote set-url failed: " + ran.stderr);
    return {display_remote_url(previous), display_remote_url(new_url), remote_url_scheme(new_url)};
}

}  // namespace qm::forge
