/*
 * Keeps the breakpoints of all repositories in one in-memory store and passes them on to running
 * debug sessions. A toggle rewrites one file's list and then sends that file to every session of
 * the repository; the adapter's answers are merged back into the store as verdicts. One mutex
 * guards the store and is released while an adapter is awaited, so the list may change in between,
 * and stamps tie each answer to the breakpoint it belongs to. Starting a session uses the same
 * path through send_all_breakpoints.
 */
#include "features/ide/debugger/breakpoints.hpp"

#include <map>
#include <mutex>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/ide/debugger/adapters.hpp"
#include "features/ide/debugger/dap_transport.hpp"
#include "features/ide/debugger/session.hpp"
#include "features/ide/path_gate.hpp"

namespace qm::ide::debugger {
namespace fs = std::filesystem;

namespace {

// A breakpoint with the mark of the toggle that made it: an adapter's verdict lands only on the
// very breakpoint it was sent, never on one set again at the same line since.
struct StoredBreakpoint {
    DebugBreakpoint record;
    std::uint64_t stamp = 0;
};

// Every access to `files` and `next_stamp` needs `lock`. It is not recursive, so no function may
// call another that takes it while holding it.
struct BreakpointStore {
    std::mutex lock;
    // A file without breakpoints has no entry, as toggle_breakpoint erases a list that becomes
    // empty.
    std::map<std::string, std::vector<StoredBreakpoint>> files;  // by file key, byte-wise order
    std::uint64_t next_stamp = 1;
};

BreakpointStore& store() {
    static BreakpointStore s;
    return s;
}

// Both parts must be in the form slash_path_of and resolve_debug_path give; another spelling of
// the same file would make a second entry.
std::string file_key(std::string_view root, std::string_view rel) { return fmt::format("{}::{}", root, rel); }

std::string last_part(std::string_view rel) {
    const std::size_t slash = rel.rfind('/');
    return std::string(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
}

}  // namespace

// Returns copies, so the caller can read them without the lock. They come in file key order, and
// within a file in the order of its list.
std::vector<DebugBreakpoint> list_breakpoints(std::string_view repo_path) {
    const std::string root = slash_path_of(debugger_repo_root(repo_path));
    auto& s = store();
    std::lock_guard lock(s.lock);
    std::vector<DebugBreakpoint> out;
    for (const auto& [key, list] : s.files)
        for (const auto& bp : list)
            if (bp.record.repo_path == root) out.push_back(bp.record);
    return out;
}

DebugPath resolve_debug_path(const fs::path& root, std::string_view rel_path) {
    normalize_debug_rel_path(rel_path);
    std::error_code ec;
    const fs::path canonical = fs::canonical(root, ec);
    if (ec) throw AppError::io_errno(ec.value());
    ResolvedRepoPath resolved = ide_resolve_repo_path(canonical, rel_path);
    return {std::move(resolved.abs_path), std::move(resolved.rel_path)};
}

void toggle_breakpoint(std::string_view repo_path, std::string_view rel_path, std::uint32_t line,
                       std::optional<std::uint32_t> column, std::optional<bool> enabled) {
    const std::vector<DebugBreakpoint> current = list_breakpoints(repo_path);
    const std::string rel = normalize_debug_rel_path(rel_path);

    // The stamps of the breakpoints kept, read with the list itself below.
    std::vector<DebugBreakpoint> kept;
    bool had_line = false;
    for (const auto& bp : current) {
        if (bp.rel_path != rel) continue;
        if (bp.line == line) {
            had_line = true;
            continue;
        }
        DebugBreakpoint copy = bp;
        // Old verdicts are dropped because the whole file is sent again below and each session
        // answers anew.
        copy.verified.reset();
        copy.message.reset();
        kept.push_back(std::move(copy));
    }
    bool add = false;
    bool add_enabled = true;
    if (!enabled) {
        add = !had_line;
    } else if (!*enabled) {
        add = !had_line;
        add_enabled = false;
    } else {
        add = true;
    }

    const fs::path root = debugger_repo_root(repo_path);
    const std::string root_slash = slash_path_of(root);
    // Trust, path and file checks all come before the store is touched, so a throw from them
    // leaves the breakpoints as they were.
    require_debug_trust(root, "debugger breakpoint update");
    DebugPath path = resolve_debug_path(root, rel_path);
    if (!names_regular_file(path.abs_path))
        throw AppError::invalid(fmt::format("breakpoints require an existing file: {}", path.rel_path));
    const std::string abs = slash_path_of(root / path.rel_path);
    // Checked only when adding, since nothing is stored for the line otherwise.
    if (add && line == 0) throw AppError::invalid("breakpoint line must be at least 1");
    for (auto& bp : kept) {
        bp.repo_path = root_slash;
        bp.abs_path = abs;
    }

    const std::string key = file_key(root_slash, path.rel_path);
    auto& s = store();
    {
        std::lock_guard lock(s.lock);
        std::vector<StoredBreakpoint> list;
        auto old = s.files.find(key);
        for (auto& bp : kept) {
            // A kept breakpoint takes back its old stamp, so an answer still on its way can find
            // it. The number drawn first is then unused; gaps do no harm because stamps are only
            // compared for equality.
            std::uint64_t stamp = s.next_stamp++;
            if (old != s.files.end())
                for (const auto& was : old->second)
                    if (was.record.line == bp.line) stamp = was.stamp;
            list.push_back({std::move(bp), stamp});
        }
        if (add) {
            DebugBreakpoint bp;
            bp.id = fmt::format("{}:{}:{}", root_slash, path.rel_path, line);
            bp.repo_path = root_slash;
            bp.rel_path = path.rel_path;
            bp.abs_path = abs;
            bp.line = line;
            bp.column = column;
            bp.enabled = add_enabled;
            // A new stamp even for a line that had a breakpoint before, so late answers for the
            // former one do not match.
            list.push_back({std::move(bp), s.next_stamp++});
        }
        if (list.empty()) s.files.erase(key);
        else s.files.insert_or_assign(key, std::move(list));
    }
    // Runs after the lock is released, because sending takes it again. It is needed after a
    // removal too: the adapter drops a breakpoint only when it receives the file's list without
    // it.
    resend_breakpoints_for_sessions(root_slash, path.rel_path);
}

void send_breakpoints_for_file(std::string_view session_id, const fs::path& root, std::string_view rel_path) {
    DebugPath path = resolve_debug_path(root, rel_path);
    const std::string root_slash = slash_path_of(root);
    const std::string key = file_key(root_slash, path.rel_path);
    // A copy in sending order. It lets the lock go during the request and later pairs each answer
    // with its breakpoint.
    std::vector<StoredBreakpoint> sent;
    {
        auto& s = store();
        std::lock_guard lock(s.lock);
        if (auto it = s.files.find(key); it != s.files.end())
            for (const auto& bp : it->second)
                if (bp.record.enabled) sent.push_back(bp);
    }
    Json breakpoints = Json::array();
    for (const auto& bp : sent) {
        Json one = {{"line", bp.record.line}};
        if (bp.record.column) one["column"] = *bp.record.column;
        if (bp.record.condition) one["condition"] = *bp.record.condition;
        if (bp.record.hit_condition) one["hitCondition"] = *bp.record.hit_condition;
        if (bp.record.log_message) one["logMessage"] = *bp.record.log_message;
        breakpoints.push_back(std::move(one));
    }
    // A setBreakpoints request replaces everything the adapter holds for the source, so the full
    // list is sent each time, and an empty array clears the file.
    const Json arguments = {
        {"source", {{"name", last_part(path.rel_path)}, {"path", slash_path_of(root / path.rel_path)}}},
        {"breakpoints", std::move(breakpoints)},
        {"sourceModified", false}};
    DapResponse response;
    try {
        response = dap_send_request(session_id, "setBreakpoints", arguments, kDefaultRequestWaitMs);
    } catch (const AppError&) {
        // A failed request leaves the stored verdicts alone and does not reach the caller.
        return;
    }
    if (!response.body || !response.body->is_object()) return;
    auto answers = response.body->find("breakpoints");
    if (answers == response.body->end() || !answers->is_array()) return;

    auto& s = store();
    std::lock_guard lock(s.lock);
    // Looked up again because the entry may have been replaced or erased during the wait.
    auto it = s.files.find(key);
    if (it == s.files.end()) return;
    // The protocol answers in the order of the request, so index i pairs the two lists; a shorter
    // answer leaves the rest unchanged.
    for (std::size_t i = 0; i < sent.size() && i < answers->size(); ++i) {
        const Json& answer = (*answers)[i];
        for (auto& bp : it->second) {
            if (bp.stamp != sent[i].stamp || !bp.record.enabled) continue;
            bp.record.verified.reset();
            bp.record.message.reset();
            if (answer.is_object()) {
                if (auto v = answer.find("verified"); v != answer.end() && v->is_boolean())
                    bp.record.verified = v->get<bool>();
                if (auto m = answer.find("message"); m != answer.end() && m->is_string())
                    bp.record.message = m->get<std::string>();
            }
        }
    }
}

void send_all_breakpoints(std::string_view session_id, const fs::path& root) {
    const std::string root_slash = slash_path_of(root);
    std::vector<std::string> rels;
    {
        auto& s = store();
        std::lock_guard lock(s.lock);
        // The first record speaks for the whole list, as a list holds one file of one repository.
        // Names are gathered first because sending takes the same lock.
        for (const auto& [key, list] : s.files)
            if (!list.empty() && list.front().record.repo_path == root_slash) rels.push_back(list.front().record.rel_path);
    }
    for (const auto& rel : rels) {
        // Caught per file, so one that was deleted or no longer resolves does not keep the others
        // from being sent.
        try {
            send_breakpoints_for_file(session_id, root, rel);
        } catch (const AppError&) {
        }
    }
}

// The registry lock covers only the gathering of ids, not the requests. A session may therefore
// end before its turn; its error is swallowed and the next session is still served.
void resend_breakpoints_for_sessions(const std::string& root, std::string_view rel_path) {
    std::vector<std::string> ids;
    {
        auto& registry = debug_session_registry();
        std::lock_guard lock(registry.lock);
        for (const auto& [id, entry] : registry.sessions)
            if (entry.repo_path == root) ids.push_back(id);
    }
    for (const auto& id : ids) {
        try {
            send_breakpoints_for_file(id, root, rel_path);
        } catch (const AppError&) {
        }
    }
}

}  // namespace qm::ide::debugger
