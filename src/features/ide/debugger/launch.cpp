#include "features/ide/debugger/launch.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/uuid.hpp"
#include "features/ide/debugger/adapters.hpp"
#include "features/ide/debugger/breakpoints.hpp"
#include "features/ide/debugger/dap_transport.hpp"
#include "features/ide/debugger/session.hpp"

namespace qm::ide::debugger {
namespace fs = std::filesystem;
namespace chr = std::chrono;

namespace {

constexpr chr::milliseconds kInitializedWait{10000};

// Waits until the adapter has sent its "initialized" event, its output has ended, or the time
// is up (the two locks are taken one at a time).
void wait_for_initialized(SessionEvents& events, PendingResponses& pending) {
    const auto deadline = chr::steady_clock::now() + kInitializedWait;
    auto seen = [&] {
        for (const auto& e : events.log.entries)
            if (e.kind == "event" && e.name == "initialized") return true;
        return false;
    };
    while (chr::steady_clock::now() < deadline) {
        {
            std::unique_lock lock(events.lock);
            if (events.appended.wait_until(lock, std::min(deadline, chr::steady_clock::now() + chr::milliseconds(100)),
                                           seen))
                return;
        }
        std::lock_guard lock(pending.lock);
        if (pending.closed) return;
    }
}

// The adapter process, started outside the repository: a bare program name is taken only from
// absolute PATH folders outside it, and the adapter runs in the file-system root, so that neither
// a planted interpreter nor a module beside the sources (Python puts the working folder first on
// its import path for `-m`) can stand in for the adapter. The program being debugged still runs
// in the repository: its folder is the launch arguments' "cwd".
std::unique_ptr<process::PipedChild> start_adapter(const AdapterCommand& command, const fs::path& root) {
    std::string program = command.program;
    if (program.find('/') == std::string::npos) {
        auto found = process::find_program_outside(program, process::search_path(), root);
        if (!found)
            throw AppError::other(
                fmt::format("failed to start debug adapter '{}': {}", command.display, os_error_text(ENOENT)));
        program = found->string();
    }
    process::Command cmd;
    cmd.program = std::move(program);
    cmd.args = command.args;
    cmd.cwd = fs::path("/");
    cmd.end_group_with_child = true;
    auto child = process::PipedChild::start(cmd);
    if (!child)
        throw AppError::other(
            fmt::format("failed to start debug adapter '{}': {}", command.display, os_error_text(child.error().code)));
    return std::move(*child);
}

}  // namespace

Json dap_initialize_arguments(std::string_view adapter_id) {
    return {{"adapterID", adapter_id},
            {"clientID", "quillmoor"},
            {"clientName", "Quillmoor"},
            {"columnsStartAt1", true},
            {"linesStartAt1", true},
            {"locale", "en-US"},
            {"pathFormat", "path"},
            {"supportsInvalidatedEvent", true},
            {"supportsMemoryReferences", false},
            {"supportsProgressReporting", true},
            {"supportsRunInTerminalRequest", false},
            {"supportsVariablePaging", true},
            {"supportsVariableType", true}};
}

void push_session_started_event(std::string_view session_id, std::string text, Json body) {
    auto& registry = debug_session_registry();
    std::lock_guard lock(registry.lock);
    auto it = registry.sessions.find(std::string(session_id));
    if (it == registry.sessions.end()) return;
    dap_push_event(*it->second.events, session_id, "lifecycle", "started", std::move(text), std::move(body));
}

DebugSession debug_launch(const LaunchInput& input) {
    const fs::path root = debugger_repo_root(input.repo_path);
    require_debug_trust(root, "debugger launch");
    DebugEnvironment env = build_debug_environment(input.repo_path);

    std::optional<DebugPath> chosen;
    if (input.rel_path) {
        DebugPath path = resolve_debug_path(root, *input.rel_path);
        if (names_regular_file(path.abs_path)) chosen = std::move(path);
    }
    std::optional<DebugLaunchConfig> config;
    // The chosen file is the program, also where none of the well-known program files exists.
    if (chosen) config = launch_file_config(env, input.config_id, chosen->rel_path);
    for (const auto& c : env.launch_configs)
        if (!config && c.id == input.config_id) config = c;
    if (!config) throw AppError::invalid(fmt::format("debug launch config '{}' not found", input.config_id));
    if (input.extra_arguments) {
        if (!config->arguments.is_object()) throw AppError::invalid("debug launch arguments must be an object");
        if (!input.extra_arguments->is_object())
            throw AppError::invalid("extra debug launch arguments must be an object");
        for (const auto& [key, value] : input.extra_arguments->items()) config->arguments[key] = value;
    }
    if (!config->ready) throw AppError::invalid(fmt::format("debug adapter for '{}' is not available", config->label));

    const DebugAdapterInfo* adapter = nullptr;
    for (const auto& a : env.adapters)
        if (a.id == config->adapter_id) adapter = &a;
    if (!adapter || !adapter->command) throw AppError::invalid("debug adapter command is missing");
    const AdapterCommand& command = *adapter->command;

    // Until the session is registered the child is this function's: any failure drops it, which
    // ends the adapter with its whole process group.
    std::unique_ptr<process::PipedChild> child = start_adapter(command, root);
    process::PipeEnd in = child->take_stdin();
    process::PipeEnd out = child->take_stdout();
    process::PipeEnd err = child->take_stderr();
    if (!in.is_open()) throw AppError::other("debug adapter stdin unavailable");
    if (!out.is_open()) throw AppError::other("debug adapter stdout unavailable");

    DebugSessionEntry entry;
    entry.id = uuid::new_v4();
    entry.input = std::make_shared<SessionStdin>();
    entry.input->end = std::move(in);
    entry.pending = std::make_shared<PendingResponses>();
    entry.events = std::make_shared<SessionEvents>();
    entry.last_error = std::make_shared<LastError>();
    spawn_dap_stdout_thread(entry.id, std::move(out), entry.pending, entry.events, entry.last_error);
    if (err.is_open()) spawn_dap_stderr_thread(entry.id, std::move(err), entry.events, entry.last_error);

    entry.repo_path = slash_path_of(root);
    entry.adapter_id = adapter->id;
    entry.adapter_label = adapter->label;
    entry.config_id = config->id;
    entry.label = config->label;
    entry.started_at = time_text::utc_now_rfc3339();
    entry.last_activity_at = entry.started_at;
    entry.last_activity = chr::steady_clock::now();
    entry.child = std::move(child);
    const std::string id = entry.id;
    auto events = entry.events;
    auto pending = entry.pending;
    {
        auto& registry = debug_session_registry();
        std::lock_guard lock(registry.lock);
        registry.sessions.insert_or_assign(id, std::move(entry));
    }
    push_session_started_event(id, fmt::format("Started {}", command.display),
                               Json{{"adapter", config->adapter_id}, {"configId", config->id}});

    dap_send_request(id, "initialize", dap_initialize_arguments(config->adapter_id), kDefaultRequestWaitMs);
    // Adapters hold back "initialized" (and with it their readiness for breakpoints) until they
    // know what to debug, and answer the launch only once the configuration is done.
    PostedRequest launch = dap_post_request(id, config->request, config->arguments, kDefaultRequestWaitMs);
    wait_for_initialized(*events, *pending);
    send_all_breakpoints(id, root);
    try {
        dap_send_request(id, "setExceptionBreakpoints", Json{{"filters", Json::array()}}, kDefaultRequestWaitMs);
    } catch (const AppError&) {
    }
    try {
        dap_send_request(id, "configurationDone", Json::object(), kDefaultRequestWaitMs);
    } catch (const AppError&) {
    }
    dap_await_response(launch);
    return debug_session_summary(id);
}

}  // namespace qm::ide::debugger
