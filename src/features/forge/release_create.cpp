/*
 * Lists and creates releases over the GitHub or GitLab REST API and attaches files to them. Each
 * public call that takes a request or a repository path first resolves the target, which supplies
 * the base address, project path and token for what follows. is_github then picks the address,
 * headers, JSON member names and summary reader. Creation must succeed before upload_each runs,
 * because the GitHub uploads need the id from its answer; from there, file errors are collected
 * and not thrown.
 */
#include "features/forge/release_create.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/app_version.hpp"
#include "core/platform/http_client.hpp"
#include "features/forge/forge_client.hpp"
#include "features/forge/forge_names.hpp"
#include "features/forge/forge_request_context.hpp"
#include "features/forge/forge_target.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;

// The one switch between the two APIs in this code: any kind other than git_hub takes the GitLab
// branch.
bool is_github(const ForgeTarget& target) { return target.remote.kind == RemoteForgeKind::git_hub; }

// The project's releases address; the project path passes the checked encoder, so a name can
// never leave the project's part of the path.
std::string releases_url(const ForgeTarget& target) {
    // GitHub's route has owner and repository as separate path segments, while GitLab's wants the
    // whole project path as a single segment, with its slashes encoded. The GitHub base address is
    // already the API root; GitLab's still needs "/api/v4".
    if (is_github(target))
        return fmt::format("{}/repos/{}/releases", target.remote.base_url, forge_path_segments(target.remote.project_path));
    return fmt::format("{}/api/v4/projects/{}/releases", target.remote.base_url,
                       forge_path_single_segment(target.remote.project_path));
}

std::vector<http::Header> target_headers(const ForgeTarget& target) {
    return is_github(target) ? github_headers(target.token) : gitlab_headers(target.token);
}

// Sets the common timeout and puts the operation's name in front of a transport error. An answer
// with an error status is returned as it is, so each caller decides what a refusal means.
http::Response send(const http::Client& client, std::string_view op, http::Request request) {
    request.timeout = kForgeTimeout;
    try {
        return client.send(request);
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("{}: {}", op, e.text()));
    }
}

std::string gitlab_self_link(const json& value) {
    const json* links = json_member(value, "_links");
    return links ? json_text(*links, "self").value_or("") : std::string();
}

// Each file in order; a failure is recorded and the next file follows.
void upload_each(const std::vector<std::string>& file_paths, const std::string& tag, std::int64_t release_id,
                 const ForgeTarget& target, std::vector<UploadedAsset>& uploaded,
                 std::vector<AssetUploadFailure>& failures) {
    // Resolved once and shared by all the files.
    const ResolvedRepoForge resolved = target.resolved();
    for (const std::string& path : file_paths) {
        // The try block sits inside the loop so that one file's AppError ends only that file.
        // Given "a.zip", a missing "b.zip" and "c.zip", uploaded can hold a and c while failures
        // holds b with its error text.
        try {
            uploaded.push_back(upload_release_asset(tag, path, release_id, resolved));
        } catch (const AppError& e) {
            failures.push_back({path, e.text()});
        }
    }
}

}  // namespace

RepoReleaseItem github_release_summary(const json& element) {
    RepoReleaseItem item;
    // A non-object element still gives an item, so the list keeps one entry for each element of
    // the answer.
    if (!element.is_object()) return item;
    item.id = json_int(element, "id").value_or(0);
    item.tag = json_text(element, "tag_name").value_or("");
    item.name = json_text(element, "name").value_or("");
    item.draft = json_bool(element, "draft").value_or(false);
    item.prerelease = json_bool(element, "prerelease").value_or(false);
    item.html_url = json_text(element, "html_url").value_or("");
    item.created_at = json_text(element, "created_at").value_or("");
    return item;
}

