/*
 * Turns remote addresses into addresses a browser can open, by text rules alone. One path starts
 * from a repository: it picks a remote, reads its URL, rewrites it and stores the result through
 * the suite store before returning it. The other takes a list of addresses, classifies each by
 * host and derives a fork page, touching neither a repository nor the store. Both strip
 * credentials before anything else is derived, so no later step sees them.
 */
#include "features/productivity/drag_out.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/productivity/suite_store.hpp"
#include "git/repo_reads.hpp"
#include "git/runner.hpp"

namespace qm::productivity {
namespace {

constexpr std::string_view kGithubWebHost = "github.com";
constexpr std::string_view kCodebergHost = "codeberg.org";
constexpr std::string_view kBitbucketHost = "bitbucket.org";

std::string without_trailing_slashes(std::string text) {
    while (text.ends_with('/')) text.pop_back();
    return text;
}

// The remote to use: "origin", else the first name (byte order) the repository has.
std::string chosen_remote(const git::RepoReader& repo, const std::string& repo_path) {
    if (repo.has_remote("origin")) return "origin";
    // Asked only when there is no "origin". Names that aren't valid UTF-8 are passed over, and if
    // no others remain the result is the same "no remotes" error as for an empty list.
    git::GitOutput out = git::run_git(repo_path, {"remote"});
    if (out.exit_code != 0) throw AppError::other(fmt::format("find remote: {}", utf8::trim_white_space(out.stderr)));
    std::vector<std::string> names;
    std::string_view rest = out.stdout;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view name = rest.substr(0, nl);
        if (!name.empty() && utf8::is_valid(name)) names.emplace_back(name);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    }
    if (names.empty()) throw AppError::other("find remote: no remotes");
    // Byte order puts capitals first: of "fork" and "Upstream", "Upstream" is chosen.
    return *std::min_element(names.begin(), names.end());
}

}  // namespace

// Tests run in order and the first match wins. "gitlab." and "gitea." end in a dot so that
// self-hosted names such as "gitlab.example.org" count too. Codeberg shares the "gitea" word and
// with it the fork address form in multi_fork_plan.
std::string forge_kind_from_url(std::string_view url) {
    const std::string lower = utf8::to_lower(url);
    auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    if (has(kGithubWebHost)) return "github";
    if (has("gitlab.")) return "gitlab";
    if (has("gitea.") || has(kCodebergHost)) return "gitea";
    if (has(kBitbucketHost)) return "bitbucket";
    return "custom";
}

std::string web_url_of_remote(std::string_view remote_url) {
    std::string text = strip_url_credentials(remote_url);
    if (text.size() < 4) return text;
    if (text.starts_with("git@")) {
        utf8::replace_all(text, ":", "/");
        utf8::replace_all(text, "git@", "https://");
        while (text.ends_with(".git")) text.resize(text.size() - 4);
    } else if (text.ends_with(".git")) {
        text.resize(text.size() - 4);
    }
    return text;
}

std::string drag_out_url(const std::string& repo_path) {
    // Optional so that the reader can be built inside the try block, where its errors get the
    // "open repo" prefix, and still be used after it.
    std::optional<git::RepoReader> repo;
    try {
        repo.emplace(git::RepoReader::open(repo_path));
    } catch (const AppError& e) {
        if (e.kind() == ErrorKind::RepoNotFound)
            throw AppError::other(fmt::format("open repo: could not find repository at '{}'", repo_path));
        throw AppError::other(fmt::format("open repo: {}", e.text()));
    }
    const std::string name = chosen_remote(*repo, repo_path);
    auto url = repo->remote_url(name);
    if (!url) {
        if (url.error() == git::RemoteUrlProblem::no_such_remote)
            throw AppError::other(fmt::format("find remote: remote '{}' does not exist", name));
        throw AppError::invalid("remote has no url");
    }
    if (url->empty()) throw AppError::invalid("remote has no url");
    std::string web = web_url_of_remote(*url);
    // Stored before it is returned, so a failed save fails the call even though the address was
    // worked out.
    suite_drag_out_url_set(web);
    return web;
}

std::vector<ForkPlanRow> multi_fork_plan(const std::vector<std::string>& urls) {
    std::vector<ForkPlanRow> rows;
    for (const std::string& given : urls) {
        std::string upstream = strip_url_credentials(utf8::trim_white_space(given));
        if (upstream.empty()) continue;
        if (upstream.ends_with(".git")) upstream.resize(upstream.size() - 4);
        std::string provider = forge_kind_from_url(upstream);
        // Starts as the upstream itself, which is what "bitbucket" and "custom" rows keep as their
        // fork address.
        std::string fork = upstream;
        // Slashes are trimmed for the fork address only, so ".../app/" gives ".../app/fork" while
        // the upstream column keeps its trailing slash.
        if (provider == "github" || provider == "gitea") fork = without_trailing_slashes(upstream) + "/fork";
        else if (provider == "gitlab") fork = without_trailing_slashes(upstream) + "/-/forks/new";
        rows.push_back({std::move(upstream), std::move(provider), std::move(fork)});
    }
    return rows;
}

}  // namespace qm::productivity
