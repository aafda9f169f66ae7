// The four deploy providers that ask a JSON REST API: Cloudflare Pages, Render, Vercel, Netlify.
#include <cstdint>

#include <fmt/format.h>

#include "features/integrations/deploy/deploy_common.hpp"
#include "features/integrations/deploy/deploy_wire_records.hpp"
#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/providers/service_hosts.hpp"

namespace qm::integrations {
namespace deploy_detail {

// The comparison does no case folding; callers whose service varies its case fold the word first
// and write their rows to match.
DeployState state_of(const std::optional<std::string>& word, std::initializer_list<StateWord> table) {
    if (!word) return DeployState::unknown;
    for (const auto& row : table)
        if (row.word == *word) return row.state;
    return DeployState::unknown;
}

// Changes just the bytes a to z, whatever the locale: 'd' becomes 'D', while digits, underscores
// and the bytes of non-ASCII characters stay as they are.
std::string ascii_upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

namespace {

// Turns a sent request into a body or an error, for GET and POST alike. A request that got no
// answer keeps its own error; only then is there a status to look at.
IntegrationResult<std::string> body_of(IntegrationResult<IntegrationAnswer> answer, On429 on_429) {
    if (!answer) return std::unexpected(std::move(answer.error()));
    // Must come before the range test, which would otherwise turn 429 into a plain Http failure;
    // with On429::http it falls through to exactly that.
    if (answer->status == 429 && on_429 == On429::rate_limited) return std::unexpected(IntegrationError::rate_limited(60));
    // The body goes into the error, so the service's own explanation is kept along with the
    // status.
    if (answer->status < 200 || answer->status > 299)
        return std::unexpected(IntegrationError::http(static_cast<std::uint16_t>(answer->status), std::move(answer->body)));
    // The explicit move is needed: a member of a local is not moved implicitly on return, and the
    // text would be copied.
    return std::move(answer->body);
}

}  // namespace

IntegrationResult<std::string> deploy_get(std::string url, const std::string& token, On429 on_429) {
    return body_of(integration_send(integration_get(std::move(url), token)), on_429);
}

// Takes no On429 choice: for a POST, 429 is an Http failure like any other status outside 200 to
// 299.
IntegrationResult<std::string> deploy_post(std::string url, std::string body, const std::string& token) {
    return body_of(integration_send(integration_post_json(std::move(url), std::move(body), token)), On429::http);
}

}  // namespace deploy_detail

using namespace deploy_detail;
using S = DeployState;

// The word is looked up as sent, so "Success" would be unknown where "success" is ready. An
// "active" stage is one still running and counts as building.
DeployState cloudflare_state(const std::optional<std::string>& word) {
    return state_of(word, {{"queued", S::queued},
                           {"active", S::building},
                           {"building", S::building},
                           {"deploying", S::building},
                           {"initializing", S::building},
                           {"success", S::ready},
                           {"failure", S::error},
                           {"canceled", S::canceled}});
}

// No row gives queued: a deploy just "created" already counts as building. A "deactivated" one
// shares canceled with those that were stopped.
DeployState render_state(const std::optional<std::string>& word) {
    return state_of(word, {{"created", S::building},
                           {"build_in_progress", S::building},
                           {"update_in_progress", S::building},
                           {"live", S::ready},
                           {"build_failed", S::error},
                           {"update_failed", S::error},
                           {"canceled", S::canceled},
                           {"deactivated", S::canceled}});
}

// Folded to capitals first, so "ready" and "READY" both give ready; the rows must stay in
// capitals. Both spellings of canceled are accepted.
DeployState vercel_state(const std::optional<std::string>& word) {
    if (!word) return S::unknown;
    return state_of(ascii_upper(*word), {{"QUEUED", S::queued},
                                         {"BUILDING", S::building},
                                         {"INITIALIZING", S::building},
                                         {"READY", S::ready},
                                         {"ERROR", S::error},
                                         {"FAILED", S::error},
                                         {"CANCELED", S::canceled},
                                         {"CANCELLED", S::canceled}});
}

// Exact case again. "uploaded" and "processing" still count as building, as only "ready" gives
// ready; "skipped" and "deleted" are shown as canceled.
DeployState netlify_state(const std::optional<std::string>& word) {
    return state_of(word, {{"new", S::queued},
                           {"pending_review", S::queued},
                           {"enqueued", S::queued},
                           {"preparing", S::queued},
                           {"building", S::building},
                           {"uploading", S::building},
                           {"uploaded", S::building},
                           {"processing", S::building},
                           {"ready", S::ready},
                           {"error", S::error},
                           {"rejected", S::error},
                           {"skipped", S::canceled},
                           {"deleted", S::canceled}});
}

namespace {

// Caps the entries read from Cloudflare, whose request sets no limit, and from Vercel, which is
// asked for 20. Render and Netlify are asked for ten in the URL and need no cap here.
constexpr std::size_t kShown = 10;

IntegrationResult<std::vector<DeploySummary>> cloudflare_deployments(std::string locator, std::optional<std::string> branch,
                                                                     std::string token) {
    // Tested before the locator, so when both are wrong the caller hears about the token.
    if (token.empty()) return std::unexpected(IntegrationError::missing_credential("Cloudflare API token is required"));
    const std::size_t slash = locator.find('/');
    if (slash == std::string::npos)
        return std::unexpected(
            IntegrationError::msg("Cloudflare project locator must be '<account_id>/<project_name>'"));
    // The first slash alone splits: "acc/site" gives account "acc" and project "site", and any
    // later slash stays in the project.
    const std::string account = locator.substr(0, slash);
    const std::string project = locator.substr(slash + 1);
    auto body = deploy_get(service_url(ServiceHost::cloudflare_api,
                                       fmt::format("/client/v4/accounts/{}/pages/projects/{}/deployments",
                                                   integration_encode(account), integration_encode(project))),
                           token, On429::rate_limited);
    if (!body) return std::unexpected(std::move(body.error()));
    auto wrap = decode_answer<CfWrap>(*body);
    if (!wrap) return std::unexpected(std::move(wrap.error()));
    std::vector<DeploySummary> out;
    // The cap counts entries looked at, not entries kept: if three of the first ten are on the
    // requested branch, three are returned.
    for (std::size_t i = 0; i < wrap->result.size() && i < kShown; ++i) {
        CfDeploy& d = wrap->result[i];
        // Null when either the trigger or its metadata is absent. It points into `wrap`, whose
        // list must not be changed while it is in use.
        const CfTriggerMeta* meta =
            d.deployment_trigger && d.deployment_trigger->metadata ? &*d.deployment_trigger->metadata : nullptr;
        // An empty optional is unequal to any text, so with a filter set an entry of unknown
        // branch is dropped; without a filter every entry passes.
        if (branch && (!meta || meta->branch != *branch)) continue;
        DeploySummary s;
        s.provider = "cloudflare_pages";
        s.project = d.project_name.value_or(project);
        if (meta) {
            s.branch = meta->branch;
            s.commit = meta->commit_hash;
        }
        s.state = cloudflare_state(d.latest_stage ? d.latest_stage->status : std::nullopt);
        // Prefers the first alias to the deployment's own address. Wrapping it in std::optional
        // gives both arms of the choice the same type, and the result may still be empty.
        s.url = d.aliases && !d.aliases->empty() ? std::optional(d.aliases->front()) : d.url;
        s.inspector_url =
            service_url(ServiceHost::cloudflare_dashboard, fmt::format("/{}/pages/view/{}/{}", account, project, d.id));
        s.created_at = d.created_on;
        out.push_back(std::move(s));
    }
    return out;
}

// The branch parameter is unnamed and filters nothing: the deploys of all branches are returned.
IntegrationResult<std::vector<DeploySummary>> render_deployments(std::string service, std::optional<std::string>,
                                                                 std::string token) {
    if (token.empty()) return std::unexpected(IntegrationError::missing_credential("Render API token is required"));
    auto body = deploy_get(
        service_url(ServiceHost::render_api, fmt::format("/v1/services/{}/deploys?limit=10", integration_encode(service))),
        token, On429::rate_limited);
    if (!body) return std::unexpected(std::move(body.error()));
    // The answer is a bare array, hence a vector as the decoded type.
    auto entries = decode_answer<std::vector<RenderEntry>>(*body);
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::vector<DeploySummary> out;
    for (RenderEntry& e : *entries) {
        DeploySummary s;
        s.provider = "render";
        s.project = service;
        // Without a commit both the branch slot and the commit stay empty, and the deploy is still
        // listed.
        if (e.deploy.commit) {
            // Render names no branch; the commit's message is what fills the slot.
            s.branch = e.deploy.commit->message;
            s.commit = e.deploy.commit->id;
        }
        s.state = render_state(e.deploy.status);
        s.inspector_url =
            service_url(ServiceHost::render_dashboard, fmt::format("/web/{}/deploys/{}", service, e.deploy.id));
        s.created_at = e.deploy.created_at;
        out.push_back(std::move(s));
    }
    return out;
}

// The one provider here that leaves the branch filter to the service, as a query parameter; the
// loop below does not test it again.
IntegrationResult<std::vector<DeploySummary>> vercel_deployments(std::string project, std::optional<std::string> branch,
                                                                 std::string token) {
    if (token.empty()) return std::unexpected(IntegrationError::missing_credential("Vercel access token is required"));
    std::string path = fmt::format("/v6/deployments?projectId={}&limit=20", integration_encode(project));
    // The same parameter serves projects connected to GitLab.
    if (branch) path += "&meta-githubCommitRef=" + integration_encode(*branch);
    auto body = deploy_get(service_url(ServiceHost::vercel_api, path), token, On429::rate_limited);
    if (!body) return std::unexpected(std::move(body.error()));
    auto list = decode_answer<VercelList>(*body);
    if (!list) return std::unexpected(std::move(list.error()));
    std::vector<DeploySummary> out;
    // Up to 20 entries may arrive, and the first ten are used in the order sent.
    for (std::size_t i = 0; i < list->deployments.size() && i < kShown; ++i) {
        VercelDeployment& d = list->deployments[i];
        DeploySummary s;
        s.provider = "vercel";
        s.project = d.name.value_or(project);
        if (d.meta) {
            // The choice is made per member: an entry with a GitHub branch but only a GitLab
            // commit takes one from each.
            s.branch = d.meta->github_commit_ref ? d.meta->github_commit_ref : d.meta->gitlab_commit_ref;
            s.commit = d.meta->github_commit_sha ? d.meta->github_commit_sha : d.meta->gitlab_commit_sha;
        }
        // Has to follow the block above, so that the target is used only when neither service's
        // metadata named a branch.
        if (!s.branch) s.branch = d.target;
        s.state = vercel_state(d.state);
        if (d.url) s.url = "https://" + *d.url;
        s.inspector_url = d.inspector_url;
        if (d.created_at) s.created_at = std::to_string(*d.created_at);
        out.push_back(std::move(s));
    }
    return out;
}

// Netlify is asked for ten deploys of any branch and the filter runs here afterwards, so a
// filtered list may hold fewer than ten, or none, and still be a success.
IntegrationResult<std::vector<DeploySummary>> netlify_deployments(std::string site, std::optional<std::string> branch,
                                                                  std::string token) {
    if (token.empty()) return std::unexpected(IntegrationError::missing_credential("Netlify access token is required"));
    auto body = deploy_get(
        service_url(ServiceHost::netlify_api, fmt::format("/api/v1/sites/{}/deploys?per_page=10", integration_encode(site))),
        token, On429::rate_limited);
    if (!body) return std::unexpected(std::move(body.error()));
    auto deploys = decode_answer<std::vector<NetlifyDeploy>>(*body);
    if (!deploys) return std::unexpected(std::move(deploys.error()));
    std::vector<DeploySummary> out;
    for (NetlifyDeploy& d : *deploys) {
        // A deploy with no branch never equals the requested one and is skipped, but is listed
        // when no branch is asked for.
        if (branch && d.branch != *branch) continue;
        DeploySummary s;
        s.provider = "netlify";
        s.project = d.name.value_or(site);
        s.branch = d.branch;
        s.commit = d.commit_ref;
        s.state = netlify_state(d.state);
        s.url = d.deploy_ssl_url;
        // Netlify sends its own console link, so none is built and it may be empty.
        s.inspector_url = d.admin_url;
        s.created_at = d.created_at;
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// The provider holds a plain function pointer to the function above, so it carries no state, and
// one object can serve different projects and tokens.
std::unique_ptr<DeployProvider> cloudflare_pages_deploy_provider() {
    return std::make_unique<FnDeployProvider>("cloudflare_pages", "Cloudflare Pages", cloudflare_deployments);
}
std::unique_ptr<DeployProvider> render_deploy_provider() {
    return std::make_unique<FnDeployProvider>("render", "Render", render_deployments);
}
std::unique_ptr<DeployProvider> vercel_deploy_provider() {
    return std::make_unique<FnDeployProvider>("vercel", "Vercel", vercel_deployments);
}
// The factories are the only way into this file's fetching functions, which the unnamed namespace
// hides from other files.
std::unique_ptr<DeployProvider> netlify_deploy_provider() {
    return std::make_unique<FnDeployProvider>("netlify", "Netlify", netlify_deployments);
}

}  // namespace qm::integrations
