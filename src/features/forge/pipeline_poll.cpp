#include "features/forge/pipeline_poll.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/platform/app_version.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/http_client.hpp"
#include "features/forge/forge_client.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forge_names.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;

// One GET with the multi-account client's User-Agent and time limit; a "User-Agent" among
// `headers` replaces the client's own.
http::Response get(std::string_view op, std::string url, std::vector<http::Header> headers) {
    http::Client client(app_version());
    http::Request request;
    request.url = std::move(url);
    for (auto& h : headers)
        if (h.name == "User-Agent") request.user_agent = h.value;
    std::erase_if(headers, [](const http::Header& h) { return h.name == "User-Agent"; });
    request.headers = std::move(headers);
    request.timeout = kForgeTimeout;
    try {
        return client.send(request);
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("{}: {}", op, e.text()));
    }
}

bool success(const http::Response& r) { return r.status >= 200 && r.status <= 299; }

json parse_or_null(const std::string& body) {
    json parsed = json::parse(body, nullptr, false);
    return parsed.is_discarded() ? json() : parsed;
}

std::string text(const json& object, const char* key) {
    if (!object.is_object()) return "";
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

std::int64_t id_of(const json& object) {
    if (!object.is_object()) return 0;
    auto it = object.find("id");
    if (it == object.end()) return 0;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? static_cast<std::int64_t>(it->get<std::uint64_t>())
                   : 0;
    return it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::vector<json> array_of(json value) {
    if (!value.is_array()) return {};
    return value.get<std::vector<json>>();
}

std::vector<http::Header> github_ci_headers(std::string_view token) {
    auto headers = github_headers(token);
    headers.push_back({"User-Agent", "quillmoor"});
    return headers;
}

std::string trim_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

}  // namespace

std::string github_run_status(std::string_view status, std::string_view conclusion) {
    if (status.empty()) return "unknown";
    if (status != "completed") return std::string(status);
    if (conclusion == "success") return "success";
    if (conclusion == "failure" || conclusion == "timed_out" || conclusion.empty()) return "failed";
    if (conclusion == "cancelled") return "canceled";
    return std::string(conclusion);
}

std::vector<PipelineJob> parse_github_jobs(std::vector<json> jobs) {
    std::vector<PipelineJob> out;
    out.reserve(jobs.size());
    for (const auto& job : jobs)
        out.push_back({std::to_string(id_of(job)), text(job, "name"),
                       github_run_status(text(job, "status"), text(job, "conclusion")), "", text(job, "html_url")});
    return out;
}

std::vector<PipelineJob> parse_gitlab_jobs(std::vector<json> jobs) {
    std::vector<PipelineJob> out;
    out.reserve(jobs.size());
    for (const auto& job : jobs)
        out.push_back({std::to_string(id_of(job)), text(job, "name"), text(job, "status"), text(job, "stage"),
                       text(job, "web_url")});
    return out;
}

std::vector<PipelineJob> fetch_github_jobs(std::string_view api_root, std::string_view project_path,
                                           std::string_view token, std::int64_t run_id) {
    auto url = fmt::format("{}/repos/{}/actions/runs/{}/jobs?per_page=80", api_root, forge_path_segments(project_path),
                           run_id);
    auto response = get("github jobs", std::move(url), github_ci_headers(token));
    if (!success(response)) return {};
    json body = parse_or_null(response.body);
    return parse_github_jobs(body.is_object() && body.contains("jobs") ? array_of(body["jobs"]) : std::vector<json>{});
}

std::vector<PipelineJob> fetch_gitlab_jobs(std::string_view base_url, std::string_view encoded_project,
                                           std::string_view token, std::int64_t pipeline_id) {
    auto url = fmt::format("{}/api/v4/projects/{}/pipelines/{}/jobs?per_page=80", base_url, encoded_project, pipeline_id);
    auto response = get("gitlab jobs", std::move(url), gitlab_headers(token));
    if (!success(response)) return {};
    return parse_gitlab_jobs(array_of(parse_or_null(response.body)));
}

std::string path_display_name(std::string_view path) {
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    auto slash = trimmed.rfind('/');
    std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::string(path);
    return std::string(last);
}

std::vector<PipelineRun> poll_repo_pipelines(const RemoteForgeInfo& target, std::string_view token,
                                             const std::string& repo_path, bool include_jobs) {
    std::vector<PipelineRun> runs;
    const std::string repo_name = path_display_name(repo_path);
    if (target.kind == RemoteForgeKind::git_hub) {
        // The target's API base already names the right host: api.github.com for GitHub itself,
        // the enterprise server's own API root otherwise.
        const std::string root = trim_trailing_slashes(target.base_url);
        auto url = fmt::format("{}/repos/{}/actions/runs?per_page=5", root, forge_path_segments(target.project_path));
        auto response = get("github runs", std::move(url), github_ci_headers(token));
        if (!success(response)) return runs;
        json body = parse_or_null(response.body);
        auto listed = body.is_object() && body.contains("workflow_runs") ? array_of(body["workflow_runs"])
                                                                         : std::vector<json>{};
        for (const auto& run : listed) {
            std::int64_t id = id_of(run);
            if (id == 0) continue;
            std::vector<PipelineJob> jobs;
            if (include_jobs) {
                try {
                    jobs = fetch_github_jobs(root, target.project_path, token, id);
                } catch (const AppError&) {
                    jobs.clear();
                }
            }
            runs.push_back({std::to_string(id), repo_path, repo_name, "github", text(run, "head_branch"),
                            github_run_status(text(run, "status"), text(run, "conclusion")), text(run, "html_url"),
                            text(run, "updated_at"), std::move(jobs)});
        }
        return runs;
    }
    if (target.kind == RemoteForgeKind::git_lab) {
        const std::string project = forge_path_single_segment(target.project_path);
        auto url = fmt::format("{}/api/v4/projects/{}/pipelines?per_page=8&order_by=updated_at", target.base_url, project);
        auto response = get("gitlab pipelines", std::move(url), gitlab_headers(token));
        if (!success(response)) return runs;
        for (const auto& pipeline : array_of(parse_or_null(response.body))) {
            std::int64_t id = id_of(pipeline);
            if (id == 0) continue;
            std::vector<PipelineJob> jobs;
            if (include_jobs) {
                try {
                    jobs = fetch_gitlab_jobs(target.base_url, project, token, id);
                } catch (const AppError&) {
                    jobs.clear();
                }
            }
            runs.push_back({std::to_string(id), repo_path, repo_name, "gitlab", text(pipeline, "ref"),
                            text(pipeline, "status"), text(pipeline, "web_url"), text(pipeline, "updated_at"),
                            std::move(jobs)});
        }
        return runs;
    }
    throw AppError::invalid("forge is unknown");
}

}  // namespace qm::forge
