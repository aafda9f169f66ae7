/*
 * Decides whether a request reaches the next layer and scrubs the reply that comes back. The
 * checks build on one another: origin first, then the read token, then the write token, then a
 * single-use approval, and a request leaves the chain as soon as its access class is satisfied. A
 * destructive request without an approval is stored as the pending one in the shared
 * McpAccessState and announced, so that the client can repeat it once the user has agreed. Tokens
 * are compared under a shared hold of that state's lock, and the pending request is replaced under
 * an exclusive one.
 */
#include "features/bridge/server/guard.hpp"

#include <charconv>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/platform/digest.hpp"
#include "core/platform/log.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/json_writer.hpp"
#include "core/records/read_error.hpp"
#include "features/bridge/approval.hpp"
#include "features/bridge/capabilities.hpp"
#include "features/bridge/routes/approval_details.hpp"
#include "features/bridge/routes/replies.hpp"
#include "features/bridge/server/router.hpp"
#include "features/telemetry/delivery.hpp"

namespace qm::bridge {
namespace {

// Paths that count as reads even when the method is not GET or HEAD. The match is exact, so
// "/refs/" is not "/refs" and falls through to destructive. Adding a path here frees it from both
// the write token and the approval.
const std::set<std::string_view, std::less<>>& read_paths() {
    // Built once, on the first call; the views point at string literals, which last as long as the
    // program.
    static const std::set<std::string_view, std::less<>> paths = {
        "/activity/feed", "/ai/eod", "/ai/qna", "/ai/release_blockers", "/ai/routing/resolve", "/ai/search",
        "/ai/semantic_search", "/ai/standup", "/ai/stash_name", "/ai/tutor", "/ai/weekly", "/blame", "/branches",
        "/browse_dir", "/conflict/files", "/conflict/versions", "/drop_detect", "/eod_report", "/file/at_revision",
        "/file/diff_at_commit", "/file/history", "/forge/for_repo", "/lfs/status", "/merge/state", "/mrs/approvals",
        "/mrs/comments", "/mrs/list", "/mrs/pipeline", "/multiforge/forgejo_detect",
        "/multiforge/remote_scheme_recommend", "/multiforge/unified/issues", "/multiforge/unified/prs",
        "/multiforge/unified/releases", "/rebase/plan", "/refs", "/run_scripts/detect", "/security/secrets/scan_repo",
        "/stash/list", "/stash/show", "/submodules/list", "/tags/list", "/view_file"};
    return paths;
}

// Paths that need the write token but no approval. They are looked up after read_paths(), so a
// path in both sets would count as a read, and one in neither set needs an approval.
const std::set<std::string_view, std::less<>>& write_paths() {
    static const std::set<std::string_view, std::less<>> paths = {
        "/ai/commit/bulk_reword", "/ai/commit/from_issue", "/ai/commit/generate", "/ai/commit/inline",
        "/ai/commit/lint", "/ai/commit/reword", "/ai/commit/smart_stage", "/ai/commit/split", "/ai/commit/variants",
        "/ai/semantic_refresh", "/branches/create_at_head", "/fetch", "/focus/set", "/forge/kind_detect",
        "/int2/deploy/bind", "/int2/deploy/list", "/int2/observability/link", "/int2/registry/detect",
        "/int2/registry/latest", "/lfs/fetch", "/lfs/fetch_all", "/lfs/pull", "/lfs/track",
        "/lfs/untrack", "/op/continue", "/open_repo", "/open_tab", "/pull", "/recent_action/push",
        "/repo_meta/tag_add", "/set_filter", "/stage", "/standup", "/stash/apply", "/stash/push",
        "/submodules/set_branch", "/submodules/sync", "/submodules/update", "/switch_branch",
        "/sync/destinations/check", "/tags/create", "/unstage", "/workspace/save", "/workspace/set_active"};
    return paths;
}

BridgeHttpReply refusal(int status, nlohmann::json body) { return json_http_reply(status, body.dump()); }

// The guard's own last word: written here, as it is not scrubbed.
BridgeHttpReply prepare_failed() {
    BridgeHttpReply reply = to_http(mcp_internal_error_reply(std::string_view("The bridge response could not be prepared.")));
    write_json_body(reply);
    return reply;
}

}  // namespace

// The order matters: "/screenshot" is tested before the method, or a GET of it would pass as a
// read. GET /stage is Read, POST /stage is Write, POST /refs is Read, and DELETE of an unlisted
// path is Destructive. Methods are compared as sent, so a lower-case "get" is not taken for GET.
McpAccessClass mcp_access_class(std::string_view method, std::string_view path) {
    if (path == "/screenshot") return McpAccessClass::Destructive;
    if (method == "GET" || method == "HEAD") return McpAccessClass::Read;
    if (read_paths().contains(path)) return McpAccessClass::Read;
    if (write_paths().contains(path)) return McpAccessClass::Write;
    return McpAccessClass::Destructive;
}

bool is_hostile_origin(const BridgeRequest& request, std::uint16_t port) {
    // Presence alone counts here, so a header whose value is unreadable still marks the request.
    if (request.has_header("Origin") || request.has_header("sec-fetch-site") || request.has_header("sec-fetch-dest"))
        return true;
    auto host = request.header("Host");
    if (!host) return true;
    std::string_view rest;
    // Both prefixes are ten characters long, and what follows must equal the port as text: for
    // port 7000, "localhost:7000" leaves "7000" and passes, while "localhost:07000" does not. A
    // missing or unreadable Host is refused above.
    if (host->starts_with("127.0.0.1:")) rest = host->substr(10);
    else if (host->starts_with("localhost:")) rest = host->substr(10);
    else return true;
    return rest != std::to_string(port);
}

void record_mcp_security_event(std::string_view reason_code) {
    // The time is taken before the task starts, so the event carries the moment of the refusal;
    // the reason is copied because the view may not outlive the call.
    std::string occurred_at = time_text::utc_seconds_text(time_text::unix_now_ms() / 1000);
    rt::spawn([reason = std::string(reason_code), occurred_at = std::move(occurred_at)] {
        telemetry::record_security_event("app_integrity_failed", "critical", reason, "mcp_loopback", occurred_at);
    });
}

namespace {

// Appends the compact text nlohmann::json::dump() gives for a value without binary parts: the
// same bytes, its strings escaped a word at a time rather than a character at a time.
void append_compact(std::string& out, const nlohmann::json& value) {
    using value_t = nlohmann::json::value_t;
    // Room enough for any 64-bit integer, whose longest decimal form has 20 characters, so
    // to_chars cannot run out of space.
    char digits[24];
    switch (value.type()) {
    case value_t::string:
        records::append_json_string(out, value.get_ref<const std::string&>());
        return;
    case value_t::object: {
        out += '{';
        bool first = true;
        // nlohmann::json keeps an object's members in key order, which is what gives the sorted
        // output.
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ',';
            first = false;
            records::append_json_string(out, it.key());
            out += ':';
            append_compact(out, it.value());
        }
        out += '}';
        return;
    }
    case value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            append_compact(out, element);
        }
        out += ']';
        return;
    }
    case value_t::number_integer:
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>()).ptr);
        return;
    case value_t::number_unsigned:
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr);
        return;
    case value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case value_t::null:
        out += "null";
        return;
    default:
        // Floats: few and short; nlohmann's own digits.
        out += value.dump();
        return;
    }
}

