/*
 * Keeps workspaces, the active id and recent actions in one JSON document whose outline is checked
 * on entry, so the accessors can rely on it. A caller takes lock_workspace_store, which loads the
 * file on first use, edits through the returned reference and saves before the lock goes. A failed
 * load yields an empty store, and its unreadable field tells the later save whether the file on
 * disk may be replaced.
 */
#include "workspace/store.hpp"

#include <chrono>

#include "platform/log.hpp"
#include "records/record.hpp"
#include "records/store.hpp"
#include "state/app_config.hpp"

namespace qm::workspace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::workspace"); }

fs::path store_path() { return state::app_config_dir_ensure() / "workspace.json"; }

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The stored list read by the record rules; throws records::ReadError.
std::vector<RecentAction> read_recent_actions(const Json& value) {
    std::string text;
    try {
        // dump throws on a string that is not valid UTF-8; callers handle only ReadError, so the
        // exception is converted.
        text = value.dump();
    } catch (const Json::exception& e) {
        throw records::ReadError(e.what());
    }
    return records::from_json<std::vector<RecentAction>>(text);
}

}  // namespace

WorkspaceStore WorkspaceStore::from_document(Json document) {
    if (!document.is_object()) throw records::ReadError("workspace.json does not hold an object");
    if (auto it = document.find("workspaces"); it != document.end() && !it->is_array())
        throw records::ReadError("`workspaces` is not a list");
    if (auto it = document.find("active_workspace_id"); it != document.end() && !it->is_null() && !it->is_string())
        throw records::ReadError("`active_workspace_id` is not a string");
    // Run only for its throw: a bad list rejects the whole document at load.
    if (auto it = document.find("recent_actions"); it != document.end()) read_recent_actions(*it);
    WorkspaceStore store;
    store.document_ = std::move(document);
    // has_workspace indexes the const document, where a missing key would be undefined behaviour,
    // so the array must exist from here on.
    if (!store.document_.contains("workspaces")) store.document_["workspaces"] = Json::array();
    return store;
}

bool WorkspaceStore::has_workspace(std::string_view id) const {
    for (const auto& w : document_["workspaces"]) {
        // Entries are not checked at load, so one that is no object or has no string id is passed
        // over, yet stays in the document.
        if (w.is_object()) {
            auto it = w.find("id");
            if (it != w.end() && it->is_string() && it->get_ref<const std::string&>() == id) return true;
        }
    }
    return false;
}

void WorkspaceStore::append_workspace(const Workspace& workspace) {
    // No check for a duplicate id happens here; add_default_workspace asks has_workspace first.
    document_["workspaces"].push_back(Json::parse(records::to_json(workspace)));
}

std::optional<std::string> WorkspaceStore::active_workspace_id() const {
    auto it = document_.find("active_workspace_id");
    // An absent key and a null both mean that nothing is active.
    if (it == document_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void WorkspaceStore::set_active_workspace_id(std::string id) { document_["active_workspace_id"] = std::move(id); }

std::vector<RecentAction> WorkspaceStore::recent_actions() const {
    auto it = document_.find("recent_actions");
    if (it == document_.end()) return {};
    return read_recent_actions(*it);
}

void WorkspaceStore::set_recent_actions(const std::vector<RecentAction>& actions) {
    document_["recent_actions"] = Json::parse(records::to_json(actions));
}

WorkspaceStore workspace_store_init() {
    auto failed = [](const std::string& why) {
        lg().warn("workspace store load failed, starting empty: {}", why);
        return WorkspaceStore();
    };
    // Declared outside the try so the handler can tell a folder failure (path still empty) from a
    // read failure.
    fs::path path;
    std::optional<std::string> text;
    try {
        path = store_path();
        text = records::read_store_file(path);
    } catch (const AppError& e) {
        WorkspaceStore empty = failed(e.text());
        // A file that is there but cannot be read must survive this run untouched.
        if (!path.empty()) empty.unreadable = e;
        return empty;
    }
    // A missing file is no failure: nothing is logged, unreadable stays unset and the next save
    // creates the file.
    if (!text) return WorkspaceStore();
    try {
        Json doc;
        try {
            doc = Json::parse(*text);
        } catch (const Json::parse_error& e) {
            throw records::ReadError(e.what());
        }
        return WorkspaceStore::from_document(std::move(doc));
    } catch (const records::ReadError& e) {
        WorkspaceStore empty = failed(e.what());
        try {
            // Once the bad file is moved away, saving is allowed again. If the move fails the file
            // is still in place, so unreadable blocks saves.
            records::set_aside_invalid(path, e);
        } catch (const AppError& moved) {
            empty.unreadable = moved;
        }
        return empty;
    }
}

WorkspaceStoreWrite lock_workspace_store() {
    static std::shared_mutex lock;
    static WorkspaceStore* store = nullptr;  // never destroyed: commands may run at exit
    std::unique_lock guard(lock);
    // Tested and set under the exclusive lock, so two threads arriving together cannot both load.
    if (!store) store = new WorkspaceStore(workspace_store_init());
    return {std::move(guard), *store};
}

void workspace_store_save(const WorkspaceStore& store) {
    // Checked before anything is written, so the file on disk stays as it is.
    if (store.unreadable) throw *store.unreadable;
    fs::path path = store_path();
    std::string text;
    try {
        text = store.document().dump(2);
    } catch (const Json::exception& e) {
        throw AppError::json(e.what());
    }
    records::atomic_replace(path, text + "\n", records::kPrivateFileMode);
}

bool add_default_workspace(WorkspaceStore& store) {
    bool changed = false;
    if (!store.has_workspace("default")) {
        Workspace everything;
        everything.id = "default";
        everything.name = "Everything";
        everything.sort_key = "recent";
        everything.created_ts = now_ms();
        store.append_workspace(everything);
        changed = true;
    }
    // Independent of the step above: a store with another workspace active gains "default" but
    // keeps its choice.
    if (!store.active_workspace_id()) {
        store.set_active_workspace_id("default");
        changed = true;
    }
    return changed;
}

void ensure_default_workspace() {
    auto access = lock_workspace_store();
    // The lock is held through the save, so no other writer can change the document while it is
    // dumped.
    if (add_default_workspace(access.store)) workspace_store_save(access.store);
}

}  // namespace qm::workspace
