/*
 * Carries Debug Adapter Protocol messages between the sessions and their adapter processes. For
 * each session one detached thread reads stdout, cuts it into messages and routes them: responses
 * go into a table keyed by request number, everything else into the bounded event log; another
 * thread logs stderr lines. A request takes a sequence number under the registry lock, writes its
 * frame under the session's input lock, then waits on the table until its answer, the end of the
 * output or its deadline. The shared state is held by shared pointers, so the threads and waiting
 * requests outlive a session's removal from the registry.
 */
#include "features/ide/debugger/dap_transport.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/debugger/adapters.hpp"
#include "features/ide/tool_runner.hpp"

namespace qm::ide::debugger {
namespace chr = std::chrono;

namespace {

// A line longer than this keeps only its start (the rest is read and dropped): no adapter line
// worth reading is that long, and memory stays bounded whatever an adapter writes.
constexpr std::size_t kLineKeepLimit = 65536;

// True when the bytes are UTF-8, allowing only the very end to stop inside a character (a line
// that was cut there).
bool utf8_allowing_cut_end(std::string_view s, bool cut) {
    if (!cut) return utf8::is_valid(s);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        auto check = utf8::check_sequence(p + i, s.size() - i);
        // A length of 0 means no whole character starts here. That is accepted only if the good
        // bytes reach the end of the text: "ab" plus the first two bytes of a three-byte character
        // passes, the same two bytes followed by "c" do not.
        if (check.length == 0) return check.valid == s.size() - i;
        i += check.length;
    }
    return true;
}

AppError not_utf8() { return AppError::io("stream did not contain valid UTF-8"); }

// The trimmed text after "Content-Length:" as a length: an optional "+" and decimal digits,
// without overflow, at most kMaxDapContentLength.
std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    value = utf8::trim_white_space(value);
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n never wraps. For n = 1844674407370955161 a next digit 5
        // still fits and gives the largest 64-bit value, while a 6 is refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    if (n > kMaxDapContentLength) return std::nullopt;
    return n;
}

// The JSON library stores integers parsed without a minus sign as unsigned, so these need their
// own upper bound; signed ones fit already.
bool is_int64(const Json& v) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return v.is_number_integer();
}

// Tolerates what an adapter may send: a non-object, a missing key or a non-string value all give
// nullopt, so callers need no checks of their own.
std::optional<std::string> string_member(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string trim_end(std::string_view text) {
    // Trimmed at both ends, then given back the blanks it had in front.
    std::string_view trimmed = utf8::trim_white_space(text);
    if (trimmed.empty()) return {};
    // The trimmed view points into `text`, so the pointer difference counts the leading blanks.
    // For "  a b  " it is 2, and the first 2 + 3 bytes give "  a b".
    const auto start = static_cast<std::size_t>(trimmed.data() - text.data());
    return std::string(text.substr(0, start + trimmed.size()));
}

// The log position now: the seq of its last entry (0 before any).
std::uint64_t log_position(SessionEvents& events) {
    std::lock_guard lock(events.lock);
    return events.log.next_seq - 1;
}

}  // namespace

// ---- framing ------------------------------------------------------------------------------

bool DapByteReader::fill() {
    // Overwrites the whole buffer, so it may be called only when every byte in it has been used
    // up. False means the end of the stream; a read error throws.
    auto got = source_(buffer_, sizeof buffer_);
    if (!got) throw AppError::io_errno(got.error());
    pos_ = 0;
    len_ = *got;
    return len_ > 0;
}

std::string DapByteReader::read_line() {
    std::string line;
    for (;;) {
        // An empty result can only mean the end of the stream, since a blank line still carries
        // its newline. Text left without a newline at the end is returned as a last line.
        if (pos_ == len_ && !fill()) return line;
        const char* start = buffer_ + pos_;
        const char* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
        const std::size_t take = nl ? static_cast<std::size_t>(nl - start) + 1 : len_ - pos_;
        // Beyond the limit the bytes are still consumed below but no longer stored, so the next
        // line starts in the right place.
        if (line.size() < kLineKeepLimit) line.append(start, std::min(take, kLineKeepLimit - line.size()));
        pos_ += take;
        if (nl) {
            if (line.back() != '\n') line.push_back('\n');  // a cut line still ends where it ended
            return line;
        }
    }
}

