#include "features/forge/releases.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forge_names.hpp"
#include "features/forge/forge_list_answer.hpp"

namespace qm::forge {
namespace {

using forge::ForgeAccount;
using forge::ForgeKind;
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

http::Response get(const forge::AccountHttpClient& client, std::string_view op, const ForgeAccount& account,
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
    if (github && forge::is_github_off_public_host(account)) return out;

    const auto client = forge::multiforge_http_client();
    const std::string base = forge::account_api_base(account);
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

namespace {

// The release commands serve GitHub, GitLab and Gitea (Forgejo) accounts only.
bool serves_releases(ForgeKind kind) {
    return kind == ForgeKind::github || kind == ForgeKind::gitlab || kind == ForgeKind::gitea;
}

std::string member_text(const json& object, std::string_view outer, std::string_view key) {
    const json* inner = json_member(object, outer);
    return inner ? json_text(*inner, key).value_or("") : std::string();
}

// A text that holds more than white space, unchanged.
std::optional<std::string> non_blank_text(const std::optional<std::string>& value) {
    if (!value || utf8::trim_white_space(*value).empty()) return std::nullopt;
    return value;
}

std::string_view kind_word(ForgeKind kind) {
    return kind == ForgeKind::github ? "github" : kind == ForgeKind::gitlab ? "gitlab" : "gitea";
}

ForgeRelease release_of(const json& value, bool gitlab, std::string_view web_url_key) {
    ForgeRelease release;
    if (!value.is_object()) return release;
    release.id = gitlab ? 0 : json_int(value, "id").value_or(0);
    release.tag = json_text(value, "tag_name").value_or("");
    release.name = json_text(value, "name").value_or("");
    release.body = json_text(value, gitlab ? "description" : "body").value_or("");
    release.author = member_text(value, "author", gitlab ? "username" : "login");
    release.draft = gitlab ? false : json_bool(value, "draft").value_or(false);
    release.prerelease = json_bool(value, gitlab ? "upcoming_release" : "prerelease").value_or(false);
    release.published_at = json_text(value, gitlab ? "released_at" : "published_at").value_or("");
    release.web_url = gitlab ? member_text(value, "_links", "self") : json_text(value, web_url_key).value_or("");
    return release;
}

}  // namespace

ForgeRelease github_release_from_json(const json& value) {
    ForgeRelease release = release_of(value, false, "html_url");
    if (value.is_object() && !json_text(value, "name")) release.name = release.tag;
    return release;
}

ForgeRelease gitea_release_from_json(const json& value) { return release_of(value, false, "url"); }

ForgeRelease gitlab_release_from_json(const json& value) { return release_of(value, true, ""); }

std::vector<ForgeRelease> forge_release_list(const ReleaseListReq& req) {
    const ForgeRequestContext forge = ForgeRequestContext::open(req.account_id);
    if (!serves_releases(forge.provider())) throw AppError::invalid("provider not supported for releases");
    const std::uint32_t page = std::clamp<std::uint32_t>(req.limit.value_or(30), 1, 100);
    const std::string url = fmt::format("{}/releases?{}={}", forge.repo_url(req.repo),
                                        forge.provider() == ForgeKind::gitea ? "limit" : "per_page", page);
    std::vector<ForgeRelease> releases;
    for (const json& element : fetch_listed(forge, url)) {
        switch (forge.provider()) {
            case ForgeKind::github: releases.push_back(github_release_from_json(element)); break;
            case ForgeKind::gitlab: releases.push_back(gitlab_release_from_json(element)); break;
            default: releases.push_back(gitea_release_from_json(element)); break;
        }
    }
    return releases;
}

ForgeRelease create_forge_release(const ReleaseCreateReq& req) {
    if (utf8::trim_white_space(req.tag).empty()) throw AppError::invalid("release tag is required");
    const ForgeRequestContext forge = ForgeRequestContext::open(req.account_id);
    const ForgeKind kind = forge.provider();
    if (!serves_releases(kind)) throw AppError::invalid("provider not supported for release create");

    json body = json::object();
    body["tag_name"] = req.tag;
    if (kind == ForgeKind::gitea) {
        body["name"] = req.name.value_or("");
        body["body"] = req.body.value_or("");
        body["draft"] = req.draft;
        body["prerelease"] = req.prerelease;
        body["target_commitish"] = req.target.value_or("");
    } else {
        if (auto name = non_blank_text(req.name)) body["name"] = *name;
        if (auto notes = non_blank_text(req.body)) body[kind == ForgeKind::gitlab ? "description" : "body"] = *notes;
        if (auto target = non_blank_text(req.target))
            body[kind == ForgeKind::gitlab ? "ref" : "target_commitish"] = *target;
        if (kind == ForgeKind::github) {
            body["draft"] = req.draft;
            body["prerelease"] = req.prerelease;
        }
    }
    http::Response response = forge.send("POST", forge.repo_url(req.repo) + "/releases", compact_json(body));
    if (!is_success(response.status))
        throw AppError::other(fmt::format("{} create release {}: {}", kind_word(kind), status_reason(response.status),
                                          utf8::lossy(response.body)));

    const json answer = parse_body(response).value_or(json());
    switch (kind) {
        case ForgeKind::github:
            // The created release keeps the name the forge gave it, without the list's fallback.
            return release_of(answer, false, "html_url");
        case ForgeKind::gitlab: {
            ForgeRelease release = gitlab_release_from_json(answer);
            release.prerelease = req.prerelease;
            return release;
        }
        default: return gitea_release_from_json(answer);
    }
}

void forge_release_delete(const ReleaseDeleteReq& req) {
    const ForgeRequestContext forge = ForgeRequestContext::open(req.account_id);
    const ForgeKind kind = forge.provider();
    if (!serves_releases(kind)) throw AppError::invalid("provider not supported");
    std::string url;
    if (kind == ForgeKind::gitlab) {
        if (utf8::trim_white_space(req.tag).empty()) throw AppError::invalid("gitlab delete needs tag");
        url = forge.repo_url(req.repo) + "/releases/" + forge_path_single_segment(req.tag);
    } else {
        if (req.release_id == 0)
            throw AppError::invalid(fmt::format("{} delete needs release_id", kind_word(kind)));
        url = fmt::format("{}/releases/{}", forge.repo_url(req.repo), req.release_id);
    }
    http::Response response = forge.send("DELETE", url);
    if (!is_success(response.status))
        throw AppError::other(fmt::format("{} delete release {}", kind_word(kind), status_reason(response.status)));
}

}  // namespace qm::forge
