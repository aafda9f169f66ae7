#pragma once
// What the multi-forge commands answer about merge requests, releases, pipelines, forge detection,
// remote URL schemes and file templates across every signed-in forge account.
//
// All of these are written only. On the command channel their keys follow the declaration order;
// a bridge twin answers the same record inside {"ok":true,"result":…} built as a JSON value, so
// there every object's keys come in ascending byte order (write with sorted_keys). Every key is
// always written, an absent optional value as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/app_config.hpp"
#include "core/records/fields.hpp"

namespace qm::forge {

// One merge or pull request of the unified inbox (`multiforge_unified_prs`).
struct UnifiedPr {
    state::ForgeKind provider = state::ForgeKind::gitlab;
    std::string host;
    std::string account_id;
    std::string repo;
    std::int64_t number = 0;
    std::string title;
    std::string author;
    std::string state;
    bool draft = false;
    std::string source_branch;
    std::string target_branch;
    std::string web_url;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> review_decision;
};

constexpr auto record_fields(const UnifiedPr*) {
    using namespace records;
    using R = UnifiedPr;
    return record<R>("UnifiedPr", req("provider", &R::provider), req("host", &R::host),
                     req("account_id", &R::account_id), req("repo", &R::repo), req("number", &R::number),
                     req("title", &R::title), req("author", &R::author), req("state", &R::state),
                     req("draft", &R::draft), req("source_branch", &R::source_branch),
                     req("target_branch", &R::target_branch), req("web_url", &R::web_url),
                     req("created_at", &R::created_at), req("updated_at", &R::updated_at),
                     opt("review_decision", &R::review_decision));
}

// One release of the unified release list (`multiforge_unified_releases`).
struct UnifiedRelease {
    state::ForgeKind provider = state::ForgeKind::gitlab;
    std::string host;
    std::string account_id;
    std::string repo;
    std::string tag;
    std::string name;
    std::string author;
    std::string published_at;
    bool draft = false;
    bool prerelease = false;
    std::string web_url;
};

constexpr auto record_fields(const UnifiedRelease*) {
    using namespace records;
    using R = UnifiedRelease;
    return record<R>("UnifiedRelease", req("provider", &R::provider), req("host", &R::host),
                     req("account_id", &R::account_id), req("repo", &R::repo), req("tag", &R::tag),
                     req("name", &R::name), req("author", &R::author), req("published_at", &R::published_at),
                     req("draft", &R::draft), req("prerelease", &R::prerelease), req("web_url", &R::web_url));
}

// One job of a CI pipeline (`forge_pipeline_jobs`, and nested in a watched pipeline).
struct PipelineJob {
    std::string id;
    std::string name;
    std::string status;
    std::string stage;
    std::string web_url;
};

constexpr auto record_fields(const PipelineJob*) {
    using namespace records;
    using R = PipelineJob;
    return record<R>("PipelineJob", req("id", &R::id), req("name", &R::name), req("status", &R::status),
                     req("stage", &R::stage), req("web_url", &R::web_url));
}

// One pipeline the pipeline watch follows.
struct WatchedPipeline {
    std::string id;
    std::string repo_path;
    std::string repo_name;
    std::string provider;
    std::string ref_name;
    std::string status;
    std::string web_url;
    std::string updated_at;
    std::vector<PipelineJob> jobs;
};

constexpr auto record_fields(const WatchedPipeline*) {
    using namespace records;
    using R = WatchedPipeline;
    return record<R>("WatchedPipeline", req("id", &R::id), req("repo_path", &R::repo_path),
                     req("repo_name", &R::repo_name), req("provider", &R::provider), req("ref_name", &R::ref_name),
                     req("status", &R::status), req("web_url", &R::web_url), req("updated_at", &R::updated_at),
                     req("jobs", &R::jobs));
}

// The result of `forge_pipelines_sync`: the watched pipelines and the two counts of the sync.
struct PipelineSyncResult {
    std::vector<WatchedPipeline> pipelines;
    std::uint32_t notified = 0;
    std::uint32_t watched = 0;
};

constexpr auto record_fields(const PipelineSyncResult*) {
    using namespace records;
    using R = PipelineSyncResult;
    return record<R>("PipelineSyncResult", req("pipelines", &R::pipelines), req("notified", &R::notified),
                     req("watched", &R::watched));
}

// `multiforge_forgejo_detect`: what a host runs. Written sorted on the bridge, which then gives
// "is_forgejo", "kind", "version".
struct ForgejoDetection {
    std::string kind;
    std::string version;
    bool is_forgejo = false;
};

constexpr auto record_fields(const ForgejoDetection*) {
    using namespace records;
    using R = ForgejoDetection;
    return record<R>("ForgejoDetection", req("kind", &R::kind), req("version", &R::version),
                     req("is_forgejo", &R::is_forgejo));
}

// `multiforge_remote_scheme_recommend`: the URL scheme a remote should use.
struct SchemeRecommendation {
    std::string recommended;
    std::string current;
    std::string reason;
    std::optional<std::string> suggested_url;
};

constexpr auto record_fields(const SchemeRecommendation*) {
    using namespace records;
    using R = SchemeRecommendation;
    return record<R>("SchemeRecommendation", req("recommended", &R::recommended), req("current", &R::current),
                     req("reason", &R::reason), opt("suggested_url", &R::suggested_url));
}

// The other-scheme forms of the origin URL, both null when there is none.
struct SchemeAlternatives {
    std::optional<std::string> ssh_url;
    std::optional<std::string> https_url;
};

constexpr auto record_fields(const SchemeAlternatives*) {
    using namespace records;
    using R = SchemeAlternatives;
    return record<R>("SchemeAlternatives", opt("ssh_url", &R::ssh_url), opt("https_url", &R::https_url));
}

// `origin_url_scheme_recommend`: the recommendation plus the alternatives, always an object.
struct OriginSchemeRecommendation {
    std::string recommended;
    std::string current;
    std::string reason;
    std::optional<std::string> suggested_url;
    SchemeAlternatives alternatives;
};

constexpr auto record_fields(const OriginSchemeRecommendation*) {
    using namespace records;
    using R = OriginSchemeRecommendation;
    return record<R>("OriginSchemeRecommendation", req("recommended", &R::recommended), req("current", &R::current),
                     req("reason", &R::reason), opt("suggested_url", &R::suggested_url),
                     req("alternatives", &R::alternatives));
}

// One file template of the README, licence and .gitignore template lists.
struct TemplateEntry {
    std::string id;
    std::string name;
    std::string category;
};

constexpr auto record_fields(const TemplateEntry*) {
    using namespace records;
    using R = TemplateEntry;
    return record<R>("TemplateEntry", req("id", &R::id), req("name", &R::name), req("category", &R::category));
}

// One file template rendered for a request (`multiforge_template_*_get`).
struct RenderedTemplate {
    std::string id;
    std::string name;
    std::string content;
};

constexpr auto record_fields(const RenderedTemplate*) {
    using namespace records;
    using R = RenderedTemplate;
    return record<R>("RenderedTemplate", req("id", &R::id), req("name", &R::name), req("content", &R::content));
}

// A forge repository's editable settings (`forge_repo_settings_save`, `multiforge_repo_metadata_get`).
struct ForgeRepoSettings {
    std::string description;
    std::string homepage;
    std::vector<std::string> topics;
    std::string default_branch;
    bool is_private = false;
    bool archived = false;
};

constexpr auto record_fields(const ForgeRepoSettings*) {
    using namespace records;
    using R = ForgeRepoSettings;
    return record<R>("ForgeRepoSettings", req("description", &R::description), req("homepage", &R::homepage),
                     req("topics", &R::topics), req("default_branch", &R::default_branch),
                     req("private", &R::is_private), req("archived", &R::archived));
}

// One asset that `forge_release_create_with_assets` could not upload: the elements of its
// "failures", written after "release_id", "tag", "html_url" and "uploaded".
struct ReleaseAssetFailure {
    std::string file_path;
    std::string error;
};

constexpr auto record_fields(const ReleaseAssetFailure*) {
    using namespace records;
    using R = ReleaseAssetFailure;
    return record<R>("ReleaseAssetFailure", req("file_path", &R::file_path), req("error", &R::error));
}

}  // namespace qm::forge
