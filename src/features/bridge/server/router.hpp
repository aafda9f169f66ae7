#pragma once
// The bridge's router: exact paths, one method each (a GET route answers HEAD too), built once
// from the route table (route_table.cpp) and never changed while the server runs. A path without
// a route gets 404 with an empty body; a route asked with another method gets 405 with an
// `Allow` header naming its methods.
//
// Each row of the table is one route. Its builder reads the route's input before anything else
// (a JSON body record, with the plain-text refusals of the body reader; a query record; or
// nothing), confines the repositories the body names (403 when any one is not tracked), and then
// calls the handler on the blocking pool with a RouteCall (routes/route_frame.hpp):
//
//   post<StageBody>("/stage", stage_route)      BridgeReply stage_route(RouteCall&, StageBody&)
//   post_no_body("/shell_ext/install", f)       BridgeReply f(RouteCall&)
//   get("/health", health_route)                BridgeReply health_route(RouteCall&)
//   get_query<IdentityQuery>("/identity", read_identity_query, identity_route)
//                                               BridgeReply identity_route(RouteCall&, IdentityQuery&)
//
// A route not built yet is registered all the same, with its input: post_unbuilt<StageBody>,
// post_no_body_unbuilt, get_unbuilt, get_query_unbuilt<Q>. After the guard and the input reader
// it answers 500 {"error": kNotAvailableText, "ok": false}.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "features/bridge/body_reader.hpp"
#include "features/bridge/routes/route_frame.hpp"
#include "features/bridge/server/exchange.hpp"
#include "features/bridge/state.hpp"

namespace qm::bridge {

// What a route's runner receives: the router state, the access state (the request's extension)
// and the request.
struct RouteContext {
    McpStateInner& state;
    const std::shared_ptr<McpAccessState>& access;
    const BridgeRequest& request;
};

using RouteRunner = std::function<BridgeHttpReply(const RouteContext&)>;

enum class RouteMethod { Get, Post };

struct RouteRow {
    RouteMethod method = RouteMethod::Get;
    std::string path;
    RouteRunner run;
    bool built = true;
};

// The limit of a JSON body a route reads; a longer one is refused before the route runs.
inline constexpr std::size_t kRouteBodyLimit = 2 * 1024 * 1024;

inline constexpr std::string_view kNotAvailableText = "This bridge route is not available in this build yet.";

// A route reply as it goes to the guard: its JSON value not yet written (the guard scrubs it and
// writes it compact, keys sorted), or a whole record's text in its own order.
BridgeHttpReply to_http(BridgeReply reply);
// A body or query refusal as plain text.
BridgeHttpReply to_http(const BodyRejection& rejection);

// ---- the frame's steps ----

// The route's JSON body record, or the refusal (413 past kRouteBodyLimit, 400 when it could not
// be received, then the body reader's own).
template <class Body>
std::expected<Body, BridgeHttpReply> read_route_body(const BridgeRequest& request) {
    RequestBody& body = *request.body;
    switch (body.read(kRouteBodyLimit)) {
    case RequestBody::Outcome::TooLarge:
        return std::unexpected(to_http(body_not_received("length limit exceeded", true)));
    case RequestBody::Outcome::Failed:
        return std::unexpected(to_http(body_not_received("the connection ended before the whole body arrived")));
    case RequestBody::Outcome::Read:
        break;
    }
    auto record = read_body<Body>(request.header("Content-Type").value_or(""), body.bytes());
    if (!record) return std::unexpected(to_http(record.error()));
    return std::move(*record);
}

// Reads a query (without "?") into a record, or answers the reader's message.
template <class Query>
using QueryReader = std::function<std::expected<Query, std::string>(std::string_view)>;

// 400 "Failed to deserialize query string: {message}".
BridgeHttpReply query_refusal(std::string_view message);

// Runs a handler, answering what it throws: an AppError as the 500 error reply, anything else as
// the 500 reply of a failed task.
BridgeHttpReply run_route_handler(const std::function<BridgeReply()>& handler);

BridgeHttpReply not_available_reply();

RouteCall route_call(const RouteContext& ctx, std::vector<TrackedRepo> repos = {});

// ---- the row builders ----

template <class Body>
RouteRow post(std::string path, std::function<BridgeReply(RouteCall&, Body&)> handler) {
    return RouteRow{RouteMethod::Post, std::move(path), [handler = std::move(handler)](const RouteContext& ctx) {
                        auto body = read_route_body<Body>(ctx.request);
                        if (!body) return std::move(body.error());
                        auto repos = confine_repos(body_repo_texts(*body));
                        if (!repos) return to_http(repos.error());
                        RouteCall call = route_call(ctx, std::move(*repos));
                        return run_route_handler([&] { return handler(call, *body); });
                    }};
}

template <class Body>
RouteRow post_unbuilt(std::string path) {
    return RouteRow{RouteMethod::Post, std::move(path),
                    [](const RouteContext& ctx) {
                        auto body = read_route_body<Body>(ctx.request);
                        if (!body) return std::move(body.error());
                        return not_available_reply();
                    },
                    false};
}

RouteRow post_no_body(std::string path, std::function<BridgeReply(RouteCall&)> handler);
RouteRow post_no_body_unbuilt(std::string path);
RouteRow get(std::string path, std::function<BridgeReply(RouteCall&)> handler);
RouteRow get_unbuilt(std::string path);

template <class Query>
RouteRow get_query(std::string path, QueryReader<Query> read, std::function<BridgeReply(RouteCall&, Query&)> handler) {
    return RouteRow{RouteMethod::Get, std::move(path),
                    [read = std::move(read), handler = std::move(handler)](const RouteContext& ctx) {
                        auto query = read(ctx.request.query);
                        if (!query) return query_refusal(query.error());
                        RouteCall call = route_call(ctx);
                        return run_route_handler([&] { return handler(call, *query); });
                    }};
}

template <class Query>
RouteRow get_query_unbuilt(std::string path, QueryReader<Query> read) {
    return RouteRow{RouteMethod::Get, std::move(path),
                    [read = std::move(read)](const RouteContext& ctx) {
                        auto query = read(ctx.request.query);
                        if (!query) return query_refusal(query.error());
                        return not_available_reply();
                    },
                    false};
}

// ---- the router ----

class BridgeRouter {
public:
    // Adds a route; a path already taken is a programming fault (throws std::logic_error).
    BridgeRouter& route(RouteRow row);

    BridgeHttpReply dispatch(McpStateInner& state, const std::shared_ptr<McpAccessState>& access,
                             const BridgeRequest& request) const;

    std::size_t size() const { return routes_.size(); }
    // Every route's path and method, and whether it is built.
    const std::map<std::string, RouteRow, std::less<>>& routes() const { return routes_; }

private:
    std::map<std::string, RouteRow, std::less<>> routes_;
};

// Every route the bridge serves (the table in route_table.cpp).
std::vector<RouteRow> bridge_route_table();
BridgeRouter build_mcp_router();

}  // namespace qm::bridge
