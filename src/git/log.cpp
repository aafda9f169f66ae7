#include "git/log.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "core/error/app_error.hpp"
#include "git/commit_graph_file.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "git/plain_log.hpp"
#include "git/tree_lookup.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {

// A path reduced to its components, so that "a//b/" and "a/b" compare equal; a leading "/" stays
// significant.
std::string path_components(std::string_view p) {
    std::string key;
    if (!p.empty() && p.front() == '/') key.push_back('/');
    size_t pos = 0;
    while (pos < p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string_view::npos) slash = p.size();
        std::string_view part = p.substr(pos, slash - pos);
        if (!part.empty()) {
            if (!key.empty() && key.back() != '/') key += '/';
            key += part;
        }
        pos = slash + 1;
    }
    return key;
}

// The entry a path names in a tree: what two trees are compared by before anything is diffed.
struct PathEntry {
    bool found = false;
    git_oid id{};
    git_filemode_t mode = GIT_FILEMODE_UNREADABLE;
};

// Whether the path names the same thing in both trees (the same content and mode, or nothing in
// either). Then no comparison of the two trees can touch the path: a rename or copy starts from a
// deleted or changed file and ends at an added or changed one.
bool same_entry(const PathEntry& a, const PathEntry& b) {
    if (a.found != b.found) return false;
    return !a.found || (same_oid(a.id, b.id) && a.mode == b.mode);
}

// Finds the entry `name` in a tree's raw bytes ("MODE NAME\0" and 20 bytes of id per entry).
// Nothing when it is not there; false when the bytes are no tree.
bool tree_entry(std::string_view tree, std::string_view name, std::optional<PathEntry>& found) {
    found.reset();
    while (!tree.empty()) {
        unsigned mode = 0;
        size_t i = 0;
        for (; i < tree.size() && tree[i] >= '0' && tree[i] <= '7'; ++i) mode = mode * 8 + unsigned(tree[i] - '0');
        if (i == 0 || i >= tree.size() || tree[i] != ' ') return false;
        const size_t nul = tree.find('\0', i + 1);
        if (nul == std::string_view::npos || tree.size() - nul - 1 < GIT_OID_RAWSZ) return false;
        if (tree.substr(i + 1, nul - i - 1) == name) {
            PathEntry entry{true, raw_oid(reinterpret_cast<const unsigned char*>(tree.data() + nul + 1)), canonical_mode(mode)};
            found = entry;
            return true;
        }
        tree.remove_prefix(nul + 1 + GIT_OID_RAWSZ);
    }
    return true;
}

// A path's way down one root tree: the id of the tree at each folder level (the root first) as
// far as the path leads, and the entry it names there. Two commits whose trees agree at some level
// agree on everything below it, so a commit's way is found from a neighbour's by reading only the
// folders where the two differ: mostly the root tree alone.
class PathWays {
public:
    // `key` as path_components gives it: only a leading "/" makes an empty name, which no tree
    // holds, so such a path is in no tree.
    PathWays(StoredObjects& objects, std::string_view key) : objects_(objects) {
        for (size_t pos = 0; !key.empty() && key.front() != '/' && pos <= key.size();) {
            const size_t slash = std::min(key.find('/', pos), key.size());
            parts_.emplace_back(key.substr(pos, slash - pos));
            pos = slash + 1;
        }
    }

    // The way of the commit `n` with root tree `root`, found from the one of `near` (a commit
    // whose way is known, or kNone) and remembered until forget(n).
    std::uint32_t way(std::uint32_t n, const git_oid& root, std::uint32_t near) {
        if (n >= slot_of_.size()) slot_of_.resize(std::max<size_t>(n + 1, slot_of_.size() * 2), kNone);
        if (slot_of_[n] != kNone) return slot_of_[n];
        std::uint32_t slot;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            slot = static_cast<std::uint32_t>(heads_.size());
            heads_.emplace_back();
            levels_.resize(levels_.size() + std::max<size_t>(parts_.size(), 1));
        }
        find(slot, root, near < slot_of_.size() ? slot_of_[near] : kNone);
        slot_of_[n] = slot;
        return slot;
    }

    // Whether the root tree of the way could be read at all.
    bool readable(std::uint32_t slot) const { return heads_[slot].readable; }
    const PathEntry& entry(std::uint32_t slot) const { return heads_[slot].entry; }

    void forget(std::uint32_t n) {
        if (n >= slot_of_.size() || slot_of_[n] == kNone) return;
        free_.push_back(slot_of_[n]);
        slot_of_[n] = kNone;
    }

    static constexpr std::uint32_t kNone = UINT32_MAX;

