#include "features/bridge/server/http_server.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <asio/bind_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include <fmt/format.h>

#include "core/platform/http_status.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/text_case.hpp"

namespace qm::bridge {
namespace {

using asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;

// Bounds a chunk-size line that has not ended yet, so that a client cannot grow the buffer without
// ever sending the newline.
constexpr std::size_t kChunkLineLimit = 4096;
constexpr std::size_t kTrailerLimit = 16 * 1024;
// After a reply that ends the connection while the client may still be sending, what it sends is
// read and dropped for a while, so that closing does not reset the connection before the client
// has read the reply.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 8 * 1024 * 1024;

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 'a' (0x61), while '@'
// (0x40) becomes 0x60 and stays outside the range.
bool is_token_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

// Whether a comma-separated header value lists `token` (ASCII case ignored).
bool lists_token(std::string_view value, std::string_view token) {
    // Takes one element per pass; without a comma, substr(0, npos) is the whole rest. In
    // "keep-alive, Close" the second pass trims to "Close", which matches "close".
    while (!value.empty()) {
        const auto comma = value.find(',');
        if (utf8::ascii_iequals(trim_ows(value.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// Where the request head ends (the index just past its empty line), or npos while incomplete.
// Lines may end in CRLF or in a bare LF.
std::size_t head_end(std::string_view in) {
    // Looks for a newline followed directly by another line end. For "GET / HTTP/1.1\r\n\r\n" the
    // first newline is at 15, "\r\n" follows at 16, and the result is 18, the full length.
    std::size_t from = 0;
    for (;;) {
        const auto nl = in.find('\n', from);
        if (nl == std::string_view::npos) return std::string_view::npos;
        const std::size_t next = nl + 1;
        if (next < in.size() && in[next] == '\n') return next + 1;
        if (next + 1 < in.size() && in[next] == '\r' && in[next + 1] == '\n') return next + 2;
        // The text stops right after a newline, or after a newline and a CR, so it cannot be told
        // yet whether an empty line follows; the caller reads more and asks again.
        if (next >= in.size() || (next + 1 >= in.size() && in[next] == '\r')) return std::string_view::npos;
        from = next;
    }
}

// Owns copies of its text, because the input buffer is erased as soon as the head has been parsed.
struct Head {
    std::string method;
    std::string target;
    int minor_version = 1;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The request line and header fields; the status to refuse with otherwise.
std::expected<Head, int> parse_head(std::string_view text) {
    Head head;
    bool first = true;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            const auto sp1 = line.find(' ');
            const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
            // The request line must hold exactly two spaces; a third one would leave it unclear
            // where the target ends.
            if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return std::unexpected(400);
            const std::string_view method = line.substr(0, sp1);
            const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
            const std::string_view version = line.substr(sp2 + 1);
            if (!is_token(method) || target.empty()) return std::unexpected(400);
            for (unsigned char c : target)
                if (c <= 0x20 || c == 0x7F) return std::unexpected(400);
            // A version of the wrong shape is a bad request, while a well-formed one that is not
            // supported gets 505: "HTTP/2" has six characters and gives 400, "HTTP/2.0" has eight
            // and gives 505.
            if (version.size() != 8 || !version.starts_with("HTTP/")) return std::unexpected(400);
            if (version.substr(0, 7) != "HTTP/1.") return std::unexpected(505);
            if (version[7] != '0' && version[7] != '1') return std::unexpected(505);
            head.method = method;
            head.target = target;
            head.minor_version = version[7] - '0';
            continue;
        }
        if (line.empty()) break;
        // A folded line (obsolete) or a name with blanks before the colon is refused.
        if (line.front() == ' ' || line.front() == '\t') return std::unexpected(400);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return std::unexpected(400);
        // Repeated names are all kept in the order they came, so that begin_request can compare
        // the framing headers with each other.
        head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1))));
    }
    if (first) return std::unexpected(400);
    return head;
}

// Returns the first match as a pointer into the head, good only while the head's header list is
// left unchanged.
const std::string* find_header(const Head& head, std::string_view name) {
    for (const auto& [key, value] : head.headers)
        if (utf8::ascii_iequals(key, name)) return &value;
    return nullptr;
}

std::string status_line(int status) {
    std::string_view reason = http::reason_phrase(status);
    return fmt::format("HTTP/1.1 {} {}\r\n", status, reason.empty() ? std::string_view("Unknown") : reason);
}

// A header value as it may go out: no line breaks.
std::string header_safe(std::string_view value) {
    // A CR or LF left in a value would end its header line early and let the rest pass as further
    // headers or as the body; "a\r\nb" goes out as "ab".
    std::string out(value);
    std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
    return out;
}

enum class Framing { None, Length, Chunked };
// The decoder's place in a chunked body. It is kept between reads, since the network may cut the
// bytes at any point.
enum class ChunkState { SizeLine, Data, DataEnd, Trailer, Done };
// Over means that more data came than the waiter's cap allows; Error means that the chunk framing
// itself is malformed.
enum class Decoded { NeedMore, Done, Over, Error };

// What a body read gives the handler's thread.
struct BodyResult {
    bool complete = false;
    std::string bytes;
};

// A body read asked by the handler's thread and answered by the network thread. Destroyed
// unanswered (the server went away), it answers a failed read, so nobody waits for ever.
struct BodyWaiter {
    std::size_t cap = 0;
    BodyResult result;
    std::promise<BodyResult> promise;
    std::atomic<bool> answered = false;