// Takes what is left in the buffer first, then reads on. A count of 0 succeeds without touching
// the stream; false means the stream ended early, with `out` holding a part.
bool DapByteReader::read_exact(std::string& out, std::size_t n) {
    out.clear();
    // Reserves the full size at once; the caller's length has already been held to
    // kMaxDapContentLength.
    out.reserve(n);
    while (out.size() < n) {
        if (pos_ == len_ && !fill()) return false;
        const std::size_t take = std::min(n - out.size(), len_ - pos_);
        out.append(buffer_ + pos_, take);
        pos_ += take;
    }
    return true;
}

// Reads one header block and the body it announces, such as "Content-Length: 2", a blank line and
// "{}". Nullopt is the end of the stream before a body; anything malformed throws.
std::optional<Json> dap_read_message(DapByteReader& reader) {
    std::optional<std::uint64_t> length;
    for (;;) {
        std::string line = reader.read_line();
        if (line.empty()) return std::nullopt;  // end of stream, also inside the header block
        const bool cut = line.size() >= kLineKeepLimit;
        if (!utf8_allowing_cut_end(line, cut)) throw not_utf8();
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        // The blank line ends the headers. Other headers are skipped, and if the length is given
        // twice the later one counts.
        if (line.empty()) break;
        constexpr std::string_view kHeader = "Content-Length:";
        if (line.size() >= kHeader.size() && std::string_view(line).substr(0, kHeader.size()) == kHeader) {
            auto value = parse_content_length(std::string_view(line).substr(kHeader.size()));
            if (!value) throw AppError::other(fmt::format("invalid DAP Content-Length header: {}", line));
            length = *value;
        }
    }
    if (!length) throw AppError::other("DAP message missing Content-Length header");
    std::string body;
    if (!reader.read_exact(body, static_cast<std::size_t>(*length)))
        throw AppError::io("end of stream inside a DAP message body");
    try {
        return Json::parse(body);
    } catch (const Json::exception& e) {
        std::string_view what = e.what();
        // Drops the library's own prefix, so "[json.exception.parse_error.101] parse error"
        // becomes "parse error".
        if (auto close = what.find("] "); what.starts_with("[json.exception") && close != std::string_view::npos)
            what.remove_prefix(close + 2);
        throw AppError::json(std::string(what));
    }
}

// The length counts bytes, not characters: a body holding one two-byte letter between quotes is
// announced as 4.
std::string dap_frame(std::string_view body) {
    std::string out = fmt::format("Content-Length: {}\r\n\r\n", body.size());
    out.append(body);
    return out;
}

std::string truncate_with_ellipsis(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    // The three dots come on top of the limit, and the cut is left to truncate_utf8 so that no
    // character is split.
    return truncate_utf8(text, max_bytes).text + "...";
}

// ---- the log and routing ------------------------------------------------------------------

void dap_push_event(SessionEvents& events, std::string_view session_id, std::string kind, std::string name,
                    std::optional<std::string> text, std::optional<Json> body) {
    try {
        DebugEvent entry;
        entry.session_id = std::string(session_id);
        entry.kind = std::move(kind);
        entry.name = std::move(name);
        entry.text = std::move(text);
        entry.body = std::move(body);
        entry.timestamp = time_text::utc_now_rfc3339();
        {
            // The number is given and the entry appended under one lock, so the log stays in
            // rising seq order. Entries dropped from the front do not free their numbers, so a seq
            // stays a lasting position.
            std::lock_guard lock(events.lock);
            entry.seq = events.log.next_seq++;
            events.log.entries.push_back(std::move(entry));
            while (events.log.entries.size() > kEventLogLimit) events.log.entries.pop_front();
        }
        // Waiters are woken after the lock is released, so they do not wake only to block on it.
        events.appended.notify_all();
    } catch (...) {
        // Out of memory: the entry is lost, the session goes on.
    }
}

