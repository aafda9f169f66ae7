#pragma once
// Merge requests, their comments, approvals and pipelines in the one shape the front end shows
// for every forge, and the readers that build them from GitHub's and GitLab's replies.
//
// The readers are lenient on purpose: a forge reply with a member missing or of an unexpected
// JSON type still gives a record, the member taking its default (texts "", numbers 0, flags
// false, optional members absent). They never fail.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/forge/remote_url.hpp"
#include "core/records/fields.hpp"

namespace qm::forge {

struct MergeRequest {
    RemoteForgeKind forge = RemoteForgeKind::unknown;
    std::int64_t number = 0;
    std::string title;
    std::string description;
    std::string state;
    bool draft = false;
    std::string source_branch;
    std::string target_branch;
    std::string author;
    std::string created_at;
    std::string updated_at;
    std::string web_url;
    std::optional<bool> mergeable;
    std::optional<std::string> merge_status;
    std::optional<bool> has_conflicts;

    bool operator==(const MergeRequest&) const = default;
};

constexpr auto record_fields(const MergeRequest*) {
    using namespace records;
    return record<MergeRequest>("MergeRequest",
                                req("forge", &MergeRequest::forge),
                                req("number", &MergeRequest::number),
                                req("title", &MergeRequest::title),
                                req("description", &MergeRequest::description),
                                req("state", &MergeRequest::state),
                                req("draft", &MergeRequest::draft),
                                req("source_branch", &MergeRequest::source_branch),
                                req("target_branch", &MergeRequest::target_branch),
                                req("author", &MergeRequest::author),
                                req("created_at", &MergeRequest::created_at),
                                req("updated_at", &MergeRequest::updated_at),
                                req("web_url", &MergeRequest::web_url),
                                opt("mergeable", &MergeRequest::mergeable),
                                opt("merge_status", &MergeRequest::merge_status),
                                opt("has_conflicts", &MergeRequest::has_conflicts));
}

struct MrComment {
    std::int64_t id = 0;
    std::string author;
    std::optional<std::string> author_avatar_url;
    std::string body;
    std::string created_at;
    std::string updated_at;
    bool system = false;

    bool operator==(const MrComment&) const = default;
};

constexpr auto record_fields(const MrComment*) {
    using namespace records;
    return record<MrComment>("MrComment",
                             req("id", &MrComment::id),
                             req("author", &MrComment::author),
                             opt("author_avatar_url", &MrComment::author_avatar_url),
                             req("body", &MrComment::body),
                             req("created_at", &MrComment::created_at),
                             req("updated_at", &MrComment::updated_at),
                             req("system", &MrComment::system));
}

struct MrApprovals {
    std::int64_t required = 0;
    std::vector<std::string> approved_by;
    bool can_approve = false;
    bool approved = false;

    bool operator==(const MrApprovals&) const = default;
};

constexpr auto record_fields(const MrApprovals*) {
    using namespace records;
    return record<MrApprovals>("MrApprovals",
                               req("required", &MrApprovals::required),
                               req("approved_by", &MrApprovals::approved_by),
                               req("can_approve", &MrApprovals::can_approve),
                               req("approved", &MrApprovals::approved));
}

struct MrPipelineJob {
    std::string name;
    std::string state;
    std::string web_url;
    std::optional<double> duration;  // seconds; a value that is not finite is written as null

    bool operator==(const MrPipelineJob&) const = default;
};

constexpr auto record_fields(const MrPipelineJob*) {
    using namespace records;
    return record<MrPipelineJob>("MrPipelineJob",
                                 req("name", &MrPipelineJob::name),
                                 req("state", &MrPipelineJob::state),
                                 req("web_url", &MrPipelineJob::web_url),
                                 opt("duration", &MrPipelineJob::duration));
}

// A job of a forge pipeline as the pipeline-jobs listing answers it: five texts, written in
// this order. A list of them is written as one compact array, like the other forge lists.
struct ForgePipelineJob {
    std::string id;
    std::string name;
    std::string status;
    std::string stage;
    std::string web_url;

