#pragma once
// The downloadable artifacts of one CI run: a GitHub workflow run's artifacts, or one entry per
// job of a GitLab pipeline that carries an artifacts archive. Listing only; nothing is fetched.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::forge {

struct PipelineArtifact {
    std::string id;
    std::string name;
    std::int64_t size_bytes = 0;
    std::string download_url;
    std::string web_url;
    std::string created_at;

    bool operator==(const PipelineArtifact&) const = default;
};

constexpr auto record_fields(const PipelineArtifact*) {
    using namespace records;
    using R = PipelineArtifact;
    return record<R>("PipelineArtifact", req("id", &R::id), req("name", &R::name), req("size_bytes", &R::size_bytes),
                     req("download_url", &R::download_url), req("web_url", &R::web_url),
                     req("created_at", &R::created_at));
}

// One GitHub artifact; its web page is built on the account's web `host`.
PipelineArtifact artifact_from_github(const nlohmann::json& artifact, std::string_view host, std::string_view repo,
                                      std::string_view run_id);
// One GitLab job, or nothing when it has no artifacts archive. `project_url` is the API address
// of the project ("{base}/projects/{encoded path}").
std::optional<PipelineArtifact> artifact_from_gitlab_job(const nlohmann::json& job, std::string_view project_url);

class ForgeRequestContext;

// One page (100) of the run's artifacts in the forge's order. Gitea, Bitbucket and custom
// accounts, a refused request and an answer of another shape give none. Only a request that
// cannot be sent fails (Other), or a repository name or run id the checked encoder refuses
// (Invalid, nothing sent).
std::vector<PipelineArtifact> list_pipeline_artifacts(const ForgeRequestContext& ctx, std::string_view repo,
                                                      std::string_view run_id);

}  // namespace qm::forge
