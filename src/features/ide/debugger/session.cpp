/*
 * Looks up registered debugging sessions and turns them into plain records, polling the adapter
 * process for its status at the moment of asking. Queries by repository resolve the folder to its
 * canonical slash form and compare that text with the one stored in the entry. Session queries
 * hold the registry lock throughout, and the snapshot then takes the event and error locks one
 * after the other. What callers receive are copies, so they stay usable after the locks are
 * released.
 */
#include "features/ide/debugger/session.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ide/path_gate.hpp"

namespace qm::ide::debugger {
namespace fs = std::filesystem;

DebugSessionRegistry& debug_session_registry() {
    static DebugSessionRegistry registry;
    return registry;
}

std::string to_slash_path(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string slash_path_of(const fs::path& path) { return to_slash_path(path_to_lossy_string(path)); }

bool names_regular_file(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

fs::path debugger_repo_root(std::string_view repo_path) {
    std::error_code ec;
    fs::path root = fs::canonical(fs::path(std::string(repo_path)), ec);
    // The last test of `ec` catches a failure of is_directory itself, which sets the code anew.
    if (ec || !fs::is_directory(root, ec) || ec) throw AppError::repo_not_found(std::string(repo_path));
    return root;
}

std::string normalize_debug_rel_path(std::string_view rel) { return normalize_rel_path(rel); }

std::string adapter_exit_text(const process::ExitStatus& status) {
    if (status.exit_code) return fmt::format("debug adapter exited with Some({})", *status.exit_code);
    return "debug adapter exited with None";
}

// For a registered entry the caller must hold the registry lock, but neither the event lock nor
// the error lock, since both are taken here.
DebugSession debug_session_snapshot(const DebugSessionEntry& entry, std::string_view status) {
    DebugSession out;
    out.id = entry.id;
    out.repo_path = entry.repo_path;
    out.adapter_id = entry.adapter_id;
    out.adapter_label = entry.adapter_label;
    out.config_id = entry.config_id;
    out.label = entry.label;
    out.status = std::string(status);
    if (entry.child) out.pid = static_cast<std::uint32_t>(entry.child->pid());
    out.started_at = entry.started_at;
    out.last_activity_at = entry.last_activity_at;
    // Clamped at zero because a negative count would turn into a huge unsigned number.
    out.idle_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - entry.last_activity)
               .count()));
    if (entry.events) {
        std::lock_guard lock(entry.events->lock);
        // Counts the entries still kept, so it stops growing at kEventLogLimit: after 1,000 events
        // it reads 800.
        out.event_count = entry.events->log.entries.size();
    }
    if (entry.last_error) {
        std::lock_guard lock(entry.last_error->lock);
        out.last_error = entry.last_error->text;
    }
    return out;
}

namespace {

// The child's state without waiting: its exit status once it has ended. Throws AppError Io.
std::optional<process::ExitStatus> poll_child(DebugSessionEntry& entry) {
    // An entry without a child counts as ended, so callers report it as "exited".
    if (!entry.child) return process::ExitStatus{};
    auto polled = entry.child->try_wait();
    if (!polled) throw AppError::io_errno(polled.error());
    return *polled;
}

// The reference is good only while the caller holds the registry lock.
DebugSessionEntry& find_entry(DebugSessionRegistry& registry, std::string_view session_id) {
    auto it = registry.sessions.find(std::string(session_id));
    if (it == registry.sessions.end())
        throw AppError::invalid(fmt::format("debug session '{}' not found", session_id));
    return it->second;
}

}  // namespace

std::vector<DebugSession> list_repo_sessions(std::string_view repo_path) {
    // debug_launch stores its root through the same conversion, so plain text comparison is
    // enough.
    const std::string key = slash_path_of(debugger_repo_root(repo_path));
    auto& registry = debug_session_registry();
    std::lock_guard lock(registry.lock);
    std::vector<DebugSession> out;
    for (auto& [id, entry] : registry.sessions) {
        if (entry.repo_path != key) continue;
        std::string status = "running";
        // A failed poll throws out of the loop, so one bad child fails the whole listing.
        if (auto ended = poll_child(entry)) {
            if (entry.last_error) {
                // Written before the snapshot so that the record carries it, replacing any earlier
                // error. This inner scope must end first: the snapshot locks the same
                // non-recursive mutex.
                std::lock_guard error_lock(entry.last_error->lock);
                entry.last_error->text = adapter_exit_text(*ended);
            }
            status = "exited";
        }
        out.push_back(debug_session_snapshot(entry, status));
    }
    return out;
}

std::string first_session_id(std::string_view repo_path) {
    auto sessions = list_repo_sessions(repo_path);
    if (sessions.empty()) throw AppError::invalid("no active debug session");
    // Ids are random, so the first is not necessarily the oldest session.
    return sessions.front().id;
}

DebugSession debug_session_summary(std::string_view session_id) {
    auto& registry = debug_session_registry();
    std::lock_guard lock(registry.lock);
    DebugSessionEntry& entry = find_entry(registry, session_id);
    // Unlike the listing, this leaves the stored last error as it is when the adapter has ended.
    return debug_session_snapshot(entry, poll_child(entry) ? "exited" : "running");
}

std::string session_repo_path(std::string_view session_id) {
    auto& registry = debug_session_registry();
    std::lock_guard lock(registry.lock);
    return find_entry(registry, session_id).repo_path;
}

}  // namespace qm::ide::debugger
