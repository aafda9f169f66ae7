#include "git/tree_move.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include <filesystem>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "git/branch_switch.hpp"
#include "git/filter_drivers.hpp"
#include "git/libgit2.hpp"
#include "git/index_lock.hpp"
#include "git/runner.hpp"
#include "git/sparse_checkout.hpp"
#include "git/submodule.hpp"
#include "git/worktree_writer.hpp"

namespace qm::git {
namespace {

// One stage-0 index entry, kept apart from the library's index, which the switch rewrites.
struct Entry {
    std::string path;
    git_index_entry entry{};
};

std::vector<Entry> stage_zero_entries(git_index* index) {
    std::vector<Entry> entries;
    const std::size_t n = git_index_entrycount(index);
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (!e || git_index_entry_stage(e) != 0) continue;
        entries.push_back({e->path, *e});
    }
    for (Entry& e : entries) e.entry.path = e.path.c_str();
    return entries;
}

// git's words for local edits in the way of a two-tree read.
bool edits_in_the_way(std::string_view said) {
    return said.find("not uptodate") != std::string_view::npos ||
           said.find("would be overwritten") != std::string_view::npos;
}

// The first file under the work-tree folder `folder` that the switch would lose: one the index
// does not track and the ignore rules do not cover. Walked through the writer, no link followed.
std::optional<std::string> untracked_under(git_repository* repo, WorktreeWriter& look, const std::string& folder,
                                           const std::set<std::string>& tracked) {
    for (const std::string& name : look.names_in(folder)) {
        const std::string path = folder + "/" + name;
        const WorktreeWriter::Found f = look.look(path);
        if (f.kind == WorktreeWriter::Kind::Folder) {
            if (auto found = untracked_under(repo, look, path, tracked)) return found;
            continue;
        }
        if (f.kind == WorktreeWriter::Kind::Missing || tracked.contains(path)) continue;
        int ignored = 0;
        if (git_ignore_path_is_ignored(&ignored, repo, path.c_str()) != 0) git_error_clear();
        if (!ignored) return path;
    }
    return std::nullopt;
}

// Whether what stands at a new path of the switch may be replaced: nothing, an ignored file, a
// file holding exactly the bytes the branch would write, or a folder holding nothing but files
// the switch takes away. A file or link standing where one of the path's folders belongs may go
// only when the index tracks it (the switch removes it).
bool may_replace(git_repository* repo, WorktreeWriter& look, const Entry& e, const std::set<std::string>& tracked,
                 std::string& in_the_way, const std::set<std::string>* expendable) {
    const WorktreeWriter::Found f = look.look(e.path);
    if (!f.blocked_at.empty()) {
        if (tracked.contains(f.blocked_at)) return true;
        if (expendable && expendable->contains(f.blocked_at)) return true;
        in_the_way = f.blocked_at;
        return false;
    }
    if (expendable && expendable->contains(e.path)) return true;
    switch (f.kind) {
        case WorktreeWriter::Kind::Missing: return true;
        case WorktreeWriter::Kind::Folder:
            if (e.entry.mode == GIT_FILEMODE_COMMIT) return true;
            if (auto lost = untracked_under(repo, look, e.path, tracked)) {
                in_the_way = *lost;
                return false;
            }
            return true;
        default: break;
    }
    int ignored = 0;
    if (git_ignore_path_is_ignored(&ignored, repo, e.path.c_str()) != 0) git_error_clear();
    if (ignored) return true;
    if (f.kind == WorktreeWriter::Kind::File && e.entry.mode != GIT_FILEMODE_LINK &&
        static_cast<std::uint64_t>(f.st.st_size) < (std::uint64_t{64} << 20)) {
        if (auto bytes = look.read_file(e.path); bytes && *bytes == look.work_tree_bytes(e.path, e.entry.id)) return true;
    }
    in_the_way = e.path;
    return false;
}

// What the move wrote for `entry` (`st`, as the writer found it once written), recorded in the
// entry git's read-tree left in `index` rather than in one put in its place: that read worked out
// the cache of trees for each tree the object store holds, and git's checkout keeps it so, as its
// writes of the files change no entry but their records. (A new entry would take the cached trees
// of its folders away, and the next `git write-tree` would then write the index once more than
// git's.) A submodule's folder is recorded only where the move made it. An entry whose bits the
// move changed (a sparse checkout's) is put in anew.
void record_in_read_entry(git_index* index, const git_index_entry& entry, const struct stat& st, bool made_folder) {
    auto* held = const_cast<git_index_entry*>(git_index_get_bypath(index, entry.path, 0));
    if (!held || held->mode != entry.mode || !git_oid_equal(&held->id, &entry.id) || held->flags != entry.flags ||
        held->flags_extended != entry.flags_extended) {
        if (made_folder) record_made_folder(index, entry, st);
        else record_written(index, entry, st);
        return;
    }
    if (entry.mode == GIT_FILEMODE_COMMIT && !made_folder) return;
    held->ctime = {static_cast<std::int32_t>(st.st_ctim.tv_sec), static_cast<std::uint32_t>(st.st_ctim.tv_nsec)};
    held->mtime = {static_cast<std::int32_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
    held->dev = static_cast<std::uint32_t>(st.st_dev);
    held->ino = static_cast<std::uint32_t>(st.st_ino);
    held->uid = st.st_uid;
    held->gid = st.st_gid;
    held->file_size = !made_folder && S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint32_t>(st.st_size);
}

// Whether git's checkout would lose files with the work-tree folder `folder` it takes away: the
// folder not ignored itself, and holding a file the index does not track that no .gitignore file
// covers (git's checkout reads neither .git/info/exclude nor core.excludesFile there). Read by
// git, from the index as the switch found it; a failed read counts as holding one.
bool holds_untracked(git_repository* repo, const std::string& folder) {
    int ignored = 0;
    if (git_ignore_path_is_ignored(&ignored, repo, folder.c_str()) != 0) git_error_clear();
    if (ignored) return false;
    const GitOutput run = run_git(git_repository_workdir(repo), {"--literal-pathspecs", "ls-files", "-o", "-z",
                                                                 "--exclude-per-directory=.gitignore", "--", folder + "/"});
    return run.exit_code != 0 || !run.stdout.empty();
}

// The tree of the commit or tree `revision` names, or none.
Tree tree_of(git_repository* repo, const std::string& revision) {
    Object found;
    Tree tree;
    const int parsed = git_revparse_single(out(found), repo, (revision + "^{tree}").c_str());
    if (parsed != 0) {
        git_error_clear();
        return tree;
    }
    if (git_tree_lookup(out(tree), repo, git_object_id(found.get())) != 0) git_error_clear();
    return tree;
}

// The untracked files git's checkout would take away where the index stages the removal of a
// file of `from` that `to` lacks too (the move removes the path): `removed` gets each file or link
// standing there that is not ignored, and `folders` (where given) each folder there holding
// untracked files. In the index's order.
void untracked_removed(git_repository* repo, WorktreeWriter& look, const std::string& from, const std::string& to,
                       const std::set<std::string>& tracked, std::vector<std::string>& removed,
                       std::vector<std::string>* folders) {
    const Tree old_tree = tree_of(repo, from);
    if (!old_tree) return;
    struct Walk {
        const std::set<std::string>* tracked;
        std::vector<std::string> gone;  // in `from`, not in the index
    } walk{&tracked, {}};
    const auto visit = [](const char* root, const git_tree_entry* entry, void* payload) -> int {
        auto& w = *static_cast<Walk*>(payload);
        const git_filemode_t mode = git_tree_entry_filemode(entry);
        if (mode == GIT_FILEMODE_TREE || mode == GIT_FILEMODE_COMMIT) return 0;
        std::string path = std::string(root) + git_tree_entry_name(entry);
        if (!w.tracked->contains(path)) w.gone.push_back(std::move(path));
        return 0;
    };
    if (git_tree_walk(old_tree.get(), GIT_TREEWALK_PRE, visit, &walk) != 0) git_error_clear();
    if (walk.gone.empty()) return;
    const Tree new_tree = tree_of(repo, to);
    if (!new_tree) return;
    for (const std::string& p : walk.gone) {
        TreeEntry kept;
        const int found = git_tree_entry_bypath(out(kept), new_tree.get(), p.c_str());
        if (found == 0) continue;
        git_error_clear();
        // Under a folder `to` turns into a file, git's checkout judges that folder whole.
        bool in_a_file = false;
        for (std::size_t slash = p.find('/'); slash != std::string::npos && !in_a_file; slash = p.find('/', slash + 1)) {
            TreeEntry above;
            const int there = git_tree_entry_bypath(out(above), new_tree.get(), p.substr(0, slash).c_str());
            if (there != 0) {
                git_error_clear();
                break;
            }
            in_a_file = git_tree_entry_type(above.get()) != GIT_OBJECT_TREE;
        }
        if (in_a_file) continue;
        const WorktreeWriter::Found f = look.look(p);
        if (!f.blocked_at.empty() || f.kind == WorktreeWriter::Kind::Missing) continue;
        if (f.kind == WorktreeWriter::Kind::Folder) {
            if (folders && holds_untracked(repo, p)) folders->push_back(p);
            continue;
        }
        int ignored = 0;
        if (git_ignore_path_is_ignored(&ignored, repo, p.c_str()) != 0) git_error_clear();
        if (!ignored) removed.push_back(p);
    }
    std::sort(removed.begin(), removed.end());
}

}  // namespace

namespace {

// The held index starts as the plain index its file stands for (git/index_forms.hpp); git, left to
// its settings, would write a sparse or a split index back there (core.splitIndex on splits it,
// a shared index written beside it), which the library cannot read. The plain one is what git
// reads either as, and git makes it sparse or splits it again the next time it writes.
// Each write there is a step of the writer's, not the index git's command writes: no hook runs
// on it (a hooks folder that cannot hold one), the caller running git's hooks on the index put
// in place where git's command runs them.
const std::vector<std::pair<std::string, std::string>> kPlainIndex = {{"index.sparse", "false"},
                                                                      {"core.splitIndex", "false"},
                                                                      {"core.hooksPath", "/dev/null"}};

void set_skip_worktree(git_index_entry& entry, bool skip) {
    if (skip) entry.flags_extended |= GIT_INDEX_ENTRY_SKIP_WORKTREE;
    else entry.flags_extended &= static_cast<std::uint16_t>(~GIT_INDEX_ENTRY_SKIP_WORKTREE);
}

// The tracked files whose content is not the held index's, as `git diff-files` finds them.
std::set<std::string> edited_files(const std::string& workdir, const LockedIndex& index) {
    const GitOutput run = run_git(workdir, {"diff-files", "--name-only", "-z"},
                                  {.config = kPlainIndex, .index_file = index.lock().index_file()});
    std::set<std::string> edited;
    if (run.exit_code != 0) return edited;
    std::size_t start = 0;
    while (start < run.stdout.size()) {
        std::size_t end = run.stdout.find('\0', start);
        if (end == std::string::npos) end = run.stdout.size();
        if (end > start) edited.insert(run.stdout.substr(start, end - start));
        start = end + 1;
    }
    return edited;
}

// git's words for the paths a sparse checkout's move left as they are, in the index's order.
std::string sparse_warnings(std::vector<std::string> not_uptodate, std::vector<std::string> present) {
    std::string said;
    for (auto [paths, text] : {std::pair{&not_uptodate, "The following paths are not up to date and were left despite sparse patterns:"},
                               std::pair{&present, "The following paths were already present and thus not updated despite "
                                                   "sparse patterns:"}}) {
        if (paths->empty()) continue;
        std::sort(paths->begin(), paths->end());
        said += std::string("warning: ") + text + "\n";
        for (const std::string& p : *paths) said += "\t" + p + "\n";
        said += "\n";
    }
    if (!said.empty()) said += "After fixing the above paths, you may want to run `git sparse-checkout reapply`.\n";
    return said;
}

// Takes a submodule's folder away as git's rmdir of it does: an empty one goes (the empty
// folders above it after it), and so do the empty folders above where nothing stands at the
// path; a folder holding anything, a file, a link or anything else there stays, git's warning of
// it (rmdir's own reason) added to `said`. Where anything but a folder stands above the path,
// nothing of it is there to take away, and nothing is said. With `folders_stay` (a merge that
// unlinks the path, as the recursive strategy does) a folder stays, empty or not, and nothing
// is said of what stays; only where nothing stands at the path do the empty folders above go.
void leave_submodule_path(WorktreeWriter& writer, const std::string& path, std::string& said, bool folders_stay) {
    const WorktreeWriter::Found f = writer.look(path);
    if (!f.blocked_at.empty()) return;
    if (folders_stay) {
        if (f.kind == WorktreeWriter::Kind::Missing) writer.remove(path, true);
        return;
    }
    if (f.kind == WorktreeWriter::Kind::Missing || (f.kind == WorktreeWriter::Kind::Folder && !f.holds_anything)) {
        writer.remove(path, true);
        return;
    }
    said += "warning: unable to rmdir '" + path + "': " +
            (f.kind == WorktreeWriter::Kind::Folder ? "Directory not empty" : "Not a directory") + "\n";
}

// git's checkout follows each list of what is in its way by a hint, or by an empty line where
// advice.commitBeforeMerge is off.
bool hints_before_merge(git_repository* repo) {
    Config config;
    int value = 1;
    const int opened = git_repository_config_snapshot(out(config), repo);
    if (opened == 0 && git_config_get_bool(&value, config.get(), "advice.commitBeforeMerge") != 0) value = 1;
    git_error_clear();
    return value != 0;
}

// The paths git printed, each ended by a NUL.
std::set<std::string> paths_said(const std::string& out) {
    std::set<std::string> paths;
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\0', at);
        if (end == std::string::npos) end = out.size();
        if (end > at) paths.emplace(out, at, end - at);
        at = end + 1;
    }
    return paths;
}

// git's read of the two trees stops at the first local change in the way of a switch, where git's
// checkout names them all: changes staged at a path the switch changes (the index holding neither
// side's), edits not staged of a file the switch rewrites (a file taken away is no edit),
// untracked files in the way of the branch's new files, folders holding untracked files where the
// branch has a file, and untracked files where the index stages a removal the branch makes too.
// Where the branch turns a folder into a file, git's checkout looks at the folder alone: it names
// the first of the folder's files holding an edit not staged, or else the folder where it holds
// untracked files, and nothing else inside it (changes staged there go with the folder). Where
// nothing is named but changes staged inside such folders, git's checkout takes them away with
// the folders and switches; the writer refuses, naming them. In a sparse checkout git's checkout
// names no untracked file in the way and no folder (it leaves the one, and takes the other away
// with what it holds). Fills `refused` with them and returns true; false where the writer cannot
// list them as git's checkout does (what git's read named is not among them), the refusal then
// naming git's first alone.
bool list_what_is_in_the_way(git_repository* repo, LockedIndex& index, const std::string& from, const std::string& to,
                             const std::vector<Entry>& before, const std::set<std::string>* expendable,
                             TreeMoveRefusal& refused) {
    const bool sparse = SparsePatterns::of(repo).has_value();
    const std::string workdir = git_repository_workdir(repo);
    const RunOptions plain{.config = kPlainIndex, .index_file = index.lock().index_file()};
    std::vector<std::set<std::string>> said;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"diff-tree", "-r", "-z", "--name-only", "--no-renames", from, to},
          {"diff-index", "--cached", "-z", "--name-only", "--no-renames", from, "--"},
          {"diff-index", "--cached", "-z", "--name-only", "--no-renames", to, "--"},
          {"diff-files", "-z", "--name-only", "--no-renames", "--diff-filter=d", "--ignore-submodules=all", "--"}}) {
        const GitOutput run = run_git(workdir, args, plain);
        if (run.exit_code != 0) return false;
        said.push_back(paths_said(run.stdout));
    }
    const auto& [changed, not_from, not_to, files] = std::tie(said[0], said[1], said[2], said[3]);
    std::vector<std::string> staged, edited;
    for (const std::string& p : changed) {
        if (!not_to.contains(p)) continue;  // the index holds the branch's already
        if (not_from.contains(p))
            staged.push_back(p);
        else if (files.contains(p))
            edited.push_back(p);
    }
    // What git's read stopped at is among them, of its kind.
    const std::string_view why = refused.message;
    static constexpr std::string_view kEntry = "Entry '";
    if (!why.starts_with(kEntry)) return false;
    const std::vector<std::string>* kind = nullptr;
    std::string_view named;
    for (const auto& [ends, list] : {std::pair{std::string_view("' not uptodate. Cannot merge."), &edited},
                                     std::pair{std::string_view("' would be overwritten by merge. Cannot merge."), &staged}}) {
        if (why.ends_with(ends) && why.size() >= kEntry.size() + ends.size()) {
            named = why.substr(kEntry.size(), why.size() - kEntry.size() - ends.size());
            kind = list;
        }
    }
    if (!kind || std::find(kind->begin(), kind->end(), named) == kind->end()) return false;

    std::set<std::string> tracked;
    for (const Entry& e : before) tracked.insert(e.path);
    WorktreeWriter look(repo);
    std::vector<std::string> untracked, folders, staged_unnamed;
    if (!sparse) {
        const GitOutput listed = run_git(workdir, {"ls-tree", "-r", "-z", "--full-tree", to}, plain);
        if (listed.exit_code != 0) return false;
        std::string_view rest = listed.stdout;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\0');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const std::size_t tab = line.find('\t'), space = line.find(' ');
            if (tab == std::string_view::npos || space == std::string_view::npos) return false;
            Entry e{std::string(line.substr(tab + 1)), {}};
            // New to the index and changed by the switch; one the index lacks where HEAD has it is a
            // change staged, named among those.
            if (tracked.contains(e.path) || !changed.contains(e.path) || not_from.contains(e.path)) continue;
            e.entry.mode = static_cast<std::uint32_t>(std::stoul(std::string(line.substr(0, space)), nullptr, 8));
            const std::string id(line.substr(tab - GIT_OID_HEXSZ, GIT_OID_HEXSZ));
            if (git_oid_fromstr(&e.entry.id, id.c_str()) != 0) return false;
            e.entry.path = e.path.c_str();
            if (e.entry.mode != GIT_FILEMODE_COMMIT && look.look(e.path).kind == WorktreeWriter::Kind::Folder) {
                const std::string inside = e.path + "/";
                const auto within = [&](const std::string& p) { return p.starts_with(inside); };
                std::vector<std::string> staged_here;
                std::copy_if(staged.begin(), staged.end(), std::back_inserter(staged_here), within);
                std::erase_if(staged, within);
                std::erase_if(edited, within);
                if (auto first = files.lower_bound(inside); first != files.end() && within(*first))
                    edited.push_back(*first);
                else if (holds_untracked(repo, e.path))
                    folders.push_back(e.path);
                else
                    staged_unnamed.insert(staged_unnamed.end(), staged_here.begin(), staged_here.end());
                continue;
            }
            std::string blocked;
            if (!may_replace(repo, look, e, tracked, blocked, expendable)) untracked.push_back(blocked);
        }
    }
    std::vector<std::string> removed;
    untracked_removed(repo, look, from, to, tracked, removed, sparse ? nullptr : &folders);
    if (staged.empty() && edited.empty() && untracked.empty() && folders.empty() && removed.empty())
        staged = std::move(staged_unnamed);
    for (std::vector<std::string>* paths : {&staged, &edited, &untracked, &folders}) {
        std::sort(paths->begin(), paths->end());
        paths->erase(std::unique(paths->begin(), paths->end()), paths->end());
    }
    refused.staged = std::move(staged);
    refused.edited = std::move(edited);
    refused.untracked = std::move(untracked);
    refused.folders = std::move(folders);
    refused.removed = std::move(removed);
    return true;
}

}  // namespace

