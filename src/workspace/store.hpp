#pragma once
// The workspace store: "workspace.json" in the program's configuration folder, one process-wide
// value behind a reader-writer lock. Keys this code does not know yet, at any level, are kept as
// they were read and written back unchanged.
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/app_error.hpp"
#include "records/fields.hpp"
#include "workspace/recent_actions.hpp"

namespace qm::workspace {

struct Workspace {
    std::string id;
    std::string name;
    std::optional<std::string> color;
    std::optional<std::string> icon;
    std::vector<std::string> included_repos;
    std::vector<std::string> tags_filter;
    std::string sort_key;
    std::vector<std::string> custom_order;
    std::optional<std::string> default_status_filter;
    std::int64_t created_ts = 0;  // milliseconds since the Unix epoch
};

constexpr auto record_fields(const Workspace*) {
    using namespace records;
    using W = Workspace;
    return record<W>("Workspace", req("id", &W::id), req("name", &W::name), opt("color", &W::color),
                     opt("icon", &W::icon), def("included_repos", &W::included_repos),
                     def("tags_filter", &W::tags_filter), req("sort_key", &W::sort_key),
                     def("custom_order", &W::custom_order), opt("default_status_filter", &W::default_status_filter),
                     req("created_ts", &W::created_ts));
}

class WorkspaceStore {
public:
    // The store of a file's document: an object whose "workspaces" (when present) is an array and
    // whose "active_workspace_id" (when present) is a string or null. Throws records::ReadError.
    static WorkspaceStore from_document(nlohmann::ordered_json document);

    bool has_workspace(std::string_view id) const;
    // Appends the workspace after the existing ones.
    void append_workspace(const Workspace& workspace);
    std::optional<std::string> active_workspace_id() const;
    void set_active_workspace_id(std::string id);
    // The recent actions, oldest first (none when the key is absent); setting them keeps every
    // other key where it stands.
    std::vector<RecentAction> recent_actions() const;
    void set_recent_actions(const std::vector<RecentAction>& actions);

    const nlohmann::ordered_json& document() const { return document_; }

    // Set when workspace.json existed but could not be read: saving would overwrite what the
    // user has, so saves fail with this error instead.
    std::optional<AppError> unreadable;

private:
    nlohmann::ordered_json document_ = {{"workspaces", nlohmann::ordered_json::array()},
                                        {"active_workspace_id", nullptr}};
};

// Write access to the process-wide store: its lock, held while the object lives. The first use
// of the lock loads workspace.json (workspace_store_init).
struct WorkspaceStoreWrite {
    std::unique_lock<std::shared_mutex> lock;
    WorkspaceStore& store;
};
WorkspaceStoreWrite lock_workspace_store();

// Loads workspace.json: a missing file gives an empty store; a file whose text is not a store
// is moved aside to "workspace.json.invalid"; every failure gives an empty store and the log line
// "workspace store load failed, starting empty: {}".
WorkspaceStore workspace_store_init();

// Writes workspace.json pretty-printed through a temporary sibling renamed over it (mode 0600);
// the caller holds the write lock. Throws AppError (folder, Io, Json, or the store's `unreadable`).
void workspace_store_save(const WorkspaceStore& store);

// Appends the workspace "default" named "Everything" (created now) when the store has none, and
// makes it the active one when none is active. True when the store changed.
bool add_default_workspace(WorkspaceStore& store);

// Makes sure a workspace "default" named "Everything" exists and that some workspace is active,
// saving the store when that changed it. Throws the save's AppError (the change stays in memory).
void ensure_default_workspace();

}  // namespace qm::workspace
