/*
 * Finds out which paths have a filter driver or a working-tree encoding, and lets git itself judge
 * whether such files changed. A cheap text search of the attribute files comes first, then
 * libgit2's attribute lookup, and a git child is started only for paths that pass both.
 * `confirm_filtered_changes` runs this chain over a finished status list and takes back
 * modifications that git's stored ids disprove. Failures on the way mostly count as "no filter" or
 * leave the list as it was.
 */
#include "git/filter_drivers.hpp"

#include <fcntl.h>

#include <cstdlib>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "git/runner.hpp"

namespace qm::git {
namespace {

// A plain text search, so a comment line or a pattern for other files matches too. That costs an
// attribute lookup but does not decide the result for a path.
constexpr std::string_view kMention = "filter=";
// Named with or without a value: git dies of one that is merely set or unset, and only git
// should say so.
constexpr std::string_view kEncodingMention = "working-tree-encoding";
constexpr std::string_view kAttributesName = ".gitattributes";

bool mentions(std::string_view text) {
    return text.find(kMention) != std::string_view::npos || text.find(kEncodingMention) != std::string_view::npos;
}

// A file that gives no text, like an empty path, counts as mentioning nothing.
bool file_mentions_filter(const std::string& path, int extra_open_flags = 0) {
    if (path.empty()) return false;
    auto text = files::read_file(path, extra_open_flags);
    return text && mentions(*text);
}

std::string with_slash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The user's attribute file: core.attributesFile, else $XDG_CONFIG_HOME/git/attributes, else
// ~/.config/git/attributes.
std::string user_attributes_file(git_repository* repo) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) == 0) {
        Buf path;
        if (git_config_get_path(path.get(), config.get(), "core.attributesFile") == 0) return std::string(path.view());
    }
    git_error_clear();
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return with_slash(xdg) + "git/attributes";
    const char* home = std::getenv("HOME");
    if (home && *home) return with_slash(home) + ".config/git/attributes";
    return {};
}

// Git's own system file, for the prefix Debian's Git is built with.
constexpr const char* kSystemAttributes = "/etc/gitattributes";

// The kernel limits the size of a command line: many paths are handed to Git in several runs.
constexpr std::size_t kArgumentBytesPerRun = 64 * 1024;

// Calls `run` with consecutive slices in the order of `paths`, and not at all for an empty list.
// `end == start` admits a first path longer than the limit on its own; without it the outer loop
// would never advance. The extra byte per path is for its terminator.
template <class Run>
void in_batches(const std::vector<std::string>& paths, Run run) {
    std::size_t start = 0;
    while (start < paths.size()) {
        std::size_t end = start, bytes = 0;
        while (end < paths.size() && (end == start || bytes + paths[end].size() + 1 <= kArgumentBytesPerRun)) {
            bytes += paths[end].size() + 1;
            ++end;
        }
        run(std::vector<std::string>(paths.begin() + static_cast<std::ptrdiff_t>(start),
                                     paths.begin() + static_cast<std::ptrdiff_t>(end)));
        start = end;
    }
}

bool is_file_blob(std::uint16_t mode) { return mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE; }

}  // namespace

// `workdir_` stays empty for a bare repository, and the methods below take that as "no filters".
// In a linked work tree the common folder differs from the git folder, so both `info/attributes`
// files are searched.
FilterFiles::FilterFiles(git_repository* repo) : repo_(repo) {
    const char* workdir = git_repository_workdir(repo);
    if (!workdir || git_repository_is_bare(repo)) return;
    workdir_ = with_slash(workdir);
    const std::string git_dir = with_slash(git_repository_path(repo));
    const char* common = git_repository_commondir(repo);
    const std::string common_dir = common ? with_slash(common) : git_dir;
    outside_ = file_mentions_filter(git_dir + "info/attributes") ||
               (common_dir != git_dir && file_mentions_filter(common_dir + "info/attributes")) ||
               file_mentions_filter(user_attributes_file(repo)) || file_mentions_filter(kSystemAttributes);
}

