/*
 * Turns bridge requests into HTTP replies by looking the path up in an ordered map, checking the
 * method and calling the runner stored in the row. The row builders wrap a handler in a closure
 * that makes a new RouteCall for each request and hands it to run_route_handler, which turns a
 * thrown exception into a reply. Both kinds of outcome, a handler's BridgeReply and a plain-text
 * refusal, pass through the to_http overloads.
 */
#include "features/bridge/server/router.hpp"

#include <stdexcept>

namespace qm::bridge {

BridgeHttpReply to_http(BridgeReply reply) {
    if (reply.record_text) {
        BridgeHttpReply out = json_http_reply(reply.status, *reply.record_text);
        out.keep_member_order = true;
        return out;
    }
    return json_value_reply(reply.status, std::move(reply.body));
}

BridgeHttpReply to_http(const BodyRejection& rejection) {
    return BridgeHttpReply{rejection.status, std::string(kBodyRejectionContentType), rejection.text, {}};
}

BridgeHttpReply query_refusal(std::string_view message) {
    return to_http(BodyRejection{400, "Failed to deserialize query string: " + std::string(message)});
}

// The conversion to HTTP sits inside the try as well, so a failure while building the reply is
// answered like one in the handler. AppError must be caught before the catch-all, or its own error
// reply would be lost.
BridgeHttpReply run_route_handler(const std::function<BridgeReply()>& handler) {
    try {
        return to_http(handler());
    } catch (const AppError& e) {
        return to_http(mcp_internal_error_reply(e));
    } catch (...) {
        return to_http(mcp_internal_error_reply(std::current_exception()));
    }
}

BridgeHttpReply not_available_reply() {
    return to_http(BridgeReply{500, nlohmann::json{{"error", std::string(kNotAvailableText)}, {"ok", false}}});
}

RouteCall route_call(const RouteContext& ctx, std::vector<TrackedRepo> repos) {
    return RouteCall{ctx.state, ctx.access, ctx.request.query, std::move(repos)};
}

RouteRow post_no_body(std::string path, std::function<BridgeReply(RouteCall&)> handler) {
    return RouteRow{RouteMethod::Post, std::move(path), [handler = std::move(handler)](const RouteContext& ctx) {
                        RouteCall call = route_call(ctx);
                        return run_route_handler([&] { return handler(call); });
                    }};
}

// The row stays in the map although it has no handler, so a wrong method on this path still gets
// 405 and not 404.
RouteRow post_no_body_unbuilt(std::string path) {
    return RouteRow{RouteMethod::Post, std::move(path), [](const RouteContext&) { return not_available_reply(); }, false};
}

RouteRow get(std::string path, std::function<BridgeReply(RouteCall&)> handler) {
    // The runner doesn't look at the method, so changing the field afterwards is enough to make
    // this a GET row.
    RouteRow row = post_no_body(std::move(path), std::move(handler));
    row.method = RouteMethod::Get;
    return row;
}

RouteRow get_unbuilt(std::string path) {
    RouteRow row = post_no_body_unbuilt(std::move(path));
    row.method = RouteMethod::Get;
    return row;
}

BridgeRouter& BridgeRouter::route(RouteRow row) {
    // The key is copied out first because the row is moved in the same emplace call, and arguments
    // have no fixed evaluation order.
    std::string path = row.path;
    if (!routes_.emplace(std::move(path), std::move(row)).second) throw std::logic_error("a bridge path has two routes");
    return *this;
}

BridgeHttpReply BridgeRouter::dispatch(McpStateInner& state, const std::shared_ptr<McpAccessState>& access,
                                       const BridgeRequest& request) const {
    auto it = routes_.find(request.path);
    if (it == routes_.end()) return BridgeHttpReply{404, "", "", {}};
    const RouteRow& route = it->second;
    const bool get = route.method == RouteMethod::Get;
    const bool matches = get ? (request.method == "GET" || request.method == "HEAD") : request.method == "POST";
    if (!matches) return BridgeHttpReply{405, "", "", {{"Allow", get ? "GET,HEAD" : "POST"}}};
    BridgeHttpReply reply = route.run(RouteContext{state, access, request});
    // HEAD runs the whole GET handler, then drops both forms a body can take, the text and the
    // JSON value not yet written.
    if (request.method == "HEAD") {
        reply.body.clear();
        reply.value.reset();
    }
    return reply;
}

BridgeRouter build_mcp_router() {
    BridgeRouter router;
    for (RouteRow& row : bridge_route_table()) router.route(std::move(row));
    return router;
}

}  // namespace qm::bridge