namespace {

struct EventClass {
    std::string kind;
    std::optional<std::string> text;
};

// Chooses the log kind and the readable text from the event's name. `body` may be null; a null
// JSON value then stands in and the member lookups find nothing.
EventClass classify_event(const std::string& name, const Json* body) {
    const Json none;
    const Json& b = body ? *body : none;
    if (name == "output") {
        auto output = string_member(b, "output");
        if (!output) return {"console", std::nullopt};
        // Only trailing white space goes, so the indentation of program output survives.
        return {"console", truncate_with_ellipsis(trim_end(*output), kAdapterTextLimit)};
    }
    if (name == "stopped") {
        auto reason = string_member(b, "reason");
        return {"execution", reason ? std::optional(fmt::format("Stopped: {}", *reason)) : std::nullopt};
    }
    if (name == "continued") return {"execution", "Continued"};
    if (name == "exited") {
        if (b.is_object()) {
            auto code = b.find("exitCode");
            if (code != b.end() && is_int64(*code)) {
                // Printed by stored type, so 3 gives "Exited with 3" and -1 gives "Exited with
                // -1". A code outside the signed 64-bit range or of another type gives plain
                // "Exited".
                const std::string digits =
                    code->is_number_unsigned() ? std::to_string(code->get<std::uint64_t>())
                                               : std::to_string(code->get<std::int64_t>());
                return {"lifecycle", fmt::format("Exited with {}", digits)};
            }
        }
        return {"lifecycle", "Exited"};
    }
    if (name == "terminated") return {"lifecycle", "Terminated"};
    const std::string generic = fmt::format("DAP event {}", name);
    if (name == "process") return {"lifecycle", generic};
    if (name == "thread" || name == "module" || name == "loadedSource" || name == "breakpoint")
        return {"debug-state", generic};
    if (name == "progressStart" || name == "progressUpdate" || name == "progressEnd") return {"progress", generic};
    return {"event", generic};
}

}  // namespace

void dap_route_message(std::string_view session_id, const Json& message, PendingResponses& pending,
                       SessionEvents& events) {
    try {
        // Looked up with contains first, because indexing a const JSON object with a missing key
        // is undefined behaviour.
        const Json* type = message.is_object() && message.contains("type") ? &message["type"] : nullptr;
        const std::string kind = type && type->is_string() ? type->get<std::string>() : std::string();
        if (kind == "response") {
            auto seq = message.find("request_seq");
            if (seq == message.end() || !seq->is_number_integer()) return;
            // A negative number can match no request, and read as unsigned it would turn into a
            // huge one.
            if (!seq->is_number_unsigned() && seq->get<std::int64_t>() < 0) return;
            {
                std::lock_guard lock(pending.lock);
                const auto request_seq = seq->get<std::uint64_t>();
                // The request gave up waiting, so nobody would ever take this answer out of the
                // table. Erasing the mark at the same time keeps both collections from growing.
                if (pending.abandoned.erase(request_seq) > 0) return;
                pending.by_request_seq.insert_or_assign(request_seq, message);
            }
            // Every waiter is woken, since several requests may share this condition and each must
            // look for its own number.
            pending.arrived.notify_all();
            return;
        }
        if (kind == "request") {
            std::string command = string_member(message, "command").value_or("request");
            std::optional<Json> arguments;
            if (message.contains("arguments")) arguments = message["arguments"];
            // Must be formatted before `command` is moved into the call below.
            std::string text = fmt::format("Adapter requested {}", command);
            dap_push_event(events, session_id, "adapter-request", std::move(command), std::move(text),
                           std::move(arguments));
            return;
        }
        if (kind == "event") {
            std::string name = string_member(message, "event").value_or("event");
            std::optional<Json> body;
            if (message.contains("body")) body = message["body"];
            // Classified while `body` is still in place; the result holds its own strings, so the
            // body can then be moved into the log.
            EventClass c = classify_event(name, body ? &*body : nullptr);
            dap_push_event(events, session_id, std::move(c.kind), std::move(name), std::move(c.text), std::move(body));
            return;
        }
        dap_push_event(events, session_id, "protocol", "message", "Adapter sent an unclassified DAP message", message);
    } catch (...) {
        // Out of memory while copying: the message is dropped.
    }
}

// ---- the reader threads -------------------------------------------------------------------

void dap_stdout_reader(const std::string& session_id, DapByteReader& reader, PendingResponses& pending,
                       SessionEvents& events, LastError& last_error) {
    // Runs until the output ends or fails. A failed read, header or body also ends it, as the
    // start of the next message can no longer be relied on. A plain end of the stream is not
    // recorded as an error.
    for (;;) {
        std::optional<Json> message;
        try {
            message = dap_read_message(reader);
        } catch (const AppError& e) {
            std::string text = fmt::format("debug adapter stdout read failed: {}", e.text());
            {
                std::lock_guard lock(last_error.lock);
                // Copied here because the same text is moved into the log just below.
                last_error.text = text;
            }
            dap_push_event(events, session_id, "protocol", "read-error", std::move(text));
            return;
        } catch (...) {
            // Nothing may leave this function as an exception: it runs on a detached thread, where
            // that would end the whole process.
            return;
        }
        if (!message) return;
        dap_route_message(session_id, *message, pending, events);
    }
}

