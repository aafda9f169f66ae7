#pragma once
// The runtime session journal: which add-ons were running when the program stopped. Before an
// add-on command runs, one small record file is written to packages/runtime; it is removed when
// the invocation ends. A record still there at the next start belongs to an invocation that
// never ended, and its add-on is left failed so that the user turns it on again.
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/uuid.hpp"
#include "features/addons/package_records.hpp"
#include "features/addons/registry/registry_core.hpp"

namespace qm::addons {

// The most entries the journal folder may hold at start-up.
inline constexpr std::size_t kRuntimeJournalLimit = 256;

// Writes runtime/<sessionId>.json for an invocation of the add-on about to run; its session id.
// The journal folder is not created: when it is gone the invocation fails (AppError Io).
uuid::Bytes begin_runtime_session(RegistryCore& core, std::string_view addon_id);

// Deletes the session's record when it is a regular file; AppError Io when that fails.
void remove_runtime_session_file(RegistryCore& core, const uuid::Bytes& session_id);

// A record left in the journal, with its file.
struct RecoveredSession {
    RuntimeSessionRecord record;
    std::filesystem::path file;
};

// Reads every record left in the journal (temporary ".next" files are deleted unread), in
// listing order. Anything else in the folder, or more than kRuntimeJournalLimit entries, fails
// with a fixed AppError Invalid text. The records stay until clear_recovered_sessions(), which
// start-up calls once the add-ons they name are saved as failed, so that a start cut short finds
// them again.
std::vector<RecoveredSession> recover_runtime_sessions(const std::filesystem::path& packages_dir);

// Deletes the recovered records' files (AppError Io).
void clear_recovered_sessions(const std::vector<RecoveredSession>& sessions);

}  // namespace qm::addons
