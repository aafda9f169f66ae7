/*
 * Turns JSON values into length-prefixed frames and back. Writing builds the whole frame in memory
 * first, then sends it in one call under a deadline. Reading takes header lines from a shared
 * buffer until an empty line, then gathers exactly the announced number of body bytes, first from
 * what is buffered and then straight from the pipe. The reader's position therefore rests at the
 * start of the next message after each complete body.
 */
#include "features/ide/lsp/framing.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::ide {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::optional<std::uint64_t> lsp_content_length(std::string_view line) {
    constexpr std::string_view name = "Content-Length:";
    if (line.size() < name.size() || !line.starts_with(name)) return std::nullopt;
    std::string_view value = utf8::trim_white_space(line.substr(name.size()));
    // One sign is dropped: "+12" gives 12, while "++12" fails in the loop at the second "+".
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so n cannot overflow. With the cap 67108864 and n at 6710886,
        // a digit 4 gives the limit 6710886 and passes; a digit 5 gives 6710885 and is refused.
        if (n > (kLspMaxBodyBytes - digit) / 10) return std::nullopt;  // past the cap, overflow included
        n = n * 10 + digit;
    }
    return n;
}

std::string frame_lsp_message(const nlohmann::json& message) {
    std::string body = message.dump();
    return fmt::format("Content-Length: {}\r\n\r\n", body.size()) + body;
}

std::expected<void, LspWriteFailure> write_lsp_message(process::PipeEnd& out, const nlohmann::json& message,
                                                       Clock::time_point deadline) {
    std::string frame;
    try {
        // dump() throws on strings that are not valid UTF-8. Nothing has been sent by then, so the
        // failure is not torn and the stream stays usable.
        frame = frame_lsp_message(message);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(LspWriteFailure{fmt::format("could not encode language server message: {}", e.what())});
    }
    std::size_t written = 0;
    auto r = out.write_all(frame, deadline, &written);
    if (r) return {};
    LspWriteFailure failure;
    failure.torn = written > 0;
    if (r.error() == ETIMEDOUT) failure.timed_out = true;
    else failure.text = os_error_text(r.error());
    return std::unexpected(std::move(failure));
}

// Overwrites the buffer from its start, so it may be called only when pos_ equals len_. False
// means end of file.
std::expected<bool, std::string> LspMessageReader::fill() {
    auto n = in_.read_some(buf_.data(), buf_.size());
    if (!n) return std::unexpected(os_error_text(n.error()));
    pos_ = 0;
    len_ = *n;
    return *n > 0;
}

std::expected<std::optional<std::string>, std::string> LspMessageReader::read_line(std::size_t& header_bytes) {
    std::string line;
    for (;;) {
        if (pos_ == len_) {
            auto more = fill();
            if (!more) return std::unexpected(more.error());
            // End of file drops a line already begun, which is how a stream cut inside a header
            // ends quietly.
            if (!*more) return std::nullopt;
        }
        const char* start = buf_.data() + pos_;
        const auto* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
        const std::size_t take = nl ? static_cast<std::size_t>(nl - start) + 1 : len_ - pos_;
        header_bytes += take;
        // The caller's counter runs over the whole header block, so many short lines reach the
        // limit just as one long line does.
        if (header_bytes > kLspMaxHeaderBytes) return std::unexpected("language server header block too long");
        line.append(start, take);
        pos_ += take;
        if (nl) break;
    }
    // Checked on the joined line, since a character of several bytes may be split between two
    // fills.
    if (!utf8::is_valid(line)) return std::unexpected("stream did not contain valid UTF-8");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

std::expected<std::optional<nlohmann::json>, std::string> LspMessageReader::next() {
    std::optional<std::uint64_t> length;
    std::size_t header_bytes = 0;
    for (;;) {
        auto line = read_line(header_bytes);
        if (!line) return std::unexpected(line.error());
        if (!*line) return std::nullopt;
        if ((*line)->empty()) break;
        const std::string& text = **line;
        // The last such header wins, even when its value is unusable: a bad second one clears a
        // good first one.
        if (text.size() >= 15 && text.starts_with("Content-Length:")) length = lsp_content_length(text);
    }
    if (!length) return std::unexpected("language server message missing Content-Length");

    std::string body;
    // The parser has already capped the length, so this reserves at most kLspMaxBodyBytes.
    body.reserve(static_cast<std::size_t>(*length));
    // For example, a 25-byte header announcing 10000 bytes in a full 8192-byte buffer leaves 8167
    // body bytes here and 1833 for the loop.
    const std::size_t buffered = std::min<std::size_t>(len_ - pos_, static_cast<std::size_t>(*length));
    body.append(buf_.data() + pos_, buffered);
    pos_ += buffered;
    while (body.size() < *length) {
        // Asking for no more than the missing bytes leaves the following message in the pipe.
        const std::size_t want = static_cast<std::size_t>(*length) - body.size();
        const std::size_t at = body.size();
        body.resize(at + want);
        auto n = in_.read_some(body.data() + at, want);
        if (!n) return std::unexpected(os_error_text(n.error()));
        // Unlike in a header block, an end of file inside a body is an error.
        if (*n == 0) return std::unexpected("failed to fill whole buffer");
        body.resize(at + *n);
    }
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(fmt::format("invalid language server JSON: {}", e.what()));
    }
}

}  // namespace qm::ide
