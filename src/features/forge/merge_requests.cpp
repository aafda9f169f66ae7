#include "features/forge/merge_requests.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/forge/forge_client.hpp"
#include "features/forge/forge_names.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

bool is_github(const RemoteForgeInfo& remote) { return remote.kind == RemoteForgeKind::git_hub; }

// "{base}/repos/{owner/repo}{rest}" on GitHub, "{base}/api/v4/projects/{encoded}{rest}" on GitLab.
// The project path comes from the origin remote: a name that could step out of the project's
// resource or change the request ("..", "?", "%" and the like) is refused before anything is
// sent, so the token only ever reaches the resource the user asked for.
std::string project_url(const RemoteForgeInfo& remote, std::string_view rest) {
    if (is_github(remote))
        return fmt::format("{}/repos/{}{}", remote.base_url, forge_path_segments(remote.project_path), rest);
    return fmt::format("{}/api/v4/projects/{}{}", remote.base_url, forge_path_single_segment(remote.project_path), rest);
}

// A JSON request body with its members in the order they are added.
std::string body_text(const ordered_json& body) { return body.dump(-1, ' ', false, json::error_handler_t::replace); }

// One exchange that must succeed: sends, and fails on a status outside 200-299.
http::Response exchange(const ForgeHttpClient& client, std::string_view op, std::string method, std::string url,
                        std::vector<http::Header> headers, std::optional<std::string> body = std::nullopt) {
    http::Response response = client.send(op, std::move(method), std::move(url), std::move(headers), std::move(body));
    expect_success(op, response);
    return response;
}

bool success(const http::Response& response) { return response.status >= 200 && response.status <= 299; }

// The body as JSON, or nothing when it is not JSON (for replies whose content is optional).
std::optional<json> lenient_json(const http::Response& response) {
    try {
        return records::from_json<json>(response.body);
    } catch (const records::ReadError&) {
        return std::nullopt;
    }
}

std::string_view method_name(MergeMethod method) {
    switch (method) {
        case MergeMethod::squash: return "squash";
        case MergeMethod::rebase: return "rebase";
        case MergeMethod::merge: break;
    }
    return "merge";
}

// The approval state GitHub's reviews imply: per reviewer the review submitted last (the first
// listed among equal time stamps) decides; a pending review has no time stamp and so never
// replaces an earlier one.
std::vector<std::string> github_approvers(const std::vector<json>& reviews) {
    std::map<std::string, std::pair<std::string, std::string>> latest;  // login -> (state, submitted)
    for (const auto& review : reviews) {
        std::string login = json_text(review, "user", "login");
        std::string state = json_text(review, "state");
        std::string submitted = json_text(review, "submitted_at");
        auto [it, inserted] = latest.try_emplace(std::move(login), state, submitted);
        if (!inserted && submitted > it->second.second) it->second = {std::move(state), std::move(submitted)};
    }
    std::vector<std::string> out;  // the map's order: ascending by byte value
    for (const auto& [login, entry] : latest)
        if (entry.first == "APPROVED") out.push_back(login);
    return out;
}

// The signed-in GitHub user's login, or "" when it cannot be learnt.
std::string github_login(const ForgeHttpClient& client, std::string_view token) {
    try {
        http::Response response =
            client.send("github user", "GET", fmt::format("{}/user", kGithubApiBase), github_headers(token));
        if (!success(response)) return {};
        auto body = lenient_json(response);
        return body ? json_text(*body, "login") : std::string();
    } catch (const AppError&) {
        return {};
    }
}

MrApprovals gitlab_approvals(const json& reply) {
    MrApprovals out;
    out.required = json_int(reply, "approvals_required");
    out.approved = json_flag(reply, "approved");
    out.can_approve = json_flag(reply, "user_can_approve") && !json_flag(reply, "user_has_approved");
    if (reply.is_object()) {
        if (auto it = reply.find("approved_by"); it != reply.end() && it->is_array()) {
            for (const auto& entry : *it) {
                const json* user = entry.is_object() && entry.contains("user") ? &entry["user"] : nullptr;
                if (user && user->is_object()) {
                    if (auto name = user->find("username"); name != user->end() && name->is_string())
                        out.approved_by.push_back(name->get<std::string>());
                }
            }
        }
    }
    return out;
}