    void answer(bool complete) {
        // The connection, stop() and the destructor may all try to answer. The exchange lets one
        // of them through, as setting a promise twice throws.
        if (answered.exchange(true)) return;
        result.complete = complete;
        promise.set_value(std::move(result));
    }
    ~BodyWaiter() {
        if (!answered.exchange(true)) promise.set_value(BodyResult{});
    }
};

}  // namespace

class HttpConnection;

struct HttpServer::Impl {
    // Declared first: destroyed last, after every member its pending handlers could reach.
    asio::io_context io;
    HttpHandler handler;
    HttpLimits limits;
    // The acceptor, the retry timer and accept_paused are used from this strand while the server
    // runs, so they need no lock of their own.
    Strand accept_strand{asio::make_strand(io)};
    tcp::acceptor acceptor{accept_strand};
    asio::steady_timer accept_retry{accept_strand};
    // Keeps io.run() from returning while nothing is pending; stop() releases it.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    // Goes from false to true once and is not set back, so a stopped server cannot be started
    // again.
    std::atomic<bool> stopping = false;
    bool accept_paused = false;  // on accept_strand only
    std::atomic<std::size_t> open = 0;

    std::mutex mutex;  // guards connections, waiters and in_flight
    // Weak, so that the list does not keep a connection alive; its pending operations and a
    // running handler do that.
    std::list<std::weak_ptr<HttpConnection>> connections;
    std::vector<std::weak_ptr<BodyWaiter>> waiters;
    std::size_t in_flight = 0;
    std::condition_variable idle;

    Impl(HttpHandler h, HttpLimits l) : handler(std::move(h)), limits(l) {}

    void accept();
    void connection_closed(std::list<std::weak_ptr<HttpConnection>>::iterator where);
    void handler_started() {
        std::lock_guard lock(mutex);
        ++in_flight;
    }
    void handler_done() {
        std::lock_guard lock(mutex);
        // Notified with the mutex still held, so the destructor's wait cannot return, and the
        // condition variable cannot go away, before the call is finished.
        if (--in_flight == 0) idle.notify_all();
    }
    void wait_for_handlers() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [&] { return in_flight == 0; });
    }
    // Registers a body read so that stop() can answer it; false when the server stops.
    bool register_waiter(const std::shared_ptr<BodyWaiter>& waiter) {
        std::lock_guard lock(mutex);
        // stop() sets the flag before it takes this mutex. A waiter is therefore either refused
        // here or already in the list when stop() collects it, and none is left without an answer.
        if (stopping) return false;
        // Clears out finished reads, or the list would grow with every body received.
        std::erase_if(waiters, [](const auto& w) { return w.expired(); });
        waiters.push_back(waiter);
        return true;
    }
};

