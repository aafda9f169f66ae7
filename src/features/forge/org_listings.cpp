#include "features/forge/org_listings.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/platform/app_version.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "core/records/record.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forge_names.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;
using state::ForgeKind;

using forge::kGithubApiHost;
constexpr std::string_view kGithubWebHost = forge::kGithubPublicHost;
constexpr std::chrono::seconds kListingTimeout{30};

const json* member(const json& element, std::string_view key) {
    if (!element.is_object()) return nullptr;
    auto it = element.find(key);
    return it == element.end() ? nullptr : &*it;
}

std::optional<std::string> text_of(const json& element, std::string_view key) {
    const json* v = member(element, key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::string text_or_empty(const json& element, std::string_view key) {
    return text_of(element, key).value_or("");
}

// A JSON integer that fits a signed 64-bit value; floats and larger integers count as absent.
std::optional<std::int64_t> integer_of(const json& element, std::string_view key) {
    const json* v = member(element, key);
    if (v == nullptr || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    return v->get<std::int64_t>();
}

bool flag_of(const json& element, std::string_view key) {
    const json* v = member(element, key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

// The forge's answer as an array, or an empty one for a failed status or any other body.
std::vector<json> fetch_array(const forge::ForgeAccount& account, std::string_view token, const std::string& url) {
    // The token goes to the account's own origin only; redirects off it lose it in the client.
    if (!forge::token_may_go_to(account, url))
        throw AppError::invalid("invalid forge host: " + account.host);
    http::Client client{app_version()};
    http::Request request;
    request.url = url;
    request.headers = forge::account_headers(account.provider, token);
    request.timeout = kListingTimeout;
    http::Response response;
    try {
        response = client.send(request);
    } catch (const AppError& e) {
        throw AppError::other(e.payload());
    }
    if (response.status < 200 || response.status > 299) return {};
    json parsed = json::parse(response.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return {};
    return parsed.get<std::vector<json>>();
}

// Where the request goes, or nothing when this account lists nothing: only GitHub, GitLab and
// Gitea are served, and an enterprise GitHub token was not issued for GitHub's API host.
std::optional<std::string> request_host(const forge::ForgeAccount& account) {
    switch (account.provider) {
        case ForgeKind::github:
            if (forge::is_github_off_public_host(account)) return std::nullopt;
            return std::string(kGithubApiHost);
        case ForgeKind::gitlab:
        case ForgeKind::gitea: return account.host;
        default: return std::nullopt;
    }
}

ForgeOrg org_from(const forge::ForgeAccount& account, const json& e) {
    ForgeOrg org;
    org.provider = account.provider;
    org.host = account.host;
    org.account_id = account.id;
    switch (account.provider) {
        case ForgeKind::github:
            org.login = text_or_empty(e, "login");
            org.display_name = text_of(e, "description").value_or(org.login);
            org.kind = "org";
            org.repo_count = integer_of(e, "public_repos");
            org.web_url = "https://" + std::string(kGithubWebHost) + "/" + org.login;
            break;
        case ForgeKind::gitlab: {
            org.login = text_or_empty(e, "full_path");
            org.display_name = text_or_empty(e, "name");
            org.kind = "group";
            if (const json* stats = member(e, "statistics")) org.repo_count = integer_of(*stats, "repository_count");
            org.web_url = text_of(e, "web_url");
            break;
        }
        default:
            org.login = text_or_empty(e, "username");
            org.display_name = text_of(e, "full_name").value_or(org.login);
            org.kind = "org";
            org.repo_count = integer_of(e, "public_repos");
            org.web_url = "https://" + account.host + "/" + org.login;
            break;
    }
    org.avatar_url = text_of(e, "avatar_url");
    return org;
}

ForgeOrgRepo repo_from(ForgeKind kind, const json& e) {
    ForgeOrgRepo repo;
    repo.description = text_of(e, "description");
    repo.archived = flag_of(e, "archived");
    repo.default_branch = text_of(e, "default_branch");
    repo.forks = integer_of(e, "forks_count").value_or(0);
    if (kind == ForgeKind::gitlab) {
        repo.full_name = text_or_empty(e, "path_with_namespace");
        repo.is_private = text_of(e, "visibility") == "private";
        const json* parent = member(e, "forked_from_project");
        repo.fork = parent != nullptr && parent->is_object();
        repo.stars = integer_of(e, "star_count").value_or(0);
        repo.web_url = text_or_empty(e, "web_url");
        repo.clone_url = text_or_empty(e, "http_url_to_repo");
        repo.ssh_url = text_of(e, "ssh_url_to_repo");
        repo.updated_at = text_or_empty(e, "last_activity_at");
    } else {
        repo.full_name = text_or_empty(e, "full_name");
        repo.is_private = flag_of(e, "private");
        repo.fork = flag_of(e, "fork");
        repo.stars = integer_of(e, kind == ForgeKind::github ? "stargazers_count" : "stars_count").value_or(0);
        repo.web_url = text_or_empty(e, "html_url");
        repo.clone_url = text_or_empty(e, "clone_url");
        repo.ssh_url = text_of(e, "ssh_url");
        repo.updated_at = text_or_empty(e, "updated_at");
    }
    return repo;
}

}  // namespace

std::vector<ForgeOrg> list_orgs(const forge::ForgeAccount& account, std::string_view token) {
    auto host = request_host(account);
    if (!host) return {};
    std::string path;
    switch (account.provider) {
        case ForgeKind::github: path = "/user/orgs?per_page=100"; break;
        case ForgeKind::gitlab: path = "/api/v4/groups?per_page=100&min_access_level=10"; break;
        default: path = "/api/v1/user/orgs?limit=50"; break;
    }
    std::vector<ForgeOrg> orgs;
    for (const json& e : fetch_array(account, token, "https://" + *host + path))
        orgs.push_back(org_from(account, e));
    return orgs;
}

std::vector<ForgeOrgRepo> list_org_repos(const forge::ForgeAccount& account, std::string_view token,
                                         std::string_view org) {
    auto host = request_host(account);
    if (!host) return {};
    std::string path;
    switch (account.provider) {
        case ForgeKind::github: path = "/orgs/" + forge_path_single_segment(org) + "/repos?per_page=100&sort=updated"; break;
        case ForgeKind::gitlab:
            path = "/api/v4/groups/" + forge_path_single_segment(org) +
                   "/projects?per_page=100&order_by=updated_at&include_subgroups=true";
            break;
        default: path = "/api/v1/orgs/" + forge_path_single_segment(org) + "/repos?limit=50"; break;
    }
    std::vector<ForgeOrgRepo> repos;
    for (const json& e : fetch_array(account, token, "https://" + *host + path))
        repos.push_back(repo_from(account.provider, e));
    if (account.provider == ForgeKind::github)
        std::stable_sort(repos.begin(), repos.end(),
                         [](const ForgeOrgRepo& a, const ForgeOrgRepo& b) { return a.updated_at > b.updated_at; });
    return repos;
}

std::string write_orgs(const std::vector<ForgeOrg>& orgs) { return records::to_json(orgs); }

std::string write_org_repos(const std::vector<ForgeOrgRepo>& repos) { return records::to_json(repos); }

}  // namespace qm::forge