// Each folder's file is read at most once per object, so edits made later are not seen. Keys are
// relative to the work tree and end in a slash, as "src/", with "" for its root.
bool FilterFiles::folder_mentions(const std::string& folder) {
    auto [at, added] = folders_.try_emplace(folder, false);
    // A work tree's attributes file is read as git reads it: a link at its name is not followed.
    if (added) at->second = file_mentions_filter(workdir_ + folder + std::string(kAttributesName), O_NOFOLLOW);
    return at->second;
}

// For "a/b/c.txt" the folders asked are "", "a/" and "a/b/". A mention only opens the way to the
// real lookup, which applies git's patterns and precedence.
bool FilterFiles::applies(const std::string& path) {
    if (workdir_.empty()) return false;
    bool mentioned = outside_ || folder_mentions("");
    // The folders' own files, from the top down, until one mentions a filter.
    for (std::size_t slash = path.find('/'); !mentioned && slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mentioned = folder_mentions(path.substr(0, slash + 1));
    if (!mentioned) return false;
    const char* value = nullptr;
    if (git_attr_get(&value, repo_, GIT_ATTR_CHECK_FILE_THEN_INDEX, path.c_str(), "filter") < 0) {
        git_error_clear();
        return false;
    }
    // A driver needs a name, so `filter=x` counts while a bare `filter` or `-filter` does not. For
    // the encoding below, being set or unset counts as well.
    if (git_attr_value(value) == GIT_ATTR_VALUE_STRING) return true;
    if (git_attr_get(&value, repo_, GIT_ATTR_CHECK_FILE_THEN_INDEX, path.c_str(), "working-tree-encoding") < 0) {
        git_error_clear();
        return false;
    }
    return git_attr_value(value) != GIT_ATTR_VALUE_UNSPECIFIED;
}

// Answers for the repository as a whole from mentions alone, so true does not mean that some path
// really is filtered. Subfolders are found through the attribute files listed in the index; one
// that is not in the index is not looked for.
bool FilterFiles::used_in_repository() {
    if (workdir_.empty()) return false;
    if (outside_ || folder_mentions("")) return true;
    Index index;
    if (git_repository_index(out(index), repo_) < 0) {
        git_error_clear();
        return false;
    }
    const std::size_t n = git_index_entrycount(index.get());
    for (std::size_t i = 0; i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index.get(), i);
        if (!e || !e->path) continue;
        std::string_view path = e->path;
        // "src/.gitattributes" gives the folder "src/". The root's own file is skipped because it
        // was asked above, and "x.gitattributes" falls out below because "x" does not end in a
        // slash.
        if (path.size() <= kAttributesName.size() || !path.ends_with(kAttributesName)) continue;
        std::string_view folder = path.substr(0, path.size() - kAttributesName.size());
        if (folder.back() == '/' && folder_mentions(std::string(folder))) return true;
    }
    return false;
}