// One client connection and the state of the request it is answering. Its members belong to its
// strand; receive_body and the handler's task run on another thread and therefore post their work
// there. Each pending operation holds a shared_ptr to the connection, which lives until the last
// of them has ended.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    // The socket was accepted with a strand as its executor, so its operations and the timer's run
    // one at a time. The executor is copied before the socket is moved.
    HttpConnection(HttpServer::Impl& server, tcp::socket socket)
        : server_(server), strand_(socket.get_executor()), socket_(std::move(socket)), timer_(strand_) {}

    // Must be called before start(), since close() hands this place back for removal from the
    // list.
    void set_place(std::list<std::weak_ptr<HttpConnection>>::iterator where) { place_ = where; }
    const asio::any_io_executor& strand() const { return strand_; }

    void start() {
        std::error_code ec;
        socket_.set_option(tcp::no_delay(true), ec);
        read_head();
    }

    // Ends the connection now (on the strand).
    void close() {
        // Several pending operations may each end in close(), but the connection's place in the
        // list may be given back only once.
        if (closed_) return;
        closed_ = true;
        ++timer_generation_;
        timer_.cancel();
        std::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        // A handler may be blocked on this body; without an answer it would go on waiting.
        if (waiter_) {
            waiter_->answer(false);
            waiter_.reset();
        }
        server_.connection_closed(place_);
    }

    // The handler's thread: receives the body and waits for it.
    bool receive_body(std::string& into, std::size_t cap) {
        // Blocks until the strand has answered, so it must not run on a network thread, which may
        // be the very one needed to decode the body.
        auto waiter = std::make_shared<BodyWaiter>();
        waiter->cap = cap;
        auto answer = waiter->promise.get_future();
        // Registered before the work is posted, so that stop() can release this thread even if the
        // strand never gets to it.
        if (!server_.register_waiter(waiter)) return false;
        asio::post(strand_, [self = shared_from_this(), waiter = std::move(waiter)]() mutable {
            self->start_body(std::move(waiter));
        });
        BodyResult result = answer.get();
        // Bytes are passed on after a failure too, because RequestBody::read judges by their
        // number whether the body was too long or broken off.
        into.append(result.bytes);
        return result.complete;
    }

