#pragma once
// The releases of the forge project behind a local repository (GitHub or GitLab): the first page
// of them, a new release with files attached, and files attached to an existing release. Files
// go one after another; one that fails is reported and the others still go. Every function here
// blocks: call it from a runtime task or a blocking job.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/forge/inbox_records.hpp"
#include "features/forge/release_upload.hpp"

namespace qm::forge {

struct ReleaseCreateThenUploadReq {
    std::string repo_path;
    std::string tag;  // sent even when empty
    std::optional<std::string> name;
    std::optional<std::string> body;
    bool draft = false;       // GitHub only
    bool prerelease = false;  // GitHub only
    std::optional<std::string> target_commitish;
    std::vector<std::string> file_paths;

    bool operator==(const ReleaseCreateThenUploadReq&) const = default;
};

constexpr auto record_fields(const ReleaseCreateThenUploadReq*) {
    using namespace records;
    using R = ReleaseCreateThenUploadReq;
    return record<R>("ReleaseCreateThenUploadReq", req("repo_path", &R::repo_path), req("tag", &R::tag),
                     opt("name", &R::name), opt("body", &R::body), def("draft", &R::draft),
                     def("prerelease", &R::prerelease), opt("target_commitish", &R::target_commitish),
                     def("file_paths", &R::file_paths))
        .settings_rules();
}

struct ReleaseUploadBatchReq {
    std::string repo_path;
    std::int64_t release_id = 0;  // GitHub's release
    std::string tag;              // GitLab's release
    std::vector<std::string> file_paths;

    bool operator==(const ReleaseUploadBatchReq&) const = default;
};

constexpr auto record_fields(const ReleaseUploadBatchReq*) {
    using namespace records;
    using R = ReleaseUploadBatchReq;
    return record<R>("ReleaseUploadBatchReq", req("repo_path", &R::repo_path), def("release_id", &R::release_id),
                     def("tag", &R::tag), req("file_paths", &R::file_paths))
        .settings_rules();
}

// One file that could not be attached: the path as requested and the upload's error text.
using AssetUploadFailure = ReleaseAssetFailure;

struct ReleaseUploadBatchResult {
    std::vector<UploadedAsset> uploaded;
    std::vector<AssetUploadFailure> failures;

    bool operator==(const ReleaseUploadBatchResult&) const = default;
};

constexpr auto record_fields(const ReleaseUploadBatchResult*) {
    using namespace records;
    using R = ReleaseUploadBatchResult;
    return record<R>("ReleaseUploadBatchResult", req("uploaded", &R::uploaded), req("failures", &R::failures));
}

struct ReleaseCreateThenUploadResult {
    std::int64_t release_id = 0;  // 0 on GitLab
    std::string tag;
    std::string html_url;
    std::vector<UploadedAsset> uploaded;
    std::vector<AssetUploadFailure> failures;

    bool operator==(const ReleaseCreateThenUploadResult&) const = default;
};

constexpr auto record_fields(const ReleaseCreateThenUploadResult*) {
    using namespace records;
    using R = ReleaseCreateThenUploadResult;
    return record<R>("ReleaseCreateThenUploadResult", req("release_id", &R::release_id), req("tag", &R::tag),
                     req("html_url", &R::html_url), req("uploaded", &R::uploaded), req("failures", &R::failures));
}

// One release of a repository's list.
struct RepoReleaseItem {
    std::int64_t id = 0;
    std::string tag;
    std::string name;
    bool draft = false;
    bool prerelease = false;
    std::string html_url;
    std::string created_at;  // as the forge wrote it

    bool operator==(const RepoReleaseItem&) const = default;
};

constexpr auto record_fields(const RepoReleaseItem*) {
    using namespace records;
    using R = RepoReleaseItem;
    return record<R>("RepoReleaseItem", req("id", &R::id), req("tag", &R::tag), req("name", &R::name),
                     req("draft", &R::draft), req("prerelease", &R::prerelease), req("html_url", &R::html_url),
                     req("created_at", &R::created_at));
}

// One element of a release list; a missing or ill-typed member takes its default, an element
// that is not an object gives all defaults. GitLab has no ids or drafts ("upcoming_release" is
// its pre-release flag, "_links.self" its page).
RepoReleaseItem github_release_summary(const nlohmann::json& element);
RepoReleaseItem gitlab_release_summary(const nlohmann::json& element);

// The first 50 releases, in the forge's order. A refused request or an answer that is not an
// array gives none. Throws the target's errors and Other "github list releases: {}" / "gitlab
// list releases: {}" when no answer came.
std::vector<RepoReleaseItem> list_repo_releases(const std::string& repo_path);

// Creates the release, then attaches the files in order. Throws the target's errors, Other
// "github create release: {}" / "gitlab create release: {}" (no answer) and Other "github create
// release returned {}: {}" / "gitlab create release returned {}: {}" (refused; nothing uploaded).
// Once the release exists the call succeeds, whatever happens to the files.
ReleaseCreateThenUploadResult create_release_then_upload(const ReleaseCreateThenUploadReq& req);

// Attaches the files to an existing release. Throws Invalid "file_paths is empty" before anything
// else, then the target's errors; a file's own failure goes into `failures`.
ReleaseUploadBatchResult upload_release_batch(const ReleaseUploadBatchReq& req);

}  // namespace qm::forge
