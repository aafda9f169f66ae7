/*
 * Keeps the list of workspaces and the active id, and turns the store into exchange text and back.
 * Changes check what they can before locking, then hold the write lock from the lookup to the
 * save, so that no other writer can slip in between. Reads copy or serialise while the read lock
 * is held. The workspace "default" has a special part: it cannot be deleted, deleting the active
 * workspace falls back to it, and a replacing import adds it when it is absent.
 */
#include "features/workspace/workspaces.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/workspace/stamps.hpp"
#include "features/workspace/store.hpp"

namespace qm::workspace {
namespace {

template <class T>
bool has_id(const std::vector<T>& items, const std::string& id) {
    return std::any_of(items.begin(), items.end(), [&](const T& item) { return item.id == id; });
}

// Appends each of `from` whose id is in none of `into` (nor among those appended before it).
template <class T>
void append_new_ids(std::vector<T>& into, const std::vector<T>& from) {
    // The search covers the growing `into`: adding a, a, b to a list holding b appends a single a.
    // An item with a known id is dropped even if its content differs.
    for (const T& item : from)
        if (!has_id(into, item.id)) into.push_back(item);
}

// What is stored wins and the import only fills gaps, so merging the same entry twice changes
// nothing more. Stored tags a with imported b, a become a, b.
void merge_repo_meta(RepoMeta& stored, const RepoMeta& imported) {
    for (const auto& tag : imported.tags)
        if (std::find(stored.tags.begin(), stored.tags.end(), tag) == stored.tags.end()) stored.tags.push_back(tag);
    // "Missing" means no value here, so a stored empty colour is kept, whereas empty notes below
    // do count as missing.
    if (!stored.color) stored.color = imported.color;
    if (!stored.icon) stored.icon = imported.icon;
    if (stored.notes.empty()) stored.notes = imported.notes;
    append_new_ids(stored.todos, imported.todos);
    append_new_ids(stored.journal, imported.journal);
    append_new_ids(stored.pins, imported.pins);
    // focus_seconds and last_focused_ts are this machine's own and stay as they are.
}

// The exchange text of a store, written while its read lock is held: the keys of WorkspaceExport,
// the lists and the map borrowed from the store rather than copied.
struct WorkspaceExportView {
    // The export passes the store's own number, except that 0 is written as 1.
    std::uint32_t schema_version = 1;
    // Borrowed members refer to the store itself, so a view must not outlive the lock it was made
    // under.
    records::Borrowed<std::vector<Workspace>> workspaces;
    records::Borrowed<std::map<std::string, RepoMeta>> repo_meta;
    records::Borrowed<std::vector<SmartFilter>> smart_filters;
};

// The unnamed pointer only selects the overload for this type and is never read.
constexpr auto record_fields(const WorkspaceExportView*) {
    return detail::workspace_export_record<WorkspaceExportView>();
}

}  // namespace

void validate_workspace_id(std::string_view id) {
    // Trimming serves this test alone: the id is kept as given, so " a" and "a" are different ids,
    // and the length below includes the blanks.
    if (utf8::trim_white_space(id).empty()) throw AppError::invalid("workspace id is required");
    if (id.size() > 64) throw AppError::invalid("workspace id must be 64 chars or fewer");
    if (id.find_first_of("/\\\n") != std::string_view::npos)
        throw AppError::invalid("workspace id must not contain slashes or newlines");
}

Workspace workspace_upsert(Workspace w) {
    validate_workspace_id(w.id);
    if (utf8::trim_white_space(w.name).empty()) throw AppError::invalid("workspace name is required");
    // Zero stands for "no time given"; any other value is kept.
    if (w.created_ts == 0) w.created_ts = now_ms();
    auto access = lock_workspace_store();
    auto& list = access.store.workspaces;
    auto it = std::find_if(list.begin(), list.end(), [&](const Workspace& stored) { return stored.id == w.id; });
    // Replaces the whole record but keeps its place in the list. `w` is copied, not moved, because
    // it is returned after the save.
    if (it != list.end()) *it = w;
    else list.push_back(w);
    workspace_store_save(access.store);
    return w;
}

Workspace workspace_save(const WorkspaceSaveReq& req) {
    Workspace w = req;
    // Discards any time in the request, so that workspace_upsert stamps the moment of saving.
    w.created_ts = 0;
    return workspace_upsert(std::move(w));
}

void workspace_delete(const std::string& id) {
    if (id == "default") throw AppError::invalid("the default workspace cannot be deleted");
    auto access = lock_workspace_store();
    auto& list = access.store.workspaces;
    auto removed = std::erase_if(list, [&](const Workspace& w) { return w.id == id; });
    if (removed == 0) throw AppError::invalid(fmt::format("workspace `{}` not found", id));
    // Compares an optional with a text: when no workspace is active this is false and none stays
    // active. Deleting w1 while w2 is active leaves w2.
    if (access.store.active_workspace_id == id) access.store.active_workspace_id = "default";
    workspace_store_save(access.store);
}

void workspace_set_active(const std::string& id) {
    validate_workspace_id(id);
    auto access = lock_workspace_store();
    // Checked under the same lock as the assignment, so the workspace cannot be deleted in
    // between.
    if (!has_id(access.store.workspaces, id)) throw AppError::invalid(fmt::format("workspace `{}` not found", id));
    access.store.active_workspace_id = id;
    workspace_store_save(access.store);
}

std::vector<Workspace> workspace_list() {
    auto access = read_workspace_store();
    return access.store.workspaces;
}

WorkspaceStore workspace_store_all() {
    auto access = read_workspace_store();
    WorkspaceStore copy = access.store;
    // Cleared in the copy only; the shared store keeps its error and workspace_store_save goes on
    // refusing.
    copy.unreadable.reset();
    return copy;
}

std::string shared_workspace_export_body() {
    auto access = read_workspace_store();
    const WorkspaceStore& store = access.store;
    // Written while the lock is held, straight from the store: no copy of the whole map.
    WorkspaceExportView view{store.schema_version == 0 ? 1 : store.schema_version,
                             {&store.workspaces},
                             {&store.repo_meta},
                             {&store.smart_filters}};
    try {
        return records::to_json(view, {.pretty = true});
    } catch (const records::WriteError& e) {
        throw AppError::json(e.what());
    }
}

std::uint64_t shared_workspace_import_body(std::string_view text, bool replace) {
    WorkspaceExport imported;
    try {
        imported = records::from_json<WorkspaceExport>(text);
    } catch (const records::ReadError& e) {
        throw AppError::invalid(fmt::format("import JSON parse failed: {}", e.what()));
    }
    // A foreign file must not bring in ids the store would refuse to save.
    for (const auto& w : imported.workspaces) validate_workspace_id(w.id);

    // The text is parsed and its workspace ids checked by now, so a bad id in the last workspace
    // leaves the store untouched.
    auto access = lock_workspace_store();
    WorkspaceStore& store = access.store;
    std::uint64_t count = 0;
    if (replace) {
        // Counted before the move empties the list, and without the default added below: three
        // imported workspaces lacking it give 3 while the store holds four.
        count = imported.workspaces.size();
        store.workspaces = std::move(imported.workspaces);
        store.repo_meta = std::move(imported.repo_meta);
        store.smart_filters = std::move(imported.smart_filters);
        if (!has_id(store.workspaces, "default")) store.workspaces.push_back(default_workspace());
    } else {
        // Here the imported workspace wins over the stored one, and only additions count: a store
        // with a that receives a and b returns 1. If the text repeats an id, the later one
        // overwrites the earlier.
        for (auto& w : imported.workspaces) {
            auto it = std::find_if(store.workspaces.begin(), store.workspaces.end(),
                                   [&](const Workspace& stored) { return stored.id == w.id; });
            if (it != store.workspaces.end()) {
                *it = std::move(w);
            } else {
                store.workspaces.push_back(std::move(w));
                ++count;
            }
        }
        // operator[] inserts an empty entry for an unknown path, which then takes over all that
        // merge_repo_meta copies.
        for (const auto& [path, meta] : imported.repo_meta) merge_repo_meta(store.repo_meta[path], meta);
        append_new_ids(store.smart_filters, imported.smart_filters);
    }
    // One save covers the whole import; if it throws, the caller gets no count.
    workspace_store_save(store);
    return count;
}

}  // namespace qm::workspace
