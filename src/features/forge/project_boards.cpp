#include "features/forge/project_boards.hpp"

#include <fmt/format.h>

#include "features/forge/forge_names.hpp"
#include "features/forge/forge_list_answer.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;

// `text` as a GraphQL string literal. GraphQL's string escapes are JSON's, so a JSON string
// keeps quotes, backslashes and control characters inside the one argument.
std::string graphql_string(std::string_view text) { return compact_json(std::string(text)); }

}  // namespace

ProjectBoard board_from_github(const json& node, const forge::ForgeAccount& account, std::string_view owner) {
    return {ForgeKind::github,
            account.id,
            account.host,
            json_text(node, "id").value_or(""),
            json_text(node, "title").value_or(""),
            json_bool(node, "closed").value_or(false) ? "closed" : "open",
            json_text(node, "url").value_or(""),
            std::string(owner)};
}

ProjectBoard board_from_gitlab(const json& board, const forge::ForgeAccount& account, std::string_view repo) {
    const std::string id = std::to_string(json_int(board, "id").value_or(0));
    return {ForgeKind::gitlab,
            account.id,
            account.host,
            id,
            json_text(board, "name").value_or(""),
            "open",
            fmt::format("https://{}/{}/-/boards/{}", account.host, repo, id),
            std::string(repo)};
}

std::string github_boards_query_body(std::string_view login, bool organization) {
    const std::string query =
        fmt::format("query {{ {}(login: {}) {{ projectsV2(first: 20) {{ nodes {{ id title url closed }} }} }} }}",
                    organization ? "organization" : "user", graphql_string(login));
    return compact_json({{"query", query}});
}

std::vector<ProjectBoard> list_project_boards(const ForgeRequestContext& ctx, const ProjectBoardsReq& req) {
    std::vector<ProjectBoard> out;
    const ForgeAccount& account = ctx.account();
    if (account.provider == ForgeKind::github) {
        const std::string login = req.owner.value_or(account.username);
        const bool organization = req.scope.value_or("user") == "org";
        // GraphQL takes the bearer token on every host, and no REST media type.
        http::Response response = ctx.send("POST", ctx.graphql_endpoint(), {{"Authorization", "Bearer " + ctx.token()}},
                                           github_boards_query_body(login, organization));
        if (!is_success(response.status)) return out;
        auto body = parse_body(response);
        if (!body) return out;
        const json* level = &*body;
        for (const char* key : {"data", organization ? "organization" : "user", "projectsV2"}) {
            level = json_member(*level, key);
            if (level == nullptr || !level->is_object()) return out;
        }
        const json* nodes = json_member(*level, "nodes");
        if (nodes == nullptr || !nodes->is_array()) return out;
        for (const json& node : *nodes)
            out.push_back(board_from_github(node, account, login));
        return out;
    }
    if (account.provider != ForgeKind::gitlab || !req.repo) return out;
    for (const json& board : fetch_listed(ctx, ctx.repo_url(*req.repo) + "/boards"))
        out.push_back(board_from_gitlab(board, account, *req.repo));
    return out;
}

}  // namespace qm::forge