std::optional<TreeMoveRefusal> move_work_tree(git_repository* repo, LockedIndex& index, const std::string& from,
                                              const std::string& to, const std::string& what, std::string* warnings,
                                              bool apply_patterns, const std::set<std::string>* expendable,
                                              bool dry_run, std::string* submodules_left, bool folders_stay) {
    const std::string workdir = git_repository_workdir(repo);
    // read-tree trusts the index's record of each file's time and size, which may be stale.
    refresh_index_through_git(workdir, index.lock());
    check(git_index_read(index.get(), 1));
    // A trial gives the held index back as it found it, for the move itself to start from.
    std::optional<std::string> held_before;
    if (dry_run) {
        auto bytes = files::read_regular_file(index.lock().index_file(), std::numeric_limits<std::uint64_t>::max());
        if (!bytes) throw AppError::io(fmt::format("cannot read {}", index.lock().index_file()));
        held_before = std::move(*bytes);
    }
    // A file the sparse checkout left out that is there after all is tracked as any other, as git
    // reads it (and as git's read-tree below writes it).
    unskip_present_files(repo, index.get());
    const std::vector<Entry> before = stage_zero_entries(index.get());

    // The read is of this repository alone: with submodule.recurse on, git's read-tree would check
    // each submodule's own work tree out as well, which is the caller's to move.
    std::vector<std::pair<std::string, std::string>> config = kPlainIndex;
    config.emplace_back("submodule.recurse", "false");
    const GitOutput run =
        run_git(workdir, {"read-tree", "-m", from, to}, {.config = config, .index_file = index.lock().index_file()});
    if (run.exit_code != 0) {
        std::string_view why = utf8::trim_white_space(run.stderr);
        if (why.starts_with("error: ")) why.remove_prefix(7);
        TreeMoveRefusal refused{edits_in_the_way(why), std::string(why.empty() ? "git read-tree failed" : why)};
        if (refused.blocked && what == "checkout" && apply_patterns &&
            !list_what_is_in_the_way(repo, index, from, to, before, expendable, refused)) {
            for (std::vector<std::string>* paths :
                 {&refused.staged, &refused.edited, &refused.untracked, &refused.folders, &refused.removed})
                paths->clear();
        }
        if (!refused.staged.empty() || !refused.edited.empty() || !refused.untracked.empty() ||
            !refused.folders.empty() || !refused.removed.empty())
            refused.hints = hints_before_merge(repo);
        return refused;
    }
    check(git_index_read(index.get(), 1));
    std::vector<Entry> after = stage_zero_entries(index.get());
    std::set<std::string> tracked;
    std::map<std::string_view, const Entry*> old;
    for (const Entry& e : before) {
        tracked.insert(e.path);
        old.emplace(e.path, &e);
    }

    // The read above leaves the sparse patterns alone; they are applied here as a switch applies
    // them. An entry outside them gets the skip-worktree bit and no file; one that was outside and
    // now is inside is written whether it changed or not; one that was inside and now is outside
    // has its file taken away if it holds the entry's content and is left, without the bit, if it
    // holds edits. A file standing where an entry comes back into the patterns is left as it is.
    const std::optional<SparsePatterns> sparse = apply_patterns ? SparsePatterns::of(repo) : std::nullopt;
    std::vector<std::string> leaving;         // files whose entries leave the patterns
    std::vector<std::string> to_skip;         // entries that keep no file, bit set, nothing written
    std::vector<std::string> leaving_edited;  // entries leaving the patterns whose files hold edits
    std::vector<std::string> present;         // entries coming in where something stands already
    std::set<std::string_view> kept;
    std::vector<Entry*> writes;
    {
        std::optional<std::set<std::string>> edited;  // read only where an entry leaves the patterns
        std::optional<WorktreeWriter> look;
        for (Entry& e : after) {
            kept.insert(e.path);
            auto it = old.find(e.path);
            const bool is_new = it == old.end();
            const bool same = !is_new && it->second->entry.mode == e.entry.mode &&
                              git_oid_equal(&it->second->entry.id, &e.entry.id);
            if (!sparse) {
                if (same) continue;  // the same on both sides: the file, and any edit of it, stays as it is
                // A bit set by hand stays on the entry, and its file is written: the read above
                // found the file up to date by its record, as git's switch does before it writes.
                writes.push_back(&e);
                continue;
            }
            const bool outside = !sparse->includes(e.path, e.entry.mode == GIT_FILEMODE_COMMIT);
            const bool was_outside = is_new ? outside : (e.entry.flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0;
            if (was_outside && outside) {
                to_skip.push_back(e.path);
            } else if (!was_outside && !outside) {
                if (!same) writes.push_back(&e);
            } else if (outside) {
                if (same) {
                    if (!edited) edited = edited_files(workdir, index);
                    if (!look) look.emplace(repo);
                    if (edited->contains(e.path) && look->look(e.path).kind != WorktreeWriter::Kind::Missing) {
                        leaving_edited.push_back(e.path);
                        continue;
                    }
                }
                to_skip.push_back(e.path);
                leaving.push_back(e.path);
            } else {
                set_skip_worktree(e.entry, false);
                if (!look) look.emplace(repo);
                const WorktreeWriter::Found f = look->look(e.path);
                if (f.kind != WorktreeWriter::Kind::Missing || !f.blocked_at.empty()) {
                    to_skip.push_back(e.path);  // recorded below without the bit, its file untouched
                    present.push_back(e.path);
                    continue;
                }
                writes.push_back(&e);
            }
        }
    }
    // A file left out by the sparse checkout is not there to remove; one under a bit set by hand
    // goes as git takes it away.
    std::vector<std::string> removals;
    std::set<std::string> submodules_gone;  // their folders go where they hold nothing, as git's rmdir
    for (const Entry& e : before) {
        if (!kept.contains(e.path) && (!sparse || !(e.entry.flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE))) {
            removals.push_back(e.path);
            if (e.entry.mode == GIT_FILEMODE_COMMIT) submodules_gone.insert(e.path);
        }
    }

    {
        WorktreeWriter look(repo);
        // A switch's refusal names a folder holding untracked files where the branch has a file
        // as the folder, as git's checkout does, and the untracked files its staged removals
        // would take away.
        const bool switching = what == "checkout" && apply_patterns;
        std::vector<std::string> in_the_way, folders;
        std::set<const Entry*> left;
        for (const Entry* e : writes) {
            if (old.contains(e->path)) continue;  // tracked: git found it up to date
            if (switching && !sparse && e->entry.mode != GIT_FILEMODE_COMMIT &&
                look.look(e->path).kind == WorktreeWriter::Kind::Folder) {
                if (holds_untracked(repo, e->path)) folders.push_back(e->path);
                continue;
            }
            std::string blocked;
            if (may_replace(repo, look, *e, tracked, blocked, expendable)) continue;
            if (!sparse) {
                in_the_way.push_back(blocked);
                continue;
            }
            // A sparse checkout's switch takes what stands in the way of a new file for a file
            // "already present and thus not updated", and leaves it (git says so, and then
            // overwrites it): the entry goes in the index, the untracked file stays as it is. A
            // link standing where a folder belongs holds nothing of its own and is replaced, as
            // git replaces it.
            const WorktreeWriter::Found f = look.look(e->path);
            if (!f.blocked_at.empty() && look.look(f.blocked_at).kind == WorktreeWriter::Kind::Link) continue;
            left.insert(e);
            present.push_back(e->path);
        }
        std::erase_if(writes, [&](const Entry* e) { return left.contains(e); });
        std::vector<std::string> removed;
        if (switching) untracked_removed(repo, look, from, to, tracked, removed, sparse ? nullptr : &folders);
        if (!in_the_way.empty() || !folders.empty() || !removed.empty()) {
            for (std::vector<std::string>* paths : {&in_the_way, &folders}) {
                std::sort(paths->begin(), paths->end());
                paths->erase(std::unique(paths->begin(), paths->end()), paths->end());
            }
            std::string list;
            for (const std::string& p : in_the_way) list += (list.empty() ? "" : ", ") + p;
            std::string message = "untracked working tree files would be overwritten by " + what + ": " + list;
            if (in_the_way.empty()) {
                for (const std::string& p : folders.empty() ? removed : folders) list += (list.empty() ? "" : ", ") + p;
                message = folders.empty() ? "untracked working tree files would be removed by " + what + ": " + list
                                          : "Updating the following directories would lose untracked files in them: " + list;
            }
            TreeMoveRefusal refused{true, std::move(message), std::move(in_the_way)};
            refused.folders = std::move(folders);
            refused.removed = std::move(removed);
            if (what == "checkout") refused.hints = hints_before_merge(repo);
            return refused;
        }
    }
    if (held_before) {
        bool written = false;
        index.lock().write_by_name(
            [&] { written = files::write_file(index.lock().index_file(), *held_before, 0644).has_value(); });
        if (!written) throw AppError::io(fmt::format("cannot write {}", index.lock().index_file()));
        check(git_index_read(index.get(), 1));
        return std::nullopt;
    }

    // The attribute files first: they decide how the files after them are converted.
    std::stable_partition(writes.begin(), writes.end(), [](const Entry* e) {
        return e->path == ".gitattributes" || e->path.ends_with("/.gitattributes");
    });
    WorktreeWriter writer(repo);
    for (const std::string& p : removals) {
        // Whatever stands where a submodule goes but an empty folder is kept, as git's rmdir
        // there keeps it (a switch's, a reset's, a merge's), a user's file or link included.
        if (submodules_gone.contains(p)) {
            std::string unsaid;
            leave_submodule_path(writer, p, submodules_left ? *submodules_left : unsaid, folders_stay);
            continue;
        }
        writer.remove(p);
    }
    for (const std::string& p : leaving) writer.remove(p);
    for (const Entry* e : writes) {
        // git records a submodule's folder by its status where it makes the folder, and leaves
        // the record empty where a folder stands there already.
        const bool made = e->entry.mode == GIT_FILEMODE_COMMIT &&
                          writer.look(e->path).kind != WorktreeWriter::Kind::Folder;
        record_in_read_entry(index.get(), e->entry, writer.write(e->entry), made);
    }
    if (sparse) {
        // The bits of the entries nothing was written for. They are the entries' own (no part of
        // the index's order), so they are set where the index keeps them: copying the entry would
        // need its blob, which a partial clone has not fetched for files left out.
        std::map<std::string_view, const Entry*> now;
        for (const Entry& e : after) now.emplace(e.path, &e);
        for (const std::string& p : to_skip) {
            const git_index_entry* held = git_index_get_bypath(index.get(), p.c_str(), 0);
            if (!held) continue;
            const bool outside = !sparse->includes(p, held->mode == GIT_FILEMODE_COMMIT);
            set_skip_worktree(*const_cast<git_index_entry*>(held), outside);
        }
        for (const std::string& p : leaving_edited) {
            if (const git_index_entry* held = git_index_get_bypath(index.get(), p.c_str(), 0))
                set_skip_worktree(*const_cast<git_index_entry*>(held), false);
        }
    }
    index.save();
    if (warnings) *warnings = sparse_warnings(std::move(leaving_edited), std::move(present));
    return std::nullopt;
}

// git's words for an apply that local edits or untracked files are in the way of.

namespace {

std::vector<std::string> nul_names(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\0', start);
        if (end == std::string::npos) {
            names.push_back(text.substr(start));
            break;
        }
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The state a stopped merge, cherry-pick, revert or squash leaves in the Git folder, which git's
// reset takes away once it has reset.
constexpr const char* kStateReset[] = {"MERGE_HEAD", "MERGE_MSG",        "MERGE_MODE",  "MERGE_RR",
                                       "AUTO_MERGE", "CHERRY_PICK_HEAD", "REVERT_HEAD", "SQUASH_MSG"};

// What git's reset does with the state of an operation in progress beside the stopped step: a
// sequence of picks or reverts keeps its folder unless the step stopped on is the last of its
// to-do; a rebase keeps its folder and REBASE_HEAD; changes a merge set aside (MERGE_AUTOSTASH)
// go to the stash list as "autostash".
struct Beside {
    bool drop_sequencer = false;
    // The name of the set-aside changes' commit, resolved once the reset has moved HEAD (an
    // empty name resolves to nothing); none where the file is left as it stands.
    std::optional<std::string> autostash;
    bool autostash_stores = true;  // false: a name git's store takes for its options, nothing stored
    std::set<std::string> kept;          // state files git's reset leaves where they are
    // Stopped steps whose deletion git follows to a ref: their files naming one, or the packed
    // lines standing where their files are gone.
    std::vector<std::string> via_refs;
    // The lock files git's deletion of each stopped step takes: where one stands, or the packed
    // refs are locked, git's deletion fails and leaves the step's file, which git's own reset
    // then reads anew for the next step.
    std::vector<std::string> locks;
};

bool stands(const std::string& path, bool folder) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

bool anything_at(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The blanks git trims a state file's text of.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What git's reset makes of the changes a merge set aside, read from `file` (through a link, as
// git reads it): none where git's reset is to deal with them, else the name to resolve, or no
// name where git leaves the file as it stands (empty, a folder git says it cannot read, a link
// leading nowhere). git takes the file's text, trimmed of spaces, tabs, newlines and carriage
// returns and cut at a NUL, for a name of the commit, which it resolves once the reset has moved
// HEAD, so the writer resolves it then too; a name that resolves to nothing is dropped with the
// file, nothing stored. git's store reads the name as one object's (a range, a negation or a
// parent shorthand names none), and takes a name starting with a dash for its options first:
// those it knows, or a typo of them, leave it nothing to store, one it does not know is kept as
// a name (a cluster of short options losing those it knows before it), so such a name stores
// nothing unless one of the names it may be kept as names an object, which is git's.
struct SetAside {
    std::optional<std::string> name;
    bool option_shaped = false;  // stores nothing: the file goes
};

// The object `name` names for git's store, read as its store reads it (`name` is never taken for
// an option here): none where it names nothing, or an id of no object.
std::optional<std::string> object_named(const std::string& workdir, const std::string& name) {
    const GitOutput found =
        run_git(workdir, {"cat-file", "-z", "--batch-check=%(objectname)"}, {.input = name + std::string(1, '\0')});
    const std::string_view out = utf8::trim_white_space(found.stdout);
    if (found.exit_code != 0 || out.size() != 40 || out.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    return std::string(out);
}

// The names git's store may keep a name starting with a dash as: the name, and a cluster of short
// options cut before each of its letters.
std::vector<std::string> kept_as_names(const std::string& name) {
    std::vector<std::string> names{name};
    for (std::size_t i = 2; i < name.size(); ++i) names.push_back("-" + name.substr(i));
    return names;
}

std::optional<SetAside> set_aside_named_in(const std::string& workdir, const std::string& file) {
    const auto text = files::read_file(file);
    if (!text) {
        if (text.error() == EISDIR || text.error() == ENOENT) return SetAside{};
        return std::nullopt;
    }
    if (text->empty()) return SetAside{};
    std::string_view name = *text;
    while (!name.empty() && blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && blank(name.back())) name.remove_suffix(1);
    name = name.substr(0, name.find('\0'));
    if (!name.starts_with('-')) return SetAside{std::string(name)};
    // Resolved before the reset: a branch HEAD names that the reset makes may be one of them.
    const GitOutput branch = run_git(workdir, {"symbolic-ref", "-q", "HEAD"});
    if (branch.exit_code > 1 || utf8::trim_white_space(branch.stdout).starts_with("refs/heads/-")) return std::nullopt;
    for (const std::string& kept : kept_as_names(std::string(name)))
        if (object_named(workdir, kept)) return std::nullopt;
    return SetAside{std::string(name), true};
}

// How git's reset reads the file of a stopped pick or revert: as a ref. Forty hex digits, in
// either case, followed by nothing, a NUL, or a space, tab, newline or carriage return (whatever
// comes after) name a step stopped on, which the reset deletes whatever the id names; anything
// else (an abbreviated id, a branch's name, a blank line first) is no ref to git, which then
// leaves the file, and a sequence's folder beside it, as they stand, and so is a folder, a link
// leading nowhere or to a folder. A link is read through, and deleted itself, unless its text
// names a ref under "refs/", which git reads it for. A file naming another ref ("ref: ...", such
// a link, or a link leading to a file that names one) is deleted by following it: the ref it
// names goes, the file (and the link) stays; a name that
// is no ref is no ref, and so is a name no ref may have ("refs/heads/a..b", "x.lock"), whatever
// file stands there, and a packed line takes the place of a missing file whatever its id names;
// a ref naming another in turn is followed up to four deep, its deletion taking the last; a
// longer chain, one leading back to the file itself and a link going round in a loop are no ref
// to git, which gives up reading them. What the writer cannot read as git does (a ref reached
// through a link under "refs/", packed refs git's reader would not take as they stand) is git's
// to read, and so is `ref: HEAD` with HEAD detached, whose deletion git follows to HEAD itself.
enum class StepKind { stopped, no_ref, to_git };
struct StepNamed {
    StepKind kind = StepKind::to_git;
    bool via_ref = false;  // stopped: git's deletion follows the file to the ref it names
    std::string last;      // via_ref: the ref that deletion takes away, the last of the chain
};

StepKind step_named_by(std::string_view text) {
    constexpr std::size_t kHex = 40;
    if (text.size() < kHex) return StepKind::no_ref;
    for (std::size_t i = 0; i < kHex; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return StepKind::no_ref;
    if (text.size() == kHex) return StepKind::stopped;
    const char next = text[kHex];
    return next == '\0' || blank(next) ? StepKind::stopped : StepKind::no_ref;
}

// What the stopped pick's deletion takes away before git reads the revert's file: the ref by its
// name (its file and its packed line), and `entry`, the canonical path of its file where one
// stands, with, where that is a link, `target`, the canonical path it leads to.
struct Gone {
    std::string name;
    std::string entry;
    bool link = false;
    std::string target;
};

struct RefPlace {
    std::string workdir, git_dir, common_dir;
    const Gone* gone = nullptr;  // where the revert's file is read after the pick's deletion
};

// Whether the ref `name` is a work tree's own: HEAD, ORIG_HEAD, the refs of one level in capitals
// (underscores and dashes among them) and those under a work tree's own folders. The rest (small
// letters, digits, a mix, branches) are shared by all work trees.
bool worktree_own(std::string_view name) {
    return name.starts_with("refs/bisect/") || name.starts_with("refs/worktree/") || name.starts_with("refs/rewritten/") ||
           name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_-") == std::string_view::npos;
}

// Where the ref `name` lies: the folder `base` and the path `rel` in it. A work tree's own refs lie
// in its Git folder, the rest in the common one; one of the main work tree's own refs named under
// main-worktree/ in the common folder (its Git folder), and one under worktrees/<id>/ in that
// work tree's Git folder there, as does a shared ref by such a name.
struct RefSpot {
    std::string base, rel;
};

RefSpot ref_spot(const RefPlace& at, const std::string& name) {
    if (name.starts_with("main-worktree/")) {
        const std::string bare = name.substr(14);
        return {at.common_dir, worktree_own(bare) ? bare : name};
    }
    if (name.starts_with("worktrees/")) return {at.common_dir, name};
    return {worktree_own(name) ? at.git_dir : at.common_dir, name};
}

std::string ref_file(const RefPlace& at, const std::string& name) {
    const RefSpot spot = ref_spot(at, name);
    return spot.base + spot.rel;
}

std::optional<std::string> real_path(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string out(real);
    ::free(real);
    return out;
}

// What the stopped pick's deletion of the ref `name`, whose file is `file`, takes away.
Gone gone_with(const std::string& name, const std::string& file) {
    Gone gone{name};
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return gone;
    const std::filesystem::path path(file);
    if (const auto folder = real_path(path.parent_path().string()))
        gone.entry = *folder + "/" + path.filename().string();
    gone.link = S_ISLNK(st.st_mode);
    if (gone.link) gone.target = real_path(file).value_or("");
    return gone;
}

// Whether the link `link`, which git reads through, leads to what the stopped pick's deletion
// takes away, so that git, reading it after that, finds it leading nowhere; none where it may
// (it leads where the link taken away led, through that link or past it).
std::optional<bool> leads_to_gone(const RefPlace& at, const std::string& link) {
    if (!at.gone || at.gone->entry.empty()) return false;
    const std::optional<std::string> real = real_path(link);
    if (!real) return false;
    if (!at.gone->link) return *real == at.gone->entry;
    if (!at.gone->target.empty() && *real == at.gone->target) return std::nullopt;
    return false;
}

// Whether `name` is one no ref may have, which git's reading of a ref named in turn takes as no
// ref without opening any file. check-ref-format takes no "--", and git's rules do not forbid a
// leading dash: a name shaped as an option is judged under a folder, where each rule reads its
// parts as they read the name alone.
bool no_ref_name(const RefPlace& at, const std::string& name) {
    if (name.find("..") != std::string::npos) return true;
    const std::string judged = name.starts_with('-') ? "refs/x/" + name : name;
    return run_git(at.workdir, {"check-ref-format", "--allow-onelevel", judged}).exit_code != 0;
}

// Whether the packed refs hold a line for `name`, as git looks it up (whatever its id names): none
// where the file is not there; git's to read where the file is no plain one, holds a line its
// reader does not take or names a ref twice.
StepKind packed_ref(const RefPlace& at, const std::string& name) {
    const auto packed = files::read_file(at.common_dir + "packed-refs", O_NOFOLLOW);
    if (!packed) return packed.error() == ENOENT ? StepKind::no_ref : StepKind::to_git;
    if (packed->empty()) return StepKind::no_ref;
    if (packed->back() != '\n' || packed->find('\r') != std::string::npos || packed->find('\0') != std::string::npos)
        return StepKind::to_git;
    const auto hex = [](std::string_view text) {
        return text.size() >= 40 && text.substr(0, 40).find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    bool sorted = false, found = false, after_ref = false, in_order = true;
    std::set<std::string_view> seen;
    std::string_view last;
    std::string_view rest = *packed;
    for (bool first = true; !rest.empty(); first = false) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(line.size() + 1);
        if (first && line.starts_with("# pack-refs with:")) {
            sorted = (std::string(line.substr(17)) + " ").find(" sorted ") != std::string::npos;
            continue;
        }
        if (line.starts_with('^')) {
            // A peeled line belongs to the ref line before it.
            if (!after_ref || line.size() != 41 || !hex(line.substr(1))) return StepKind::to_git;
            after_ref = false;
            continue;
        }
        if (!hex(line) || line.size() < 42 || line[40] != ' ') return StepKind::to_git;
        const std::string_view ref = line.substr(41);
        if (!seen.insert(ref).second) return StepKind::to_git;
        in_order = in_order && (last.empty() || ref > last);
        last = ref;
        after_ref = true;
        found = found || ref == name;
    }
    // git sorts the lines itself unless the header says they are; where it says so it trusts it
    // and halves the file by its bytes in its search, which may miss a line out of order.
    if (!sorted || in_order) return found ? StepKind::stopped : StepKind::no_ref;
    const std::string_view text = *packed;
    const std::size_t start = text.starts_with("# pack-refs with:") ? text.find('\n') + 1 : 0;
    // A record is a ref's line and the peeled line after it.
    const auto record_start = [&](std::size_t lo, std::size_t p) {
        while (p > lo && (text[p - 1] != '\n' || text[p] == '^')) --p;
        return p;
    };
    const auto record_end = [&](std::size_t p, std::size_t end) {
        while (++p < end && (text[p - 1] != '\n' || text[p] == '^')) {
        }
        return p;
    };
    std::size_t lo = start, hi = text.size();
    while (lo != hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t rec = record_start(lo, mid);
        const std::string_view ref = text.substr(rec + 41, text.find('\n', rec) - rec - 41);
        const int cmp = ref.compare(name);
        if (cmp < 0) lo = record_end(mid, hi);
        else if (cmp > 0) hi = rec;
        else return StepKind::stopped;
    }
    return StepKind::no_ref;
}

// Whether the ref `name` (from "ref: ..." or a link's text in the stopped step's file `from`) is
// there for git once the reset has moved HEAD: a loose file holding an id (a broken one is no
// ref), or a packed line where no such file is (nothing, or a folder), reached through no link;
// HEAD, which names the commit reset to then, or the branch it names; ORIG_HEAD, which the reset
// writes where HEAD named a commit; another ref of one level by its file; and the other stopped
// step's file, read as git's cleanup reads it after it has dealt with the pick's: a revert's
// file naming the pick's finds it gone (or, where it was no ref, still none). A ref's file
// naming another ref in turn ("ref: ...") is read for that one, up to four deep (`depth`), as git
// follows it and its deletion then (through HEAD, ORIG_HEAD and the other stopped step's file
// too), and a chain back to the stopped step's file `from` is none. Where the revert's file is
// read after the pick's deletion (`at.gone`), what that took away is none either.
StepKind ref_named(const RefPlace& at, const std::string& name, const std::string& from, int depth = 0,
                   std::string* last = nullptr) {
    if (name.find('\0') != std::string::npos) return StepKind::to_git;
    if (no_ref_name(at, name)) return StepKind::no_ref;
    // Taken away, file and packed line, by the stopped pick's deletion before this is read.
    if (at.gone && name == at.gone->name) return StepKind::no_ref;
    // The ref the chain ends at, which git's deletion takes away.
    const auto ends_here = [&](StepKind kind) {
        if (kind == StepKind::stopped && last) *last = name;
        return kind;
    };
    const auto read_as_ref = [&](const std::string& text) {
        if (!text.starts_with("ref:")) return ends_here(step_named_by(text));
        // git reads five names at most, the stopped step's file the first: a fifth that would
        // name another in turn leaves the chain unresolved, no ref, and the one it names unread.
        if (depth >= 3) return StepKind::no_ref;
        std::string_view next = std::string_view(text).substr(4);
        while (!next.empty() && blank(next.back())) next.remove_suffix(1);
        while (!next.empty() && blank(next.front())) next.remove_prefix(1);
        // Back at the stopped step's own file, the chain goes round for ever: no ref.
        if (next == from) return StepKind::no_ref;
        return ref_named(at, std::string(next), from, depth + 1, last);
    };
    // In a linked work tree HEAD, ORIG_HEAD, the refs of one level in capitals (underscores and
    // dashes among them) and those under a work tree's own folders are its own, in its Git folder;
    // the rest (small letters, digits, a mix) are the common folder's, and so are the packed
    // refs, which git reads for both.
    const GitOutput branch = run_git(at.workdir, {"symbolic-ref", "-q", "HEAD"});
    const std::string branch_name(utf8::trim_white_space(branch.stdout));
    if (name == "HEAD") {
        // On a branch HEAD names it in turn, one name more of the five git reads.
        if (branch.exit_code == 0) {
            if (depth >= 3) return StepKind::no_ref;
            return branch_name.starts_with("refs/") && branch_name != name
                       ? ref_named(at, branch_name, from, depth + 1, last)
                       : StepKind::to_git;
        }
        // Detached: git's deletion follows the file to HEAD itself and takes it away, leaving
        // no repository there. That loss is not copied: the reset stays git's.
        return StepKind::to_git;
    }
    if (name == "ORIG_HEAD") {
        const std::string path = at.git_dir + name;
        const bool written = run_git(at.workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"}).exit_code == 0;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? (written ? ends_here(StepKind::stopped) : StepKind::no_ref) : StepKind::to_git;
        // Where HEAD names no commit the reset takes away the ORIG_HEAD it reads as an id first,
        // and one it cannot read so it leaves is no ref either.
        if (!written) {
            const auto text = S_ISREG(st.st_mode) ? files::read_file(path, O_NOFOLLOW) : std::unexpected(EINVAL);
            return text && !text->starts_with("ref:") ? StepKind::no_ref : StepKind::to_git;
        }
        // Otherwise git's write of the old HEAD there takes an empty folder away and puts its file
        // in place of a link leading nowhere; a file, or one a link leads to, it writes over where
        // it reads as an id, and leaves where it does not (no ref then). It cannot write over a
        // folder holding something, nor through a link to a folder, and reads the one as its
        // packed line (which the deletion takes away, the folder left) and the other as no ref
        // whatever line stands.
        const auto by_text = [&](bool through) {
            const auto text = files::read_file(path, through ? 0 : O_NOFOLLOW);
            if (!text || text->starts_with("ref:")) return StepKind::to_git;
            return step_named_by(*text) == StepKind::stopped ? ends_here(StepKind::stopped) : StepKind::no_ref;
        };
        if (S_ISREG(st.st_mode)) return by_text(false);
        if (S_ISDIR(st.st_mode)) {
            std::error_code failed;
            const bool empty = std::filesystem::is_empty(path, failed);
            if (failed) return StepKind::to_git;
            if (empty) return ends_here(StepKind::stopped);
            return ends_here(packed_ref(at, name));
        }
        if (!S_ISLNK(st.st_mode)) return StepKind::to_git;
        std::error_code failed;
        const std::string target = std::filesystem::read_symlink(path, failed).string();
        // A link whose text names a ref is one git's write follows to that ref.
        if (failed || target.starts_with("refs/")) return StepKind::to_git;
        struct stat to {};
        if (::stat(path.c_str(), &to) != 0) return errno == ENOENT ? ends_here(StepKind::stopped) : StepKind::to_git;
        if (S_ISREG(to.st_mode)) return by_text(true);
        return S_ISDIR(to.st_mode) ? StepKind::no_ref : StepKind::to_git;
    }
    if (name.find('/') == std::string::npos) {
        // A ref of one level (AUTO_MERGE, FETCH_HEAD, ...) is a file in the Git folder, which the
        // reset leaves as it is until the stopped step's file goes; a stopped step's file naming
        // itself names itself for ever, which git's reading gives up on: no ref, nothing deleted.
        if (name == from) return StepKind::no_ref;
        const bool gone_first = name == "CHERRY_PICK_HEAD" && from == "REVERT_HEAD";
        const std::string path = ref_file(at, name);
        // A broken file is no ref, whatever packed line stands behind it; where no file is, or a
        // folder, the packed line is read. A link is read through (its deletion takes the link
        // alone), and one leading nowhere or to a folder is no ref, whatever packed line stands
        // behind it; a link whose text names a ref names that one in turn. A socket git cannot
        // open is no ref. The other stopped step's file standing as a folder is read by its packed
        // line too, which the deletion takes away, the folder left.
        struct stat st {};
        const bool there = ::lstat(path.c_str(), &st) == 0;
        if (!there && errno != ENOENT) return StepKind::to_git;
        StepKind kind = StepKind::no_ref;
        if (!there || S_ISDIR(st.st_mode)) {
            kind = ends_here(packed_ref(at, name));
        } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
            std::error_code failed;
            const std::string target = S_ISLNK(st.st_mode) ? std::filesystem::read_symlink(path, failed).string() : "";
            if (failed) return StepKind::to_git;
            if (S_ISLNK(st.st_mode) && target.starts_with("refs/") && !no_ref_name(at, target)) {
                kind = read_as_ref("ref: " + target);
            } else {
                if (S_ISLNK(st.st_mode)) {
                    const std::optional<bool> gone = leads_to_gone(at, path);
                    if (!gone) return StepKind::to_git;
                    if (*gone) return StepKind::no_ref;
                    struct stat to {};
                    if (::stat(path.c_str(), &to) != 0)
                        return errno == ENOENT || errno == ELOOP ? StepKind::no_ref : StepKind::to_git;
                    if (S_ISDIR(to.st_mode) || S_ISSOCK(to.st_mode)) return StepKind::no_ref;
                    if (!S_ISREG(to.st_mode)) return StepKind::to_git;
                }
                const auto text = files::read_file(path, S_ISLNK(st.st_mode) ? 0 : O_NOFOLLOW);
                if (!text) return StepKind::to_git;
                kind = read_as_ref(*text);
            }
            if (kind == StepKind::to_git) return kind;
        } else {
            return S_ISSOCK(st.st_mode) ? StepKind::no_ref : StepKind::to_git;
        }
        return gone_first && kind == StepKind::stopped ? StepKind::no_ref : kind;
    }
    // A ref of more levels outside refs/ lies in the common folder as a branch does. One under
    // main-worktree/ or worktrees/<id>/ names a work tree's ref by that work tree: those of one
    // level there (its HEAD, whose deletion would leave that work tree without one, ORIG_HEAD,
    // a stopped step's file) are git's to read.
    for (const std::string_view prefix : {std::string_view("main-worktree/"), std::string_view("worktrees/")}) {
        if (!name.starts_with(prefix)) continue;
        std::string_view bare = std::string_view(name).substr(prefix.size());
        if (prefix == "worktrees/") {
            const std::size_t slash = bare.find('/');
            if (slash == std::string_view::npos) return StepKind::to_git;
            bare.remove_prefix(slash + 1);
        }
        if (bare.find('/') == std::string_view::npos) return StepKind::to_git;
    }
    // The branch HEAD names is there once the reset has moved it, whatever stands now.
    const bool moved = branch.exit_code == 0 && branch_name == name;
    const RefSpot spot = ref_spot(at, name);
    const std::string& rel = spot.rel;
    std::string path = spot.base;
    for (std::size_t from = 0;;) {
        const std::size_t slash = rel.find('/', from);
        path += rel.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        struct stat st {};
        const bool there = ::lstat(path.c_str(), &st) == 0;
        if (!there && errno != ENOENT) return StepKind::to_git;
        // A folder of refs where the ref's file belongs hides no packed line from git.
        if (!there || (slash == std::string::npos && S_ISDIR(st.st_mode))) {
            if (moved) return there ? StepKind::to_git : ends_here(StepKind::stopped);
            return ends_here(packed_ref(at, name));
        }
        if (slash == std::string::npos) {
            if (S_ISSOCK(st.st_mode)) return StepKind::no_ref;  // git cannot open it
            if (!S_ISREG(st.st_mode)) return StepKind::to_git;
            if (moved) return ends_here(StepKind::stopped);
            const auto text = files::read_file(path, O_NOFOLLOW);
            if (!text) return StepKind::to_git;
            // git reads a broken loose ref as none, whatever packed line stands behind it.
            return read_as_ref(*text);
        }
        if (!S_ISDIR(st.st_mode)) return StepKind::to_git;
        path += '/';
        from = slash + 1;
    }
}

// The name a ref's text "ref: ..." names: the text after "ref:" and any blanks, the whole text
// trimmed at its end.
std::string ref_text_of(std::string_view text) {
    std::string_view name = text.substr(4);
    while (!name.empty() && blank(name.back())) name.remove_suffix(1);
    while (!name.empty() && blank(name.front())) name.remove_prefix(1);
    return std::string(name);
}

// The name git reads a stopped step's file for a ref by: a link's text under "refs/", or the
// name "ref: ..." names in the file, or in the file a link by any other text leads to.
std::optional<std::string> ref_text_in(const std::string& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    const bool link = S_ISLNK(st.st_mode);
    if (link) {
        std::error_code failed;
        std::string target = std::filesystem::read_symlink(file, failed).string();
        if (failed) return std::nullopt;
        if (target.starts_with("refs/")) return target;
        if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    const auto text = files::read_file(file, link ? 0 : O_NOFOLLOW);
    if (!text || !text->starts_with("ref:")) return std::nullopt;
    return ref_text_of(*text);
}

StepNamed step_named_in(const RefPlace& at, const std::string& file) {
    const std::string from = std::filesystem::path(file).filename().string();
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) {
        // A folder hides no packed line of its name from git: the step is read by that line, which
        // its deletion takes away, the folder left standing.
        StepNamed named;
        named.kind = packed_ref(at, from);
        named.via_ref = named.kind == StepKind::stopped;
        if (named.via_ref) named.last = from;
        return named;
    }
    if (S_ISLNK(st.st_mode)) {
        std::error_code failed;
        const std::string target = std::filesystem::read_symlink(file, failed).string();
        if (failed) return {};
        // git reads the link's text as the name of a ref only where a ref may have it; a link
        // by any other text is read through.
        if (target.starts_with("refs/") && !no_ref_name(at, target)) {
            StepNamed named;
            named.kind = ref_named(at, *ref_text_in(file), from, 0, &named.last);
            named.via_ref = named.kind == StepKind::stopped;
            return named;
        }
        // Followed: what it leads to is read, and the link alone is deleted, or, where that names
        // a ref, the ref goes as it goes from a file naming it. A link leading nowhere, or round in
        // a loop (to itself), git cannot open: no ref, and so is one leading to what the stopped
        // pick's deletion took away.
        const std::optional<bool> gone = leads_to_gone(at, file);
        if (!gone) return {};
        if (*gone) return {StepKind::no_ref};
        struct stat to {};
        if (::stat(file.c_str(), &to) != 0) return {errno == ENOENT || errno == ELOOP ? StepKind::no_ref : StepKind::to_git};
        if (S_ISDIR(to.st_mode) || S_ISSOCK(to.st_mode)) return {StepKind::no_ref};
        if (!S_ISREG(to.st_mode)) return {};
    } else if (!S_ISREG(st.st_mode)) {
        // A socket git cannot open: no ref.
        return {S_ISSOCK(st.st_mode) ? StepKind::no_ref : StepKind::to_git};
    }
    const auto text = files::read_file(file, S_ISLNK(st.st_mode) ? 0 : O_NOFOLLOW);
    if (!text) return {};
    if (!text->starts_with("ref:")) return {step_named_by(*text)};
    StepNamed named;
    named.kind = ref_named(at, ref_text_of(*text), from, 0, &named.last);
    named.via_ref = named.kind == StepKind::stopped;
    return named;
}

// The plan for the state in the Git folder `dir`, or none where git's own reset is to deal with
// it: a stopped pick's or revert's file, set-aside changes or a to-do that git reads otherwise
// than as above (a to-do: as a file's lines, or as nothing where it cannot open it). git's reset
// deals with each operation's state on its own, so the state of several at once (a sequence or
// set-aside changes beside a rebase's stop, both beside each other) is planned part by part.
std::optional<Beside> state_beside(const RefPlace& at) {
    const std::string& dir = at.git_dir;
    Beside beside;
    const bool sequencer = anything_at(dir + "sequencer");
    const bool rebase = anything_at(dir + "rebase-merge") || anything_at(dir + "rebase-apply");
    const bool autostash = anything_at(dir + "MERGE_AUTOSTASH");
    if (rebase) {
        // The stopped merge's, pick's, revert's or squash's state goes as it goes without the
        // rebase, whose own folder and REBASE_HEAD stay.
        for (const char* name : {"rebase-merge", "rebase-apply"})
            if (anything_at(dir + name) && !stands(dir + name, true)) return std::nullopt;
    }
    // git's cleanup of a sequence runs only where a step is stopped on (one committed by hand
    // leaves the folder whole, and so does a stopped step's file that is no ref).
    bool stopped = false;
    // git deletes the pick's before it reads the revert's file, which then finds what that
    // deletion took away gone.
    std::optional<Gone> gone;
    RefPlace after = at;
    for (const char* name : {"CHERRY_PICK_HEAD", "REVERT_HEAD"}) {
        // The pick's deletion through a file naming the revert's took that away.
        if (gone && gone->name == name) continue;
        const RefPlace& place = gone ? after : at;
        if (!anything_at(dir + name)) {
            // git reads a packed line of that name as the stopped step where no file is, and its
            // deletion takes the line away.
            switch (packed_ref(place, name)) {
                case StepKind::to_git: return std::nullopt;
                case StepKind::no_ref: break;
                case StepKind::stopped:
                    stopped = true;
                    beside.via_refs.emplace_back(name);
                    beside.locks.push_back(ref_file(place, name) + ".lock");
                    gone = Gone{name};
                    break;
            }
        } else {
            const StepNamed step = step_named_in(place, dir + name);
            switch (step.kind) {
                case StepKind::to_git: return std::nullopt;
                case StepKind::no_ref: beside.kept.insert(name); break;
                case StepKind::stopped:
                    stopped = true;
                    if (step.via_ref) {
                        beside.kept.insert(name);
                        beside.via_refs.emplace_back(name);
                    } else {
                        // git's deletion of the file takes a packed line of its name away with
                        // it, which would otherwise name the step still: deleted as git deletes it.
                        switch (packed_ref(place, name)) {
                            case StepKind::to_git: return std::nullopt;
                            case StepKind::no_ref: break;
                            case StepKind::stopped: beside.via_refs.emplace_back(name); break;
                        }
                    }
                    gone = step.via_ref ? gone_with(step.last, ref_file(place, step.last))
                                        : gone_with(name, dir + name);
                    beside.locks.push_back((step.via_ref ? ref_file(place, step.last) : dir + name) + ".lock");
                    break;
            }
        }
        if (gone) after.gone = &*gone;
    }
    if (sequencer) {
        // The cleanup takes the folder away where its to-do holds nothing past its first line,
        // whatever that line says. git reads the to-do through a link; one it cannot open (gone,
        // a link leading nowhere, a folder, which git says it cannot open) leaves the folder as
        // it is.
        if (!stands(dir + "sequencer", true)) return std::nullopt;
        if (stopped && anything_at(dir + "sequencer/todo")) {
            const auto todo = files::read_file(dir + "sequencer/todo");
            if (todo) {
                const std::size_t end = todo->find('\n');
                beside.drop_sequencer = end == std::string::npos || end + 1 == todo->size();
            } else if (todo.error() != ENOENT && todo.error() != EISDIR) {
                return std::nullopt;
            }
        }
    }
    if (autostash) {
        const std::optional<SetAside> named = set_aside_named_in(at.workdir, dir + "MERGE_AUTOSTASH");
        if (!named) return std::nullopt;
        beside.autostash = named->name;
        beside.autostash_stores = !named->option_shaped;
        if (!beside.autostash) beside.kept.insert("MERGE_AUTOSTASH");
    }
    return beside;
}

// Whether something stands at `path` that git would wait on opening (a FIFO, a device, or a
// link to one): opened without blocking, as the gate opens files.
bool waits_at(const std::string& path) {
    if (!anything_at(path)) return false;
    const auto opened = files::open_regular_file(path);
    return !opened && opened.error() == files::kNotRegularFile;
}

// The state file in the Git folder `dir` that git's reset would read and wait on for ever (a
// FIFO, or a device read without end), the link to one followed as git follows it: the stopped
// step a sequence's cleanup reads, and the refs its file names in turn, its to-do (read only
// where a stopped step's file may name a step as git reads it), the changes a merge set aside,
// and a sparse checkout's patterns where it is switched on (`sparse_on`); ORIG_HEAD too, which
// the reset reads first, whether HEAD names a commit or not, and the refs of its name git's
// look-up of a short name reads (all of them, unless core.warnAmbiguousRefs is off,
// `ambiguous_refs_off`); the refs directly under refs/, those of HEAD's name and the branch HEAD
// names, which the reset reads as it resolves HEAD and writes ORIG_HEAD.
std::optional<std::string> state_git_would_wait_on(const RefPlace& at, bool sparse_on, bool ambiguous_refs_off) {
    const std::string& dir = at.git_dir;
    std::vector<std::string> names{"CHERRY_PICK_HEAD", "REVERT_HEAD", "MERGE_AUTOSTASH", "ORIG_HEAD"};
    if (sparse_on) names.emplace_back("info/sparse-checkout");
    for (const std::string& name : names) {
        if (waits_at(dir + name)) return dir + name;
    }
    // git reads ORIG_HEAD as it looks a short name up, by the refs of that name under refs/,
    // refs/tags/, refs/heads/ and refs/remotes/ and refs/remotes/ORIG_HEAD/HEAD too, going on
    // past the one it finds unless core.warnAmbiguousRefs is off: without it, a file holding an
    // id ends the look-up (anything else is taken as reading on).
    bool read_on = !ambiguous_refs_off;
    if (!read_on) {
        const auto text = files::read_file(dir + "ORIG_HEAD");
        read_on = !text || step_named_by(*text) != StepKind::stopped;
    }
    for (const char* name : {"refs/ORIG_HEAD", "refs/tags/ORIG_HEAD", "refs/heads/ORIG_HEAD", "refs/remotes/ORIG_HEAD",
                             "refs/remotes/ORIG_HEAD/HEAD"}) {
        if (!read_on) break;
        const std::string file = at.common_dir + name;
        if (!anything_at(file)) continue;
        if (waits_at(file)) return file;
        if (ambiguous_refs_off) {
            const auto text = files::read_file(file);
            read_on = !text || step_named_by(*text) != StepKind::stopped;
        }
    }
    // git's reset reads every ref directly under refs/ as it loads them for its own look-ups,
    // through a link too (a link to a folder is a folder to it); it passes over names starting
    // with a dot or ending in ".lock" and names no ref may have.
    std::error_code failed;
    for (std::filesystem::directory_iterator it(at.common_dir + "refs", failed), end; !failed && it != end;
         it.increment(failed)) {
        const std::string entry = it->path().filename().string();
        if (entry.starts_with('.') || entry.ends_with(".lock")) continue;
        const std::string file = it->path().string();
        if (!waits_at(file)) continue;
        if (run_git(at.workdir, {"check-ref-format", "refs/" + entry}).exit_code == 0) return file;
    }
    // HEAD is looked up as a short name as ORIG_HEAD is (HEAD itself ends the look-up where
    // core.warnAmbiguousRefs is off), and the branch it names is read.
    for (const char* name : {"refs/tags/HEAD", "refs/heads/HEAD", "refs/remotes/HEAD", "refs/remotes/HEAD/HEAD"}) {
        if (ambiguous_refs_off) break;
        if (waits_at(at.common_dir + name)) return at.common_dir + name;
    }
    if (const std::optional<std::string> branch = ref_text_in(dir + "HEAD");
        branch && branch->find('\0') == std::string::npos && !no_ref_name(at, *branch)) {
        if (const std::string file = ref_file(at, *branch); waits_at(file)) return file;
    }
    for (const char* name : {"CHERRY_PICK_HEAD", "REVERT_HEAD"}) {
        std::optional<std::string> ref = ref_text_in(dir + name);
        // git opens four refs at most after the stopped step's file.
        for (int depth = 0; ref && depth < 4; ++depth) {
            // git opens no file for a name that is no ref's.
            if (ref->find('\0') != std::string::npos || no_ref_name(at, *ref)) break;
            // git opens the one file the ref lies in, in the work tree's own Git folder or the
            // common one.
            const std::string file = ref_file(at, *ref);
            if (!anything_at(file)) break;
            if (waits_at(file)) return file;
            ref = ref_text_in(file);
        }
    }
    bool read_todo = false;
    // A stopped step git reads by a packed line where no file is has it read the to-do too.
    for (const char* name : {"CHERRY_PICK_HEAD", "REVERT_HEAD"})
        read_todo = read_todo || (anything_at(dir + name) ? step_named_in(at, dir + name).kind != StepKind::no_ref
                                                          : packed_ref(at, name) != StepKind::no_ref);
    if (read_todo && anything_at(dir + "sequencer") && waits_at(dir + "sequencer/todo")) return dir + "sequencer/todo";
    return std::nullopt;
}

// A boolean setting as the library reads it, `otherwise` where it is not set or not read.
bool config_bool(git_repository* repo, const char* key, bool otherwise) {
    Config config;
    int value = otherwise;
    if (git_repository_config_snapshot(out(config), repo) == 0) {
        if (git_config_get_bool(&value, config.get(), key) != 0) value = otherwise;
    }
    git_error_clear();
    return value != 0;
}

// git looks the reset's target up as a short name (its part before a `~`, `^`, `:` or `@{`), and
// a full id too as a name where it warns of ambiguous refs, reading the ref of that name at each
// place its rules give: a FIFO at any of them makes it wait. Names no ref may have are not looked
// for; where git would not read on past an earlier ref this refuses more than git, never less.
std::optional<std::string> target_ref_git_would_wait_on(const RefPlace& at, const std::string& target) {
    std::size_t cut = target.find_first_of("~^:");
    if (const std::size_t reflog = target.find("@{"); reflog < cut) cut = reflog;
    const std::string name = target.substr(0, cut);
    if (name.empty() || name == "@" || no_ref_name(at, name)) return std::nullopt;
    std::vector<std::string> places{"refs/" + name, "refs/tags/" + name, "refs/heads/" + name,
                                    "refs/remotes/" + name, "refs/remotes/" + name + "/HEAD"};
    // A name of capitals and underscores alone is read in the Git folder itself too.
    if (std::ranges::all_of(name, [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }))
        places.insert(places.begin(), name);
    for (const std::string& place : places) {
        if (const std::string file = ref_file(at, place); waits_at(file)) return file;
    }
    return std::nullopt;
}

std::string said_by(const GitOutput& run) { return run.stderr.empty() ? run.command + " failed\n" : run.stderr; }

// A ref update a reference-transaction hook refused as "prepared": git's command dies there.
bool refused_by_hook(const GitOutput& run) {
    return run.exit_code != 0 && run.stderr.ends_with("fatal: ref updates aborted by hook\n");
}

// git's reset tells of a ref it cannot update as an error and goes on, where `update-ref` dies.
std::string as_reset_says(const GitOutput& run) {
    std::string said = said_by(run);
    for (std::size_t at = 0; at < said.size();) {
        if (said.compare(at, 7, "fatal: ") == 0) said.replace(at, 7, "error: ");
        const std::size_t end = said.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return said;
}

// Adds what one of the reset's children said to `said` as git's reset, one process, says it: git
// tells of a hook it passes over as not executable once, the first time it would run it, where
// each child tells of it anew. (git's store of set-aside changes is a child of its own, which
// tells of it again.)
void add_said(std::string& said, std::string_view more) {
    static constexpr std::string_view kIgnored = "hint: The '";
    static constexpr std::string_view kIgnoredEnd = "' hook was ignored because it's not set as executable.\n";
    static constexpr std::string_view kDisable =
        "hint: You can disable this warning with `git config advice.ignoredHook false`.\n";
    while (!more.empty()) {
        const std::size_t end = more.find('\n');
        const std::string_view line = more.substr(0, end == std::string_view::npos ? more.size() : end + 1);
        more.remove_prefix(line.size());
        if (line.starts_with(kIgnored) && line.ends_with(kIgnoredEnd) && said.find(line) != std::string::npos) {
            if (more.starts_with(kDisable)) more.remove_prefix(kDisable.size());
            continue;
        }
        said += line;
    }
}

// Beside a hook, the stopped pick's and revert's files are deleted as the refs git deletes, the
// pick's first: each by git's own deletion, which follows a file naming a ref (or a packed line of
// its name) to that ref and shows the hook what git's reset shows it. What each deletion says is
// gathered into `said`; false where a hook refused one, which ends git's reset there.
bool delete_stopped_steps(const std::string& workdir, const std::string& git_dir, const Beside& beside,
                          std::string& said) {
    for (const char* name : {"CHERRY_PICK_HEAD", "REVERT_HEAD"}) {
        const bool via_ref = std::ranges::find(beside.via_refs, name) != beside.via_refs.end();
        if (!via_ref && (beside.kept.contains(name) || !anything_at(git_dir + name))) continue;
        const GitOutput deleted = run_git(workdir, {"update-ref", "-d", name});
        add_said(said, deleted.stderr);
        if (refused_by_hook(deleted)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> reset_hard(const std::string& path, const std::string& target) {
    Repository repo = open_repo(path);
    const char* workdir_text = git_repository_workdir(repo.get());
    const GitOutput unmerged = run_git(path, {"ls-files", "-u", "-z"});
    auto by_git = [&]() -> std::optional<std::string> {
        const GitOutput run = run_git_on_index(path, {"reset", "--hard", target});
        if (run.exit_code != 0) return said_by(run);
        return std::nullopt;
    };
    const std::optional<SparsePatterns> sparse = SparsePatterns::of(repo.get());
    const std::string git_dir = git_repository_path(repo.get());
    // Switched on without its patterns file, the sparse checkout is one git's reset applies no
    // patterns to (below), and so is one whose patterns file is a folder, a link leading nowhere
    // or links leading round in a loop (git warns it cannot reach them); one that is there but
    // cannot be read otherwise is git's to read.
    const bool bare = sparse_checkout_on(repo.get()) && !sparse;
    const auto unread_patterns = [&] {
        const std::string file = git_dir + "info/sparse-checkout";
        if (!anything_at(file)) return false;
        const auto text = files::read_file(file);
        return text || (text.error() != EISDIR && text.error() != ENOENT && text.error() != ELOOP);
    };
    // Neither git's reset nor the writer's is made beside state git would wait on reading.
    const RefPlace place{workdir_text ? workdir_text : path, git_dir, git_repository_commondir(repo.get())};
    const bool ambiguous_refs_off = !config_bool(repo.get(), "core.warnAmbiguousRefs", true);
    if (const std::optional<std::string> odd =
            state_git_would_wait_on(place, sparse_checkout_on(repo.get()), ambiguous_refs_off))
        return "error: " + *odd + " is not a regular file; nothing was reset\n";
    if (const std::optional<std::string> odd = target_ref_git_would_wait_on(place, target))
        return "error: " + *odd + " is not a regular file; nothing was reset\n";
    const std::optional<Beside> beside = workdir_text ? state_beside(place) : std::nullopt;
    // A stopped step's deletion that would fail on a lock another holds leaves its file, which
    // git's reset reads anew for the next step's: git's to make.
    const bool deletion_locked =
        beside && !beside->locks.empty() &&
        (anything_at(place.common_dir + "packed-refs.lock") || std::ranges::any_of(beside->locks, anything_at));
    // git's reset runs these hooks as it puts its index in place and moves ORIG_HEAD, HEAD, a
    // stopped pick's or revert's file (or the ref it names) and the stash, and the writer runs
    // them there as git does.
    const bool hooks =
        workdir_text && hook_stands(workdir_text, {}, {"post-index-change", "reference-transaction"});
    if (!workdir_text || !beside || deletion_locked || (bare && unread_patterns()) ||
        unmerged.exit_code != 0)
        return by_git();
    const std::string workdir = workdir_text;
    const GitOutput resolved = run_git(workdir, {"rev-parse", "-q", "--verify", "--end-of-options", target + "^{commit}"});
    if (resolved.exit_code != 0) {
        // git's own reset says why the target is no commit.
        const GitOutput run = run_git_on_index(path, {"reset", "--hard", target});
        return run.exit_code != 0 ? said_by(run) : std::string("git reset --hard " + target + " failed\n");
    }
    const std::string commit(utf8::trim_white_space(resolved.stdout));
    // With submodule.recurse on git's reset resets the submodules within its reach too: where
    // there are none, it does what it does without it; where the writer can reset them as git's
    // reset does, it resets them; otherwise the reset is git's.
    std::optional<std::vector<SubmoduleReset>> submodules;
    if (config_bool(repo.get(), "submodule.recurse", false) && !no_submodule_in_reach(workdir, {commit})) {
        submodules = submodule_resets(repo.get(), commit, false, true);
        // git's reset moves the submodules (none holding a hook it would run there) as it writes
        // the work tree, before its index is in place: the superproject's hooks, run after the
        // writer's moves as below, see them moved, as git's show them.
        if (!submodules) return by_git();
    }
    const GitOutput head = run_git(workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"});

    // Under the index lock; a reset left to git lets the lock go uncommitted, nothing changed.
    enum class Landed { done, failed, to_git };
    std::string failed;
    const Landed landed = [&] {
        LockedIndex index(repo.get());
        const std::string& held = index.lock().index_file();
        std::optional<HeldSubmoduleResets> held_submodules;
        std::set<std::string> brought_back;  // the submodules the target adds
        if (submodules) {
            for (const SubmoduleReset& r : *submodules)
                if (r.from.empty()) brought_back.insert(r.path);
            held_submodules.emplace(workdir, *submodules);
            if (!held_submodules->fit()) return Landed::to_git;
        }
        // Where a bit set by hand stands (no sparse checkout), git's reset writes or removes the
        // file of an entry it changes only if the file is up to date by the entry's record, which
        // git judges by its stat checks and the index file's time (racily clean entries by their
        // content): its own read, run dry on the held copy before anything rewrites it, judges
        // the same. A file it finds not up to date refuses the reset in its words, nothing changed;
        // any other refusal is git's reset's to word.
        std::optional<bool> by_hand_fit;
        if (!sparse && !sparse_checkout_on(repo.get())) {
            check(git_index_read(index.get(), 1));
            for (std::size_t i = 0, n = git_index_entrycount(index.get()); i < n && !by_hand_fit; ++i) {
                const git_index_entry* e = git_index_get_byindex(index.get(), i);
                if (!e || !(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) continue;
                const GitOutput dry =
                    run_git(workdir, {"read-tree", "-n", "--reset", "-u", commit}, {.config = kPlainIndex, .index_file = held});
                by_hand_fit = dry.exit_code == 0;
                const std::string_view said = utf8::trim_white_space(dry.stderr);
                bool only = !*by_hand_fit && !said.empty();
                for (std::size_t at = 0; only && at < said.size();) {
                    std::size_t end = said.find('\n', at);
                    if (end == std::string_view::npos) end = said.size();
                    const std::string_view line = said.substr(at, end - at);
                    only = line.starts_with("error: Entry '") && line.ends_with("' not uptodate. Cannot merge.");
                    at = end + 1;
                }
                if (only) {
                    failed = std::string(said) + "\nfatal: Could not reset index file to revision '" + target + "'.\n";
                    return Landed::failed;
                }
            }
        }
        refresh_index_through_git(workdir, index.lock());
        check(git_index_read(index.get(), 1));
        // The paths in conflict: the reset writes those the target has, whatever stands there (a
        // file with markers, nothing, a folder with all it holds), and takes away what the others
        // leave. git takes that away by the path's first stage: a submodule's folder only where
        // it is empty (a folder holding anything, a file or a link stays), a file's or link's
        // file or link (a folder stays), whatever its other stages are.
        std::set<std::string> conflicted;
        std::set<std::string> conflicted_submodule;  // the paths whose first stage is a submodule
        for (std::size_t i = 0, n = git_index_entrycount(index.get()); i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(index.get(), i);
            if (!e || git_index_entry_stage(e) == 0) continue;
            // The index keeps a path's stages in order: the first one met is its first.
            if (conflicted.insert(e->path).second && e->mode == GIT_FILEMODE_COMMIT)
                conflicted_submodule.insert(e->path);
        }
        // A file the sparse checkout left out that is there after all is tracked as any other.
        if (sparse || bare) unskip_present_files(repo.get(), index.get());
        const std::vector<Entry> before = stage_zero_entries(index.get());
        // Entries whose skip-worktree bit stands now: in a sparse checkout those without their
        // file, otherwise the bits set by hand.
        std::set<std::string> skipped;
        for (const Entry& e : before)
            if (e.entry.flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) skipped.insert(e.path);
        // Without its patterns file a bit left standing is on an entry whose file is not there,
        // unless git is told to expect files outside the patterns (whose bits it then reads
        // otherwise): that is git's.
        if (bare && !skipped.empty() && !clears_present_files(repo.get())) return Landed::to_git;
        // The tracked files whose content is not the index's: the reset writes them again.
        const GitOutput edited =
            run_git(workdir, {"diff-files", "--name-only", "-z"}, {.config = kPlainIndex, .index_file = held});
        if (edited.exit_code != 0) {
            failed = said_by(edited);
            return Landed::failed;
        }
        std::set<std::string> stale;
        for (std::string& name : nul_names(edited.stdout)) stale.insert(std::move(name));

        // A read that fails (an entry with a bit set by hand whose file holds edits the target
        // would overwrite) is git's reset's to refuse in its own words. It reads the
        // superproject's index alone: the submodules, held under their own locks, are reset below.
        std::vector<std::pair<std::string, std::string>> read_config = kPlainIndex;
        read_config.emplace_back("submodule.recurse", "false");
        const GitOutput read =
            run_git(workdir, {"read-tree", "--reset", commit}, {.config = read_config, .index_file = held});
        if (read.exit_code != 0) return Landed::to_git;
        check(git_index_read(index.get(), 1));
        std::vector<Entry> after = stage_zero_entries(index.get());

        std::map<std::string_view, const Entry*> old;
        for (const Entry& e : before) old.emplace(e.path, &e);
        std::set<std::string_view> kept;
        std::vector<Entry*> writes;
        std::vector<std::string> removals;
        // The submodules' folders the reset takes away: only where they are empty, as git's
        // reset leaves one holding anything (its own repository, a file) where it stands.
        std::vector<std::string> folder_removals;
        // Entries outside the patterns given the bit while something stays at their path.
        std::vector<const Entry*> left_standing;
        auto remove = [&](const std::string& p, std::uint32_t mode) {
            (mode == GIT_FILEMODE_COMMIT ? folder_removals : removals).push_back(p);
        };
        // Left to git's own reset, the held index let go as it was: an entry with a bit set by
        // hand that the reset changes or takes away while its file is there and not up to date by
        // its record.
        bool to_git = false;
        WorktreeWriter look(repo.get());
        for (Entry& e : after) {
            kept.insert(e.path);
            auto it = old.find(e.path);
            const bool same = it != old.end() && it->second->entry.mode == e.entry.mode &&
                              git_oid_equal(&it->second->entry.id, &e.entry.id);
            if (sparse) {
                // git's reset applies the patterns: an entry outside them gets the bit and loses
                // its file, whatever it holds; one inside them gets its file, back if it was left
                // out. A submodule outside them gets the bit and loses its folder where that is
                // empty (git reads the bit of one whose folder stays as clear again).
                // A path in conflict, which the stop wrote out wherever it lies, gets the
                // target's content in its file and no bit, as git's reset leaves it.
                if (conflicted.contains(e.path)) {
                    set_skip_worktree(e.entry, false);
                    writes.push_back(&e);
                    continue;
                }
                const bool outside = !sparse->includes(e.path, e.entry.mode == GIT_FILEMODE_COMMIT);
                set_skip_worktree(e.entry, outside);
                if (outside) {
                    if (it == old.end()) {
                        // A file or link standing where one of a new entry's folders belongs
                        // stays as it is, the entry left out. Whatever stands at the path itself
                        // (a file, a link, a folder empty or not, a FIFO) stays too, the entry
                        // recorded with the bit and no status (git reads such a bit as clear
                        // again, the path there).
                        if (look.look(e.path).kind != WorktreeWriter::Kind::Missing) left_standing.push_back(&e);
                        continue;
                    }
                    remove(e.path, it->second->entry.mode);
                } else if (!same || stale.contains(e.path) || skipped.contains(e.path)) {
                    writes.push_back(&e);
                }
                continue;
            }
            if (bare && it != old.end() && skipped.contains(e.path)) {
                // No patterns applied: an entry the reset keeps keeps its bit and stays left out;
                // one it changes loses the bit and gets its file, as a read of the tree makes it.
                if (same) continue;
                set_skip_worktree(e.entry, false);
                writes.push_back(&e);
                continue;
            }
            if (it != old.end() && skipped.contains(e.path)) {
                // A bit set by hand stays: git leaves the file of an entry the reset keeps alone
                // and writes a changed one where the file is missing or up to date.
                if (same) continue;
                if (look.look(e.path).kind != WorktreeWriter::Kind::Missing && !by_hand_fit.value_or(false)) to_git = true;
                set_skip_worktree(e.entry, true);
                writes.push_back(&e);
                continue;
            }
            if (same && !stale.contains(e.path)) continue;  // the file already holds the target's content
            writes.push_back(&e);
        }
        for (const Entry& e : before) {
            if (kept.contains(e.path)) continue;
            if (!sparse && skipped.contains(e.path) && look.look(e.path).kind != WorktreeWriter::Kind::Missing &&
                !by_hand_fit.value_or(false))
                to_git = true;
            remove(e.path, e.entry.mode);
        }
        for (const std::string& p : conflicted) {
            if (kept.contains(p) || old.contains(p)) continue;
            // Its file goes, in a sparse checkout too, where the target has a folder there: the
            // target's entries under it are then written or left out by the patterns.
            remove(p, conflicted_submodule.contains(p) ? GIT_FILEMODE_COMMIT : GIT_FILEMODE_BLOB);
        }
        if (to_git) return Landed::to_git;
        std::stable_partition(writes.begin(), writes.end(), [](const Entry* e) {
            return e->path == ".gitattributes" || e->path.ends_with("/.gitattributes");
        });
        // A submodule the target takes away is emptied first, so that its folder goes with the
        // superproject's removals.
        if (held_submodules) held_submodules->take_away();
        {
            WorktreeWriter writer(repo.get());
            for (const std::string& p : removals) writer.remove(p);
            for (const std::string& p : folder_removals) writer.remove_empty_folder(p);
            for (const Entry* e : writes) {
                if (e->entry.mode == GIT_FILEMODE_COMMIT) {
                    // A submodule's folder that stands is left alone, the entry as the read gave
                    // it; one made anew is recorded with the folder's own status, as git records
                    // the folder it makes.
                    // One checked out anew in it keeps the record the read gave it, without times,
                    // as git's reset leaves the folder it checks a submodule out in.
                    const bool there = writer.look(e->path).kind == WorktreeWriter::Kind::Folder;
                    const struct stat st = writer.write(e->entry);
                    if (!there && !brought_back.contains(e->path)) record_made_folder(index.get(), e->entry, st);
                    continue;
                }
                const struct stat st = writer.write(e->entry);
                record_written(index.get(), e->entry, st);
            }
        }
        if (held_submodules) {
            held_submodules->carry_out();
            held_submodules->bring_back(git_dir);
        }
        if (sparse) {
            // The bits of the entries nothing was written for, set where the index keeps them.
            for (const Entry& e : after) {
                const git_index_entry* at = git_index_get_bypath(index.get(), e.path.c_str(), 0);
                if (at)
                    set_skip_worktree(*const_cast<git_index_entry*>(at),
                                      (e.entry.flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0);
            }
        }
        index.save();
        refresh_index_through_git(workdir, index.lock());
        if (sparse) {
            // git reads the bit of an entry outside the patterns whose path holds something (a
            // submodule's folder that stayed, what stood where a new entry goes) as clear, and so
            // its refresh writes it cleared, with the status of a file it finds up to date; git's
            // reset leaves the bit set in the file and the entry as its read made it, as the
            // entry is recorded here again.
            for (const Entry& e : after)
                if (e.entry.mode == GIT_FILEMODE_COMMIT && (e.entry.flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE))
                    left_standing.push_back(&e);
            check(git_index_read(index.get(), 1));
            bool back = false;
            for (const Entry* e : left_standing) {
                const git_index_entry* at = git_index_get_bypath(index.get(), e->path.c_str(), 0);
                if (!at || (at->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) continue;
                check(git_index_add(index.get(), &e->entry));
                back = true;
            }
            if (back) index.save();
        }
        index.commit();
        return Landed::done;
    }();
    if (landed == Landed::failed) return failed;
    if (landed == Landed::to_git) return by_git();
    // What git's reset says on its standard error as it runs its hooks and moves its refs, from
    // the children the writer runs for each step.
    std::string said;
    // git's reset runs the hook once its index is in place, before any ref moves, telling it that
    // the work tree was written; its exit status changes nothing.
    if (hooks) said += run_hook(workdir, "post-index-change", {"1", "0"}).stderr;

    // Then the refs, as git's reset moves them, each in a transaction of its own: the old HEAD kept
    // in ORIG_HEAD, HEAD (and the branch it names) moved with the reflog message git writes, each
    // from the value git read, which a reference-transaction hook is shown. git's reset only tells
    // of an ORIG_HEAD it cannot write (a folder holding something stands there, or a link to a
    // folder) and goes on to move HEAD: the reset is made, and so it is here.
    // Where HEAD names no commit, git's reset takes away the ORIG_HEAD it read (the ref it names
    // in turn), saying only where it cannot.
    // A hook refusing an update as "prepared" ends git's reset there, its index and files written.
    const GitOutput orig = run_git(workdir, {"rev-parse", "-q", "--verify", "ORIG_HEAD"});
    const std::string orig_id(utf8::trim_white_space(orig.stdout));
    const std::string head_id(utf8::trim_white_space(head.stdout));
    std::optional<GitOutput> orig_moved;
    if (head.exit_code == 0) {
        std::vector<std::string> args{"update-ref", "-m", "reset: updating ORIG_HEAD", "ORIG_HEAD", head_id};
        if (orig.exit_code == 0) args.push_back(orig_id);
        orig_moved = run_git(workdir, args);
    } else if (orig.exit_code == 0) {
        orig_moved = run_git(workdir, {"update-ref", "-d", "ORIG_HEAD", orig_id});
    }
    if (orig_moved) {
        if (refused_by_hook(*orig_moved)) {
            add_said(said, orig_moved->stderr);
            return said;
        }
        add_said(said, orig_moved->exit_code != 0 ? as_reset_says(*orig_moved) : orig_moved->stderr);
    }
    std::vector<std::string> move{"update-ref", "-m", "reset: moving to " + target, "HEAD", commit};
    if (head.exit_code == 0) move.push_back(head_id);
    const GitOutput moved = run_git(workdir, move);
    if (refused_by_hook(moved)) {
        add_said(said, moved.stderr);
        return said;
    }
    // git's reset tells of a HEAD it cannot move (its branch locked by another) and fails, but
    // ends the stopped state all the same.
    add_said(said, moved.exit_code != 0 ? as_reset_says(moved) : moved.stderr);
    // A stopped merge, pick, revert or squash is over once the reset is made, and so is a sequence
    // stopped on its last step; changes a merge set aside are kept in the stash list. A stopped
    // step's file naming a ref is deleted as git deletes it, following it to that ref. A
    // deletion that fails all the same leaves that file; git's reset tells of it and goes on
    // ending the stopped state, the reset made.
    if (hooks) {
        if (!delete_stopped_steps(workdir, git_dir, *beside, said)) return said;
    } else {
        for (const std::string& name : beside->via_refs) run_git(workdir, {"update-ref", "-d", name});
    }
    for (const char* name : kStateReset)
        if (!beside->kept.contains(name)) ::unlink((git_dir + name).c_str());
    if (beside->drop_sequencer) {
        std::error_code ignored;  // the reset is made: what cannot be taken away stays
        std::filesystem::remove_all(git_dir + "sequencer", ignored);
    }
    if (beside->autostash) {
        // Resolved now that HEAD has moved, as git resolves it; a name that names nothing, or an
        // id of no object, or one git's store takes for its options, is dropped with the file
        // (git says it cannot store it, and the reset stands). A store that fails otherwise keeps
        // the file, so the changes stay named.
        std::optional<std::string> id;
        if (!beside->autostash->empty() && beside->autostash_stores) id = object_named(workdir, *beside->autostash);
        if (id) {
            const GitOutput stored = run_git(workdir, {"stash", "store", "-m", "autostash", "-q", *id});
            if (stored.exit_code != 0) return said + said_by(stored);
            // git's reset tells where the changes went after what its store said, which a reset
            // that failed to move HEAD says among its words.
            said += stored.stderr +
                    "Autostash exists; creating a new stash entry.\nYour changes are safe in the stash.\n"
                    "You can run \"git stash pop\" or \"git stash drop\" at any time.\n";
        }
        ::unlink((git_dir + "MERGE_AUTOSTASH").c_str());
    }
    if (moved.exit_code != 0) return said;
    return std::nullopt;
}

std::string refusal_words(const TreeMoveRefusal& refused, std::string_view what) {
    const bool checkout = what == "checkout";
    const std::string then = checkout ? "switch branches" : std::string(what);
    if (!refused.staged.empty() || !refused.edited.empty() || !refused.folders.empty() || !refused.removed.empty()) {
        std::string said;
        const auto listed = [](const std::vector<std::string>& paths) {
            std::string list;
            for (const std::string& p : paths) list += "\t" + p + "\n";
            return list;
        };
        for (const std::vector<std::string>* paths : {&refused.staged, &refused.edited})
            if (!paths->empty())
                said += fmt::format("error: Your local changes to the following files would be overwritten by {}:\n{}"
                                    "{}\n",
                                    what, listed(*paths),
                                    refused.hints ? "Please commit your changes or stash them before you " + then + "." : "");
        if (!refused.folders.empty())
            said += "error: Updating the following directories would lose untracked files in them:\n" +
                    listed(refused.folders) + "\n";
        for (const auto& [paths, done] : {std::pair{&refused.untracked, "overwritten"}, std::pair{&refused.removed, "removed"}})
            if (!paths->empty())
                said += fmt::format("error: The following untracked working tree files would be {} by {}:\n{}{}\n", done,
                                    what, listed(*paths),
                                    refused.hints ? "Please move or remove them before you " + then + "." : "");
        return said + "Aborting\n";
    }
    std::string list;
    if (!refused.untracked.empty()) {
        for (const std::string& p : refused.untracked) list += "\t" + p + "\n";
        return fmt::format("error: The following untracked working tree files would be overwritten by {}:\n{}{}\nAborting\n",
                           what, list, refused.hints ? "Please move or remove them before you " + then + "." : "");
    }
    std::vector<std::string> names;
    for (std::string_view entry : {std::string_view("' not uptodate. Cannot merge."),
                                   std::string_view("' would be overwritten by merge. Cannot merge.")}) {
        static constexpr std::string_view kEntry = "Entry '";
        std::string_view said = refused.message;
        for (std::size_t at = said.find(kEntry); at != std::string_view::npos; at = said.find(kEntry, at + 1)) {
            const std::size_t end = said.find(entry, at);
            const std::size_t next = said.find(kEntry, at + 1);
            if (end == std::string_view::npos || (next != std::string_view::npos && next < end)) continue;
            names.emplace_back(said.substr(at + kEntry.size(), end - at - kEntry.size()));
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& n : names) list += "\t" + n + "\n";
    if (list.empty()) return "error: " + refused.message + "\n";
    return fmt::format("error: Your local changes to the following files would be overwritten by {}:\n{}"
                       "Please commit your changes or stash them before you {}.\nAborting\n",
                       what, list, then);
}

}  // namespace qm::git
