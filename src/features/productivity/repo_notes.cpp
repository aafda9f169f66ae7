#include "features/productivity/repo_notes.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"

namespace qm::productivity {
namespace fs = std::filesystem;
namespace {

bool is_blank(std::string_view text) { return utf8::trim_white_space(text).empty(); }

// Parses the text, or moves the damaged file aside and says so.
RepoStore parse_or_set_aside(const fs::path& path, const std::string& text) {
    // Both callers hold the file's lock here. Damage ends the command with an error instead of
    // going on with an empty store; once the file is aside, the next command finds none and starts
    // empty.
    try {
        return records::from_json<RepoStore>(text);
    } catch (const records::ReadError& e) {
        fs::path aside = records::move_aside_invalid(path);
        log::logger("quillmoor_lib::productivity").warn("notes file {} could not be read ({}); moved to {}",
                                                         path.string(), e.what(), aside.string());
        throw AppError::json(fmt::format("{}; the damaged notes file was moved aside to {}", e.what(), aside.string()));
    }
}

// No value means there is no file. Invalid UTF-8 throws from here, before any parsing, so such a
// file stays where it is and is not moved aside.
std::optional<std::string> read_text(const fs::path& path) {
    std::optional<std::string> text = records::read_store_file(path);
    if (text && !utf8::is_valid(*text)) throw AppError::io("stream did not contain valid UTF-8");
    return text;
}

}  // namespace

// Padded with zeros to 16 digits, 255 being "00000000000000ff", so file names and window labels
// built from it have a fixed length.
std::string hash_hex(std::uint64_t hash) { return fmt::format("{:016x}", hash); }

fs::path repo_store_path(std::string_view repo) {
    // The file is found by the bytes of the path, so another spelling of the same folder leads to
    // another file. Changing the hash or its text form would cut the existing notes off from their
    // repositories.
    const std::string key = hash_hex(fnv1a64(repo));
    fs::path base = state::app_config_dir_ensure();
    fs::path dir = base / "repo-productivity";
    std::error_code ec;
    if (!fs::exists(fs::status(dir, ec))) {
        // A folder under this earlier name is taken over by a rename, but only while the new one
        // does not exist. symlink_status looks at the entry itself, so a link of that name is not
        // moved.
        fs::path legacy = base / "w8c";
        std::error_code legacy_ec;
        bool moved = false;
        if (fs::is_directory(fs::symlink_status(legacy, legacy_ec))) {
            fs::rename(legacy, dir, legacy_ec);
            moved = !legacy_ec;
        }
        if (!moved) {
            fs::create_directories(dir, ec);
            // A failure does not matter when the directory is there all the same.
            if (ec && !fs::is_directory(dir)) throw AppError::io_errno(ec.value());
        }
    }
    return dir / fmt::format("repo-{}.json", key);
}

RepoStore repo_store_load(const fs::path& path) {
    std::optional<std::string> text = read_text(path);
    // A blank file counts as an empty store, not as damage.
    if (!text || is_blank(*text)) return RepoStore{};
    try {
        return records::from_json<RepoStore>(*text);
    } catch (const records::ReadError&) {
    }
    // Damaged: look again under the file's lock, so that a save in progress is not taken for
    // damage and only one command moves the file aside.
    files::FileLock lock = records::lock_store_file(path);
    // Between the first read and the lock another command may have saved a whole file or moved the
    // damaged one aside, so the earlier text no longer counts.
    text = read_text(path);
    if (!text || is_blank(*text)) return RepoStore{};
    return parse_or_set_aside(path, *text);
}

// Turns the record layer's WriteError into an AppError, the type the commands throw for their
// other failures.
std::string repo_store_text(const RepoStore& store) {
    try {
        return records::to_json(store, {.pretty = true});
    } catch (const records::WriteError& e) {
        throw AppError::json(e.what());
    }
}

void repo_store_save(const fs::path& path, const RepoStore& store) {
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec && !fs::is_directory(path.parent_path())) throw AppError::io_errno(ec.value());
    }
    // The text is complete before the replacement starts, so a store that cannot be written as
    // JSON leaves the old file in place. No lock is taken here; change_repo_store calls this with
    // the lock held.
    records::atomic_replace(path, repo_store_text(store));
}

// The lock covers reading, changing and saving, so of two commands that meet the second sees the
// first one's result. `change` returns false to leave the file as it is; when it throws, nothing
// is saved.
void change_repo_store(std::string_view repo, const std::function<bool(RepoStore&)>& change) {
    fs::path path = repo_store_path(repo);
    files::FileLock lock = records::lock_store_file(path);
    std::optional<std::string> text = read_text(path);
    RepoStore store = text && !is_blank(*text) ? parse_or_set_aside(path, *text) : RepoStore{};
    if (change(store)) repo_store_save(path, store);
}

RepoStore read_repo_store(std::string_view repo) { return repo_store_load(repo_store_path(repo)); }

// Whole seconds since 1970 as decimal text; a clock set before that gives "0".
std::string notes_now_text() {
    using namespace std::chrono;
    auto secs = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    return std::to_string(secs < 0 ? 0 : secs);
}

// ---- todos and journal ----