private:
    struct Head {
        bool readable = true;
        std::uint32_t depth = 0;  // levels known
        PathEntry entry;
    };

    git_oid* level(std::uint32_t slot) { return levels_.data() + std::size_t{slot} * std::max<size_t>(parts_.size(), 1); }

    void find(std::uint32_t slot, git_oid tree_id, std::uint32_t near) {
        Head head;
        for (std::uint32_t k = 0; k < parts_.size(); ++k) {
            level(slot)[k] = tree_id;
            head.depth = k + 1;
            if (near != kNone && heads_[near].readable && heads_[near].depth > k &&
                same_oid(level(near)[k], tree_id)) {
                std::copy(level(near) + k + 1, level(near) + heads_[near].depth, level(slot) + k + 1);
                head.depth = heads_[near].depth;
                head.entry = heads_[near].entry;
                break;
            }
            std::optional<PathEntry> e;
            if (!objects_.read(tree_id, object_) || object_.type() != GIT_OBJECT_TREE ||
                !tree_entry(object_.bytes(), parts_[k], e)) {
                // A root tree that cannot be read leaves the commit out; a folder, the path.
                head.readable = k > 0;
                break;
            }
            if (!e) break;
            if (k + 1 == parts_.size()) {
                head.entry = *e;
                break;
            }
            if (e->mode != GIT_FILEMODE_TREE) break;
            tree_id = e->id;
        }
        heads_[slot] = head;
    }

    StoredObjects& objects_;
    StoredObject object_;
    std::vector<std::string> parts_;
    std::vector<std::uint32_t> slot_of_;
    std::vector<Head> heads_;
    std::vector<git_oid> levels_;
    std::vector<std::uint32_t> free_;
};

// The repository of a walk, opened through the library only when something needs it: a walk over
// a plain repository's files (git/plain_log.hpp) mostly does not.
class LibraryRepository {
public:
    explicit LibraryRepository(std::string path) : path_(std::move(path)) {}
    git_repository* get() {
        if (!repo_) repo_ = open_repo(path_);
        return repo_.get();
    }

private:
    std::string path_;
    Repository repo_;
};

// The entry of a commit that touched the file, with its CommitInfo, read as stored where the text
// is one the library reads alike; nothing when the commit cannot be read.
std::optional<FileHistoryEntry> history_entry(StoredObjects& objects, LibraryRepository& repo, const git_oid& id,
                                              ChangeKind kind, bool shallow) {
    StoredObject stored;
    if (objects.read(id, stored) && stored.type() == GIT_OBJECT_COMMIT) {
        if (std::optional<CommitInfo> info = plain_commit_info(stored.bytes(), id)) {
            // Where a shallow clone's history is cut the commit has no parents, as git shows it.
            if (shallow) info->parents.clear();
            return FileHistoryEntry{std::move(*info), kind, std::nullopt};
        }
    }
    Commit commit;
    if (git_commit_lookup(out(commit), repo.get(), &id) != 0) return std::nullopt;
    return FileHistoryEntry{commit_info(commit.get()), kind, std::nullopt};
}

}  // namespace

std::vector<CommitInfo> repo_commit_log(const std::string& path, std::uint32_t limit) {
    if (std::optional<std::vector<CommitInfo>> plain = plain_commit_log(path, limit)) return std::move(*plain);
    Repository repo = open_repo(path);
    const std::optional<git_oid> head = head_commit_id(repo.get());
    if (!head || limit == 0) return {};
    CommitWalk walk(repo.get(), std::span(&*head, 1));
    std::vector<CommitInfo> commits;
    while (commits.size() < limit) {
        const std::optional<std::uint32_t> n = walk.next();
        if (!n) break;
        Commit commit;
        check(git_commit_lookup(out(commit), repo.get(), &walk[*n].id));
        commits.push_back(commit_info(commit.get()));
    }
    return commits;
}

