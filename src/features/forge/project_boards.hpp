#pragma once
// Planning boards of one forge account in one record shape: a GitHub user's or organization's
// Projects (asked through GraphQL), or the issue boards of one GitLab project.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/forge/multiforge_records.hpp"
#include "features/forge/tool_request_records.hpp"

namespace qm::forge {

struct ProjectBoard {
    state::ForgeKind provider = state::ForgeKind::github;
    std::string account_id;
    std::string host;
    std::string id;
    std::string title;
    std::string state;
    std::string web_url;
    std::string owner;

    bool operator==(const ProjectBoard&) const = default;
};

constexpr auto record_fields(const ProjectBoard*) {
    using namespace records;
    using R = ProjectBoard;
    return record<R>("ProjectBoard", req("provider", &R::provider), req("account_id", &R::account_id),
                     req("host", &R::host), req("id", &R::id), req("title", &R::title), req("state", &R::state),
                     req("web_url", &R::web_url), req("owner", &R::owner));
}

// One GraphQL project node; `owner` is the login asked for.
ProjectBoard board_from_github(const nlohmann::json& node, const forge::ForgeAccount& account,
                               std::string_view owner);
// One GitLab board of the project `repo`.
ProjectBoard board_from_gitlab(const nlohmann::json& board, const forge::ForgeAccount& account,
                               std::string_view repo);

// The GraphQL request body listing the first 20 projects of `login`: an organization's when
// `organization`, else a user's. The login is one GraphQL string argument whatever it holds.
std::string github_boards_query_body(std::string_view login, bool organization);

class ForgeRequestContext;

// One page of boards in the forge's order. GitLab without a `repo`, Gitea, Bitbucket and custom
// accounts send nothing and give none; a refused request or an answer of another shape gives
// none. Only a request that cannot be sent fails (Other), or a project path the checked encoder
// refuses (Invalid, nothing sent).
std::vector<ProjectBoard> list_project_boards(const ForgeRequestContext& ctx, const ProjectBoardsReq& req);

}  // namespace qm::forge
