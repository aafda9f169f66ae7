#include "features/workspace/store.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "core/platform/log.hpp"
#include "core/records/record.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "core/config/app_config.hpp"
#include "features/workspace/stamps.hpp"

namespace qm::workspace {
namespace fs = std::filesystem;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::workspace"); }

fs::path store_path() { return state::app_config_dir_ensure() / "workspace.json"; }

using Shared = records::SharedStore<WorkspaceStore>;

// Loaded on first use and again when another process has saved the file since; concurrent users
// wait for the load, which runs before anyone can hold the lock. Writers save while they hold the
// lock for writing (and the file's lock), which orders their saves.
Shared& shared_store() {
    static Shared* shared = new Shared();  // never destroyed: commands may run at exit
    return *shared;
}

// The load made when the file has changed since this process read or saved it: a file that cannot
// be read at all keeps the store as it is (the next save reports why) instead of starting it
// afresh; anything else is loaded as the first time.
WorkspaceStore load_newest() {
    if (shared_store().is_loaded()) (void)records::read_store_file(store_path());
    return workspace_store_init();
}

// The file, or nothing without a configuration folder: the store then lives on as its first load
// (which logged why) left it.
std::optional<fs::path> store_file() {
    try {
        return store_path();
    } catch (const AppError&) {
        return std::nullopt;
    }
}

WorkspaceStore failed_load(const std::string& why) {
    lg().warn("workspace store load failed, starting empty: {}", why);
    return default_workspace_store();
}

}  // namespace

WorkspaceStoreWrite lock_workspace_store() {
    Shared& shared = shared_store();
    if (auto path = store_file()) return {shared.writing(*path, load_newest), shared.value};
    shared.loaded(workspace_store_init);
    return {records::StoreWriteAccess({}, {}, std::unique_lock(shared.lock), nullptr, {}), shared.value};
}

WorkspaceStoreRead read_workspace_store() {
    Shared& shared = shared_store();
    if (auto path = store_file()) shared.current(*path, load_newest);
    else shared.loaded(workspace_store_init);
    return {std::shared_lock(shared.lock), shared.value};
}

Workspace default_workspace() {
    Workspace w;
    w.id = "default";
    w.name = "Everything";
    w.sort_key = "recent";
    w.created_ts = now_ms();
    return w;
}

WorkspaceStore default_workspace_store() {
    WorkspaceStore store;
    store.schema_version = 1;
    store.active_workspace_id = "default";
    store.workspaces.push_back(default_workspace());
    return store;
}

WorkspaceStore parse_workspace_store(std::string_view text) { return records::from_json<WorkspaceStore>(text); }

WorkspaceStore workspace_store_init() {
    fs::path path;
    std::optional<std::string> text;
    try {
        path = store_path();
        text = records::read_store_file(path);
    } catch (const AppError& e) {
        WorkspaceStore store = failed_load(e.text());
        // A file that is there but cannot be read must survive this run untouched.
        if (!path.empty()) store.unreadable = e;
        return store;
    }
    if (!text) {
        WorkspaceStore store = default_workspace_store();
        try {
            workspace_store_save(store);
        } catch (const AppError& e) {
            return failed_load(e.text());
        }
        return store;
    }
    try {
        return parse_workspace_store(*text);
    } catch (const records::ReadError& e) {
        WorkspaceStore store = failed_load(AppError::json(e.what()).text());
        // Moved aside once, so that the first save does not destroy what the user may want back.
        try {
            records::set_aside_invalid(path, e);
        } catch (const AppError& moved) {
            store.unreadable = moved;
        }
        return store;
    }
}

void workspace_store_save(const WorkspaceStore& store) {
    if (store.unreadable) throw *store.unreadable;
    records::save_json_store(store_path(), store);
}

bool add_default_workspace(WorkspaceStore& store) {
    bool changed = false;
    bool has_default = false;
    for (const auto& w : store.workspaces) has_default = has_default || w.id == "default";
    if (!has_default) {
        store.workspaces.push_back(default_workspace());
        changed = true;
    }
    if (!store.active_workspace_id) {
        store.active_workspace_id = "default";
        changed = true;
    }
    return changed;
}

void ensure_default_workspace() {
    auto access = lock_workspace_store();
    if (add_default_workspace(access.store)) workspace_store_save(access.store);
}

}  // namespace qm::workspace