private:
    // ---- timers ----
    void arm(std::chrono::milliseconds after) {
        // Cancelling cannot call back an expiry that is already queued. Such a late one carries an
        // older number, say 4 when the counter stands at 5, and then does nothing.
        const std::uint64_t generation = ++timer_generation_;
        timer_.expires_after(after);
        timer_.async_wait([self = shared_from_this(), generation](std::error_code ec) {
            if (!ec && generation == self->timer_generation_) self->close();
        });
    }
    void disarm() {
        ++timer_generation_;
        timer_.cancel();
    }

    // ---- the head ----
    void read_head() {
        if (closed_) return;
        // Armed once for the whole head and not again for each read, so sending one byte at a time
        // gains a client no time. The wait for the next request on a kept connection counts as
        // well.
        arm(server_.limits.head_timeout);
        parse_or_read();
    }

    // Looks at the buffer before reading, since it may already hold the next request, sent right
    // behind the last one.
    void parse_or_read() {
        // Empty lines before a request line are skipped.
        std::size_t skip = 0;
        while (skip < in_.size() && (in_[skip] == '\r' || in_[skip] == '\n')) ++skip;
        if (skip) in_.erase(0, skip);
        const std::size_t end = head_end(in_);
        if (end == std::string::npos) {
            if (in_.size() >= server_.limits.max_head_bytes) return refuse(431);
            socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](std::error_code ec, std::size_t n) {
                if (ec || self->closed_) return self->close();
                self->in_.append(self->chunk_.data(), n);
                self->parse_or_read();
            });
            return;
        }
        // One read can add up to 16 KiB, so a head may pass the limit and be completed in the same
        // step; the check above covers only heads still incomplete.
        if (end > server_.limits.max_head_bytes) return refuse(431);
        disarm();
        auto head = parse_head(std::string_view(in_).substr(0, end));
        in_.erase(0, end);
        if (!head) return refuse(head.error());
        begin_request(std::move(*head));
    }

    // A request the server itself refuses; the connection ends after the reply.
    void refuse(int status) {
        // Answers without the handler. The reply is followed by Linger, because the client may
        // still be sending the body of the refused request.
        disarm();
        const std::string text(http::reason_phrase(status));
        send(fmt::format("{}Content-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                         status_line(status), text.size(), text),
             After::Linger);
    }

    // Settles framing and persistence before the handler sees the request. The fields are reset
    // first, since one connection answers many requests and would otherwise carry over the last
    // one's state.
    void begin_request(Head head) {
        // How the body is framed; a request that frames it in two ways, or in an unknown way, is
        // refused, and one carrying both length and chunks ends the connection after its reply.
        framing_ = Framing::None;
        remaining_ = 0;
        chunk_state_ = ChunkState::SizeLine;
        body_started_ = false;
        body_done_ = false;
        body_broken_ = false;
        continue_sent_ = false;
        head_only_ = head.method == "HEAD";
        minor_version_ = head.minor_version;
        // HTTP/1.1 keeps the connection unless told to close it, HTTP/1.0 only when asked to keep
        // it; "close" wins when both are listed.
        keep_alive_ = head.minor_version == 1;
        if (const std::string* connection = find_header(head, "Connection")) {
            if (lists_token(*connection, "close")) keep_alive_ = false;
            else if (lists_token(*connection, "keep-alive")) keep_alive_ = true;
        }
        const std::string* te = nullptr;
        const std::string* cl = nullptr;
        // Goes through every field, as a repeated header could give the body a second length. Two
        // Content-Length headers pass only with identical text: "5" and "5" do, "5" and "05" do
        // not.
        for (const auto& [key, value] : head.headers) {
            if (utf8::ascii_iequals(key, "Transfer-Encoding")) {
                if (te) return refuse(400);
                te = &value;
            } else if (utf8::ascii_iequals(key, "Content-Length")) {
                if (cl && *cl != value) return refuse(400);
                cl = &value;
            }
        }
        if (te) {
            std::string_view codings = *te;
            const auto last = codings.rfind(',');
            // Chunked must come last, and only once, or the end of the body could not be found:
            // "gzip, chunked" passes, while "chunked, gzip" and "chunked, chunked" get 400.
            if (!utf8::ascii_iequals(trim_ows(last == std::string_view::npos ? codings : codings.substr(last + 1)), "chunked"))
                return refuse(400);
            if (lists_token(codings.substr(0, last == std::string_view::npos ? 0 : last), "chunked")) return refuse(400);
            framing_ = Framing::Chunked;
            if (cl) keep_alive_ = false;
        } else if (cl) {
            std::uint64_t length = 0;
            const auto [end, ec] = std::from_chars(cl->data(), cl->data() + cl->size(), length);
            // The number must fill the whole value: "5x", "+5", an empty value and one too large
            // for 64 bits are all refused.
            if (cl->empty() || ec != std::errc() || end != cl->data() + cl->size()) return refuse(400);
            // A length of 0 leaves the framing at None, as if no body had been announced.
            if (length > 0) {
                framing_ = Framing::Length;
                remaining_ = length;
            }
        }
        expect_continue_ = false;
        if (const std::string* expect = find_header(head, "Expect")) {
            if (!utf8::ascii_iequals(*expect, "100-continue")) return refuse(417);
            // The interim reply is owed only to an HTTP/1.1 client that has a body to send.
            expect_continue_ = head.minor_version == 1 && framing_ != Framing::None;
        }

        BridgeRequest request;
        request.method = std::move(head.method);
        // Only the first "?" separates: "/blame?a=b?c" gives the path "/blame" and the query
        // "a=b?c".
        const auto q = head.target.find('?');
        request.path = head.target.substr(0, q);
        if (q != std::string::npos) request.query = head.target.substr(q + 1);
        request.headers = std::move(head.headers);
        if (framing_ == Framing::Length && !expect_continue_ && remaining_ <= in_.size()) {
            // The whole body came with the head (as a small request's does): the handler is
            // handed it as it is, without a trip back to this thread to receive it.
            request.body = std::make_shared<RequestBody>(RequestBody::of(in_.substr(0, remaining_)));
            // Whatever lies behind the body stays in the buffer as the start of the next request.
            in_.erase(0, remaining_);
            remaining_ = 0;
            body_started_ = body_done_ = true;
        } else if (framing_ != Framing::None) {
            // The body's source holds the connection, so that it is still there when the handler
            // reads late; run_handler drops the request to let go of it.
            auto self = shared_from_this();
            request.body = std::make_shared<RequestBody>(
                [self](std::string& into, std::size_t cap) { return self->receive_body(into, cap); });
        }
        dispatch(std::move(request));
    }

    void dispatch(BridgeRequest request) {
        // Counted before the task is started, so that the destructor cannot see zero handlers
        // while one is on its way.
        server_.handler_started();
        try {
            run_handler(std::move(request));
        } catch (...) {
            // No thread could take it.
            server_.handler_done();
            close();
        }
    }

    void run_handler(BridgeRequest request) {
        rt::spawn([self = shared_from_this(), request = std::move(request)]() mutable {
            // Fetched now, because self is moved away below and the server is still needed after
            // that.
            HttpServer::Impl& server = self->server_;
            BridgeHttpReply reply;
            try {
                reply = server.handler(request);
            } catch (...) {
                reply = BridgeHttpReply{500, "text/plain; charset=utf-8", "Internal Server Error", {}};
            }
            // Only bytes are sent: a value the handler left unwritten is written here.
            write_json_body(reply);
            // Nothing of this connection may outlive the server: the request (whose body holds
            // the connection) goes first, the connection itself to the network thread.
            request = BridgeRequest{};
            // Copied in a statement of its own, since self is moved into the posted lambda as part
            // of the next call.
            const auto strand = self->strand_;
            asio::post(strand, [self = std::move(self), reply = std::move(reply)]() mutable {
                self->reply(std::move(reply));
            });
            // Must stay last: once the count falls to zero the server may be destroyed, so nothing
            // after it may touch the server.
            server.handler_done();
        });
    }

    // ---- the reply ----
    enum class After { Next, Drain, Linger, Close };

    void reply(BridgeHttpReply reply) {
        if (closed_) return;
        // What follows the reply depends on how much of the body is left. With 1000 bytes of a
        // known length unread and a drain limit of at least that, they are skipped and the
        // connection goes on; an unread chunked body has no known end and leads to Linger.
        After after = After::Next;
        if (body_broken_) {
            after = After::Linger;
        } else if (framing_ != Framing::None && !body_done_) {
            // The body was not read (wholly): skip a short rest, else end the connection.
            if (expect_continue_ && !continue_sent_) after = After::Close;
            else if (framing_ == Framing::Length && remaining_ <= server_.limits.drain_limit) after = After::Drain;
            else after = After::Linger;
        }
        // A connection that is not kept has no use for draining, so Next and Drain both turn into
        // Close; Linger already closes in the end.
        if (!keep_alive_ && after != After::Linger) after = After::Close;
        const bool closing = after == After::Linger || after == After::Close;

        std::string out = status_line(reply.status);
        if (!reply.content_type.empty()) out += "Content-Type: " + header_safe(reply.content_type) + "\r\n";
        for (const auto& [name, value] : reply.headers) out += header_safe(name) + ": " + header_safe(value) + "\r\n";
        // States the body's size for a HEAD request too, although the body itself is then left
        // out.
        out += fmt::format("Content-Length: {}\r\n", reply.body.size());
        // An HTTP/1.1 client takes the connection as kept without a word, while an HTTP/1.0 client
        // has to be told.
        if (closing) out += "Connection: close\r\n";
        else if (minor_version_ == 0) out += "Connection: keep-alive\r\n";
        out += "\r\n";
        // The body goes out from where it lies, behind the head, in one write.
        send(std::move(out), after, head_only_ ? std::string() : std::move(reply.body));
    }

    void send(std::string bytes, After after, std::string body = {}) {
        // Held in members because async_write uses the memory until it completes; a local string
        // would be gone by then.
        out_ = std::move(bytes);
        out_body_ = std::move(body);
        const std::array<asio::const_buffer, 2> buffers = {asio::buffer(out_), asio::buffer(out_body_)};
        asio::async_write(socket_, buffers, [self = shared_from_this(), after](std::error_code ec, std::size_t) {
            if (ec || self->closed_) return self->close();
            self->out_.clear();
            self->out_body_.clear();
            switch (after) {
            case After::Next:
                return self->read_head();
            case After::Drain:
                return self->drain();
            case After::Linger:
                return self->linger();
            case After::Close:
                return self->close();
            }
        });
    }

    // Skips the unread rest of a body of known length, then waits for the next request.
    void drain() {
        // The buffer may hold more than the rest of the body, and the surplus belongs to the next
        // request. With 500 bytes remaining and 200 received, 200 are dropped and the next read is
        // for the other 300.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, in_.size()));
        in_.erase(0, take);
        remaining_ -= take;
        if (remaining_ == 0) {
            framing_ = Framing::None;
            return read_head();
        }
        // Armed anew for each read, so the limit applies to a pause between bytes and not to the
        // whole rest.
        arm(server_.limits.body_timeout);
        socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](std::error_code ec, std::size_t n) {
            if (ec || self->closed_) return self->close();
            self->disarm();
            self->in_.append(self->chunk_.data(), n);
            self->drain();
        });
    }

    // Ends sending, reads and drops what the client still sends for a while, then closes.
    void linger() {
        std::error_code ec;
        // Closes only the sending side: the client sees that the reply is complete while its own
        // bytes are still accepted.
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        in_.clear();
        // Armed once for the whole linger; linger_read does not renew it, so a client that keeps
        // sending is still cut off.
        arm(std::chrono::duration_cast<std::chrono::milliseconds>(kLingerTime));
        linger_read();
    }
    void linger_read() {
        socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](std::error_code ec, std::size_t n) {
            if (ec || self->closed_) return self->close();
            self->lingered_ += n;
            if (self->lingered_ > kLingerBytes) return self->close();
            self->linger_read();
        });
    }

    // ---- the body ----
    void start_body(std::shared_ptr<BodyWaiter> waiter) {
        // A body is given out once. A second read, or one that arrives after the connection has
        // closed, is answered here at once, as nothing else would release its thread.
        if (closed_ || body_started_ || framing_ == Framing::None) {
            waiter->answer(false);
            return;
        }
        body_started_ = true;
        waiter_ = std::move(waiter);
        if (expect_continue_ && !continue_sent_) {
            // The interim reply goes out only when a handler really asks for the body, so a
            // request turned down by its headers alone does not bring the client to send it.
            continue_sent_ = true;
            out_ = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this()](std::error_code ec, std::size_t) {
                if (ec || self->closed_) return self->close();
                self->body_step();
            });
            return;
        }
        body_step();
    }

    void body_step() {
        // Nobody is waiting any more, for instance because close() has already answered the read.
        if (!waiter_) return;
        switch (decode()) {
        case Decoded::Done:
            body_done_ = true;
            waiter_->answer(true);
            waiter_.reset();
            return;
        case Decoded::Over:
            // The rest of the body is still on its way, so the bytes that follow cannot be read as
            // a new request; reply() ends the connection because of this flag.
            body_broken_ = true;
            waiter_->answer(false);
            waiter_.reset();
            return;
        case Decoded::Error:
            body_broken_ = true;
            waiter_->answer(false);
            waiter_.reset();
            return;
        case Decoded::NeedMore:
            break;
        }
        // Renewed for each read, so a long body may take its time as long as bytes keep arriving.
        arm(server_.limits.body_timeout);
        socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](std::error_code ec, std::size_t n) {
            if (ec || self->closed_) {
                self->body_broken_ = true;
                return self->close();
            }
            self->disarm();
            self->in_.append(self->chunk_.data(), n);
            self->body_step();
        });
    }

    // Moves what has arrived of the body into the waiter, at most one byte past its cap.
    Decoded decode() {
        std::string& bytes = waiter_->result.bytes;
        // The extra byte proves that the cap was passed. With a cap of 10 and a length of 12, 11
        // bytes are taken, one remains, and 11 > 10 gives Over.
        const std::size_t limit = waiter_->cap + 1;
        auto take_data = [&](std::uint64_t& left) {
            const std::size_t room = limit > bytes.size() ? limit - bytes.size() : 0;
            const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>({left, in_.size(), room}));
            bytes.append(in_, 0, k);
            in_.erase(0, k);
            left -= k;
        };
        if (framing_ == Framing::Length) {
            take_data(remaining_);
            if (remaining_ == 0) return Decoded::Done;
            return bytes.size() > waiter_->cap ? Decoded::Over : Decoded::NeedMore;
        }
        // A pass either moves on through the framing or returns. The position lives in members, so
        // the next call resumes where the bytes ran out.
        for (;;) {
            switch (chunk_state_) {
            case ChunkState::SizeLine: {
                const auto nl = in_.find('\n');
                if (nl == std::string::npos) return in_.size() > kChunkLineLimit ? Decoded::Error : Decoded::NeedMore;
                std::string_view line(in_.data(), nl);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                // Anything after a ";" is a chunk extension and is ignored: "1A;x=y" leaves "1A",
                // which is 26 bytes.
                line = trim_ows(line.substr(0, line.find(';')));
                std::uint64_t size = 0;
                const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
                // The digits must fill the line, so "0x1A" is refused at the "x", and so is a size
                // that overflows 64 bits.
                if (line.empty() || ec != std::errc() || end != line.data() + line.size()) return Decoded::Error;
                in_.erase(0, nl + 1);
                remaining_ = size;
                chunk_state_ = size == 0 ? ChunkState::Trailer : ChunkState::Data;
                trailer_bytes_ = 0;
                break;
            }
            case ChunkState::Data:
                take_data(remaining_);
                // Asked before NeedMore: with one byte past the cap stored, take_data has no room
                // left, and further reads would make no progress.
                if (bytes.size() > waiter_->cap) return Decoded::Over;
                if (remaining_ > 0) return Decoded::NeedMore;
                chunk_state_ = ChunkState::DataEnd;
                break;
            case ChunkState::DataEnd:
                if (in_.starts_with("\r\n")) in_.erase(0, 2);
                else if (in_.starts_with("\n")) in_.erase(0, 1);
                else if (in_.empty() || in_ == "\r") return Decoded::NeedMore;
                else return Decoded::Error;
                chunk_state_ = ChunkState::SizeLine;
                break;
            case ChunkState::Trailer: {
                const auto nl = in_.find('\n');
                // Trailer fields are dropped, but their bytes are counted over all lines,
                // including the unfinished one, so that a trailer without an end is refused.
                if (nl == std::string::npos) return in_.size() + trailer_bytes_ > kTrailerLimit ? Decoded::Error : Decoded::NeedMore;
                const bool empty = nl == 0 || (nl == 1 && in_[0] == '\r');
                trailer_bytes_ += nl + 1;
                in_.erase(0, nl + 1);
                if (empty) {
                    chunk_state_ = ChunkState::Done;
                    return Decoded::Done;
                }
                if (trailer_bytes_ > kTrailerLimit) return Decoded::Error;
                break;
            }
            case ChunkState::Done:
                return Decoded::Done;
            }
        }
    }

    HttpServer::Impl& server_;
    asio::any_io_executor strand_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    // Counts each arming and disarming; an expiry acts only if its number is still the current
    // one.
    std::uint64_t timer_generation_ = 0;
    std::list<std::weak_ptr<HttpConnection>>::iterator place_;
    bool closed_ = false;

    // Received but not yet used: it may hold part of a head, of a body and of a following request
    // at the same time.
    std::string in_;
    std::array<char, 16 * 1024> chunk_{};
    std::string out_;
    std::string out_body_;  // a reply's body, sent after out_
    std::size_t lingered_ = 0;

    // The request being answered.
    Framing framing_ = Framing::None;
    std::uint64_t remaining_ = 0;  // of the body (length) or of the current chunk
    ChunkState chunk_state_ = ChunkState::SizeLine;
    std::size_t trailer_bytes_ = 0;
    bool body_started_ = false;
    bool body_done_ = false;
    bool body_broken_ = false;  // past the cap, malformed or cut off: the connection cannot go on
    bool expect_continue_ = false;
    bool continue_sent_ = false;
    bool keep_alive_ = true;
    bool head_only_ = false;
    int minor_version_ = 1;
    std::shared_ptr<BodyWaiter> waiter_;
};

