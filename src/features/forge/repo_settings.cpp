/*
 * Edits and reads the settings of the forge project that a local repository points to, through the
 * GitHub or GitLab REST API. Both entry points that take a path or request resolve it to a
 * ForgeTarget first; saving then wraps that target in ProjectRequests, sends the edits one after
 * another and returns metadata fetched after the last of them. ProjectRequests keeps a reference
 * to the target, so the target has to outlive it. The two forges differ in address, headers, HTTP
 * method and in how topics travel.
 */
#include "features/forge/repo_settings.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/app_version.hpp"
#include "core/platform/http_client.hpp"
#include "features/forge/forge_client.hpp"
#include "features/forge/forge_names.hpp"
#include "features/forge/forge_request_context.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;

struct ProjectRequests {
    const ForgeTarget& target;
    http::Client client = make_forge_client(app_version());

    bool github() const { return target.remote.kind == RemoteForgeKind::git_hub; }

    // The project's own address; its path passes the checked encoder.
    std::string project_url() const {
        // GitHub takes owner and name as separate path segments. GitLab's API takes the whole
        // project path as one segment, so the slashes of a path like group/sub/app must be
        // encoded.
        if (github())
            return fmt::format("{}/repos/{}", target.remote.base_url, forge_path_segments(target.remote.project_path));
        return fmt::format("{}/api/v4/projects/{}", target.remote.base_url,
                           forge_path_single_segment(target.remote.project_path));
    }

    // One JSON request; `accept` replaces GitHub's usual media type. No answer throws Other with
    // `prefix` before the client's text.
    http::Response send(std::string method, std::string url, const json& body, std::string_view prefix,
                        std::string_view accept = "application/vnd.github+json") const {
        http::Request request;
        request.method = std::move(method);
        request.url = std::move(url);
        if (github())
            request.headers = {{"Authorization", "Bearer " + target.token},
                               {"Accept", std::string(accept)},
                               {"X-GitHub-Api-Version", "2022-11-28"}};
        else
            request.headers = gitlab_headers(target.token);
        // Added after the branch because both arms assign the whole header list; pushed earlier,
        // it would be lost.
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = compact_json(body);
        request.timeout = kForgeTimeout;
        try {
            return client.send(request);
        } catch (const AppError& e) {
            // This covers a request that got no answer. A refusal comes back as a response, so
            // callers check the status themselves.
            throw AppError::other(std::string(prefix) + e.text());
        }
    }
};

}  // namespace

// A kind other than git_hub maps to gitlab; save_forge_repo_settings narrows the kind to those two
// before it calls this.
ForgeRepoTarget repo_target_of(const ForgeTarget& target) {
    ForgeRepoTarget out;
    out.provider = target.remote.kind == RemoteForgeKind::git_hub ? state::ForgeKind::github : state::ForgeKind::gitlab;
    out.base = target.remote.base_url;
    out.path = target.remote.project_path;
    out.token = target.token;
    return out;
}

ForgeRepoMetadata repo_metadata_for(const std::string& repo_path) {
    return fetch_repo_metadata(repo_target_of(resolve_repo_forge_target(repo_path)));
}

ForgeRepoMetadata save_forge_repo_settings(const RepoEditFullReq& req) {
    const ForgeTarget target = resolve_repo_forge_target(req.repo_path);
    // Checked before anything is sent, and it lets the code below read "not GitHub" as GitLab.
    if (target.remote.kind != RemoteForgeKind::git_hub && target.remote.kind != RemoteForgeKind::git_lab)
        throw AppError::invalid("provider not supported");
    const ProjectRequests forge{target};
    const std::string kind = forge.github() ? "github" : "gitlab";

    // Keys are added just for members that hold a value, so an empty description is sent while a
    // missing one is not. With nothing set the body is {} and the request still goes out.
    json update = json::object();
    if (req.description) update["description"] = *req.description;
    if (forge.github()) {
        if (req.homepage) update["homepage"] = *req.homepage;
        auto patched = forge.send("PATCH", forge.project_url(), update, "");
        if (!is_success(patched.status))
            throw AppError::other("github patch repo returned " + status_reason(patched.status));
        if (req.topics) {
            // The topic list is best effort: the read-back shows what the forge kept.
            try {
                forge.send("PUT", forge.project_url() + "/topics", json{{"names", *req.topics}}, "",
                           "application/vnd.github.mercy-preview+json");
            } catch (const AppError&) {
            }
        }
    } else {
        // GitLab takes topics in the same PUT as the description, so a refusal fails the save
        // here, unlike on GitHub.
        if (req.topics) update["topics"] = *req.topics;
        auto put = forge.send("PUT", forge.project_url(), update, "");
        if (!is_success(put.status)) throw AppError::other("gitlab put project returned " + status_reason(put.status));
    }

    const ForgeRepoTarget metadata_target = repo_target_of(target);
    // The result is dropped, but an error thrown here stops the save before the default branch is
    // touched.
    fetch_repo_metadata(metadata_target);

    if (req.default_branch && !req.default_branch->empty()) {
        auto changed = forge.send(forge.github() ? "PATCH" : "PUT", forge.project_url(),
                                  json{{"default_branch", *req.default_branch}}, kind + " default branch: ");
        expect_success(kind + " set default_branch", changed);
    }
    // Read again because the default branch may have changed since the previous read.
    return fetch_repo_metadata(metadata_target);
}

}  // namespace qm::forge
