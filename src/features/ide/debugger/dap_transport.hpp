#pragma once
// The client end of the Debug Adapter Protocol channel: Content-Length framing in both
// directions, the two reader threads of each session (standard output carries the protocol,
// standard error is logged line by line), the routing of what the adapter sends (responses to
// their waiting requesters, events, reverse requests and anything else to the session's bounded
// log), and one request with its sequence number and a bounded wait for its answer.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "features/ide/debugger/session.hpp"

namespace qm::ide::debugger {

inline constexpr std::size_t kDapReadBuffer = 8192;
// A frame announcing more than this is refused: the body buffer is sized from the header.
inline constexpr std::uint64_t kMaxDapContentLength = 64ull * 1024 * 1024;
inline constexpr std::size_t kAdapterTextLimit = 4000;
inline constexpr std::uint64_t kDefaultRequestWaitMs = 10000;

// Reads at most `size` bytes, waiting for at least one: the count (0 at end of stream) or an errno.
using ReadSome = std::function<std::expected<std::size_t, int>(char* buf, std::size_t size)>;

// A buffered reader of kDapReadBuffer bytes over a byte source.
class DapByteReader {
public:
    explicit DapByteReader(ReadSome source) : source_(std::move(source)) {}

    // One line with its "\n" (without one only at end of stream), or "" at end of stream.
    // Throws AppError Io when the source fails.
    std::string read_line();
    // Exactly `n` bytes; false when the stream ends first. Throws AppError Io.
    bool read_exact(std::string& out, std::size_t n);

private:
    bool fill();

    ReadSome source_;
    char buffer_[kDapReadBuffer];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

// One message, or nothing at end of stream (also in the middle of a header block). Throws
// AppError: Other "invalid DAP Content-Length header: {}" (the line) and "DAP message missing
// Content-Length header"; Io for a failed read, a line that is not UTF-8 or a body cut short;
// Json for a body that is not one JSON value.
std::optional<Json> dap_read_message(DapByteReader& reader);

// The frame this client writes: "Content-Length: N\r\n\r\n" and the body.
std::string dap_frame(std::string_view body);

// Appends one entry to a session's log (the oldest goes past kEventLogLimit) and wakes those
// waiting for one. Never fails.
void dap_push_event(SessionEvents& events, std::string_view session_id, std::string kind, std::string name,
                    std::optional<std::string> text = std::nullopt, std::optional<Json> body = std::nullopt);

// Responses to their requesters (by "request_seq"), everything else to the log. Never fails.
void dap_route_message(std::string_view session_id, const Json& message, PendingResponses& pending,
                       SessionEvents& events);

// The reader loops, run by the threads below until end of stream or the first failure.
void dap_stdout_reader(const std::string& session_id, DapByteReader& reader, PendingResponses& pending,
                       SessionEvents& events, LastError& last_error);
void dap_stderr_reader(const std::string& session_id, DapByteReader& reader, SessionEvents& events,
                       LastError& last_error);

// Start one detached thread each over the adapter's output, holding only shared references.
void spawn_dap_stdout_thread(std::string session_id, process::PipeEnd out, std::shared_ptr<PendingResponses> pending,
                             std::shared_ptr<SessionEvents> events, std::shared_ptr<LastError> last_error);
void spawn_dap_stderr_thread(std::string session_id, process::PipeEnd err, std::shared_ptr<SessionEvents> events,
                             std::shared_ptr<LastError> last_error);

// The text cut to its longest prefix of at most `max_bytes` ending on a character boundary,
// with "..." after it; a text no longer than that unchanged.
std::string truncate_with_ellipsis(std::string_view text, std::size_t max_bytes);

// The result of one request. A refusal by the adapter is a result whose `success` is false.
struct DapResponse {
    std::string session_id;
    std::string command;
    bool success = false;
    std::optional<std::string> message;
    std::optional<Json> body;  // present when the response has the member, null included
    Json response;
    std::uint64_t events_before_send = 0;  // the log position when the request was written
};

// A request written to the adapter whose answer has not been waited for yet.
struct PostedRequest {
    std::string session_id;
    std::string command;
    std::uint64_t seq = 0;
    std::chrono::milliseconds wait{kDefaultRequestWaitMs};
    std::shared_ptr<PendingResponses> pending;
    std::uint64_t events_before_send = 0;  // the log position just before it was written
};

// Checks the session, its repository's trust and the command, takes the session's next seq and
// writes the request (outside the registry lock). Throws AppError: Invalid "debug session '{}'
// not found"; RepoNotFound; the trust gate's Invalid; Invalid "DAP command is required" / "DAP
// command '{}' contains unsupported characters"; Json; Io when the write fails or cannot finish
// within the wait.
PostedRequest dap_post_request(std::string_view session_id, std::string_view command,
                               std::optional<Json> arguments = std::nullopt,
                               std::optional<std::uint64_t> timeout_ms = std::nullopt);

// Waits for the posted request's answer, up to its wait counted from now. Throws AppError Other
// "debug adapter request '{}' timed out after {} ms", or at once "debug adapter request '{}' got
// no answer: the adapter's output ended" once the adapter's output has ended (or could no longer
// be read).
DapResponse dap_await_response(const PostedRequest& posted);

// Both: one request and its answer. The wait is 10,000 ms without a timeout, a given one kept
// within 1,000 and 60,000 ms.
DapResponse dap_send_request(std::string_view session_id, std::string_view command,
                             std::optional<Json> arguments = std::nullopt,
                             std::optional<std::uint64_t> timeout_ms = std::nullopt);

}  // namespace qm::ide::debugger
