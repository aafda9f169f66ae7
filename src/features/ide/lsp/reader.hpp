#pragma once
// The two threads every started server gets. The reader takes the server's messages off its
// standard output: answers go to the request waiting for them, messages of the server's own go
// to the event queue (published diagnostics to the diagnostics cache too), and the server's
// requests are answered at once with fixed replies (a workspace edit is always refused). The
// pump keeps the last line of standard error for the status.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/platform/process.hpp"
#include "features/ide/lsp/registry.hpp"

namespace qm::ide {

// The reader thread's body: runs until standard output ends (quietly) or fails (the last-error
// slot then reads "language server read failed: {}").
void lsp_reader_loop(std::shared_ptr<LanguageServerChannel> channel, process::PipeEnd output);

// The stderr pump's body: every non-blank line, trimmed and cut to 200 bytes, replaces the
// last-error slot, until end of file.
void pump_language_server_stderr(std::shared_ptr<LanguageServerChannel> channel, process::PipeEnd errors);

// One message off the wire, as the reader handles it (for tests that feed messages directly).
void handle_lsp_message(LanguageServerChannel& channel, const nlohmann::json& message);

// The answer to a server's request for a server of `language`: {"id", "jsonrpc": "2.0",
// "result"}. "workspace/applyEdit" is refused, "workspace/workspaceFolders" gets [], and
// "workspace/configuration" one value per item: null, except that the css, json and html servers
// get their validation switched on (they report no problem when asked with null); any other
// method gets null.
nlohmann::json build_lsp_reply(std::string_view language, std::string_view method, const nlohmann::json& message,
                               const nlohmann::json& id);

// The family of a server message's method: "diagnostics", "progress", "window", "telemetry",
// "workspace", "client" or "protocol".
std::string_view lsp_event_category(std::string_view method);

// The path below the root a document URI names ("/"-joined, "" for the root itself); nothing
// when it is no file URI on this host or lies outside the root.
std::optional<std::string> lsp_uri_rel_path(const std::filesystem::path& root, std::string_view uri);

}  // namespace qm::ide
