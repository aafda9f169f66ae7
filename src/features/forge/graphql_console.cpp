#include "features/forge/graphql_console.hpp"

#include <fmt/format.h>

#include "features/forge/forge_request_context.hpp"

namespace qm::forge {

std::string graphql_request_body(const GraphQlRunReq& req) {
    return compact_json({{"query", req.query}, {"variables", req.variables.value_or(nullptr)}});
}

GraphQlRunResult graphql_result(long status, std::string_view body) {
    GraphQlRunResult out;
    out.status = status;
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
        return out;
    }
    if (const auto* data = json_member(doc, "data")) out.data = *data;
    if (const auto* errors = json_member(doc, "errors")) out.errors = *errors;
    return out;
}

GraphQlRunResult forge_graphql_run_body(const GraphQlRunReq& req) {
    auto ctx = ForgeRequestContext::open(req.account_id);
    std::string endpoint = ctx.graphql_endpoint();
    std::vector<http::Header> headers{{"Authorization", fmt::format("Bearer {}", ctx.token())}};
    auto response = ctx.send("POST", std::move(endpoint), std::move(headers), graphql_request_body(req));
    return graphql_result(response.status, response.body);
}

}  // namespace qm::forge
