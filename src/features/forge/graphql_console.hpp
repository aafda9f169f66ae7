#pragma once
// One GraphQL document sent as one account to GitHub's or GitLab's GraphQL endpoint. Every status
// is an answer: the console shows what the forge said.
#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/forge/tool_request_records.hpp"

namespace qm::forge {

struct GraphQlRunResult {
    long status = 0;
    nlohmann::json data;    // the answer's "data", or null
    nlohmann::json errors;  // the answer's "errors", or null

    bool operator==(const GraphQlRunResult&) const = default;
};

constexpr auto record_fields(const GraphQlRunResult*) {
    using namespace records;
    using R = GraphQlRunResult;
    return record<R>("GraphQlRunResult", req("status", &R::status), req("data", &R::data),
                     req("errors", &R::errors))
        .settings_rules();
}

// The request's body: {"query": ..., "variables": ...} in that order, compact; absent variables
// are null, a text stays a text.
std::string graphql_request_body(const GraphQlRunReq& req);

// The result of one answer: its status, and "data" and "errors" of a JSON object body (null when
// the body is not JSON or lacks them).
GraphQlRunResult graphql_result(long status, std::string_view body);

// POSTs the document with "Authorization: Bearer {token}". Throws the account lookup's and the
// client's errors, Invalid "GraphQL only on GitHub and GitLab" (nothing sent) and Other with the
// client's description when no answer came.
GraphQlRunResult forge_graphql_run_body(const GraphQlRunReq& req);

}  // namespace qm::forge
