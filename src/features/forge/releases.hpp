#pragma once
// The unified release list: the latest releases of the recently updated repositories of every
// GitHub and GitLab account, newest first. Each account is bounded (15 GitHub repositories or 12
// GitLab projects, five releases each, and the per-account limit); one account's or one
// repository's failure only leaves its releases out. Blocks: call it from a runtime task.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/forge/inbox_records.hpp"
#include "features/forge/list_request_records.hpp"
#include "features/forge/request_records.hpp"
#include "features/forge/tool_request_records.hpp"
#include "features/forge/unified_inbox.hpp"

namespace qm::forge {

// The releases of one account as its forge lists them, at most `limit`. Throws the client's
// AppError when the repository listing gets no answer; a refused or odd listing gives none.
std::vector<UnifiedRelease> fetch_account_releases(const forge::ForgeAccount& account, const std::string& token,
                                                   std::uint32_t limit);

// The whole list; none stands for the default options. A credential-store error ends the run
// with that error; accounts without a token are skipped.
std::vector<UnifiedRelease> unified_releases(const std::optional<UnifiedListOptions>& options,
                                             const InboxSources& sources);

// One release of a repository as the account-addressed release commands answer it; a value the
// forge does not give is 0, empty or false.
struct ForgeRelease {
    std::int64_t id = 0;  // GitLab: always 0 (its releases go by tag)
    std::string tag;
    std::string name;
    std::string body;
    std::string author;
    bool draft = false;
    bool prerelease = false;
    std::string published_at;  // as the forge wrote it
    std::string web_url;

    bool operator==(const ForgeRelease&) const = default;
};

constexpr auto record_fields(const ForgeRelease*) {
    using namespace records;
    using R = ForgeRelease;
    return record<R>("ForgeRelease", req("id", &R::id), req("tag", &R::tag), req("name", &R::name),
                     req("body", &R::body), req("author", &R::author), req("draft", &R::draft),
                     req("prerelease", &R::prerelease), req("published_at", &R::published_at),
                     req("web_url", &R::web_url));
}

// One element of a release list. GitHub's name falls back to the tag when it is not a string;
// Gitea's page is "url"; GitLab has no id or draft, "upcoming_release" is its pre-release flag,
// "released_at" its time and "_links.self" its page. Never fails.
ForgeRelease github_release_from_json(const nlohmann::json& value);
ForgeRelease gitea_release_from_json(const nlohmann::json& value);
ForgeRelease gitlab_release_from_json(const nlohmann::json& value);

// The releases of `repo` through the account named in the request, one page (30 when no limit,
// clamped to 1..100). Names go into the path through the checked encoder. A refused request or
// an answer that is not an array gives none. Throws the account's errors, Invalid "provider not
// supported for releases", Invalid "invalid forge name: {}", Other with the client's text.
std::vector<ForgeRelease> forge_release_list(const ReleaseListReq& req);

// Throws Invalid "release tag is required" (blank tag, before anything else), the account's
// errors, Invalid "provider not supported for release create", Other "{kind} create release {}:
// {}" for a refused request, Other with the client's text. A 2xx answer that is not JSON gives
// the defaults (GitLab: the request's pre-release flag, which GitLab does not echo).
ForgeRelease create_forge_release(const ReleaseCreateReq& req);

// Deletes by id on GitHub and Gitea, by tag on GitLab. Throws the account's errors, Invalid
// "provider not supported", Invalid "github delete needs release_id" / "gitea delete needs
// release_id" / "gitlab delete needs tag", Other "{kind} delete release {}" for a refused request.
void forge_release_delete(const ReleaseDeleteReq& req);

}  // namespace qm::forge