// Looks at the tree's direct entries only, so attribute files in its subfolders are not
// considered.
bool tree_attributes_mention_filter(git_repository* repo, git_tree* tree) {
    const git_tree_entry* entry = git_tree_entry_byname(tree, std::string(kAttributesName).c_str());
    if (!entry || git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return false;
    Blob blob;
    if (git_blob_lookup(out(blob), repo, git_tree_entry_id(entry)) < 0) {
        git_error_clear();
        return false;
    }
    const auto* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    const auto size = static_cast<std::size_t>(git_blob_rawsize(blob.get()));
    return data && mentions(std::string_view(data, size));
}

// On success `ids[k]` belongs to `paths[k]`; callers pair them by position. One failed run,
// malformed line or wrong count discards everything, since a partial list could not be matched to
// its paths.
std::optional<std::vector<git_oid>> stored_ids_through_git(const std::string& workdir,
                                                           const std::vector<std::string>& paths) {
    std::vector<git_oid> ids;
    ids.reserve(paths.size());
    bool complete = true;
    try {
        in_batches(paths, [&](const std::vector<std::string>& batch) {
            // `in_batches` has no way to stop early, so the batches after a failure are passed
            // over here.
            if (!complete) return;
            std::vector<std::string> args{"hash-object", "--"};
            args.insert(args.end(), batch.begin(), batch.end());
            GitOutput run = run_git(workdir, args);
            if (run.exit_code != 0) {
                complete = false;
                return;
            }
            std::size_t got = 0;
            std::string_view rest = run.stdout;
            while (!rest.empty()) {
                const std::size_t nl = rest.find('\n');
                std::string_view line = rest.substr(0, nl);
                rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
                git_oid id;
                if (line.size() != GIT_OID_HEXSZ || git_oid_fromstrn(&id, line.data(), line.size()) < 0) {
                    git_error_clear();
                    complete = false;
                    return;
                }
                ids.push_back(id);
                ++got;
            }
            // Checked per batch, because a missing line would shift the later ids onto other
            // paths.
            if (got != batch.size()) complete = false;
        });
    } catch (const AppError&) {
        return std::nullopt;
    }
    if (!complete) return std::nullopt;
    return ids;
}

// Removes false modifications from `entries` in place. An entry qualifies when its content alone
// is reported as changed, a filter applies to its path, and git's id for the file equals the
// index's id.
void confirm_filtered_changes(git_repository* repo, std::vector<git_status_entry>& entries) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const git_diff_delta* d = entries[i].index_to_workdir;
        if (!d || d->status != GIT_DELTA_MODIFIED || !(entries[i].status & GIT_STATUS_WT_MODIFIED)) continue;
        // A new mode is a change whatever the content; links and submodules are never filtered.
        if (d->old_file.mode != d->new_file.mode || !is_file_blob(d->old_file.mode)) continue;
        candidates.push_back(i);
    }
    // Returning here spares a status without such entries the reading of attribute files, and the
    // return further down spares the git child.
    if (candidates.empty()) return;

    FilterFiles filters(repo);
    std::vector<std::size_t> filtered;
    std::vector<std::string> paths;
    for (std::size_t i : candidates) {
        std::string path = entries[i].index_to_workdir->new_file.path;
        if (!filters.applies(path)) continue;
        filtered.push_back(i);
        paths.push_back(std::move(path));
    }
    if (filtered.empty()) return;

    auto ids = stored_ids_through_git(git_repository_workdir(repo), paths);
    // Without ids nothing is disproved, so the entries keep their modified flag.
    if (!ids) return;
    bool emptied = false;
    for (std::size_t k = 0; k < filtered.size(); ++k) {
        git_status_entry& e = entries[filtered[k]];
        if (!git_oid_equal(&(*ids)[k], &e.index_to_workdir->old_file.id)) continue;
        // Only this bit goes: a file that also has a staged change keeps its index flags and stays
        // in the list.
        e.status = static_cast<git_status_t>(e.status & ~GIT_STATUS_WT_MODIFIED);
        if (e.status == GIT_STATUS_CURRENT) emptied = true;
    }
    // Erasing waits until the loop is done, because `filtered` holds positions in `entries` that
    // an earlier removal would shift.
    if (emptied)
        std::erase_if(entries, [](const git_status_entry& e) { return e.status == GIT_STATUS_CURRENT; });
}

// Works on the index file that `index` names. The exit code is dropped and an AppError swallowed,
// so a caller cannot tell from this call whether the refresh took place.
void refresh_index_through_git(const std::string& workdir, const IndexLock& index) {
    try {
        (void)run_git(workdir, {"update-index", "-q", "--refresh"},
                      {.config = {{"index.sparse", "false"}, {"core.splitIndex", "false"}, {"core.hooksPath", "/dev/null"}},
                       .index_file = index.index_file()});
    } catch (const AppError&) {
        // Only a cache: see the header.
    }
}

}  // namespace qm::git