// Searches the whole value, since one binary element anywhere sends the reply through dump()
// instead of append_compact.
bool holds_binary(const nlohmann::json& value) {
    if (value.is_binary()) return true;
    if (value.is_structured())
        for (const auto& element : value)
            if (holds_binary(element)) return true;
    return false;
}

// Scrubbed and written compact; the 500 reply when it cannot be written.
template <class Json>
BridgeHttpReply scrub_and_write(BridgeHttpReply& reply, Json& value) {
    // Redaction works on the value's own strings before they are escaped into text. It stands
    // outside the try, so an exception from it goes on to the catch in the guard's pass.
    redact_json_value(value);
    try {
        // An ordered_json takes the dump() path, which keeps its members in the order they were
        // inserted.
        if constexpr (std::is_same_v<Json, nlohmann::json>) {
            if (!holds_binary(value)) {
                // The body may still hold the text the value was parsed from, and append_compact
                // only adds to it.
                reply.body.clear();
                append_compact(reply.body, value);
                return std::move(reply);
            }
        }
        reply.body = value.dump();
    } catch (const nlohmann::json::exception&) {
        return prepare_failed();
    } catch (const records::WriteError&) {
        return prepare_failed();
    }
    return std::move(reply);
}

// Parsed, scrubbed and written again compact; nothing when the body is not JSON.
template <class Json>
std::optional<BridgeHttpReply> scrub_json_text(BridgeHttpReply& reply) {
    // With exceptions turned off, malformed text yields a discarded value; the caller then falls
    // back to redacting the body as plain text.
    Json value = Json::parse(reply.body, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return scrub_and_write(reply, value);
}

// Whether a reply value reads as it would after being written and read back: every key and
// string UTF-8, nothing discarded. Only then is it scrubbed as it stands.
bool reads_back_as_is(const nlohmann::json& value) {
    using value_t = nlohmann::json::value_t;
    switch (value.type()) {
    case value_t::discarded:
        return false;
    case value_t::string:
        return utf8::is_valid(value.get_ref<const std::string&>());
    case value_t::array:
        for (const auto& element : value)
            if (!reads_back_as_is(element)) return false;
        return true;
    case value_t::object:
        for (auto it = value.begin(); it != value.end(); ++it)
            if (!utf8::is_valid(it.key()) || !reads_back_as_is(it.value())) return false;
        return true;
    default:
        return true;
    }
}

}  // namespace

