#include "features/forge/artifacts.hpp"

#include <fmt/format.h>

#include "features/forge/forge_names.hpp"
#include "features/forge/forge_list_answer.hpp"

namespace qm::forge {

using nlohmann::json;

PipelineArtifact artifact_from_github(const json& a, std::string_view host, std::string_view repo,
                                      std::string_view run_id) {
    const std::int64_t id = json_int(a, "id").value_or(0);
    return {std::to_string(id),
            json_text(a, "name").value_or(""),
            json_int(a, "size_in_bytes").value_or(0),
            json_text(a, "archive_download_url").value_or(""),
            fmt::format("https://{}/{}/actions/runs/{}/artifacts/{}", host, repo, run_id, id),
            json_text(a, "created_at").value_or("")};
}

std::optional<PipelineArtifact> artifact_from_gitlab_job(const json& job, std::string_view project_url) {
    const json* archive = json_member(job, "artifacts_file");
    auto filename = archive == nullptr ? std::nullopt : json_text(*archive, "filename");
    if (!filename) return std::nullopt;
    const std::string id = std::to_string(json_int(job, "id").value_or(0));
    return PipelineArtifact{id,
                            fmt::format("{} - {}", json_text(job, "name").value_or(""), *filename),
                            json_int(*archive, "size").value_or(0),
                            fmt::format("{}/jobs/{}/artifacts", project_url, id),
                            json_text(job, "web_url").value_or(""),
                            json_text(job, "created_at").value_or("")};
}

std::vector<PipelineArtifact> list_pipeline_artifacts(const ForgeRequestContext& ctx, std::string_view repo,
                                                      std::string_view run_id) {
    const ForgeKind kind = ctx.provider();
    if (kind != ForgeKind::github && kind != ForgeKind::gitlab) return {};
    const std::string project_url = ctx.repo_url(repo);
    const std::string run = forge_path_single_segment(run_id);
    std::vector<PipelineArtifact> out;
    if (kind == ForgeKind::github) {
        http::Response response = ctx.send("GET", project_url + "/actions/runs/" + run + "/artifacts?per_page=100");
        if (!is_success(response.status)) return out;
        auto body = parse_body(response);
        const json* artifacts = body ? json_member(*body, "artifacts") : nullptr;
        if (artifacts == nullptr || !artifacts->is_array()) return out;
        for (const json& a : *artifacts)
            out.push_back(artifact_from_github(a, ctx.account().host, repo, run_id));
        return out;
    }
    for (const json& job : fetch_listed(ctx, project_url + "/pipelines/" + run + "/jobs?per_page=100"))
        if (auto artifact = artifact_from_gitlab_job(job, project_url)) out.push_back(std::move(*artifact));
    return out;
}

}  // namespace qm::forge