void dap_stderr_reader(const std::string& session_id, DapByteReader& reader, SessionEvents& events,
                       LastError& last_error) {
    for (;;) {
        std::string line;
        try {
            line = reader.read_line();
            if (line.empty()) return;
            const bool cut = line.size() >= kLineKeepLimit;
            // The line ending goes before the UTF-8 check, so a character split at the length
            // limit is the last thing in the text, where the check accepts it.
            if (line.back() == '\n') line.pop_back();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!utf8_allowing_cut_end(line, cut)) throw not_utf8();
        } catch (const AppError& e) {
            dap_push_event(events, session_id, "stderr", "stderr-error",
                           fmt::format("debug adapter stderr read failed: {}", e.payload()));
            return;
        } catch (...) {
            return;
        }
        std::string text = truncate_with_ellipsis(line, kAdapterTextLimit);
        {
            std::lock_guard lock(last_error.lock);
            // Each line replaces the one before, so last_error holds the adapter's newest stderr
            // line; earlier ones remain in the log.
            last_error.text = text;
        }
        dap_push_event(events, session_id, "stderr", "stderr", std::move(text));
    }
}

namespace {

ReadSome pipe_source(const std::shared_ptr<process::PipeEnd>& end) {
    // The closure shares ownership of the pipe end, which therefore lives as long as the reader
    // built on it.
    return [end](char* buf, std::size_t size) { return end->read_some(buf, size); };
}

// A thread that cannot be started leaves the session without its reader: the program cannot go
// on sensibly, as every request to it would wait out its time.
template <class F>
void detached(F work) {
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        fmt::print(stderr, "failed to spawn thread\n");
        std::abort();
    }
}

}  // namespace

void spawn_dap_stdout_thread(std::string session_id, process::PipeEnd out, std::shared_ptr<PendingResponses> pending,
                             std::shared_ptr<SessionEvents> events, std::shared_ptr<LastError> last_error) {
    auto end = std::make_shared<process::PipeEnd>(std::move(out));
    detached([id = std::move(session_id), end, pending = std::move(pending), events = std::move(events),
              last_error = std::move(last_error)] {
        DapByteReader reader(pipe_source(end));
        dap_stdout_reader(id, reader, *pending, *events, *last_error);
        end->close();
        {
            std::lock_guard lock(pending->lock);
            // Set after the reader has returned, so every answer it read is already in the table.
            // The lock matters: without it a waiter could test the flag, miss this change and the
            // wake-up, and sleep until its deadline.
            pending->closed = true;
        }
        pending->arrived.notify_all();
    });
}

void spawn_dap_stderr_thread(std::string session_id, process::PipeEnd err, std::shared_ptr<SessionEvents> events,
                             std::shared_ptr<LastError> last_error) {
    auto end = std::make_shared<process::PipeEnd>(std::move(err));
    detached([id = std::move(session_id), end, events = std::move(events), last_error = std::move(last_error)] {
        DapByteReader reader(pipe_source(end));
        dap_stderr_reader(id, reader, *events, *last_error);
        end->close();
    });
}

// ---- requests -----------------------------------------------------------------------------

namespace {

// Letters, digits, "-", "/" and "_": "stackTrace" passes, "stack trace" does not.
bool command_char_ok(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == '_';
}

std::uint64_t clamp_wait(std::optional<std::uint64_t> timeout_ms) {
    if (!timeout_ms) return kDefaultRequestWaitMs;
    // Holds a given wait between 1 and 60 seconds: 200 becomes 1000, 2500 stays, 90000 becomes
    // 60000.
    return std::clamp<std::uint64_t>(*timeout_ms, 1000, 60000);
}

}  // namespace

