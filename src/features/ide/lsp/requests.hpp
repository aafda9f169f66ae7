#pragma once
// Requests and notifications the front end sends to a running server. The native side adds no
// protocol of its own: the front end drives the handshake and the documents; only the document
// symbols and completion-item resolution are phrased here (lsp_commands).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/ide/lsp_status_records.hpp"

namespace qm::ide {

// A request's outcome: the server's whole answer matched by id, or none when none came in time.
struct IdeLspResponse {
    std::string repo_path;
    std::string language;
    std::uint64_t id = 0;
    std::optional<nlohmann::json> response;
    bool timed_out = false;
};

constexpr auto record_fields(const IdeLspResponse*) {
    using namespace records;
    using R = IdeLspResponse;
    return record<R>("IdeLspResponse", req("repo_path", &R::repo_path), req("language", &R::language),
                     req("id", &R::id), opt("response", &R::response), req("timed_out", &R::timed_out));
}

// A notification's write may take this long before it fails.
inline constexpr std::chrono::milliseconds kLspNotifyTimeout{5000};

// The method trimmed; it must be 1 to 160 bytes without white space or control characters, else
// AppError Invalid "invalid language server method".
std::string validate_lsp_method(std::string_view method);

// A request's time-out: absent 5000 ms, else clamped to 250..30000 ms.
std::chrono::milliseconds lsp_request_timeout(std::optional<std::uint64_t> timeout_ms);

// Sends {"id", "jsonrpc", "method", "params"} (params null when absent) to the running server
// and waits for its answer up to the time-out, which also bounds the write. Ids count from 1 per
// server start. Throws AppError: Invalid "{} language server is not running"; Other "language
// server write failed: {}" (also left in the last-error slot); Io when the exit state cannot be
// read.
IdeLspResponse lsp_send_request(const std::filesystem::path& root, std::string_view language, const std::string& method,
                                const std::optional<nlohmann::json>& params, std::optional<std::uint64_t> timeout_ms);

// Sends {"jsonrpc", "method", "params"} within kLspNotifyTimeout and answers the server's
// status. A server that has exited gets nothing and its status is the answer. Throws as
// lsp_send_request, and the trust record's errors.
LanguageServerStatus lsp_send_notification(const std::filesystem::path& root, std::string_view language,
                                           const std::string& method, const std::optional<nlohmann::json>& params);

}  // namespace qm::ide
