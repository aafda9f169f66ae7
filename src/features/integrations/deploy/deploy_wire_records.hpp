/*
 * Describes each service's answer as a chain of small structs, from the outermost object or array
 * down to one deployment. Beside each struct stands a constexpr `record_fields` overload that
 * pairs JSON keys with members; its pointer parameter is unnamed and never read, since its type
 * alone selects the overload. A provider names just the outermost type when it decodes, and the
 * nested ones follow from the member types. `req` goes with plain members, which cannot express
 * absence, and `opt` with std::optional ones, so a member's type and its entry must change
 * together.
 */
#pragma once
// The answers of the deploy services, read as they come: Cloudflare Pages, Render, Vercel and
// Netlify over REST, Fly.io and Railway through GraphQL. Only the members the providers use are
// declared; unknown members are skipped, a repeated one refused, and an optional member absent
// or null has no value. Read only, never written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/integrations/tracker_records.hpp"

namespace qm::integrations {

// ---- Cloudflare Pages: {"result": [...]} --------------------------------------------------

struct CfTriggerMeta {
    // Compared with the branch the caller asks for; an entry without one is dropped when such a
    // filter is set.
    std::optional<std::string> branch;
    std::optional<std::string> commit_hash;
};

constexpr auto record_fields(const CfTriggerMeta*) {
    using namespace records;
    using R = CfTriggerMeta;
    // The first text names the record, the others are the JSON keys as Cloudflare spells them.
    return record<R>("CfTriggerMeta", opt("branch", &R::branch), opt("commit_hash", &R::commit_hash));
}

struct CfTrigger {
    // May be absent even when the trigger is there, so a reader tests both levels before it
    // reaches branch or commit.
    std::optional<CfTriggerMeta> metadata;
};

constexpr auto record_fields(const CfTrigger*) {
    using namespace records;
    return record<CfTrigger>("CfTrigger", opt("metadata", &CfTrigger::metadata));
}

struct CfStage {
    // The word that cloudflare_state maps; no stage and a stage without a status both end as
    // unknown.
    std::optional<std::string> status;
};

constexpr auto record_fields(const CfStage*) {
    using namespace records;
    return record<CfStage>("CfStage", opt("status", &CfStage::status));
}

struct CfDeploy {
    std::string id;
    std::optional<std::string> url;
    // Preferred as the summary's project; the name from the locator is used when it is absent.
    std::optional<std::string> project_name;
    std::optional<CfTrigger> deployment_trigger;
    std::optional<CfStage> latest_stage;
    std::optional<std::string> created_on;
    // The first entry takes the place of `url` as the shown address; an absent list and an empty
    // one both fall back to `url`.
    std::optional<std::vector<std::string>> aliases;
};

constexpr auto record_fields(const CfDeploy*) {
    using namespace records;
    using R = CfDeploy;
    return record<R>("CfDeploy", req("id", &R::id), opt("url", &R::url), opt("project_name", &R::project_name),
                     opt("deployment_trigger", &R::deployment_trigger), opt("latest_stage", &R::latest_stage),
                     opt("created_on", &R::created_on), opt("aliases", &R::aliases));
}

struct CfWrap {
    // Cloudflare puts its list under a key, unlike Render and Netlify, whose answers are bare
    // arrays and need no wrapper struct.
    std::vector<CfDeploy> result;
};

constexpr auto record_fields(const CfWrap*) {
    using namespace records;
    return record<CfWrap>("CfWrap", req("result", &CfWrap::result));
}

// ---- Render: [{"deploy": {...}}, ...] -----------------------------------------------------

struct RenderCommit {
    std::optional<std::string> id;
    std::optional<std::string> message;
};

constexpr auto record_fields(const RenderCommit*) {
    using namespace records;
    using R = RenderCommit;
    return record<R>("RenderCommit", opt("id", &R::id), opt("message", &R::message));
}

struct RenderDeploy {
    std::string id;
    std::optional<std::string> status;
    std::optional<RenderCommit> commit;
    // Read from the key "createdAt"; the date stays the text that was sent and is not parsed.
    std::optional<std::string> created_at;
};

constexpr auto record_fields(const RenderDeploy*) {
    using namespace records;
    using R = RenderDeploy;
    return record<R>("RenderDeploy", req("id", &R::id), opt("status", &R::status), opt("commit", &R::commit),
                     opt("createdAt", &R::created_at));
}

struct RenderEntry {
    // Each array element wraps its deploy in an object, so the answer is decoded as a vector of
    // RenderEntry and not of RenderDeploy.
    RenderDeploy deploy;
};

constexpr auto record_fields(const RenderEntry*) {
    using namespace records;
    return record<RenderEntry>("RenderEntry", req("deploy", &RenderEntry::deploy));
}

// ---- Vercel: {"deployments": [...]} --------------------------------------------------------

struct VercelMeta {
    // The GitHub pair is preferred and the GitLab pair fills in, branch and commit each decided on
    // its own.
    std::optional<std::string> github_commit_sha;
    std::optional<std::string> github_commit_ref;
    std::optional<std::string> gitlab_commit_sha;
    std::optional<std::string> gitlab_commit_ref;
};

constexpr auto record_fields(const VercelMeta*) {
    using namespace records;
    using R = VercelMeta;
    return record<R>("VercelMeta", opt("githubCommitSha", &R::github_commit_sha),
                     opt("githubCommitRef", &R::github_commit_ref), opt("gitlabCommitSha", &R::gitlab_commit_sha),
                     opt("gitlabCommitRef", &R::gitlab_commit_ref));
}

struct VercelDeployment {
    std::string uid;
    std::optional<std::string> url;
    std::optional<std::string> name;
    std::optional<std::string> state;
    // A whole number where the other REST services send text. The provider writes it out in
    // digits, so 1700000000000 becomes the text "1700000000000", not a formatted date.
    std::optional<std::int64_t> created_at;
    std::optional<VercelMeta> meta;
    std::optional<std::string> inspector_url;
    // Stands in for the branch when `meta` yields none.
    std::optional<std::string> target;
};

constexpr auto record_fields(const VercelDeployment*) {
    using namespace records;
    using R = VercelDeployment;
    // "inspector_url" has an underscore while "createdAt" is camel case; these are the service's
    // own spellings, and a key changed to match its neighbours would no longer be found.
    return record<R>("VercelDeployment", req("uid", &R::uid), opt("url", &R::url), opt("name", &R::name),
                     opt("state", &R::state), opt("createdAt", &R::created_at), opt("meta", &R::meta),
                     opt("inspector_url", &R::inspector_url), opt("target", &R::target));
}

struct VercelList {
    std::vector<VercelDeployment> deployments;
};

constexpr auto record_fields(const VercelList*) {
    using namespace records;
    return record<VercelList>("VercelList", req("deployments", &VercelList::deployments));
}

// ---- Netlify: [...] ------------------------------------------------------------------------

struct NetlifyDeploy {
    // No member here is `req`, so even an empty object decodes; without a branch filter it becomes
    // a summary of unknown state, named after the requested site.
    std::optional<std::string> state;
    std::optional<std::string> branch;
    std::optional<std::string> commit_ref;
    std::optional<std::string> deploy_ssl_url;
    std::optional<std::string> admin_url;
    std::optional<std::string> created_at;
    std::optional<std::string> name;
};

constexpr auto record_fields(const NetlifyDeploy*) {
    using namespace records;
    using R = NetlifyDeploy;
    return record<R>("NetlifyDeploy", opt("state", &R::state), opt("branch", &R::branch),
                     opt("commit_ref", &R::commit_ref), opt("deploy_ssl_url", &R::deploy_ssl_url),
                     opt("admin_url", &R::admin_url), opt("created_at", &R::created_at), opt("name", &R::name));
}

// ---- GraphQL envelopes: each service nests its list its own way ---------------------------
// `errors` is kept as whatever JSON the service sent (null reads as absent).

// A GraphQL answer: the service's data, and its error list (any JSON value), either one absent.
template <class Data>
struct GqlEnvelope {
    std::optional<Data> data;
    // Held as raw JSON so that it can be dumped as the error message whatever its shape.
    std::optional<nlohmann::json> errors;
};

template <class Data>
constexpr auto record_fields(const GqlEnvelope<Data>*) {
    using namespace records;
    using R = GqlEnvelope<Data>;
    // Both services share this one description and the record name "GqlResp"; they differ only in
    // `Data`.
    return record<R>("GqlResp", opt("data", &R::data), opt("errors", &R::errors));
}

namespace fly {

struct GqlReleases {
    // The path to one release is data, app, releases, nodes[i]; each level above `nodes` may be
    // absent.
    std::vector<GqlRelease> nodes;
};

constexpr auto record_fields(const GqlReleases*) {
    using namespace records;
    return record<GqlReleases>("GqlReleases", req("nodes", &GqlReleases::nodes));
}

struct GqlApp {
    // Absent releases make the provider return an empty list, not an error.
    std::optional<GqlReleases> releases;
};

constexpr auto record_fields(const GqlApp*) {
    using namespace records;
    return record<GqlApp>("GqlApp", opt("releases", &GqlApp::releases));
}

struct GqlData {
    // May be empty though `data` is present; that too reads as no deployments.
    std::optional<GqlApp> app;
};

constexpr auto record_fields(const GqlData*) {
    using namespace records;
    return record<GqlData>("GqlData", opt("app", &GqlData::app));
}

using GqlResp = GqlEnvelope<GqlData>;

}  // namespace fly

namespace railway {

struct GqlEdge {
    // Railway's list holds edges, each with the deployment inside as `node`: the path is data,
    // deployments, edges[i], node.
    GqlNode node;
};

constexpr auto record_fields(const GqlEdge*) {
    using namespace records;
    return record<GqlEdge>("GqlEdge", req("node", &GqlEdge::node));
}

struct GqlDeployments {
    std::vector<GqlEdge> edges;
};

constexpr auto record_fields(const GqlDeployments*) {
    using namespace records;
    return record<GqlDeployments>("GqlDeployments", req("edges", &GqlDeployments::edges));
}

struct GqlData {
    // The namespaces keep this GqlData apart from Fly's, which nests its list under an
    // application.
    std::optional<GqlDeployments> deployments;
};

constexpr auto record_fields(const GqlData*) {
    using namespace records;
    return record<GqlData>("GqlData", opt("deployments", &GqlData::deployments));
}

using GqlResp = GqlEnvelope<GqlData>;

}  // namespace railway

}  // namespace qm::integrations
