#pragma once
// The workspace store: "workspace.json" in the program's configuration folder, one process-wide
// WorkspaceStore behind one reader-writer lock, loaded on first use.
//
// Readers take read_workspace_store(), copy what they need and let go. Writers take
// lock_workspace_store(), change the store in place and call workspace_store_save() while they
// still hold the lock, so saves never interleave and the file always holds a state that was
// whole in memory. A failed save leaves the change in memory; the next good save writes it.
// The lock is not re-entrant: an operation that takes it must not be called with it held.
//
// Other processes (a second window, quillmoor-invoke) save the same file: both accesses load it
// again when it has changed since this process read or saved it, and a writer also holds the
// file's cross-process lock ("workspace.json.lock"), so its change goes on top of theirs.
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "core/records/store_access.hpp"
#include "features/workspace/records.hpp"

namespace qm::workspace {

// Write access to the process-wide store, held while the object lives. Throws AppError Io when
// the file's cross-process lock cannot be taken.
struct WorkspaceStoreWrite {
    records::StoreWriteAccess lock;
    WorkspaceStore& store;
};
WorkspaceStoreWrite lock_workspace_store();

// Read access to the process-wide store, held while the object lives.
struct WorkspaceStoreRead {
    std::shared_lock<std::shared_mutex> lock;
    const WorkspaceStore& store;
};
WorkspaceStoreRead read_workspace_store();

// The workspace "default" named "Everything", sorted "recent", created now.
Workspace default_workspace();

// What a store without a readable file starts as: schema version 1, the default workspace, which
// is also the active one, and every other key empty.
WorkspaceStore default_workspace_store();

// The store a text of workspace.json holds. Throws records::ReadError.
WorkspaceStore parse_workspace_store(std::string_view text);

// The first load: a missing file gives the default store, written at once; a file that does not
// read as a store is moved aside to "workspace.json.invalid" and gives the default store (the
// next save writes a fresh file); a file that exists but cannot be read gives the default store
// with `unreadable` set. Every failure logs "workspace store load failed, starting empty: {}".
// Never throws.
WorkspaceStore workspace_store_init();

// Writes the whole store, two-space indented, through a temporary sibling renamed over
// workspace.json (mode 0600). The caller holds the write lock. Throws AppError: the folder's
// error, Json, Io, or the store's `unreadable`.
void workspace_store_save(const WorkspaceStore& store);

// Appends the default workspace when no workspace has the id "default", and makes "default"
// active when none is. True when the store changed.
bool add_default_workspace(WorkspaceStore& store);

// add_default_workspace on the process-wide store, saved only when it changed something.
// Throws the save's AppError (the change stays in memory).
void ensure_default_workspace();

}  // namespace qm::workspace