std::vector<FileHistoryEntry> file_history_walk(const std::string& path, const std::string& file,
                                                std::uint32_t limit) {
    if (limit == 0) limit = kFileHistoryDefaultLimit;
    LibraryRepository repo(path);
    // A plain repository is read from its files alone, without loading the library (which costs a
    // short history more than the walk); anything unusual goes through it. A setting of the
    // commit-graph file (git's default is to use it and its filters) is only read by the library.
    std::optional<PlainRepository> plain = plain_repository(path);
    if (plain && plain_settings_mention(*plain, "commitgraph")) plain.reset();
    std::optional<git_oid> head = plain ? plain->head : std::nullopt;
    if (plain && !head) return {};
    std::optional<CommitWalk> walked;
    if (plain) {
        try {
            walked.emplace(plain->git_dir, [&repo] { return repo.get(); }, std::span(&*head, 1));
        } catch (const AppError&) {
            // HEAD names something other than a commit, say: the library says what.
            walked.reset();
        }
    }
    if (!walked) {
        head = head_commit_id(repo.get());
        if (!head) return {};
        walked.emplace(repo.get(), std::span(&*head, 1));
    }
    CommitWalk& walk = *walked;
    const std::string file_key = path_components(file);
    // The commit reads and the tree reads share one reader and its cache.
    PathWays ways(walk.objects(), file_key);
    // Where the commit-graph file keeps changed-path filters, a commit whose filter leaves the path
    // out is the same there as its first parent, and neither tree is read for it.
    const std::vector<CommitGraphFile::PathKey> keys = walk.path_keys(file_key);

    // The entry a commit holds at the path, known without reading its trees: handed down from a
    // child that left the path alone. Dropped once the commit is out of the walk.
    std::vector<std::optional<PathEntry>> told;
    auto told_of = [&](std::uint32_t n) -> std::optional<PathEntry>& {
        if (told.size() <= n) told.resize(std::max<std::size_t>(n + 1, told.size() * 2));
        return told[n];
    };
    // The commit whose way was found last: the commit before it in the walk is mostly a child or a
    // sibling, with most folders in common. Ways are dropped once their commit is out of the walk
    // (a child that comes later, which is rare, finds it again).
    std::uint32_t last = PathWays::kNone;
    // The entry of commit `n` at the path; nothing when its root tree cannot be read.
    auto entry_of = [&](std::uint32_t n, std::uint32_t near) -> std::optional<PathEntry> {
        if (const std::optional<PathEntry>& known = told_of(n)) return known;
        const std::uint32_t slot = ways.way(n, walk[n].tree, near);
        if (!ways.readable(slot)) return std::nullopt;
        return ways.entry(slot);
    };

    std::vector<FileHistoryEntry> entries;
    while (entries.size() < limit) {
        const std::optional<std::uint32_t> next = walk.next();
        if (!next) break;
        const std::uint32_t n = *next;
        const std::span<const std::uint32_t> parents = walk.parents(n);
        // The commit's own entry, read when a comparison needs it.
        std::optional<PathEntry> now;
        bool looked = false;
        auto here = [&]() -> const std::optional<PathEntry>& {
            if (!looked) {
                looked = true;
                now = entry_of(n, last);
                if (!told_of(n) && now) {
                    if (last != PathWays::kNone && last != n) ways.forget(last);
                    last = n;
                }
            }
            return now;
        };
        // A parent found to hold the same entry is told it, so that its own trees need not be read.
        auto tell = [&](std::uint32_t p) {
            const std::optional<PathEntry> known = looked ? now : told_of(n);
            if (known && !told_of(p)) told_of(p) = known;
        };

        if (parents.empty()) {
            if (here() && here()->found) {
                if (auto entry = history_entry(walk.objects(), repo, walk[n].id, ChangeKind::added, walk.is_shallow(n)))
                    entries.push_back(std::move(*entry));
            }
        }
        // Compared with each parent in order until one comparison touches the path.
        for (std::size_t i = 0; i < parents.size(); ++i) {
            const std::uint32_t p = parents[i];
            if (i == 0 && !keys.empty() && !walk.may_have_changed(n, keys)) {
                tell(p);
                continue;
            }
            if (!here()) break;  // the commit's tree cannot be read: it is left out
            const std::optional<PathEntry> then = entry_of(p, last);
            if (!then) continue;
            const PathEntry& after = *here();
            // Most commits leave the file alone; this spares them any diff.
            if (same_entry(*then, after)) {
                tell(p);
                continue;
            }
            // A folder on one side only counts as no file there.
            auto folder_against_file = [](const PathEntry& a, const PathEntry& b) {
                return a.mode == GIT_FILEMODE_TREE && b.found && b.mode != GIT_FILEMODE_TREE;
            };
            const bool was = then->found && !folder_against_file(*then, after);
            const bool is = after.found && !folder_against_file(after, *then);
            ChangeKind kind = !was ? ChangeKind::added : !is ? ChangeKind::deleted : ChangeKind::modified;
            std::optional<std::string> old_path;
            // At a merge, a file missing on one side was added from the other: no search. A
            // commit of its own may have moved the file here, or away: only the files it added or
            // deleted are looked at.
            if (parents.size() == 1 && kind != ChangeKind::modified) {
                const bool added = kind == ChangeKind::added;
                const PathEntry& self = added ? after : *then;
                if (self.mode != GIT_FILEMODE_TREE && self.mode != GIT_FILEMODE_COMMIT) {
                    const std::optional<RemovedFile> other =
                        rename_partner(repo.get(), walk[p].tree, walk[n].tree, file_key, {true, self.id, self.mode},
                                       added ? RenameEnd::source : RenameEnd::target);
                    if (other) {
                        kind = ChangeKind::renamed;
                        old_path = added ? utf8_text(other->path.c_str()) : utf8_text(file_key.c_str());
                    }
                }
            }
            if (auto entry = history_entry(walk.objects(), repo, walk[n].id, kind, walk.is_shallow(n))) {
                entry->old_path = std::move(old_path);
                entries.push_back(std::move(*entry));
            }
            break;
        }
        told_of(n).reset();
    }
    return entries;
}

}  // namespace qm::git