// Leaves id at 0 and draft at false, since there is nothing to read them from.
RepoReleaseItem gitlab_release_summary(const json& element) {
    RepoReleaseItem item;
    if (!element.is_object()) return item;
    item.tag = json_text(element, "tag_name").value_or("");
    item.name = json_text(element, "name").value_or("");
    item.prerelease = json_bool(element, "upcoming_release").value_or(false);
    item.html_url = gitlab_self_link(element);
    item.created_at = json_text(element, "created_at").value_or("");
    return item;
}

std::vector<RepoReleaseItem> list_repo_releases(const std::string& repo_path) {
    const ForgeTarget target = resolve_repo_forge_target(repo_path);
    const http::Client client = make_forge_client(app_version());
    http::Request request;
    request.url = releases_url(target) + "?per_page=50";
    request.headers = target_headers(target);
    http::Response response = send(client, is_github(target) ? "github list releases" : "gitlab list releases", request);

    std::vector<RepoReleaseItem> items;
    // A refusal looks the same to the caller as a project without releases; only a request that
    // got no answer throws, from send.
    if (!is_success(response.status)) return items;
    auto body = parse_body(response);
    if (!body || !body->is_array()) return items;
    for (const json& element : *body)
        items.push_back(is_github(target) ? github_release_summary(element) : gitlab_release_summary(element));
    return items;
}

// Works in two stages: an error up to expect_success throws and no file is sent, while a later
// file error is only noted in the result.
ReleaseCreateThenUploadResult create_release_then_upload(const ReleaseCreateThenUploadReq& req) {
    const ForgeTarget target = resolve_repo_forge_target(req.repo_path);
    const http::Client client = make_forge_client(app_version());
    const bool github = is_github(target);

    json body = json::object();
    body["tag_name"] = req.tag;
    // Optional members are left out of the JSON when unset, not sent as null, so the forge applies
    // its own defaults.
    if (req.name) body["name"] = *req.name;
    if (github) {
        if (req.body) body["body"] = *req.body;
        if (req.target_commitish) body["target_commitish"] = *req.target_commitish;
        body["draft"] = req.draft;
        body["prerelease"] = req.prerelease;
    } else {
        // GitLab has other names for the same things: the text is "description" and the commit or
        // branch to tag is "ref". The draft and prerelease flags are not sent.
        if (req.body) body["description"] = *req.body;
        if (req.target_commitish) body["ref"] = *req.target_commitish;
    }

    http::Request request;
    request.method = "POST";
    request.url = releases_url(target);
    request.headers = target_headers(target);
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = compact_json(body);
    const std::string kind = github ? "github" : "gitlab";
    const std::string op = kind + " create release";
    http::Response response = send(client, op, std::move(request));
    // Must come before the uploads: it throws on a refused creation, when there is no release to
    // attach files to.
    expect_success(op, response);

    // The release exists by now, so an unreadable answer is not an error: it becomes JSON null and
    // the id and page address take their defaults. On GitHub the id is then 0, and each file lands
    // in failures because upload_to_github refuses that id.
    const json answer = parse_body(response).value_or(json());
    ReleaseCreateThenUploadResult result;
    result.tag = req.tag;
    if (github) {
        result.release_id = json_int(answer, "id").value_or(0);
        result.html_url = json_text(answer, "html_url").value_or("");
    } else {
        result.html_url = gitlab_self_link(answer);
    }
    // Both keys are passed on: the GitHub upload goes by release_id, the GitLab one by tag.
    upload_each(req.file_paths, req.tag, result.release_id, target, result.uploaded, result.failures);
    return result;
}

ReleaseUploadBatchResult upload_release_batch(const ReleaseUploadBatchReq& req) {
    // Checked before the target is resolved, so an empty list costs no lookup.
    if (req.file_paths.empty()) throw AppError::invalid("file_paths is empty");
    const ForgeTarget target = resolve_repo_forge_target(req.repo_path);
    ReleaseUploadBatchResult result;
    upload_each(req.file_paths, req.tag, req.release_id, target, result.uploaded, result.failures);
    return result;
}

}  // namespace qm::forge
