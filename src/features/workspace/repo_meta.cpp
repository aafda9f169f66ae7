/*
 * Reads copy entries out under the read lock, while each setter checks its input and passes a
 * small lambda to update_repo_meta, which locks, applies it, saves and returns the new entry.
 * repo_meta_entry is the one place here that inserts.
 */
#include "features/workspace/repo_meta.hpp"

#include <algorithm>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::workspace {

RepoMeta repo_meta_get(const std::string& path) {
    auto access = read_workspace_store();
    // find, because operator[] would insert and cannot be used on a const map.
    auto it = access.store.repo_meta.find(path);
    return it == access.store.repo_meta.end() ? RepoMeta{} : it->second;
}

std::map<std::string, RepoMeta> repo_meta_get_many(const std::vector<std::string>& paths) {
    std::map<std::string, RepoMeta> out;
    auto access = read_workspace_store();
    for (const auto& path : paths) {
        // Spares the copy of a whole entry for a repeated path: "a", "b", "a" gives two results.
        if (out.contains(path)) continue;
        auto it = access.store.repo_meta.find(path);
        out.emplace(path, it == access.store.repo_meta.end() ? RepoMeta{} : it->second);
    }
    return out;
}

// The reference points into the shared store, so it must not be used after the caller's write
// access ends.
RepoMeta& repo_meta_entry(WorkspaceStore& store, const std::string& path) { return store.repo_meta[path]; }

RepoMeta repo_meta_tag_add(const RepoTagReq& req) {
    std::string tag(utf8::trim_white_space(req.tag));
    if (tag.empty()) throw AppError::invalid("tag must not be empty");
    if (tag.size() > 64) throw AppError::invalid("tag must be 64 chars or fewer");
    return update_repo_meta(req.path, [&](RepoMeta& meta) {
        // Compared exactly, so "Bug" and "bug" are two tags.
        if (std::find(meta.tags.begin(), meta.tags.end(), tag) == meta.tags.end()) meta.tags.push_back(tag);
    });
}

RepoMeta repo_meta_tag_remove(const RepoTagReq& req) {
    // An absent tag is no error: the entry is saved and returned as it was.
    return update_repo_meta(req.path, [&](RepoMeta& meta) { std::erase(meta.tags, req.tag); });
}

RepoMeta repo_color_set(const RepoColorReq& req) {
    // Only none clears; an empty text passes and is stored as a colour that is set.
    if (req.color && req.color->size() > 32)
        throw AppError::invalid("color must be 32 chars or fewer (e.g. '#abcdef' or a token name)");
    return update_repo_meta(req.path, [&](RepoMeta& meta) { meta.color = req.color; });
}

RepoMeta repo_icon_set(const RepoIconReq& req) {
    if (req.icon && req.icon->size() > 2048)
        throw AppError::invalid("icon must be 2048 chars or fewer (emoji, lucide id, or data URL)");
    return update_repo_meta(req.path, [&](RepoMeta& meta) { meta.icon = req.icon; });
}

RepoMeta repo_notes_set(const RepoNotesReq& req) {
    if (req.notes.size() > 200'000)
        throw AppError::invalid("notes must be 200,000 chars or fewer; consider linking an external doc");
    return update_repo_meta(req.path, [&](RepoMeta& meta) { meta.notes = req.notes; });
}

}  // namespace qm::workspace
