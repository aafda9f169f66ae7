#pragma once
// The process-wide registry of language servers: at most one per repository and language,
// started on demand, watched by two threads of their own (the reader of standard output and the
// pump of standard error), and kept until the program ends or a start replaces one that exited.
//
// Locks: the registry lock guards the map and each entry's own fields (its request counter, its
// child). The parts the threads share sit in the entry's channel, each behind a lock of its own
// taken alone. Nothing is ever written to a server under the registry lock: a server that stops
// reading blocks only the writers of its own channel, and each of them for no longer than its
// time-out.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/platform/process.hpp"
#include "features/ide/lsp_status_records.hpp"

namespace qm::ide {

// One message a server sent on its own: a request (it has an "id", whatever its value) or a
// notification.
struct LanguageServerEvent {
    std::string repo_path;
    std::string language;
    std::string kind;      // "request" or "notification"
    std::string category;  // the method's family: "diagnostics", "progress", "window", ...
    std::string method;
    std::string received_at;
    std::optional<nlohmann::json> id;
    std::optional<nlohmann::json> params;
    std::uint64_t sequence = 0;
};

inline constexpr std::size_t kLspEventLimit = 500;
inline constexpr std::size_t kLspDiagnosticsPerDocument = 2000;

// What a server's threads share with its registry entry. Each part has its own lock; none is
// held while another is taken.
struct LanguageServerChannel {
    std::string repo_path;  // the root's display text
    std::string language;
    std::filesystem::path root;

    // The server's standard input: one whole message at a time. A writer waits for the lock and
    // writes within its own time-out; a message cut short closes the input for good (the stream
    // could not be read past it), and `input_closed` says why.
    std::timed_mutex input_lock;
    process::PipeEnd input;
    std::optional<std::string> input_closed;

    // The latest problem worth showing: a standard-error line, a read or write failure, the exit.
    std::mutex error_lock;
    std::optional<std::string> last_error;
    // The reader met output it could not read past: no answer can reach a caller any more, so
    // the server counts as crashed even while its process lives.
    bool output_unreadable = false;

    // The requests waiting for their answers, by id: the reader files an answer only under an id
    // that is waited for, and drops every other.
    std::mutex pending_lock;
    std::condition_variable pending_filed;
    std::map<std::uint64_t, std::optional<nlohmann::json>> pending;

    std::mutex event_lock;
    std::deque<LanguageServerEvent> events;
    std::uint64_t event_sequence = 0;

    // The newest diagnostics per document URI.
    std::mutex diagnostics_lock;
    std::map<std::string, LanguageServerDiagnostics> diagnostics;

    std::mutex activity_lock;
    std::string activity_text;
    std::chrono::steady_clock::time_point activity_at;

    void set_last_error(std::string text);
    // The reader's end on output it cannot read: the reason shown, the server crashed.
    void set_read_failure(std::string text);
    // The activity record set to now.
    void touch_activity();
    // Writes one message within `timeout` (the wait for the input lock included). The failure
    // text: "timed out after {} ms", the system's error, or why the input was closed.
    std::expected<void, std::string> send(const nlohmann::json& message, std::chrono::milliseconds timeout);
};

// One running or exited server.
struct LanguageServerProcess {
    std::string repo_path;
    std::string language;
    LanguageServerCommand command;
    std::string started_at;
    std::shared_ptr<LanguageServerChannel> channel;
    std::uint64_t request_counter = 0;  // the last request id used
    std::unique_ptr<process::PipedChild> child;
    std::uint32_t restart_count = 0;
};

struct LanguageServerRegistry {
    std::mutex lock;
    std::map<std::string, LanguageServerProcess> entries;  // by lsp_registry_key
};

// The one registry, created on first use and kept until the program ends.
LanguageServerRegistry& language_server_registry();

// The root's display text (invalid UTF-8 as U+FFFD), U+001F, the language.
std::string lsp_registry_key(const std::filesystem::path& root, std::string_view language);

struct LanguageServerExit {
    std::string status;                   // "running" or "crashed"
    std::optional<std::int32_t> exit_code;  // when it exited normally
};

// Asks, without waiting, whether the server has exited (or its output could not be read past,
// which counts as crashed without an exit code); the first time it is found so, an empty
// last-error slot gets "language server exited with code {}" or "language server exited without
// an exit code". Call with the registry lock held. Throws AppError Io when the system cannot
// tell.
LanguageServerExit language_server_exit_status(LanguageServerProcess& entry);

// The status of an entry (registry lock held), with the caller's trust flag.
LanguageServerStatus registered_language_server_status(LanguageServerProcess& entry, bool trusted);

// The status of a language without an entry: "stopped" with the command that would start, or
// "missing" with "no default {} language server command was found".
LanguageServerStatus stopped_language_server_status(const std::filesystem::path& root, std::string_view language,
                                                    bool trusted);

// Starts the language's server for a canonical root unless one runs; a server that exited is
// replaced and its restart count raised. Without a server command: the "missing" status, and no
// entry. Throws AppError: the trust record's errors; Other "failed to start {} language server:
// {}"; Io when the exit state cannot be read.
LanguageServerStatus start_language_server(const std::filesystem::path& root, std::string_view language);

// The same with a given command (a server the resolution table does not list, such as one a
// test drives under a language name of its own).
LanguageServerStatus start_language_server_with(const std::filesystem::path& root, std::string_view language,
                                                const LanguageServerCommand& command);

}  // namespace qm::ide
