/*
 * Builds the replies route handlers share: success objects, the report of a git run, and the
 * status and wording for a failed call.
 */
#include "features/bridge/routes/route_frame.hpp"

namespace qm::bridge {

// The reference points into `repos`, so it holds only while the call lives and that vector is
// unchanged.
const TrackedRepo& RouteCall::repo() const {
    if (repos.empty()) throw AppError::invalid("the request names no repository");
    return repos.front();
}

BridgeReply payload_reply(std::string_view member, nlohmann::json value) {
    return BridgeReply{200, nlohmann::json{{std::string(member), std::move(value)}, {"ok", true}}};
}

BridgeReply mcp_git_reply(const git::GitOutput& out) {
    // A run without an exit code is written as null and, since an empty optional never equals 0,
    // as ok false.
    return BridgeReply{200, nlohmann::json{{"command", out.command},
                                           {"exit_code", out.exit_code ? nlohmann::json(*out.exit_code) : nlohmann::json()},
                                           {"ok", out.exit_code == 0},
                                           {"stderr", out.stderr},
                                           {"stdout", out.stdout}}};
}

BridgeReply error_reply(const AppError& error, ErrorReply how) {
    switch (how) {
    case ErrorReply::Internal:
        break;
    // A kind other than Invalid leaves the switch and gets the 500 below.
    case ErrorReply::InvalidAs400:
        if (error.kind() == ErrorKind::Invalid) return mcp_text_error_reply(error.payload());
        break;
    case ErrorReply::Result:
        return mcp_result_reply(error);
    case ErrorReply::All400:
        return mcp_text_error_reply(bridge_error_text(error));
    }
    return mcp_internal_error_reply(error);
}

}  // namespace qm::bridge
