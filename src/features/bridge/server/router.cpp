#include "features/bridge/server/router.hpp"

#include "features/bridge/routes/run_batch_route.hpp"

namespace qm::mcp_bridge {

BridgeHttpReply to_http(const BridgeReply& reply) {
    // Git's output may hold bytes that are not UTF-8; they go out as U+FFFD rather than failing
    // the whole reply.
    return json_http_reply(reply.status, reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

BridgeHttpReply to_http(const BodyRejection& rejection) {
    return BridgeHttpReply{rejection.status, std::string(kBodyRejectionContentType), rejection.text, {}};
}

BridgeRouter& BridgeRouter::route(std::string path, RouteMethod method, RouteHandler handler) {
    routes_.insert_or_assign(std::move(path), Route{method, std::move(handler)});
    return *this;
}

BridgeHttpReply BridgeRouter::dispatch(McpStateInner& state, const std::shared_ptr<McpAccessState>& access,
                                       const BridgeRequest& request) const {
    auto it = routes_.find(request.path);
    if (it == routes_.end()) return BridgeHttpReply{404, "", "", {}};
    const Route& route = it->second;
    const bool get = route.method == RouteMethod::Get;
    const bool matches = get ? (request.method == "GET" || request.method == "HEAD") : request.method == "POST";
    if (!matches) return BridgeHttpReply{405, "", "", {{"Allow", get ? "GET,HEAD" : "POST"}}};
    BridgeHttpReply reply = route.handler(RouteContext{state, access, request});
    if (request.method == "HEAD") reply.body.clear();
    return reply;
}

BridgeRouter build_mcp_router() {
    BridgeRouter router;
    router.route("/run_batch", RouteMethod::Post, json_body_route<repo_batch::RunBatchBody>(run_batch_route));
    return router;
}

}  // namespace qm::mcp_bridge
