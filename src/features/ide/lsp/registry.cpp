/*
 * Starts language servers, keeps at most one entry per repository and language, and reports their
 * state. A start holds the registry's lock while it looks up the key, returns a running server as
 * it is, or replaces a dead one by a newly spawned process. The registry entry owns the child; its
 * channel is shared with two detached threads that fill it. Senders go through the channel's timed
 * input lock, and a status is gathered from the child's exit state and the channel's separately
 * locked fields.
 */
#include "features/ide/lsp/registry.hpp"

#include <sys/stat.h>

#include <limits>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "features/ide/lsp/framing.hpp"
#include "features/ide/lsp/reader.hpp"
#include "features/ide/lsp/server_command.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/trust.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

std::string now_text() {
    return time_text::utc_offset_text(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

// Sizes beyond the 32-bit range are reported as the maximum instead of being cut to their low
// bits.
template <class T>
std::uint32_t count32(const T& container) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(container.size(), std::numeric_limits<std::uint32_t>::max()));
}

// A negative duration gives 0, as converting it to an unsigned number would produce a huge one.
std::uint64_t saturating_ms(Clock::duration d) {
    if (d < Clock::duration::zero()) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return static_cast<std::uint64_t>(ms);
}

// The program to start: a bare name (found on PATH) by the path it was found at, so that what
// runs is what the status showed and no folder inside the repository can stand in for it.
std::expected<std::string, int> program_for(const fs::path& root, const std::string& program) {
    // A name with a "/" in it is taken as a path and passed on unchanged; only bare names are
    // looked up.
    if (program.find('/') != std::string::npos) return program;
    auto found = command_on_path(program, root);
    if (!found) return std::unexpected(ENOENT);
    return found->string();
}

// Spawns the server and its two threads; the entry is the caller's to register.
LanguageServerProcess spawn_server(const fs::path& root, std::string_view language, const LanguageServerCommand& command) {
    // Builds the error without throwing it, so that the throw stands visibly at each place that
    // fails.
    auto fail = [&](std::string why) {
        return AppError::other(fmt::format("failed to start {} language server: {}", language, why));
    };
    // This test must come before front(), which is undefined on an empty list.
    if (command.command.empty()) throw fail(os_error_text(ENOENT));
    auto program = program_for(root, command.command.front());
    if (!program) throw fail(os_error_text(program.error()));

    process::Command cmd;
    cmd.program = std::move(*program);
    cmd.args.assign(command.command.begin() + 1, command.command.end());
    cmd.cwd = root;
    // Keeps git and its credential manager from asking questions: the server's standard input
    // carries the protocol, so nobody could answer a prompt there.
    cmd.env = {{"GIT_TERMINAL_PROMPT", "0"}, {"GCM_INTERACTIVE", "Never"}};
    // What the server starts (a compiler service, workers) ends with it.
    cmd.end_group_with_child = true;
    auto child = process::PipedChild::start(cmd);
    if (!child) throw fail(os_error_text(child.error().code));

    // The fields are filled in before the threads start, so no lock is needed yet; once the reader
    // runs, the shared state has to be reached under its locks.
    auto channel = std::make_shared<LanguageServerChannel>();
    channel->repo_path = path_to_lossy_string(root);
    channel->language = std::string(language);
    channel->root = root;
    channel->input = (*child)->take_stdin();
    const std::string started = now_text();
    channel->activity_text = started;
    channel->activity_at = Clock::now();

    process::PipeEnd output = (*child)->take_stdout();
    process::PipeEnd errors = (*child)->take_stderr();
    try {
        // Detached, so nobody joins it: it ends with its pipe, and its copy of the pointer keeps
        // the channel valid until then.
        std::thread(lsp_reader_loop, channel, std::move(output)).detach();
    } catch (const std::system_error& e) {
        throw fail(fmt::format("its reader thread could not start: {}", e.what()));  // the child goes with `child`
    }
    try {
        std::thread(pump_language_server_stderr, channel, std::move(errors)).detach();
    } catch (const std::system_error& e) {
        // The reader already runs: it ends when the child, killed with `child`, closes its output.
        throw fail(fmt::format("its standard-error thread could not start: {}", e.what()));
    }

    LanguageServerProcess entry;
    entry.repo_path = channel->repo_path;
    entry.language = std::string(language);
    entry.command = command;
    entry.started_at = started;
    entry.channel = std::move(channel);
    entry.child = std::move(*child);
    return entry;
}

