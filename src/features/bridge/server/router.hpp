#pragma once
// The bridge's router: exact paths, one method each (a GET route answers HEAD too), built once
// and never changed while the server runs. A path without a route gets 404 with an empty body;
// a route asked with another method gets 405 with an `Allow` header naming its methods.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "features/bridge/body_reader.hpp"
#include "features/bridge/routes/replies.hpp"
#include "features/bridge/server/exchange.hpp"
#include "features/bridge/state.hpp"

namespace qm::mcp_bridge {

// What a route receives: the router state, the access state (the request's extension) and the
// request.
struct RouteContext {
    McpStateInner& state;
    const std::shared_ptr<McpAccessState>& access;
    const BridgeRequest& request;
};

using RouteHandler = std::function<BridgeHttpReply(const RouteContext&)>;

enum class RouteMethod { Get, Post };

// The limit of a JSON body a route reads; a longer one is refused before the route runs.
inline constexpr std::size_t kRouteBodyLimit = 2 * 1024 * 1024;

// A route reply as it goes out: its JSON body compact, keys sorted.
BridgeHttpReply to_http(const BridgeReply& reply);
// A body refusal as plain text.
BridgeHttpReply to_http(const BodyRejection& rejection);

// A POST route whose body is the record `Body`, read by the bridge's body rules first.
template <class Body>
RouteHandler json_body_route(std::function<BridgeReply(McpStateInner&, const Body&)> run) {
    return [run = std::move(run)](const RouteContext& ctx) -> BridgeHttpReply {
        RequestBody& body = *ctx.request.body;
        switch (body.read(kRouteBodyLimit)) {
        case RequestBody::Outcome::TooLarge:
            return to_http(body_not_received("length limit exceeded", true));
        case RequestBody::Outcome::Failed:
            return to_http(body_not_received("the connection ended before the whole body arrived"));
        case RequestBody::Outcome::Read:
            break;
        }
        auto record = read_body<Body>(ctx.request.header("Content-Type").value_or(""), body.bytes());
        if (!record) return to_http(record.error());
        return to_http(run(ctx.state, *record));
    };
}

class BridgeRouter {
public:
    BridgeRouter& route(std::string path, RouteMethod method, RouteHandler handler);

    BridgeHttpReply dispatch(McpStateInner& state, const std::shared_ptr<McpAccessState>& access,
                             const BridgeRequest& request) const;

private:
    struct Route {
        RouteMethod method;
        RouteHandler handler;
    };
    std::map<std::string, Route, std::less<>> routes_;
};

// Every route the bridge serves.
BridgeRouter build_mcp_router();

}  // namespace qm::mcp_bridge
