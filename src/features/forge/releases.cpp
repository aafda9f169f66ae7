#include "features/forge/releases.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forge_names.hpp"

namespace qm::forge {
namespace {

using multiforge::ForgeAccount;
using multiforge::ForgeKind;
using nlohmann::json;

constexpr std::size_t kGithubRepos = 15;
constexpr std::size_t kGitlabProjects = 12;

// The JSON array a 2xx answer holds; nothing for any other answer.
std::optional<std::vector<json>> array_answer(const http::Response& response) {
    if (response.status < 200 || response.status > 299) return std::nullopt;
    json parsed = json::parse(response.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
    return parsed.get<std::vector<json>>();
}

http::Response get(const multiforge::AccountHttpClient& client, std::string_view op, const ForgeAccount& account,
                   const std::string& token, std::string url) {
    http::Request request;
    request.url = std::move(url);
    return client.send(op, account, token, std::move(request));
}

bool flag(const json& element, const char* key) {
    if (!element.is_object()) return false;
    auto it = element.find(key);
    return it != element.end() && it->is_boolean() && it->get<bool>();
}

UnifiedRelease github_release(const ForgeAccount& account, const std::string& repo, const json& e) {
    UnifiedRelease r{account.provider, account.host, account.id, repo};
    r.tag = inbox_json::text(e, "tag_name");
    // A null name falls back to the tag; an empty one stays empty.
    if (e.is_object() && e.contains("name") && e["name"].is_string()) r.name = e["name"].get<std::string>();
    else r.name = r.tag;
    r.author = inbox_json::nested_text(e, "author", "login");
    r.published_at = inbox_json::text(e, "published_at");
    r.draft = flag(e, "draft");
    r.prerelease = flag(e, "prerelease");
    r.web_url = inbox_json::text(e, "html_url");
    return r;
}

UnifiedRelease gitlab_release(const ForgeAccount& account, const std::string& repo, const json& e) {
    UnifiedRelease r{account.provider, account.host, account.id, repo};
    r.tag = inbox_json::text(e, "tag_name");
    r.name = inbox_json::text(e, "name");
    r.author = inbox_json::nested_text(e, "author", "username");
    r.published_at = inbox_json::text(e, "released_at");
    r.prerelease = flag(e, "upcoming_release");
    r.web_url = inbox_json::nested_text(e, "_links", "self");
    return r;
}

}  // namespace

std::vector<UnifiedRelease> fetch_account_releases(const ForgeAccount& account, const std::string& token,
                                                   std::uint32_t limit) {
    std::vector<UnifiedRelease> out;
    const bool github = account.provider == ForgeKind::github;
    if (!github && account.provider != ForgeKind::gitlab) return out;
    if (github && multiforge::is_github_off_public_host(account)) return out;

    const auto client = multiforge::multiforge_http_client();
    const std::string base = multiforge::account_api_base(account);
    auto listing = github ? get(client, "github list repos", account, token, base + "/user/repos?per_page=30&sort=updated")
                          : get(client, "gitlab list projects", account, token,
                                base + "/projects?membership=true&per_page=20&order_by=updated_at");
    auto repos = array_answer(listing);
    if (!repos) return out;
    repos->resize(std::min(repos->size(), github ? kGithubRepos : kGitlabProjects));

    for (const json& repo : *repos) {
        std::string name = inbox_json::text(repo, github ? "full_name" : "path_with_namespace");
        std::optional<std::vector<json>> releases;
        try {
            std::string url;
            if (github) {
                url = fmt::format("{}/repos/{}/releases?per_page=5", base, forge_path_segments(name));
            } else {
                std::int64_t id = inbox_json::integer(repo, "id");
                if (id == 0) continue;
                url = fmt::format("{}/projects/{}/releases?per_page=5", base, id);
            }
            releases = array_answer(get(client, "list releases", account, token, std::move(url)));
        } catch (const AppError&) {
            continue;  // this repository only: a bad name or no answer
        }
        if (!releases) continue;
        for (const json& e : *releases) {
            out.push_back(github ? github_release(account, name, e) : gitlab_release(account, name, e));
            if (out.size() >= limit) return out;
        }
    }
    return out;
}

std::vector<UnifiedRelease> unified_releases(const std::optional<UnifiedListOptions>& options,
                                             const InboxSources& sources) {
    const std::uint32_t limit = effective_limit_per_account(options);
    const std::optional<std::string> query = options ? options->query : std::nullopt;
    const auto accounts = select_accounts(sources.accounts(), options ? options->account_ids : std::vector<std::string>{});

    std::vector<UnifiedRelease> out;
    for (const auto& account : accounts) {
        const auto token = sources.token(account);  // a credential-store error ends the run
        if (!token) continue;
        std::vector<UnifiedRelease> mine;
        try {
            mine = fetch_account_releases(account, *token, limit);
        } catch (const AppError&) {
            continue;
        }
        for (auto& r : mine)
            if (matches_text_filter(r.name, query)) out.push_back(std::move(r));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const UnifiedRelease& a, const UnifiedRelease& b) { return a.published_at > b.published_at; });
    return out;
}

}  // namespace qm::forge