MrPipeline github_pipeline(const ForgeHttpClient& client, const ResolvedRepoForge& forge, std::int64_t number) {
    const auto& remote = forge.remote;
    http::Response pr = exchange(client, "github PR fetch", "GET", project_url(remote, fmt::format("/pulls/{}", number)),
                                 github_headers(forge.token));
    const json reply = decode_json("github PR", pr);
    MrPipeline out;
    out.web_url = json_text(reply, "html_url");
    const std::string sha = json_text(reply, "head", "sha");
    if (sha.empty()) {
        out.state = "none";
        return out;
    }
    http::Response runs = client.send(
        "github check-runs", "GET",
        project_url(remote, fmt::format("/commits/{}/check-runs?per_page=100", forge_path_single_segment(sha))),
        github_headers(forge.token));
    if (success(runs)) {
        const std::optional<json> body = lenient_json(runs);
        if (body && body->is_object()) {
            if (auto it = body->find("check_runs"); it != body->end() && it->is_array())
                out.jobs = forge_mr_pipeline_shared_step(it->get<std::vector<json>>());
        }
    }
    out.state = aggregate_pipeline_status(out.jobs);
    return out;
}

MrPipeline gitlab_pipeline(const ForgeHttpClient& client, const ResolvedRepoForge& forge, std::int64_t number) {
    const auto& remote = forge.remote;
    http::Response list =
        exchange(client, "gitlab pipelines", "GET",
                 project_url(remote, fmt::format("/merge_requests/{}/pipelines", number)), gitlab_headers(forge.token));
    const std::vector<json> pipelines = decode_array("gitlab pipelines", list);
    MrPipeline out;
    if (pipelines.empty()) {
        out.state = "none";
        return out;
    }
    const json& latest = pipelines.front();
    const std::int64_t id = json_int(latest, "id");
    out.state = normalize_pipeline_status(json_text(latest, "status"));
    out.web_url = json_text(latest, "web_url");
    if (id <= 0) return out;

    http::Response jobs =
        client.send("gitlab jobs", "GET", project_url(remote, fmt::format("/pipelines/{}/jobs?per_page=100", id)),
                    gitlab_headers(forge.token));
    if (!success(jobs)) return out;
    if (std::optional<json> body = lenient_json(jobs); body && body->is_array())
        out.jobs = parse_pipeline_jobs(body->get<std::vector<json>>());
    return out;
}

}  // namespace

std::vector<MergeRequest> list_merge_requests(const ResolvedRepoForge& forge) {
    const ForgeHttpClient client = forge_http_client();
    const auto& remote = forge.remote;
    if (is_github(remote)) {
        constexpr std::string_view op = "github list PRs";
        auto reply = exchange(client, op, "GET", project_url(remote, "/pulls?state=open&per_page=50"),
                              github_headers(forge.token));
        return parse_github_pull_requests(decode_array(op, reply));
    }
    constexpr std::string_view op = "gitlab list MRs";
    auto reply = exchange(client, op, "GET", project_url(remote, "/merge_requests?state=opened&per_page=50"),
                          gitlab_headers(forge.token));
    return parse_gitlab_merge_requests(decode_array(op, reply));
}

MergeRequest forge_create_merge_request(std::string_view token, std::string_view source_branch,
                                        std::string_view target_branch, std::string_view title,
                                        std::string_view description, const RemoteForgeInfo& forge, bool draft) {
    if (forge.kind == RemoteForgeKind::unknown) throw AppError::invalid("unknown forge");
    const ForgeHttpClient client = forge_http_client();
    // The create body goes out with its keys in ascending order, whatever order they are set in.
    json body;
    if (is_github(forge)) {
        constexpr std::string_view op = "github create PR";
        body["title"] = title;
        body["head"] = source_branch;
        body["base"] = target_branch;
        body["body"] = description;
        body["draft"] = draft;
        auto reply = exchange(client, op, "POST", project_url(forge, "/pulls"), github_headers(token), body_text(body));
        return github_pull_request(decode_json(op, reply));
    }
    constexpr std::string_view op = "gitlab create MR";
    body["source_branch"] = source_branch;
    body["target_branch"] = target_branch;
    body["title"] = draft ? fmt::format("Draft: {}", title) : std::string(title);
    body["description"] = description;
    body["remove_source_branch"] = true;
    auto reply =
        exchange(client, op, "POST", project_url(forge, "/merge_requests"), gitlab_headers(token), body_text(body));
    return gitlab_created_merge_request(decode_json(op, reply));
}

