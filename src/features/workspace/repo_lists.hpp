#pragma once
// The todos, journal and pinned documents of a repository's metadata entry. The repository is
// the key text exactly as received (an empty text is a key like any other).
//
// Adding, ticking off and removing create the key's entry when it is missing (also when they then
// fail with "not found"); listing never does. New records get a fresh id and the current time.
// Refusals are AppError Invalid; a failed save throws the save's error with the change kept in
// memory.
#include <optional>
#include <string>
#include <vector>

#include "features/workspace/records.hpp"

namespace qm::workspace {

std::vector<TodoItem> repo_todo_list(const std::string& path);

// The trimmed body, 1 to 1024 bytes.
TodoItem repo_todo_add(const std::string& path, const std::string& body);

// Sets `done` on the first todo with the id; done stamps `completed_ts` anew every time, not done
// clears it.
TodoItem repo_todo_set_done(const std::string& path, const std::string& id, bool done);

// Removes every todo with the id.
void repo_todo_remove(const std::string& path, const std::string& id);

// The trimmed body, 1 to 50,000 bytes, filed under `date` as given, or today's UTC date.
JournalEntry repo_journal_add(const std::string& path, const std::string& body,
                              const std::optional<std::string>& date);

std::vector<PinnedDoc> repo_pin_list(const std::string& path);

// Trimmed label (1 to 256 bytes) and url (1 to 4096 bytes) beginning with "http://", "https://",
// "file://" or "qvx://".
PinnedDoc repo_pin_add(const std::string& path, const std::string& label, const std::string& url);

// Removes every pin with the id.
void repo_pin_remove(const std::string& path, const std::string& id);

}  // namespace qm::workspace