// Keeps at most one accept pending, and each accepted connection starts the next. At the
// connection limit none is started; new clients then wait in the system's queue until
// connection_closed resumes accepting.
void HttpServer::Impl::accept() {
    if (stopping) return;
    if (open >= limits.max_connections) {
        accept_paused = true;
        return;
    }
    // The new socket gets a strand of its own, while this completion runs on the acceptor's
    // strand.
    acceptor.async_accept(asio::make_strand(io), [this](std::error_code ec, tcp::socket socket) {
        if (stopping || ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors, or the client left before it was accepted: try again shortly.
            accept_retry.expires_after(std::chrono::milliseconds(50));
            accept_retry.async_wait([this](std::error_code wait) {
                if (!wait) accept();
            });
            return;
        }
        auto connection = std::make_shared<HttpConnection>(*this, std::move(socket));
        {
            std::lock_guard lock(mutex);
            connection->set_place(connections.insert(connections.end(), connection));
        }
        // Counted before start() is posted, so that a connection that closes at once cannot lower
        // the count before it was raised.
        ++open;
        asio::post(connection->strand(), [connection] { connection->start(); });
        accept();
    });
}

void HttpServer::Impl::connection_closed(std::list<std::weak_ptr<HttpConnection>>::iterator where) {
    {
        std::lock_guard lock(mutex);
        connections.erase(where);
    }
    --open;
    // Posted because accept_paused belongs to that strand. The flag is tested there again, so that
    // two connections closing together do not start two accepts.
    asio::post(accept_strand, [this] {
        if (accept_paused && open < limits.max_connections) {
            accept_paused = false;
            accept();
        }
    });
}