// Lookup, spawn and insertion happen under one hold of the lock; otherwise two callers could both
// find no server and start one each. Starts for other keys wait meanwhile.
LanguageServerStatus start_locked(const fs::path& root, std::string_view language,
                                  const LanguageServerCommand& command, bool trusted) {
    const std::string key = lsp_registry_key(root, language);
    LanguageServerRegistry& registry = language_server_registry();
    std::lock_guard guard(registry.lock);
    std::uint32_t restarts = 0;
    if (auto it = registry.entries.find(key); it != registry.entries.end()) {
        LanguageServerStatus status = registered_language_server_status(it->second, trusted);
        // "crashed" also covers a live process whose output can no longer be read, so such a
        // server is replaced too.
        if (status.status == "running") return status;
        // A first start reports 0 and each replacement one more than the entry it replaces,
        // stopping at the maximum instead of wrapping to 0.
        restarts = it->second.restart_count == std::numeric_limits<std::uint32_t>::max() ? it->second.restart_count
                                                                                        : it->second.restart_count + 1;
        // The old entry goes before the new process is started. If the spawn then throws, nothing
        // stands under the key and the next start counts from 0 again.
        registry.entries.erase(it);
    }
    LanguageServerProcess entry = spawn_server(root, language, command);
    entry.restart_count = restarts;
    // The status is taken while `entry` is still whole, since the next line moves it into the
    // registry.
    LanguageServerStatus status = registered_language_server_status(entry, trusted);
    registry.entries.emplace(key, std::move(entry));
    return status;
}

}  // namespace

void LanguageServerChannel::set_last_error(std::string text) {
    std::lock_guard guard(error_lock);
    last_error = std::move(text);
}

// Message and flag change under one lock, so a status never sees the server marked unreadable
// without the reason.
void LanguageServerChannel::set_read_failure(std::string text) {
    std::lock_guard guard(error_lock);
    last_error = std::move(text);
    output_unreadable = true;
}

// The text is for display and the steady time point for measuring idleness, which a change of the
// wall clock must not disturb; both are set together.
void LanguageServerChannel::touch_activity() {
    std::string text = now_text();
    std::lock_guard guard(activity_lock);
    activity_text = std::move(text);
    activity_at = Clock::now();
}

// One deadline covers waiting for the lock and writing: with 5000 ms, a wait of 3000 leaves 2000
// for the write. Holding the lock for a whole frame keeps messages from different threads from
// mixing.
std::expected<void, std::string> LanguageServerChannel::send(const nlohmann::json& message,
                                                             std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const std::string timed_out = fmt::format("timed out after {} ms", timeout.count());
    std::unique_lock guard(input_lock, std::defer_lock);
    if (!guard.try_lock_until(deadline)) return std::unexpected(timed_out);
    if (!input.is_open()) return std::unexpected(input_closed.value_or("the server's standard input is closed"));
    auto written = write_lsp_message(input, message, deadline);
    if (!written) {
        std::string why = written.error().timed_out ? timed_out : written.error().text;
        // After a partial frame the server would take the start of the next message as the rest of
        // this body, so the input is closed and the reason kept for later senders. A timeout
        // before the first byte leaves it open.
        if (written.error().torn) {
            input.close();
            input_closed = "the server's standard input was closed after a message to it was cut short (" + why + ")";
        }
        return std::unexpected(std::move(why));
    }
    // Released first, so that the next sender need not wait for the activity update and the two
    // locks are not held together.
    guard.unlock();
    touch_activity();
    return {};
}

LanguageServerRegistry& language_server_registry() {
    // Never destroyed: its servers' threads may still run while the program ends, and the
    // servers themselves end with the program like every child.
    static auto* registry = new LanguageServerRegistry();
    return *registry;
}

