// The deploy providers that ask a GraphQL API: Fly.io (an application's releases) and Railway (a
// project's deployments). Neither treats 429 apart from any other failed status.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "features/integrations/deploy/deploy_common.hpp"
#include "features/integrations/deploy/deploy_wire_records.hpp"
#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/providers/service_hosts.hpp"

namespace qm::integrations {

using namespace deploy_detail;
using S = DeployState;

// The word is lowered before the lookup, so rows must be written in lower case or they can never
// match: "Succeeded" becomes "succeeded" and gives ready. The null test comes first because the
// word is dereferenced to fold it.
DeployState fly_state(const std::optional<std::string>& word) {
    if (!word) return S::unknown;
    return state_of(ascii_lower(*word), {{"pending", S::building},
                                         {"running", S::building},
                                         {"complete", S::ready},
                                         {"succeeded", S::ready},
                                         {"failed", S::error},
                                         {"canceled", S::canceled},
                                         {"cancelled", S::canceled}});
}

// Folds to upper case, so here the rows must be in capitals. A crashed deployment counts as an
// error, a removed one or one being removed as canceled, and a word with no row as unknown.
DeployState railway_state(const std::optional<std::string>& word) {
    if (!word) return S::unknown;
    return state_of(ascii_upper(*word), {{"QUEUED", S::queued},
                                         {"BUILDING", S::building},
                                         {"DEPLOYING", S::building},
                                         {"INITIALIZING", S::building},
                                         {"SUCCESS", S::ready},
                                         {"FAILED", S::error},
                                         {"CRASHED", S::error},
                                         {"REMOVED", S::canceled},
                                         {"REMOVING", S::canceled}});
}

namespace {

// {"query": ..., "variables": {name: value}}, members in this order.
std::string graphql_body(std::string_view query, std::string_view variable, const std::string& value) {
    // The value travels as a JSON string that dump() escapes, never spliced into the query text,
    // so a quote in it cannot end the query early. `variable` must be the name the query declares,
    // without its dollar sign.
    nlohmann::ordered_json body;
    body["query"] = query;
    body["variables"] = nlohmann::ordered_json::object();
    body["variables"][std::string(variable)] = value;
    return body.dump();
}

// Fails in three steps, in this order: the request or its status, the decoding, then the service's
// own error list. The last is needed because GraphQL can report a failed query inside a 2xx
// answer.
template <class Resp>
IntegrationResult<Resp> graphql_answer(ServiceHost host, std::string_view path, std::string body, const std::string& token) {
    auto text = deploy_post(service_url(host, path), std::move(body), token);
    if (!text) return std::unexpected(std::move(text.error()));
    auto resp = decode_answer<Resp>(*text);
    if (!resp) return std::unexpected(std::move(resp.error()));
    // An error list wins over whatever data came with it, an empty one too.
    if (resp->errors) return std::unexpected(IntegrationError::msg(resp->errors->dump()));
    return resp;
}

// The branch parameter is unnamed because the query fetches no branch: releases come back
// unfiltered, with branch and commit left empty.
IntegrationResult<std::vector<DeploySummary>> fly_deployments(std::string app, std::optional<std::string>,
                                                              std::string token) {
    if (token.empty())
        return std::unexpected(IntegrationError::missing_credential("Fly.io access token (FLY_API_TOKEN) is required"));
    // The name becomes part of the application's host: nothing else may pass.
    if (auto refused = refuse_host_label(app)) return std::unexpected(std::move(*refused));
    // The names selected in the query must agree with the members decoded from each node, and
    // `first:10` is what limits the list, as the loop below has no bound of its own.
    auto resp = graphql_answer<fly::GqlResp>(
        ServiceHost::fly_api, "/graphql",
        graphql_body("query($appName:String!){app(name:$appName){releases(first:10){nodes{version status createdAt}}}}",
                     "appName", app),
        token);
    if (!resp) return std::unexpected(std::move(resp.error()));
    std::vector<DeploySummary> out;
    // Any missing level on the way to the list is an empty success, so a caller sees no releases
    // and no error.
    if (!resp->data || !resp->data->app || !resp->data->app->releases) return out;
    for (GqlRelease& r : resp->data->app->releases->nodes) {
        DeploySummary s;
        s.provider = "fly";
        s.project = app;
        s.state = fly_state(r.status);
        // The address is the application's, the same for every release; only the inspector link
        // tells them apart. Version 12 of "shop" links to "/apps/shop/releases/12".
        s.url = fmt::format("https://{}.{}", app, service_host(ServiceHost::fly_app_domain));
        s.inspector_url = service_url(ServiceHost::fly_web, fmt::format("/apps/{}/releases/{}", app, r.version));
        s.created_at = r.created_at;
        out.push_back(std::move(s));
    }
    return out;
}

// `meta` has no fixed shape, so a value of the wrong type counts as absent: {"branch": 5} gives no
// branch, and the deployment is still listed.
std::optional<std::string> meta_text(const std::optional<nlohmann::json>& meta, const char* key) {
    if (!meta || !meta->is_object()) return std::nullopt;
    auto it = meta->find(key);
    if (it == meta->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The requested branch is ignored: each summary carries the branch found in its `meta`, but none
// is filtered out by it.
IntegrationResult<std::vector<DeploySummary>> railway_deployments(std::string project, std::optional<std::string>,
                                                                  std::string token) {
    // Checked before anything is sent, so a missing token is reported as such and not as the
    // service's refusal.
    if (token.empty()) return std::unexpected(IntegrationError::missing_credential("Railway API token is required"));
    auto resp = graphql_answer<railway::GqlResp>(
        ServiceHost::railway_api, "/graphql/v2",
        graphql_body("query($projectId:String!){deployments(first:10,input:{projectId:$projectId}){edges{node{id status "
                     "staticUrl meta createdAt}}}}",
                     "projectId", project),
        token);
    if (!resp) return std::unexpected(std::move(resp.error()));
    std::vector<DeploySummary> out;
    if (!resp->data || !resp->data->deployments) return out;
    for (railway::GqlEdge& edge : resp->data->deployments->edges) {
        // A reference into the decoded answer, which outlives the loop; the summary's values are
        // copied from it.
        GqlNode& n = edge.node;
        DeploySummary s;
        s.provider = "railway";
        s.project = project;
        s.branch = meta_text(n.meta, "branch");
        s.commit = meta_text(n.meta, "commitHash");
        s.state = railway_state(n.status);
        s.url = n.static_url;
        s.inspector_url =
            service_url(ServiceHost::railway_web, fmt::format("/project/{}/deployments/{}", project, n.id));
        s.created_at = n.created_at;
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// FnDeployProvider stores string views, so the id and label passed here must outlive the provider,
// as literals do.
std::unique_ptr<DeployProvider> fly_deploy_provider() {
    return std::make_unique<FnDeployProvider>("fly", "Fly.io", fly_deployments);
}
std::unique_ptr<DeployProvider> railway_deploy_provider() {
    // The id is what deploy_provider_by_id compares, and it equals the `provider` text set in each
    // summary; change both together.
    return std::make_unique<FnDeployProvider>("railway", "Railway", railway_deployments);
}

}  // namespace qm::integrations
