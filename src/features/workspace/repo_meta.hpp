#pragma once
// Repository metadata: per repository key (the path text exactly as the caller gives it, two
// spellings of one folder being two entries) the tags, colour, icon and notes, beside the todos,
// journal and pins (features/workspace/repo_lists.hpp) and the focus counters (features/workspace/focus.hpp).
//
// An entry comes into being at its first change and is never removed here. Lengths are bytes of
// UTF-8 although the messages say "chars". Refusals are AppError Invalid, thrown before any lock.
#include <map>
#include <string>
#include <vector>

#include "features/workspace/records.hpp"
#include "features/workspace/requests.hpp"
#include "features/workspace/store.hpp"

namespace qm::workspace {

// A copy of the entry, or the empty entry; nothing is inserted.
RepoMeta repo_meta_get(const std::string& path);

// Each distinct path to its entry (or the empty entry), under one read lock.
std::map<std::string, RepoMeta> repo_meta_get_many(const std::vector<std::string>& paths);

// The entry for `path` in a store the caller holds for writing, inserted empty when missing.
RepoMeta& repo_meta_entry(WorkspaceStore& store, const std::string& path);

// The shared update: under the write lock, find or insert the entry, apply `change`, copy the
// entry, save the whole store (also when nothing changed) and return the copy. A failed save
// throws; the change (and an inserted entry) stays in memory.
template <class Change>
RepoMeta update_repo_meta(const std::string& path, Change&& change) {
    auto access = lock_workspace_store();
    RepoMeta& entry = repo_meta_entry(access.store, path);
    change(entry);
    RepoMeta copy = entry;
    workspace_store_save(access.store);
    return copy;
}

// Appends the trimmed tag unless it is there already ("tag must not be empty", "tag must be 64
// chars or fewer").
RepoMeta repo_meta_tag_add(const RepoTagReq& req);
// Removes every tag equal to the one given, untrimmed.
RepoMeta repo_meta_tag_remove(const RepoTagReq& req);
// Sets or (with none) clears the colour; at most 32 bytes. Not checked for form.
RepoMeta repo_color_set(const RepoColorReq& req);
// Sets or (with none) clears the icon; at most 2048 bytes.
RepoMeta repo_icon_set(const RepoIconReq& req);
// Sets the notes; at most 200,000 bytes; an empty text empties them.
RepoMeta repo_notes_set(const RepoNotesReq& req);

}  // namespace qm::workspace