// The separator keeps pairs apart: without it, root "/a" with "bc" and root "/ab" with "c" would
// both give "/abc".
std::string lsp_registry_key(const fs::path& root, std::string_view language) {
    std::string key = path_to_lossy_string(root);
    key += '\x1f';
    key += language;
    return key;
}

// Asks without waiting whether the child has ended, and throws if even that fails. A live child
// counts as "running" unless the reader has reported its output unreadable; then it is "crashed"
// with no exit code.
LanguageServerExit language_server_exit_status(LanguageServerProcess& entry) {
    auto ended = entry.child->try_wait();
    if (!ended) throw AppError::io_errno(ended.error());
    if (!*ended) {
        std::lock_guard guard(entry.channel->error_lock);
        return {entry.channel->output_unreadable ? "crashed" : "running", std::nullopt};
    }
    const process::ExitStatus& how = **ended;
    {
        std::lock_guard guard(entry.channel->error_lock);
        // A message already there, such as the last line of standard error, is kept, as it usually
        // says more than the exit code. The one made here stays in the channel for later calls.
        if (!entry.channel->last_error) {
            entry.channel->last_error = how.exit_code ? fmt::format("language server exited with code {}", *how.exit_code)
                                                      : std::string("language server exited without an exit code");
        }
    }
    return {"crashed", how.exit_code};
}

LanguageServerStatus registered_language_server_status(LanguageServerProcess& entry, bool trusted) {
    // This comes first because it may fill in the last error that is copied below. The channel's
    // locks are then taken one at a time, so no lock order is needed, but the values need not stem
    // from one instant.
    LanguageServerExit exit = language_server_exit_status(entry);
    LanguageServerChannel& ch = *entry.channel;
    LanguageServerStatus s;
    s.repo_path = entry.repo_path;
    s.language = entry.language;
    s.trusted = trusted;
    s.status = std::move(exit.status);
    s.exit_code = exit.exit_code;
    s.command = entry.command;
    s.pid = static_cast<std::uint32_t>(entry.child->pid());
    s.started_at = entry.started_at;
    {
        std::lock_guard guard(ch.error_lock);
        s.last_error = ch.last_error;
    }
    {
        std::lock_guard guard(ch.activity_lock);
        s.last_activity_at = ch.activity_text;
        s.idle_ms = saturating_ms(Clock::now() - ch.activity_at);
    }
    {
        std::lock_guard guard(ch.event_lock);
        s.events_queued = count32(ch.events);
    }
    {
        std::lock_guard guard(ch.diagnostics_lock);
        s.cached_diagnostic_files = count32(ch.diagnostics);
    }
    s.restart_count = entry.restart_count;
    return s;
}

// For a server without a registry entry: "stopped" means a command exists and could be started,
// "missing" that none was found, which is then explained in the last error.
LanguageServerStatus stopped_language_server_status(const fs::path& root, std::string_view language, bool trusted) {
    LanguageServerStatus s;
    s.repo_path = path_to_lossy_string(root);
    s.language = std::string(language);
    s.trusted = trusted;
    s.command = resolve_language_server_command(root, language);
    if (s.command) {
        s.status = "stopped";
    } else {
        s.status = "missing";
        s.last_error = fmt::format("no default {} language server command was found", language);
    }
    return s;
}

LanguageServerStatus start_language_server(const fs::path& root, std::string_view language) {
    auto command = resolve_language_server_command(root, language);
    const bool trusted = load_ide_trust_record(root).trusted;
    // A missing command is reported as a status, not thrown; a command that is found but fails to
    // start does throw.
    if (!command) return stopped_language_server_status(root, language, trusted);
    return start_locked(root, language, *command, trusted);
}

// Skips the command lookup but shares the registry key with the default start: if a server for
// this language already runs here, its status is returned and `command` goes unused.
LanguageServerStatus start_language_server_with(const fs::path& root, std::string_view language,
                                                const LanguageServerCommand& command) {
    return start_locked(root, language, command, load_ide_trust_record(root).trusted);
}

}  // namespace qm::ide