HttpServer::HttpServer(HttpHandler handler, HttpLimits limits)
    : impl_(std::make_shared<Impl>(std::move(handler), limits)) {}

HttpServer::~HttpServer() {
    // Stopping releases handlers blocked on a body, so that the wait can end; it is needed because
    // running handlers still use Impl.
    stop();
    impl_->wait_for_handlers();
}

std::expected<void, int> HttpServer::bind(std::uint16_t port) {
    std::error_code ec;
    tcp::acceptor& acceptor = impl_->acceptor;
    // Listens on the loopback address alone. Port 0 lets the system choose a free one, which
    // port() then tells.
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::error_code ignored;
        // Closed again so that a later bind(), perhaps with another port, can open it afresh.
        acceptor.close(ignored);
        return std::unexpected(ec.value() ? ec.value() : EADDRNOTAVAIL);
    }
    return {};
}

std::uint16_t HttpServer::port() const {
    std::error_code ec;
    const auto endpoint = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

// A serve() called after this finds the acceptor closed and returns at once.
void HttpServer::close_listener() {
    std::error_code ec;
    impl_->acceptor.close(ec);
}

// Blocks the calling thread until the network work has ended; true means that stop() was called.
bool HttpServer::serve() {
    Impl& impl = *impl_;
    if (impl.stopping || !impl.acceptor.is_open()) return impl.stopping;
    impl.work.emplace(impl.io.get_executor());
    asio::post(impl.accept_strand, [&impl] { impl.accept(); });
    std::vector<std::thread> extra;
    // The calling thread is one of the network threads: a setting of 4 starts three more, and 0 or
    // 1 starts none.
    for (unsigned i = 1; i < std::max(1u, impl.limits.network_threads); ++i) extra.emplace_back([&impl] { impl.io.run(); });
    running_ = true;
    impl.io.run();
    for (auto& t : extra) t.join();
    running_ = false;
    return impl.stopping;
}

// Only the first call acts. It asks the network threads to finish and does not wait for them.
void HttpServer::stop() {
    Impl& impl = *impl_;
    if (impl.stopping.exchange(true)) return;
    std::vector<std::shared_ptr<BodyWaiter>> waiting;
    std::vector<std::shared_ptr<HttpConnection>> open;
    {
        std::lock_guard lock(impl.mutex);
        // Strong references are collected under the lock and used after it is released, since the
        // threads they wake may need the same mutex.
        for (auto& w : impl.waiters)
            if (auto waiter = w.lock()) waiting.push_back(std::move(waiter));
        impl.waiters.clear();
        for (auto& c : impl.connections)
            if (auto connection = c.lock()) open.push_back(std::move(connection));
    }
    // Answered directly and not through the strands, so blocked handlers are released even if no
    // network thread is running.
    for (auto& waiter : waiting) waiter->answer(false);
    // The acceptor is in use on its strand, so it is closed there and not from the calling thread.
    asio::post(impl.accept_strand, [&impl] {
        std::error_code ec;
        impl.acceptor.close(ec);
        impl.accept_retry.cancel();
    });
    for (auto& connection : open) asio::post(connection->strand(), [connection] { connection->close(); });
    // Released after the closes are posted: io.run() still carries them out and returns once
    // nothing is left to do.
    impl.work.reset();
}

std::size_t HttpServer::open_connections() const { return impl_->open; }

}  // namespace qm::bridge
