#pragma once
// The personal notes kept per repository outside the repository: todos, a dated journal,
// documentation links, bookmarks, pinned files, annotations and launchers, one JSON file each
// in the "repo-productivity" folder of the configuration folder, named after a hash of the
// repository text exactly as the front end sent it (two spellings of one folder are two files).
//
// Nothing is kept in memory: every command loads the whole file and, when it changed something,
// writes it back whole. A change holds the file's cross-process lock from its load to its write
// and replaces the file in one step, so two changes that meet both survive and a failed write
// never leaves a half file. A file that does not read is moved aside once ("<name>.invalid") and
// the command that found it fails with the reason and where the file went; the next command
// starts from an empty record.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/hashing.hpp"
#include "core/records/fields.hpp"

namespace qm::productivity {

struct TodoItem {
    std::uint64_t id = 0;
    std::string text;
    bool done = false;
    std::string created;  // Unix seconds as decimal text

    bool operator==(const TodoItem&) const = default;
};

constexpr auto record_fields(const TodoItem*) {
    using namespace records;
    using R = TodoItem;
    return record<R>("TodoItem", req("id", &R::id), req("text", &R::text), req("done", &R::done),
                     req("created", &R::created));
}

struct JournalEntry {
    std::uint64_t id = 0;
    std::string date;  // the day it is filed under, as sent; the journal is ordered by this text
    std::string text;
    std::string created;

    bool operator==(const JournalEntry&) const = default;
};

constexpr auto record_fields(const JournalEntry*) {
    using namespace records;
    using R = JournalEntry;
    return record<R>("JournalEntry", req("id", &R::id), req("date", &R::date), req("text", &R::text),
                     req("created", &R::created));
}

struct DocLink {
    std::uint64_t id = 0;
    std::string label;
    std::string url;
    std::string created;

    bool operator==(const DocLink&) const = default;
};

constexpr auto record_fields(const DocLink*) {
    using namespace records;
    using R = DocLink;
    return record<R>("DocLink", req("id", &R::id), req("label", &R::label), req("url", &R::url),
                     req("created", &R::created));
}

struct Bookmark {
    std::uint64_t id = 0;
    std::string kind;  // "file", "hunk" or "commit" when added; any text is read
    std::string target;
    std::optional<std::uint32_t> line;  // written as null when absent
    std::string note;
    std::string created;

    bool operator==(const Bookmark&) const = default;
};

constexpr auto record_fields(const Bookmark*) {
    using namespace records;
    using R = Bookmark;
    return record<R>("Bookmark", req("id", &R::id), req("kind", &R::kind), req("target", &R::target),
                     opt("line", &R::line), req("note", &R::note), req("created", &R::created));
}

// No command changes annotations; they are carried through every save unchanged.
struct Annotation {
    std::uint64_t id = 0;
    std::string file;
    std::uint32_t line = 0;
    std::string text;
    std::string created;

    bool operator==(const Annotation&) const = default;
};

constexpr auto record_fields(const Annotation*) {
    using namespace records;
    using R = Annotation;
    return record<R>("Annotation", req("id", &R::id), req("file", &R::file), req("line", &R::line),
                     req("text", &R::text), req("created", &R::created));
}

struct Launcher {
    std::uint64_t id = 0;
    std::string label;
    std::string url;

    bool operator==(const Launcher&) const = default;
};

constexpr auto record_fields(const Launcher*) {
    using namespace records;
    using R = Launcher;
    return record<R>("Launcher", req("id", &R::id), req("label", &R::label), req("url", &R::url));
}

// The whole content of one notes file. A missing key reads as an empty list; null does not.
struct RepoStore {
    std::vector<TodoItem> todos;
    std::vector<JournalEntry> journal;
    std::vector<DocLink> doc_links;
    std::vector<Bookmark> bookmarks;
    std::vector<std::string> pinned_files;
    std::vector<Annotation> annotations;
    std::vector<Launcher> launchers;

    bool operator==(const RepoStore&) const = default;
};

constexpr auto record_fields(const RepoStore*) {
    using namespace records;
    using R = RepoStore;
    return record<R>("RepoStore", def("todos", &R::todos), def("journal", &R::journal),
                     def("doc_links", &R::doc_links), def("bookmarks", &R::bookmarks),
                     def("pinned_files", &R::pinned_files), def("annotations", &R::annotations),
                     def("launchers", &R::launchers));
}

// 64-bit FNV-1a of the bytes.
using hashing::fnv1a64;

// The hash as exactly 16 lower-case hexadecimal digits.
std::string hash_hex(std::uint64_t hash);

// The notes file of `repo`: "repo-<hash>.json" in "repo-productivity" of the configuration
// folder, created when missing (the legacy folder "w8c" is renamed to it once when it is there).
// Throws AppError Other without a configuration folder, Io when the folder cannot be made.
std::filesystem::path repo_store_path(std::string_view repo);

// The record in the file at `path`: empty when the file is missing or blank. Throws AppError Io
// when it cannot be read or is not UTF-8, and Json when it does not read as a RepoStore (the file
// is then moved aside and the text says where).
RepoStore repo_store_load(const std::filesystem::path& path);

// Writes the whole record, indented, over the file in one step. Throws AppError Io.
void repo_store_save(const std::filesystem::path& path, const RepoStore& store);

// The record's indented text as it is written to the file.
std::string repo_store_text(const RepoStore& store);

// Loads `repo`'s notes under the file's lock, lets `change` work on them and writes them back
// when it answers true; what `change` throws ends the change with nothing written.
void change_repo_store(std::string_view repo, const std::function<bool(RepoStore&)>& change);

// Loads `repo`'s notes (creating the notes folder, never the file).
RepoStore read_repo_store(std::string_view repo);

// The current time as whole Unix seconds in decimal ("0" before 1970).
std::string notes_now_text();

// One more than the largest `id` of the list, 1 for an empty list.
template <class T>
std::uint64_t next_notes_id(const std::vector<T>& list) {
    std::uint64_t top = 0;
    for (const T& item : list) top = item.id > top ? item.id : top;
    return top + 1;
}

// Removes every element with `id`; true when one was removed.
template <class T>
bool remove_notes_id(std::vector<T>& list, std::uint64_t id) {
    return std::erase_if(list, [&](const T& item) { return item.id == id; }) > 0;
}

// ---- the changes and readings the commands make ----

TodoItem todo_add(std::string_view repo, const std::string& text);
bool todo_toggle(std::string_view repo, std::uint64_t id);
void todo_remove(std::string_view repo, std::uint64_t id);
JournalEntry journal_add(std::string_view repo, const std::string& date, const std::string& text);
void journal_remove(std::string_view repo, std::uint64_t id);
// Newest date first (dates compared byte by byte), then the larger id first.
std::vector<JournalEntry> journal_sorted(std::vector<JournalEntry> journal);

DocLink doc_link_add(std::string_view repo, const std::string& label, const std::string& url);
void doc_link_remove(std::string_view repo, std::uint64_t id);
Bookmark bookmark_add(std::string_view repo, const std::string& kind, const std::string& target,
                      std::optional<std::uint32_t> line, const std::string& note);
void bookmark_remove(std::string_view repo, std::uint64_t id);
Launcher launcher_add(std::string_view repo, const std::string& label, const std::string& url);
void launcher_remove(std::string_view repo, std::uint64_t id);
// True when `file` is pinned after the call.
bool pin_toggle(std::string_view repo, const std::string& file);

}  // namespace qm::productivity