namespace {

// Called before the store is opened, so a refused text touches no file. Trimming serves the test
// alone: accepted text is stored with its outer white space.
void require_text(const std::string& text, const char* message) {
    if (is_blank(text)) throw AppError::invalid(message);
}

void require_url(const std::string& url) {
    if (is_blank(url)) throw AppError::invalid("url is empty");
}

template <class T>
void remove_or_fail(std::string_view repo, std::vector<T> RepoStore::*list, std::uint64_t id, const char* what) {
    change_repo_store(repo, [&](RepoStore& s) {
        if (!remove_notes_id(s.*list, id)) throw AppError::invalid(fmt::format("{} id {} not found", what, id));
        return true;
    });
}

}  // namespace

TodoItem todo_add(std::string_view repo, const std::string& text) {
    require_text(text, "todo text is empty");
    TodoItem item;
    change_repo_store(repo, [&](RepoStore& s) {
        // The id is chosen from the list just read under the lock, so two adds that meet cannot
        // take the same one. The item lives outside the callback because the store is gone when it
        // returns.
        item = {next_notes_id(s.todos), text, false, notes_now_text()};
        s.todos.push_back(item);
        return true;
    });
    return item;
}

bool todo_toggle(std::string_view repo, std::uint64_t id) {
    bool done = false;
    change_repo_store(repo, [&](RepoStore& s) {
        auto at = std::find_if(s.todos.begin(), s.todos.end(), [&](const TodoItem& t) { return t.id == id; });
        if (at == s.todos.end()) throw AppError::invalid(fmt::format("todo id {} not found", id));
        at->done = !at->done;
        done = at->done;
        return true;
    });
    return done;
}

void todo_remove(std::string_view repo, std::uint64_t id) { remove_or_fail(repo, &RepoStore::todos, id, "todo"); }

JournalEntry journal_add(std::string_view repo, const std::string& date, const std::string& text) {
    require_text(text, "journal text is empty");
    JournalEntry entry;
    change_repo_store(repo, [&](RepoStore& s) {
        entry = {next_notes_id(s.journal), date, text, notes_now_text()};
        s.journal.push_back(entry);
        return true;
    });
    return entry;
}

void journal_remove(std::string_view repo, std::uint64_t id) {
    remove_or_fail(repo, &RepoStore::journal, id, "journal");
}

// Works on its own copy, so the stored order is unchanged. Newest date first, and on one date the
// higher id first: 5 before 3. Dates compare as text, so they follow the calendar when written
// year first with leading zeros.
std::vector<JournalEntry> journal_sorted(std::vector<JournalEntry> journal) {
    std::stable_sort(journal.begin(), journal.end(), [](const JournalEntry& a, const JournalEntry& b) {
        if (a.date != b.date) return a.date > b.date;  // std::string compares bytes as unsigned
        return a.id > b.id;
    });
    return journal;
}

// ---- links, bookmarks, launchers and pins ----

DocLink doc_link_add(std::string_view repo, const std::string& label, const std::string& url) {
    require_url(url);
    DocLink link;
    change_repo_store(repo, [&](RepoStore& s) {
        link = {next_notes_id(s.doc_links), label, url, notes_now_text()};
        s.doc_links.push_back(link);
        return true;
    });
    return link;
}

void doc_link_remove(std::string_view repo, std::uint64_t id) {
    remove_or_fail(repo, &RepoStore::doc_links, id, "doc_link");
}

Bookmark bookmark_add(std::string_view repo, const std::string& kind, const std::string& target,
                      std::optional<std::uint32_t> line, const std::string& note) {
    // The kind is checked before the store is opened; `target` is stored as given for each of the
    // three kinds.
    if (kind != "file" && kind != "hunk" && kind != "commit")
        throw AppError::invalid(fmt::format("invalid bookmark kind: {}", kind));
    Bookmark mark;
    change_repo_store(repo, [&](RepoStore& s) {
        mark = {next_notes_id(s.bookmarks), kind, target, line, note, notes_now_text()};
        s.bookmarks.push_back(mark);
        return true;
    });
    return mark;
}

void bookmark_remove(std::string_view repo, std::uint64_t id) {
    remove_or_fail(repo, &RepoStore::bookmarks, id, "bookmark");
}

Launcher launcher_add(std::string_view repo, const std::string& label, const std::string& url) {
    require_url(url);
    Launcher launcher;
    change_repo_store(repo, [&](RepoStore& s) {
        // A launcher has no time of creation, unlike a link or a bookmark.
        launcher = {next_notes_id(s.launchers), label, url};
        s.launchers.push_back(launcher);
        return true;
    });
    return launcher;
}

void launcher_remove(std::string_view repo, std::uint64_t id) {
    remove_or_fail(repo, &RepoStore::launchers, id, "launcher");
}

bool pin_toggle(std::string_view repo, const std::string& file) {
    bool pinned = false;
    change_repo_store(repo, [&](RepoStore& s) {
        // Paths are compared as exact text, so "./a.txt" and "a.txt" are two pins. A second call
        // with the same text removes the pin and returns false; the other pins keep their order.
        auto at = std::find(s.pinned_files.begin(), s.pinned_files.end(), file);
        if (at != s.pinned_files.end()) {
            s.pinned_files.erase(at);
        } else {
            s.pinned_files.push_back(file);
            pinned = true;
        }
        return true;
    });
    return pinned;
}

}  // namespace qm::productivity
