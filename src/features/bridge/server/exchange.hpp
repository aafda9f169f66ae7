#pragma once
// One bridge request and its reply as the guard and the router see them, apart from the HTTP
// server (http_server.hpp) that receives and sends them: the method, the exact path and query,
// the headers, a body received only when someone reads it (with a limit), and the reply's status,
// headers and body bytes.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::bridge {

// Whether every byte is a tab or lies in 0x20–0x7E: the only header values the bridge reads.
bool is_readable_header_value(std::string_view value);

// The body of one request, received at most once from its source and kept.
class RequestBody {
public:
    // Appends up to `cap` bytes to the string; false when more were sent than `cap`, or the
    // connection failed.
    using Source = std::function<bool(std::string& into, std::size_t cap)>;

    explicit RequestBody(Source source) : source_(std::move(source)) {}
    // A body already in memory.
    static RequestBody of(std::string bytes);

    enum class Outcome { Read, TooLarge, Failed };
    // The whole body when it is at most `limit` bytes long. The first call receives up to
    // kMaxReceived bytes; later calls answer from what it kept.
    Outcome read(std::size_t limit);
    const std::string& bytes() const { return bytes_; }

    // The most any request body is received to: the guard's limit for destructive requests.
    static constexpr std::size_t kMaxReceived = 4 * 1024 * 1024;

private:
    Source source_;
    bool received_ = false;
    bool complete_ = false;  // the whole body arrived within kMaxReceived
    bool failed_ = false;
    std::string bytes_;
};

struct BridgeRequest {
    std::string method;  // upper case, as sent
    std::string path;    // without the query, exactly as sent
    std::string query;   // after the "?", exactly as sent; empty without one
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<RequestBody> body = std::make_shared<RequestBody>(RequestBody::of(""));

    // The first value of the header (name in any case), when every byte of it is a tab or lies in
    // 0x20–0x7E; nothing for a missing or unreadable header.
    std::optional<std::string_view> header(std::string_view name) const;
    // Whether the header is there at all, readable or not.
    bool has_header(std::string_view name) const;
};

struct BridgeHttpReply {
    int status = 200;
    std::string content_type;  // empty: none
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides the content type
    // A record written whole keeps its members in declaration order when the guard rewrites the
    // body; any other JSON body leaves with the members of each object in ascending key order.
    bool keep_member_order = false;
    // A JSON body not written yet (`body` is then empty): a route's reply value on its way to the
    // guard, which scrubs the value itself and writes it once (write_json_body).
    std::optional<nlohmann::json> value;
    bool operator==(const BridgeHttpReply&) const = default;
};

// A reply with a JSON body written compact with sorted keys.
BridgeHttpReply json_http_reply(int status, const std::string& compact_json);

// A reply whose JSON body is the value, not yet written.
BridgeHttpReply json_value_reply(int status, nlohmann::json value);

// Writes a reply's unwritten value as its body, compact with sorted keys, bytes that are not UTF-8
// as U+FFFD; a reply without one is left as it is.
void write_json_body(BridgeHttpReply& reply);

}  // namespace qm::bridge