    bool operator==(const ForgePipelineJob&) const = default;
};

constexpr auto record_fields(const ForgePipelineJob*) {
    using namespace records;
    return record<ForgePipelineJob>("ForgePipelineJob",
                                    req("id", &ForgePipelineJob::id),
                                    req("name", &ForgePipelineJob::name),
                                    req("status", &ForgePipelineJob::status),
                                    req("stage", &ForgePipelineJob::stage),
                                    req("web_url", &ForgePipelineJob::web_url));
}

struct MrPipeline {
    std::string state;
    std::string web_url;
    std::vector<MrPipelineJob> jobs;

    bool operator==(const MrPipeline&) const = default;
};

constexpr auto record_fields(const MrPipeline*) {
    using namespace records;
    return record<MrPipeline>("MrPipeline",
                              req("state", &MrPipeline::state),
                              req("web_url", &MrPipeline::web_url),
                              req("jobs", &MrPipeline::jobs));
}

// How merge_mr merges.
enum class MergeMethod { merge, squash, rebase };

constexpr auto keyword_spellings(const MergeMethod*) {
    return records::keyword<MergeMethod>("MergeMethod", {
                                                            {MergeMethod::merge, "merge"},
                                                            {MergeMethod::squash, "squash"},
                                                            {MergeMethod::rebase, "rebase"},
                                                        });
}

// ---- reading forge replies ----------------------------------------------------------------

// A member's text: a JSON string, else "".
std::string json_text(const nlohmann::json& object, std::string_view key);
// A member two levels down ("user"."login"); "" unless the outer member is an object holding a
// string there.
std::string json_text(const nlohmann::json& object, std::string_view outer, std::string_view inner);
// A member's integer when it is a JSON integer within the signed 64-bit range, else 0.
std::int64_t json_int(const nlohmann::json& object, std::string_view key);
// True only for the JSON value true.
bool json_flag(const nlohmann::json& object, std::string_view key);

// One GitHub pull request (also the reply to creating one).
MergeRequest github_pull_request(const nlohmann::json& pr);
// One GitLab merge request as the list gives it: the draft flag falls back to
// "work_in_progress", the mergeable flag to "merge_status".
MergeRequest gitlab_listed_merge_request(const nlohmann::json& mr);
// The reply to creating a GitLab merge request: draft and mergeable from their own members only.
MergeRequest gitlab_created_merge_request(const nlohmann::json& mr);

std::vector<MergeRequest> parse_github_pull_requests(const std::vector<nlohmann::json>& prs);
std::vector<MergeRequest> parse_gitlab_merge_requests(const std::vector<nlohmann::json>& mrs);

MrComment github_comment(const nlohmann::json& comment);
MrComment gitlab_note(const nlohmann::json& note);
std::vector<MrComment> parse_github_pr_comments(const std::vector<nlohmann::json>& comments);
std::vector<MrComment> parse_gitlab_mr_notes(const std::vector<nlohmann::json>& notes);

// ---- pipeline states ----------------------------------------------------------------------
// The state words: "none", "pending", "running", "success", "failed", "canceled"; a forge word
// these mappings do not know is passed on unchanged.

// A GitLab pipeline or job status.
std::string normalize_pipeline_status(std::string_view status);
// A GitHub check run's status and conclusion.
std::string normalize_check_run_status(std::string_view status, const std::optional<std::string>& conclusion);
// The overall state of jobs: the first of failed, running, pending, success, canceled that any
// job has, else "none".
std::string aggregate_pipeline_status(const std::vector<MrPipelineJob>& jobs);

// Whole seconds from one RFC 3339 time stamp to another, truncated towards zero; nothing when
// either does not parse or the second lies before the first.
std::optional<std::int64_t> whole_seconds_between(std::string_view started, std::string_view completed);

// GitHub check runs as jobs.
std::vector<MrPipelineJob> forge_mr_pipeline_shared_step(const std::vector<nlohmann::json>& check_runs);
// GitLab jobs.
std::vector<MrPipelineJob> parse_pipeline_jobs(const std::vector<nlohmann::json>& jobs);

}  // namespace qm::forge
