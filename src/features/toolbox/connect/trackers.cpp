/*
 * Lists work items from seven services and maps each service's JSON to the same TrackerItem. Each
 * command runs in the same order: connect reads the settings and token, the command builds one
 * request, the answer is parsed, and map_items turns its list into items. Jira, Bitbucket, Asana
 * and Trello use the shared GET helper and its error texts; ClickUp, Monday and Notion go through
 * own_exchange and own_json, which put the provider's prefix on failures. A member missing from an
 * item becomes a default text, while a failed request, a bad status or unparsable JSON throws
 * AppError. One page is requested per call.
 */
#include "features/toolbox/connect/trackers.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/http_status.hpp"
#include "features/toolbox/connect/json_read.hpp"
#include "features/toolbox/connect/service_settings.hpp"
#include "features/toolbox/connect/toolbox_http.hpp"

namespace qm::toolbox {
namespace {

// What a connector has once its settings and token are read: the first steps every work-item
// command shares, each failing with the provider's own text before anything is sent.
struct Connection {
    TrackerConfig config;
    std::string token;
};

// Pairs a setting with the message shown when it is absent. The pointer to member lets connect
// test whichever optional field a provider needs.
struct Required {
    std::optional<std::string> TrackerConfig::*field;
    const char* missing;
};

// `check` refuses settings that are present but could not be sent as they stand.
Connection connect(const char* provider, const char* not_configured, std::initializer_list<Required> required,
                   const char* token_missing, void (*check)(const ServiceLookup&) = nullptr,
                   const char* name = "") {
    // The order decides which message the user sees: not configured, then the first absent setting
    // in list order, then `check`, and last the token. The vault is thus asked for the token's
    // value only after the settings have passed.
    ServiceLookup lookup = toolbox_service_lookup(provider);
    if (!lookup.config.configured) throw AppError::invalid(not_configured);
    // Tests presence alone: a setting stored as an empty string passes and is left to `check`.
    for (const Required& r : required)
        if (!(lookup.config.*r.field)) throw AppError::invalid(r.missing);
    // Runs after the required fields are known to be set, so a check may dereference those
    // optionals directly.
    if (check) check(lookup);
    std::string token = toolbox_service_token(lookup, token_missing, name);
    return {std::move(lookup.config), std::move(token)};
}

// Caps from above only: with a bound of 100, 250 becomes 100, while 20 and 0 stay as they are.
std::uint32_t bounded(std::uint32_t limit, std::uint32_t bound) { return limit < bound ? limit : bound; }

// The items of the list found in the answer (none when it has another shape), each mapped.
template <class Map>
std::vector<TrackerItem> map_items(const nlohmann::json* list, Map&& map, std::size_t most = SIZE_MAX) {
    std::vector<TrackerItem> items;
    if (!list) return items;
    for (const nlohmann::json& element : *list) {
        // Tested before mapping, so a `most` of 0 gives no items and elements past the cap are not
        // mapped.
        if (items.size() >= most) break;
        items.push_back(map(element));
    }
    return items;
}

// Bitbucket's "workspace/repo": each side encoded, the one "/" between them kept.
std::string workspace_and_repo(const std::string& project) {
    // Splits at the first slash only: "team/app" stays "team/app", while "a/b/c" becomes
    // "a/b%2Fc". Without a slash the whole text is encoded as one segment.
    const std::size_t slash = project.find('/');
    if (slash == std::string::npos) return percent_encode(project);
    return percent_encode(project.substr(0, slash)) + "/" + percent_encode(project.substr(slash + 1));
}

// The answer of a connector that makes its own exchange: its body, or the provider's status text.
std::string own_exchange(http::Request request, const char* send_prefix, const char* status_prefix) {
    // Unlike the shared helpers, the status message starts with the provider's prefix and leaves
    // out the request address.
    http::Response response = toolbox_http_exchange(std::move(request), send_prefix);
    if (response.status < 200 || response.status > 299)
        throw AppError::other(fmt::format("{} {}: {}", status_prefix, http::status_text(response.status), response.body));
    return std::move(response.body);
}

nlohmann::json own_json(const std::string& body, const char* json_prefix) {
    try {
        return toolbox_parse_json(body);
    } catch (const AppError& e) {
        // Changes the error's kind from Json to Other, with the prefix before the reader's
        // message.
        throw AppError::other(std::string(json_prefix) + e.payload());
    }
}

}  // namespace

namespace {

// The site without its trailing "/", in the form that is checked and sent.
std::string jira_base(const TrackerConfig& config) {
    // Applied both before the check and to its result, because the checked form may end in a slash
    // again. Callers append paths that start with "/", so a slash left here would be doubled.
    // base_url must be set, which connect has ensured by the time this runs.
    auto without_slashes = [](std::string text) {
        while (!text.empty() && text.back() == '/') text.pop_back();
        return text;
    };
    return without_slashes(require_https_address(without_slashes(*config.base_url), "Jira"));
}

}  // namespace

std::vector<TrackerItem> jira_list_issues(const std::optional<std::string>& jql, std::uint32_t limit) {
    // Here jira_base serves as the check and its result is dropped: a refused address then fails
    // before the token is read. The last argument names the connection in the message about a
    // token saved for another site.
    Connection c = connect("jira", "Jira is not configured",
                           {{&TrackerConfig::base_url, "Jira base_url required"},
                            {&TrackerConfig::project, "Jira project key required"}},
                           "Jira token missing", [](const ServiceLookup& lookup) { (void)jira_base(lookup.config); },
                           "Jira");
    const std::string base = jira_base(c.config);
    // A given jql replaces the default query entirely, though the project key is still required.
    // With project ABC and no jql, "project = ABC" is sent as "project%20%3D%20ABC".
    const std::string query = jql ? *jql : "project = " + *c.config.project;
    const std::string url =
        fmt::format("{}/rest/api/3/search?jql={}&maxResults={}", base, percent_encode(query), bounded(limit, 100));
    const nlohmann::json answer = toolbox_parse_json(toolbox_http_get_json(url, c.token));
    return map_items(json_array(answer, {"issues"}), [&](const nlohmann::json& e) {
        // Kept in a variable because it is used twice: as the item's id and at the end of its
        // browse link.
        const std::string key = json_text(e, {"key"});
        return TrackerItem{key, json_text(e, {"fields", "summary"}), json_text(e, {"fields", "status", "name"}),
                           base + "/browse/" + key, "jira"};
    });
}

std::vector<TrackerItem> bitbucket_list_issues(std::uint32_t limit) {
    Connection c = connect("bitbucket", "Bitbucket is not configured",
                           {{&TrackerConfig::project, "Bitbucket workspace/repo required"}}, "Bitbucket token missing");
    // The page length is capped at 50 here, where the other capped requests use 100.
    const std::string url = fmt::format("https://api.bitbucket.org/2.0/repositories/{}/issues?pagelen={}",
                                        workspace_and_repo(*c.config.project), bounded(limit, 50));
    const nlohmann::json answer = toolbox_parse_json(toolbox_http_get_json(url, c.token));
    return map_items(json_array(answer, {"values"}), [](const nlohmann::json& e) {
        // dump() writes the id as JSON text, so the number 12 gives "#12"; json_text would return
        // its fallback for a number. An absent id leaves "#" alone.
        const nlohmann::json* id = json_at(e, {"id"});
        return TrackerItem{"#" + (id ? id->dump() : std::string()), json_text(e, {"title"}), json_text(e, {"state"}),
                           json_text(e, {"links", "html", "href"}), "bitbucket"};
    });
}

std::vector<TrackerItem> asana_list_tasks(std::uint32_t limit) {
    Connection c = connect("asana", "Asana is not configured", {{&TrackerConfig::project, "Asana project gid required"}},
                           "Asana token missing");
    // opt_fields must name each field the mapping below reads, apart from gid; a field dropped
    // here would show up as its default.
    const std::string url =
        fmt::format("https://app.asana.com/api/1.0/projects/{}/tasks?limit={}&opt_fields=name,completed,permalink_url",
                    percent_encode(*c.config.project), bounded(limit, 100));
    const nlohmann::json answer = toolbox_parse_json(toolbox_http_get_json(url, c.token));
    return map_items(json_array(answer, {"data"}), [](const nlohmann::json& e) {
        // json_true is false for an absent or non-boolean member, so such a task counts as open.
        return TrackerItem{json_text(e, {"gid"}), json_text(e, {"name"}),
                           json_true(e, {"completed"}) ? "completed" : "open", json_text(e, {"permalink_url"}),
                           "asana"};
    });
}

std::vector<TrackerItem> trello_list_cards(std::uint32_t limit) {
    Connection c = connect("trello", "Trello is not configured",
                           {{&TrackerConfig::project, "Trello board id required"},
                            {&TrackerConfig::extra, "Trello app key required in 'extra'"}},
                           "Trello token missing");
    // Trello takes both the app key and the token as query values, which is why the GET below is
    // given no bearer token.
    const std::string url = fmt::format("https://api.trello.com/1/boards/{}/cards?key={}&token={}&limit={}",
                                        percent_encode(*c.config.project), percent_encode(*c.config.extra),
                                        percent_encode(c.token), bounded(limit, 100));
    const nlohmann::json answer = toolbox_parse_json(toolbox_http_get_json(url, std::nullopt));
    // The answer itself is the list, with no member around it. Any other JSON value is an error
    // here, for example "invalid type: object, expected a sequence", whereas the other commands
    // return an empty list when their array is not found.
    if (!answer.is_array()) throw AppError::json(fmt::format("invalid type: {}, expected a sequence", answer.type_name()));
    return map_items(&answer, [](const nlohmann::json& e) {
        return TrackerItem{json_text(e, {"id"}), json_text(e, {"name"}), json_true(e, {"closed"}) ? "closed" : "open",
                           json_text(e, {"url"}), "trello"};
    });
}

std::vector<TrackerItem> clickup_list_tasks(std::uint32_t limit) {
    Connection c = connect("clickup", "ClickUp is not configured", {{&TrackerConfig::project, "ClickUp list id required"}},
                           "ClickUp API token missing");
    http::Request request;
    // The request carries no limit, so the caller's limit is applied in map_items: with 5, a page
    // of 30 tasks is cut to its first 5. A limit above the page's size returns just that page, as
    // no second one is requested.
    request.url = fmt::format("https://api.clickup.com/api/v2/list/{}/task?page=0&include_closed=true",
                              percent_encode(*c.config.project));
    // The token is sent bare, without "Bearer ", so the shared helper's bearer argument would not
    // fit.
    request.headers.push_back({"Authorization", c.token});
    const nlohmann::json answer = own_json(own_exchange(std::move(request), "clickup send: ", "clickup"), "clickup json: ");
    return map_items(
        json_array(answer, {"tasks"}),
        [](const nlohmann::json& e) {
            return TrackerItem{json_text(e, {"id"}), json_text(e, {"name"}), json_text(e, {"status", "status"}),
                               json_text(e, {"url"}), "clickup"};
        },
        limit);
}

std::vector<TrackerItem> monday_list_items(std::uint32_t limit) {
    // The id stands unquoted in the query: only digits may stand there.
    Connection c = connect("monday", "Monday is not configured", {{&TrackerConfig::project, "Monday board id required"}},
                           "Monday token missing", [](const ServiceLookup& lookup) {
                               const std::string& id = *lookup.config.project;
                               // The empty test is needed because all_of is true for an empty
                               // range. "123" passes; "12a", "-5" and " 7" are refused.
                               if (id.empty() || !std::all_of(id.begin(), id.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                                   throw AppError::invalid("Monday board id must be a number");
                           });
    const std::string& board = *c.config.project;
    http::Request request;
    request.method = "POST";
    request.url = "https://api.monday.com/v2";
    request.headers.push_back({"Authorization", c.token});
    request.headers.push_back({"content-type", "application/json"});
    // Doubled braces are fmt's escape for single ones. Board 123 with a limit of 500 gives "query
    // { boards(ids: [123]) { items_page(limit: 100) { items { id name state } } } }", which dump()
    // then wraps as the JSON member "query".
    request.body = nlohmann::json{{"query", fmt::format("query {{ boards(ids: [{}]) {{ items_page(limit: {}) {{ items {{ "
                                                        "id name state }} }} }} }}",
                                                        board, bounded(limit, 100))}}
                       .dump();
    const nlohmann::json answer = own_json(own_exchange(std::move(request), "monday send: ", "monday"), "monday json: ");
    // The query asks for no link per item, so each item gets the board's page.
    const std::string board_url = "https://view.monday.com/" + board;
    // One board id was requested, so its items are under element 0 of "boards".
    return map_items(json_array(answer, {"data", "boards", 0u, "items_page", "items"}), [&](const nlohmann::json& e) {
        return TrackerItem{json_text(e, {"id"}), json_text(e, {"name"}), json_text(e, {"state"}, "active"), board_url,
                           "monday"};
    });
}

namespace {

// The first non-empty title of a page's properties, visited in byte order of their names.
std::string notion_title(const nlohmann::json& page) {
    const nlohmann::json* properties = json_at(page, {"properties"});
    if (!properties || !properties->is_object()) return "(untitled)";
    // nlohmann::json keeps object members sorted by name.
    for (const auto& [name, property] : properties->items()) {
        // The title is recognised by its shape, a "title" member that is an array, because the
        // property's own name varies between databases. A property without one is skipped.
        const nlohmann::json* pieces = json_array(property, {"title"});
        if (!pieces) continue;
        std::string joined;
        // Notion splits a title into pieces, which are joined with nothing between them: "Road"
        // and "map" give "Roadmap".
        for (const nlohmann::json& piece : *pieces) joined += json_text(piece, {"plain_text"});
        // An empty title does not end the search; a later property may still supply one.
        if (!joined.empty()) return joined;
    }
    return "(untitled)";
}

}  // namespace

std::vector<TrackerItem> notion_list_pages(std::uint32_t limit) {
    Connection c = connect("notion", "Notion is not configured",
                           {{&TrackerConfig::project, "Notion database id required"}}, "Notion integration token missing");
    http::Request request;
    request.method = "POST";
    request.url = fmt::format("https://api.notion.com/v1/databases/{}/query", percent_encode(*c.config.project));
    // Built by hand because the request goes through own_exchange, which adds no authorization
    // header.
    request.headers.push_back({"Authorization", "Bearer " + c.token});
    request.headers.push_back({"Notion-Version", "2022-06-28"});
    request.headers.push_back({"content-type", "application/json"});
    request.body = nlohmann::json{{"page_size", bounded(limit, 100)}}.dump();
    const nlohmann::json answer = own_json(own_exchange(std::move(request), "http send: ", "notion"), "notion json: ");
    return map_items(json_array(answer, {"results"}), [](const nlohmann::json& e) {
        // The state is the fixed word "page", since no status is read from the answer.
        return TrackerItem{json_text(e, {"id"}), notion_title(e), "page", json_text(e, {"url"}), "notion"};
    });
}

}  // namespace qm::toolbox