BridgeHttpReply scrub_bridge_reply(BridgeHttpReply reply) {
    if (reply.value) {
        // The route's value is scrubbed where it stands and written once. One whose texts are
        // not all UTF-8 is written first (its bad bytes become U+FFFD, which may merge or
        // reorder keys) and scrubbed from its text, as every reply was before.
        if (reads_back_as_is(*reply.value)) {
            // The value is taken out and reset before writing. If it stayed in the reply, the HTTP
            // server's later write_json_body would replace the scrubbed body with it.
            nlohmann::json value = std::move(*reply.value);
            reply.value.reset();
            return scrub_and_write(reply, value);
        }
        write_json_body(reply);
    }
    const std::string_view type = reply.content_type;
    // "application/json" has 16 characters, and only that prefix is compared, so
    // "application/json; charset=utf-8" is handled as JSON too.
    if (is_readable_header_value(type) && type.size() >= 16 && type.substr(0, 16) == "application/json") {
        // A record written whole keeps its member order; any other object leaves sorted.
        auto scrubbed = reply.keep_member_order ? scrub_json_text<nlohmann::ordered_json>(reply)
                                                : scrub_json_text<nlohmann::json>(reply);
        if (scrubbed) return std::move(*scrubbed);
    }
    // Reached by other content types and by bodies labelled JSON that did not parse.
    if (utf8::is_valid(reply.body)) reply.body = redact_bridge_text(reply.body);
    return reply;
}

BridgeHttpReply McpGuard::operator()(const BridgeRequest& request, const NextLayer& next) const {
    // Tested before the identity probe, so that a browser request does not get that answer either.
    if (is_hostile_origin(request, port)) {
        record_refusal("hostile_origin");
        return refusal(403, {{"error", "browser access is not allowed"}});
    }
    // Runs the next layer and the scrubbing under one catch, so that an exception from either
    // becomes a 500 reply and does not leave the guard.
    const auto pass = [&] {
        try {
            return scrub_bridge_reply(next(request));
        } catch (...) {
            return prepare_failed();
        }
    };
    // Only a GET of exactly this path goes without a token; HEAD /identity still needs one.
    if (request.method == "GET" && request.path == "/identity") return pass();

    const McpAccessClass access_class = mcp_access_class(request.method, request.path);

    bool read_ok = false;
    // The value must be longer than the scheme, so a header with nothing after it is not compared
    // at all.
    if (auto auth = request.header(kReadTokenHeader);
        auth && auth->size() > kReadTokenScheme.size() && auth->starts_with(kReadTokenScheme)) {
        // A shared hold lets requests compare tokens side by side, yet keeps out a thread that
        // holds the lock exclusively.
        std::shared_lock lock(access->lock);
        read_ok = mcp_capability_matches(*access->read_token, auth->substr(kReadTokenScheme.size()));
    }
    if (!read_ok) {
        record_refusal("mcp_capability_rejected");
        return refusal(401, {{"error", "authenticated MCP capability required"}});
    }
    // From here on the read token has matched; the write token comes on top of it and does not
    // replace it.
    if (access_class == McpAccessClass::Read) return pass();

    bool write_ok = false;
    if (auto capability = request.header(kWriteTokenHeader)) {
        std::shared_lock lock(access->lock);
        write_ok = mcp_capability_matches(*access->write_token, *capability);
    }
    if (!write_ok) {
        record_refusal("mcp_capability_rejected");
        return refusal(403, {{"error", "write MCP capability required"}});
    }
    if (access_class == McpAccessClass::Write) return pass();

    // The body is received only after both tokens have matched, so a request without them cannot
    // make the bridge take in 4 MiB. The bytes are kept, and a later read of this request's body
    // answers from them.
    if (request.body->read(kDestructiveBodyLimit) != RequestBody::Outcome::Read)
        return refusal(413, {{"error", "the request is too large"}});
    const std::string& body = request.body->bytes();
    const std::string body_digest = digest::sha256_hex(body);
    // The approval is checked against the method, path, query and body digest together, so a
    // request with a single changed body byte has another digest and counts as a different one.
    if (mcp_check_single_use_approval(*access, request.header(kApprovalHeader),
                                      ApprovalRequest{request.method, request.path, request.query, body_digest}))
        return pass();

    try {
        // A failure here is only logged: the client still gets the 428 below and the user can
        // still approve.
        refresh_smoke_approval(*access);
    } catch (const std::exception& e) {
        log::logger("quillmoor_lib::mcp_bridge").warn("mcp smoke approval could not be issued after a refusal: {}", e.what());
    }
    const std::string summary = describe_pending_action(request.path, body);
    std::vector<McpActionDetail> details = describe_pending_details(request.query, body);
    std::string id;
    try {
        // Made before the lock is taken; if it fails, the pending request stays as it was.
        id = uuid::new_v4_simple();
    } catch (...) {
        return prepare_failed();
    }
    {
        // There is one pending slot, so a newer refused request replaces the one waiting before
        // it. The inner block ends the lock before the front end is notified.
        std::unique_lock lock(access->lock);
        access->pending = McpPendingRequest{id,      request.method, request.path, request.query, body_digest,
                                            summary, details,        access->clock()};
    }
    notify_approval_required(*state, request.path, summary, details);
    return refusal(428, {{"action", fmt::format("Approve this request in Quillmoor under Settings > Account: {}. Then "
                                                "send the same request again.",
                                                summary)},
                         {"error", "one-time trusted-user approval required"}});
}

}  // namespace qm::bridge