// Sends a request without waiting for the answer, which dap_await_response collects later. The
// trust gate and the command checks come first, so a refused request uses up no sequence number.
PostedRequest dap_post_request(std::string_view session_id, std::string_view command, std::optional<Json> arguments,
                               std::optional<std::uint64_t> timeout_ms) {
    const std::string repo = session_repo_path(session_id);
    require_debug_trust(debugger_repo_root(repo), "debugger adapter command");
    if (utf8::trim_white_space(command).empty()) throw AppError::invalid("DAP command is required");
    if (!std::all_of(command.begin(), command.end(), command_char_ok))
        throw AppError::invalid(fmt::format("DAP command '{}' contains unsupported characters", command));

    PostedRequest posted;
    posted.session_id = std::string(session_id);
    posted.command = std::string(command);
    posted.wait = chr::milliseconds(clamp_wait(timeout_ms));
    std::shared_ptr<SessionStdin> input;
    std::shared_ptr<SessionEvents> events;
    {
        auto& registry = debug_session_registry();
        std::lock_guard lock(registry.lock);
        auto it = registry.sessions.find(posted.session_id);
        if (it == registry.sessions.end())
            throw AppError::invalid(fmt::format("debug session '{}' not found", session_id));
        DebugSessionEntry& entry = it->second;
        // Numbers are taken under the registry lock, so no two requests of a session share one;
        // the answer is matched by this number alone.
        posted.seq = entry.next_seq++;
        entry.last_activity_at = time_text::utc_now_rfc3339();
        entry.last_activity = chr::steady_clock::now();
        // Copies of the shared pointers, so the rest can run without the registry lock and still
        // works if the session is erased meanwhile.
        input = entry.input;
        events = entry.events;
        posted.pending = entry.pending;
    }
    // Read before the write, so every event the request causes has a higher number. debug_control
    // relies on this to tell an old stop from a new one.
    posted.events_before_send = log_position(*events);

    // Absent or null arguments are sent as an empty object.
    Json request = {{"arguments", arguments && !arguments->is_null() ? *arguments : Json::object()},
                    {"command", posted.command},
                    {"seq", posted.seq},
                    {"type", "request"}};
    std::string body;
    try {
        // Serialising throws when a string is not valid UTF-8, for example in an expression;
        // nothing has been written by then.
        body = request.dump();
    } catch (const Json::exception& e) {
        throw AppError::json(e.what());
    }
    const std::string frame = dap_frame(body);
    // The write happens outside the registry lock: an adapter that stops reading holds up only
    // this session's requests, and only until the request's own wait is over.
    std::lock_guard lock(input->lock);
    std::size_t written = 0;
    auto wrote = input->end.write_all(frame, chr::steady_clock::now() + posted.wait, &written);
    if (!wrote) {
        // Half a frame on the stream would garble every later message: close it instead.
        if (written > 0) input->end.close();
        throw AppError::io_errno(wrote.error());
    }
    return posted;
}

DapResponse dap_await_response(const PostedRequest& posted) {
    PendingResponses& pending = *posted.pending;
    // Counted from here, not from the send: a slow write does not eat into the time for the
    // answer.
    const auto deadline = chr::steady_clock::now() + posted.wait;
    std::unique_lock lock(pending.lock);
    for (;;) {
        // The table is looked at before the closed flag and the clock, so an answer that arrived
        // just before the output ended is still delivered.
        auto it = pending.by_request_seq.find(posted.seq);
        if (it != pending.by_request_seq.end()) {
            Json message = std::move(it->second);
            // The answer is taken out, so a posted request can be awaited only once.
            pending.by_request_seq.erase(it);
            lock.unlock();
            DapResponse out;
            out.session_id = posted.session_id;
            out.command = posted.command;
            const Json& r = message;
            auto success = r.find("success");
            // A missing or non-boolean "success" counts as failure.
            out.success = success != r.end() && success->is_boolean() && success->get<bool>();
            out.message = string_member(r, "message");
            if (auto body = r.find("body"); body != r.end()) out.body = *body;
            out.events_before_send = posted.events_before_send;
            // Moved last, because `r` refers to this message and the members above are copied from
            // it.
            out.response = std::move(message);
            return out;
        }
        // An adapter whose output has ended cannot answer: waiting out the time would only hold
        // the user up.
        if (pending.closed)
            throw AppError::other(fmt::format("debug adapter request '{}' got no answer: the adapter's output ended", posted.command));
        if (chr::steady_clock::now() >= deadline ||
            pending.arrived.wait_until(lock, deadline) == std::cv_status::timeout) {
            // The answer may have come in just as the time ran out; one more turn of the loop then
            // picks it up.
            if (pending.by_request_seq.contains(posted.seq)) continue;
            // Tells dap_route_message to drop the answer if it still comes. Marked under the same
            // lock as the check above, so no answer can slip in between.
            pending.abandoned.insert(posted.seq);
            throw AppError::other(fmt::format("debug adapter request '{}' timed out after {} ms", posted.command,
                                              posted.wait.count()));
        }
    }
}

DapResponse dap_send_request(std::string_view session_id, std::string_view command, std::optional<Json> arguments,
                             std::optional<std::uint64_t> timeout_ms) {
    return dap_await_response(dap_post_request(session_id, command, std::move(arguments), timeout_ms));
}

}  // namespace qm::ide::debugger
