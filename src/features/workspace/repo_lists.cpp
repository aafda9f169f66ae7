#include "features/workspace/repo_lists.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/workspace/repo_meta.hpp"
#include "features/workspace/stamps.hpp"
#include "features/workspace/store.hpp"

namespace qm::workspace {
namespace {

// Matched with case against the start of the trimmed url, so a prefix in capitals is refused. The
// refusal text in repo_pin_add spells these four out in words and has to change with them.
constexpr std::array<std::string_view, 4> kPinPrefixes = {"http://", "https://", "file://", "qvx://"};

// Appends under the write lock, saves, returns the record.
template <class T, class List>
T append_to_entry(const std::string& path, T record, List RepoMeta::*list) {
    auto access = lock_workspace_store();
    (repo_meta_entry(access.store, path).*list).push_back(record);
    // When this throws, the caller gets no record although it was appended; calling the add again
    // appends a second one under another id.
    workspace_store_save(access.store);
    return record;
}

}  // namespace

std::vector<TodoItem> repo_todo_list(const std::string& path) { return repo_meta_get(path).todos; }

TodoItem repo_todo_add(const std::string& path, const std::string& body) {
    std::string_view trimmed = utf8::trim_white_space(body);
    if (trimmed.empty()) throw AppError::invalid("todo body must not be empty");
    // size() counts bytes: 400 characters of three bytes each make 1200 and are refused.
    if (trimmed.size() > 1024) throw AppError::invalid("todo body must be 1024 chars or fewer");
    TodoItem todo;
    todo.id = new_item_id("todo");
    todo.body = std::string(trimmed);
    todo.done = false;
    todo.created_ts = now_ms();
    return append_to_entry(path, std::move(todo), &RepoMeta::todos);
}

TodoItem repo_todo_set_done(const std::string& path, const std::string& id, bool done) {
    auto access = lock_workspace_store();
    auto& todos = repo_meta_entry(access.store, path).todos;
    auto it = std::find_if(todos.begin(), todos.end(), [&](const TodoItem& t) { return t.id == id; });
    // Thrown before the save, so a wrong id writes nothing to the file.
    if (it == todos.end()) throw AppError::invalid(fmt::format("todo `{}` not found", id));
    it->done = done;
    // The explicit optional is needed because a plain integer and nullopt have no common type for
    // the conditional.
    it->completed_ts = done ? std::optional<std::int64_t>(now_ms()) : std::nullopt;
    // Copied under the lock, since `it` points into the shared vector that other writers may
    // change afterwards.
    TodoItem copy = *it;
    workspace_store_save(access.store);
    return copy;
}

void repo_todo_remove(const std::string& path, const std::string& id) {
    auto access = lock_workspace_store();
    auto removed = std::erase_if(repo_meta_entry(access.store, path).todos, [&](const TodoItem& t) { return t.id == id; });
    if (removed == 0) throw AppError::invalid(fmt::format("todo `{}` not found", id));
    workspace_store_save(access.store);
}

JournalEntry repo_journal_add(const std::string& path, const std::string& body,
                              const std::optional<std::string>& date) {
    std::string_view trimmed = utf8::trim_white_space(body);
    if (trimmed.empty()) throw AppError::invalid("journal entry body must not be empty");
    if (trimmed.size() > 50'000) throw AppError::invalid("journal entry must be 50,000 chars or fewer");
    JournalEntry entry;
    entry.id = new_item_id("j");
    entry.created_ts = now_ms();
    entry.updated_ts = entry.created_ts;
    // Uses the stamp already taken instead of a second clock reading, so date and created_ts
    // cannot disagree around midnight UTC; a stamp of 86400000 gives 1970-01-02. A given date is
    // stored unchecked, even an empty one.
    entry.date = date ? *date : utc_date(entry.created_ts);
    entry.body = std::string(trimmed);
    return append_to_entry(path, std::move(entry), &RepoMeta::journal);
}

std::vector<PinnedDoc> repo_pin_list(const std::string& path) { return repo_meta_get(path).pins; }

PinnedDoc repo_pin_add(const std::string& path, const std::string& label, const std::string& url) {
    std::string_view l = utf8::trim_white_space(label);
    std::string_view u = utf8::trim_white_space(url);
    // Tested after trimming, so a label of blanks counts as missing.
    if (l.empty() || u.empty()) throw AppError::invalid("pin label and url are required");
    if (u.size() > 4096 || l.size() > 256) throw AppError::invalid("pin label/url too long");
    bool allowed = false;
    for (auto prefix : kPinPrefixes) allowed = allowed || u.starts_with(prefix);
    // Worded without the prefixes themselves: the error sanitiser hides any text that still
    // holds an address marker, and the user must be able to read why the pin was refused.
    if (!allowed)
        throw AppError::invalid("pin url must start with http, https, file or qvx, followed by a colon and two slashes");
    PinnedDoc pin;
    pin.id = new_item_id("pin");
    pin.label = std::string(l);
    pin.url = std::string(u);
    pin.created_ts = now_ms();
    return append_to_entry(path, std::move(pin), &RepoMeta::pins);
}

void repo_pin_remove(const std::string& path, const std::string& id) {
    auto access = lock_workspace_store();
    auto removed = std::erase_if(repo_meta_entry(access.store, path).pins, [&](const PinnedDoc& p) { return p.id == id; });
    if (removed == 0) throw AppError::invalid(fmt::format("pin `{}` not found", id));
    workspace_store_save(access.store);
}

}  // namespace qm::workspace