namespace {

// A member of the merge reply that holds a full object id.
std::optional<std::string> commit_id_in(const std::optional<json>& reply, const char* key) {
    if (!reply) return std::nullopt;
    std::string id = json_text(*reply, key);
    const bool hex = !id.empty() && std::ranges::all_of(id, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (!hex || (id.size() != 40 && id.size() != 64)) return std::nullopt;
    return id;
}

}  // namespace

MergeOutcome merge_merge_request(const ResolvedRepoForge& forge, std::int64_t number, MergeMethod method,
                                 bool delete_source) {
    const ForgeHttpClient client = forge_http_client();
    const auto& remote = forge.remote;
    ordered_json body;
    if (is_github(remote)) {
        body["merge_method"] = method_name(method);
        auto reply = exchange(client, "github merge PR", "PUT", project_url(remote, fmt::format("/pulls/{}/merge", number)),
                              github_headers(forge.token), body_text(body));
        return {fmt::format("{}/pull/{}", remote.web_url, number), commit_id_in(lenient_json(reply), "sha")};
    }
    body["should_remove_source_branch"] = delete_source;
    if (method == MergeMethod::squash) body["squash"] = true;
    auto reply = exchange(client, "gitlab merge MR", "PUT",
                          project_url(remote, fmt::format("/merge_requests/{}/merge", number)),
                          gitlab_headers(forge.token), body_text(body));
    // The merge has happened; a reply that cannot be read only costs the link and the id.
    const std::optional<json> merged = lenient_json(reply);
    auto sha = commit_id_in(merged, "merge_commit_sha");
    if (!sha) sha = commit_id_in(merged, "squash_commit_sha");
    return {merged ? json_text(*merged, "web_url") : std::string(), std::move(sha)};
}

std::vector<MrComment> list_mr_comments(const ResolvedRepoForge& forge, std::int64_t number) {
    const ForgeHttpClient client = forge_http_client();
    const auto& remote = forge.remote;
    if (is_github(remote)) {
        constexpr std::string_view op = "github list comments";
        auto reply = exchange(client, op, "GET", project_url(remote, fmt::format("/issues/{}/comments?per_page=100", number)),
                              github_headers(forge.token));
        return parse_github_pr_comments(decode_array(op, reply));
    }
    constexpr std::string_view op = "gitlab list notes";
    auto reply = exchange(
        client, op, "GET",
        project_url(remote, fmt::format("/merge_requests/{}/notes?sort=asc&order_by=created_at&per_page=100", number)),
        gitlab_headers(forge.token));
    return parse_gitlab_mr_notes(decode_array(op, reply));
}

MrComment post_mr_comment(const ResolvedRepoForge& forge, std::int64_t number, std::string_view body) {
    const ForgeHttpClient client = forge_http_client();
    const auto& remote = forge.remote;
    ordered_json request;
    request["body"] = body;
    if (is_github(remote)) {
        constexpr std::string_view op = "github post comment";
        auto reply = exchange(client, op, "POST", project_url(remote, fmt::format("/issues/{}/comments", number)),
                              github_headers(forge.token), body_text(request));
        return github_comment(decode_json(op, reply));
    }
    constexpr std::string_view op = "gitlab post note";
    auto reply = exchange(client, op, "POST", project_url(remote, fmt::format("/merge_requests/{}/notes", number)),
                          gitlab_headers(forge.token), body_text(request));
    return gitlab_note(decode_json(op, reply));
}

MrApprovals mr_approvals(const ResolvedRepoForge& forge, std::int64_t number) {
    const ForgeHttpClient client = forge_http_client();
    const auto& remote = forge.remote;
    if (!is_github(remote)) {
        constexpr std::string_view op = "gitlab approvals";
        auto reply = exchange(client, op, "GET", project_url(remote, fmt::format("/merge_requests/{}/approvals", number)),
                              gitlab_headers(forge.token));
        return gitlab_approvals(decode_json(op, reply));
    }
    constexpr std::string_view op = "github reviews";
    auto reply = exchange(client, op, "GET", project_url(remote, fmt::format("/pulls/{}/reviews?per_page=100", number)),
                          github_headers(forge.token));
    MrApprovals out;
    out.required = 1;
    out.approved_by = github_approvers(decode_array(op, reply));
    out.approved = !out.approved_by.empty();
    const std::string login = github_login(client, forge.token);
    out.can_approve = !login.empty() && std::find(out.approved_by.begin(), out.approved_by.end(), login) == out.approved_by.end();
    return out;
}

void mr_approve(const ResolvedRepoForge& forge, std::int64_t number) {
    const ForgeHttpClient client = forge_http_client();
    const auto& remote = forge.remote;
    if (is_github(remote)) {
        ordered_json body;
        body["event"] = "APPROVE";
        exchange(client, "github approve", "POST", project_url(remote, fmt::format("/pulls/{}/reviews", number)),
                 github_headers(forge.token), body_text(body));
        return;
    }
    exchange(client, "gitlab approve", "POST", project_url(remote, fmt::format("/merge_requests/{}/approve", number)),
             gitlab_headers(forge.token));
}

MrPipeline mr_pipeline(const ResolvedRepoForge& forge, std::int64_t number) {
    const ForgeHttpClient client = forge_http_client();
    return is_github(forge.remote) ? github_pipeline(client, forge, number) : gitlab_pipeline(client, forge, number);
}

}  // namespace qm::forge
