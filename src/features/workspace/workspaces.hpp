#pragma once
// Workspaces: named views over the user's repositories, kept in the workspace store beside the
// id of the active one. A workspace "default" named "Everything" always exists and cannot be
// deleted. Also the exchange text that carries workspaces, repository metadata and smart filters
// from one store to another.
//
// Every operation validates before it takes the store's lock, so a refused request changes
// nothing; errors are AppError, the refusals of the Invalid kind.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "features/workspace/records.hpp"
#include "features/workspace/requests.hpp"

namespace qm::workspace {

// Not blank, at most 64 bytes, and free of "/", "\" and line feeds. The id itself is never
// trimmed or changed. Throws AppError Invalid.
void validate_workspace_id(std::string_view id);

// Stores the workspace by id (replacing the first with that id where it stands, else appending
// it), stamping `created_ts` with now when it is 0, and saves. Returns it as stored.
Workspace workspace_upsert(Workspace w);

// The request as a workspace ("recent" when it names no sort key, never stamped) through
// workspace_upsert: every save stamps the time of the save.
Workspace workspace_save(const WorkspaceSaveReq& req);

// Removes every workspace with the id and falls back to "default" when it was the active one.
void workspace_delete(const std::string& id);

void workspace_set_active(const std::string& id);

// Copies under the read lock.
std::vector<Workspace> workspace_list();
WorkspaceStore workspace_store_all();

// The exchange text: the store's schema version (1 when it holds 0), workspaces, repository
// metadata and smart filters, all four keys required when read back.
struct WorkspaceExport {
    std::uint32_t schema_version = 1;
    std::vector<Workspace> workspaces;
    std::map<std::string, RepoMeta> repo_meta;
    std::vector<SmartFilter> smart_filters;
};

namespace detail {

// The exchange text's keys, for WorkspaceExport and for the view of the store that writes it.
template <class E>
constexpr auto workspace_export_record() {
    using namespace records;
    return record<E>("WorkspaceExport", req("schema_version", &E::schema_version), req("workspaces", &E::workspaces),
                     req("repo_meta", &E::repo_meta), req("smart_filters", &E::smart_filters));
}

}  // namespace detail

constexpr auto record_fields(const WorkspaceExport*) { return detail::workspace_export_record<WorkspaceExport>(); }

// The exchange text of the process-wide store, two-space indented, written under the read lock.
// Throws AppError Json.
std::string shared_workspace_export_body();

// Reads an exchange text (before any lock; failure: Invalid "import JSON parse failed: {}"),
// checks every workspace id as a saved one is checked, then replaces or merges:
//   replace: workspaces, repository metadata and smart filters become the imported ones (the
//            default workspace is appended when missing); the count is the number imported;
//   merge:   workspaces by id, in place or appended (the count is the number appended);
//            metadata entry by entry (new tags, todos, journal entries and pins appended; colour
//            and icon only where absent, notes only where empty; focus counters kept); smart
//            filters with new ids appended.
// Nothing else of the store changes. Saves and returns the count; throws the save's AppError.
std::uint64_t shared_workspace_import_body(std::string_view text, bool replace);

}  // namespace qm::workspace
