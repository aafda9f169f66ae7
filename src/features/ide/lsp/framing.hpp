#pragma once
// The Language Server Protocol's framing over a child's standard streams: each message is a
// header block ("Content-Length: N", any other header ignored, an empty line) and a body of N
// bytes holding one JSON value in UTF-8.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/platform/process.hpp"

namespace qm::ide {

// A body longer than this counts as one without a length: a server that announces a gigabyte
// does not make the program set aside a gigabyte.
inline constexpr std::uint64_t kLspMaxBodyBytes = 64ull * 1024 * 1024;
// A header block longer than this ends the stream as damaged.
inline constexpr std::size_t kLspMaxHeaderBytes = 64 * 1024;

// The body length one header line sets: a line of at least 15 bytes beginning "Content-Length:"
// (that case, no space before the colon) whose rest, trimmed, is an unsigned decimal that may
// begin with "+" and is at most kLspMaxBodyBytes. Nothing for any other line, or a value that is
// empty, a lone sign, holds another character, overflows or is too large.
std::optional<std::uint64_t> lsp_content_length(std::string_view line);

// "Content-Length: N\r\n\r\n" and the compact JSON text of `message`.
std::string frame_lsp_message(const nlohmann::json& message);

// Why a message did not go in.
struct LspWriteFailure {
    std::string text;        // "could not encode language server message: {}" or the system's error
    bool timed_out = false;  // the deadline passed first (`text` is then empty)
    bool torn = false;       // part of it went in, which leaves the stream unusable
};

// Writes one framed message before `deadline`.
std::expected<void, LspWriteFailure> write_lsp_message(process::PipeEnd& out, const nlohmann::json& message,
                                                       std::chrono::steady_clock::time_point deadline);

// Reads framed messages from a server's standard output through one 8192-byte buffer.
class LspMessageReader {
public:
    explicit LspMessageReader(process::PipeEnd& in) : in_(in) {}

    // The next message; nothing at end of file (also in the middle of a header block); a failure
    // text otherwise: "stream did not contain valid UTF-8", "language server message missing
    // Content-Length", "language server header block too long", "failed to fill whole buffer",
    // "invalid language server JSON: {}" or the system's read error.
    std::expected<std::optional<nlohmann::json>, std::string> next();

private:
    // One header line without its line end; nothing at end of file.
    std::expected<std::optional<std::string>, std::string> read_line(std::size_t& header_bytes);
    std::expected<bool, std::string> fill();

    process::PipeEnd& in_;
    std::array<char, 8192> buf_{};
    std::size_t pos_ = 0, len_ = 0;
};

}  // namespace qm::ide
