#include "git/log.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>


#include "core/error/app_error.hpp"
#include "git/commit_graph_file.hpp"
#include "git/libgit2.hpp"
#include "git/tree_lookup.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {

bool lower_contains(const char* text, const std::string& lowered_query) {
    if (lowered_query.empty()) return false;
    return utf8::ascii_lower(text_or_empty(text)).find(lowered_query) != std::string::npos;
}

// Pushes HEAD onto a fresh walk; false when the branch is unborn (nothing to walk).
bool push_head(git_repository* repo, git_revwalk* walk) {
    int rc = git_revwalk_push_head(walk);
    if (rc == 0) return true;
    if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) return false;
    // libgit2 1.5 reports HEAD's missing branch as a plain error, so ask about HEAD itself: a
    // repository without commits has an empty history, not a broken one.
    std::string failure = last_error_message(rc);
    if (git_repository_head_unborn(repo) == 1) return false;
    throw AppError::git(std::move(failure));
}

bool commit_message_matches(git_commit* commit, const std::string& q) {
    return lower_contains(git_commit_summary(commit), q) || lower_contains(git_commit_message(commit), q);
}

bool commit_author_matches(const git_commit* commit, const std::string& q) {
    const git_signature* author = git_commit_author(commit);
    if (!author) return false;
    return lower_contains(author->name, q) || lower_contains(author->email, q);
}

bool commit_oid_matches(const git_commit* commit, const std::string& q) {
    return !q.empty() && oid_hex(git_commit_id(commit)).starts_with(q);
}

// Whether a path changed by the commit against its first parent (the empty tree for a root
// commit) contains the query. Submodule pointer moves are not looked at.
bool commit_touches_path(git_repository* repo, const git_commit* commit, const std::string& q) {
    if (q.empty()) return false;
    Tree tree;
    if (git_commit_tree(out(tree), commit) != 0) return false;
    Tree parent_tree;
    if (git_commit_parentcount(commit) > 0) {
        Commit parent;
        if (git_commit_parent(out(parent), commit, 0) == 0) {
            if (git_commit_tree(out(parent_tree), parent.get()) != 0) parent_tree.reset();
        }
    }
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    opts.flags |= GIT_DIFF_IGNORE_SUBMODULES;
    Diff diff;
    if (git_diff_tree_to_tree(out(diff), repo, parent_tree.get(), tree.get(), &opts) != 0) return false;
    const size_t n = git_diff_num_deltas(diff.get());
    for (size_t i = 0; i < n; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        if (!d) continue;
        if (lower_contains(d->new_file.path, q) || lower_contains(d->old_file.path, q)) return true;
    }
    return false;
}

bool search_matches(LogSearchMode mode, git_repository* repo, git_commit* commit, const std::string& q) {
    switch (mode) {
        case LogSearchMode::message: return commit_message_matches(commit, q);
        case LogSearchMode::author: return commit_author_matches(commit, q);
        case LogSearchMode::file: return commit_touches_path(repo, commit, q);
        case LogSearchMode::oid: return commit_oid_matches(commit, q);
        case LogSearchMode::all:
            return commit_message_matches(commit, q) || commit_author_matches(commit, q) ||
                   commit_oid_matches(commit, q) || commit_touches_path(repo, commit, q);
    }
    return false;
}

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

bool same_path(const char* delta_path, std::string_view file, const std::string& file_key) {
    if (!delta_path) return false;
    std::string_view p(delta_path);
    return p == file || path_components(p) == file_key;
}

ChangeKind change_kind_of(git_delta_t status) {
    switch (status) {
        case GIT_DELTA_ADDED: return ChangeKind::added;
        case GIT_DELTA_DELETED: return ChangeKind::deleted;
        case GIT_DELTA_RENAMED: return ChangeKind::renamed;
        case GIT_DELTA_COPIED: return ChangeKind::copied;
        default: return ChangeKind::modified;
    }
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
    return !a.found || (git_oid_equal(&a.id, &b.id) && a.mode == b.mode);
}

// A file's content changed in place, regular file on both sides: the one delta the diff of this
// path alone would give is "modified". Other kinds (links, submodules, folders, a file turning into
// another kind) are left to the diff.
bool plainly_edited(const PathEntry& a, const PathEntry& b) {
    auto regular = [](git_filemode_t m) { return m == GIT_FILEMODE_BLOB || m == GIT_FILEMODE_BLOB_EXECUTABLE; };
    return a.found && b.found && regular(a.mode) && regular(b.mode) && !git_oid_equal(&a.id, &b.id);
}

// Whether the comparison of the two trees at `key` alone is one change of a file kept in place.
bool changed_in_place(git_repository* repo, git_tree* old_tree, git_tree* new_tree, const std::string& key) {
    if (key.empty()) return false;
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;  // the path as written, no wildcards
    char* paths[] = {const_cast<char*>(key.c_str())};
    opts.pathspec = {paths, 1};
    Diff diff;
    if (git_diff_tree_to_tree(out(diff), repo, old_tree, new_tree, &opts) != 0) return false;
    if (git_diff_num_deltas(diff.get()) != 1) return false;
    const git_diff_delta* d = git_diff_get_delta(diff.get(), 0);
    return d && d->status == GIT_DELTA_MODIFIED && d->old_file.path && std::string_view(d->old_file.path) == key;
}

// The mode libgit2 reports for a tree entry's raw mode (git_tree_entry_filemode).
git_filemode_t normalized_mode(unsigned mode) {
    const unsigned kind = mode & ~0777u;
    if (kind == GIT_FILEMODE_TREE) return GIT_FILEMODE_TREE;
    if (mode & 0100) return GIT_FILEMODE_BLOB_EXECUTABLE;
    if (kind == GIT_FILEMODE_COMMIT) return GIT_FILEMODE_COMMIT;
    if (kind == GIT_FILEMODE_LINK) return GIT_FILEMODE_LINK;
    return GIT_FILEMODE_BLOB;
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
            PathEntry entry{true, {}, normalized_mode(mode)};
            git_oid_fromraw(&entry.id, reinterpret_cast<const unsigned char*>(tree.data() + nul + 1));
            found = entry;
            return true;
        }
        tree.remove_prefix(nul + 1 + GIT_OID_RAWSZ);
    }
    return true;
}

// The commit HEAD names; nothing when there is none to start a walk from, as for push_head.
std::optional<git_oid> head_commit(git_repository* repo) {
    git_oid id;
    int rc = git_reference_name_to_id(&id, repo, "HEAD");
    if (rc == 0) {
        Object target, commit;
        rc = git_object_lookup(out(target), repo, &id, GIT_OBJECT_ANY);
        if (rc == 0) rc = git_object_peel(out(commit), target.get(), GIT_OBJECT_COMMIT);
        if (rc == 0) return *git_object_id(commit.get());
    }
    if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) return std::nullopt;
    std::string failure = last_error_message(rc);
    if (git_repository_head_unborn(repo) == 1) return std::nullopt;
    throw AppError::git(std::move(failure));
}

// The commits reachable from one commit, in the order `git log` walks them: a commit waits from
// the moment a child of it comes out, and the waiting commit with the newest committer time comes
// out next (ties in the order they began to wait). So no commit comes before the child it was
// reached from, and as long as no commit is dated before one of its parents the order is by time.
// Each commit is read once from the object database, when it begins to wait, and only what a
// file's history needs of it is kept (tree, parents, committer time), in flat arrays: no
// allocation per commit beyond the object read, and nothing read much past where the caller stops.
class CommitWalk {
public:
    struct Node {
        git_oid id{};
        git_oid tree{};
        std::int64_t time = 0;
        std::uint32_t parents_at = 0;
        std::uint32_t parent_count = 0;
        bool parsed = false;
    };

    // Throws AppError Git when `head` cannot be read.
    CommitWalk(git_repository* repo, const git_oid& head) : objects_(repo), graph_(CommitGraphFile::open(repo)) {
        enter(node_of(head));
    }

    // The next commit, its parents read; nothing at the end. Throws AppError Git when a parent
    // cannot be read: the walk cannot go on past it.
    std::optional<std::uint32_t> next() {
        if (heap_.empty()) return std::nullopt;
        std::pop_heap(heap_.begin(), heap_.end());
        const std::uint32_t n = heap_.back().node;
        heap_.pop_back();
        // By number: reading a parent adds to the parent lists.
        for (std::uint32_t i = 0; i < nodes_[n].parent_count; ++i) {
            const std::uint32_t p = parents_[nodes_[n].parents_at + i];
            if (!nodes_[p].parsed) enter(p);
        }
        return n;
    }

    const Node& operator[](std::uint32_t n) const { return nodes_[n]; }
    std::span<const std::uint32_t> parents(std::uint32_t n) const {
        return std::span(parents_).subspan(nodes_[n].parents_at, nodes_[n].parent_count);
    }

private:
    struct Waiting {
        std::int64_t time;
        std::uint32_t seq;
        std::uint32_t node;
        bool operator<(const Waiting& o) const { return time != o.time ? time < o.time : seq > o.seq; }
    };

    void enter(std::uint32_t n) {
        parse(n);
        heap_.push_back({nodes_[n].time, seq_++, n});
        std::push_heap(heap_.begin(), heap_.end());
    }

    // The node of an id, made (unread) when new. An open-addressing table of node numbers: the
    // first bytes of an id are as good as a hash.
    std::uint32_t node_of(const git_oid& id) {
        if ((nodes_.size() + 1) * 2 > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash(id) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == 0) {
                nodes_.push_back(Node{id});
                slots_[i] = static_cast<std::uint32_t>(nodes_.size());
                return slots_[i] - 1;
            }
            if (git_oid_equal(&nodes_[slots_[i] - 1].id, &id)) return slots_[i] - 1;
        }
    }

    static std::size_t hash(const git_oid& id) {
        std::size_t h;
        std::memcpy(&h, id.id, sizeof h);
        return h;
    }

    void grow() {
        std::vector<std::uint32_t> slots(std::max<std::size_t>(1024, slots_.size() * 2), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t s : slots_) {
            if (s == 0) continue;
            std::size_t i = hash(nodes_[s - 1].id) & mask;
            while (slots[i] != 0) i = (i + 1) & mask;
            slots[i] = s;
        }
        slots_ = std::move(slots);
    }

    // Takes the commit from the commit-graph file when it is there, else reads its header: "tree",
    // then the "parent" lines, then the committer's time after the last ">" of its line (0 when
    // it has none).
    void parse(std::uint32_t n) {
        if (graph_ && from_graph(n)) return;
        check(objects_.fetch(nodes_[n].id, object_));
        if (object_.type() != GIT_OBJECT_COMMIT) throw AppError::git("object " + oid_hex(&nodes_[n].id) + " is not a commit");
        std::string_view text = object_.bytes();
        auto header_oid = [&](std::string_view field, git_oid& oid) {
            if (!text.starts_with(field) || text.size() < field.size() + GIT_OID_HEXSZ + 1 ||
                text[field.size() + GIT_OID_HEXSZ] != '\n' ||
                git_oid_fromstrn(&oid, text.data() + field.size(), GIT_OID_HEXSZ) != 0) {
                return false;
            }
            text.remove_prefix(field.size() + GIT_OID_HEXSZ + 1);
            return true;
        };
        git_oid tree;
        if (!header_oid("tree ", tree)) throw AppError::git("commit " + oid_hex(&nodes_[n].id) + " has no tree");
        const std::uint32_t at = static_cast<std::uint32_t>(parents_.size());
        git_oid parent;
        while (header_oid("parent ", parent)) parents_.push_back(node_of(parent));
        std::int64_t time = 0;
        while (!text.empty() && text.front() != '\n') {
            const std::string_view line = text.substr(0, text.find('\n'));
            text.remove_prefix(std::min(text.size(), line.size() + 1));
            if (!line.starts_with("committer ")) continue;
            const size_t gt = line.rfind('>');
            if (gt == std::string_view::npos) break;
            std::string_view rest = line.substr(gt + 1);
            rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
            const bool negative = rest.starts_with('-');
            if (negative) rest.remove_prefix(1);
            for (char c : rest) {
                if (c < '0' || c > '9' || time > (INT64_MAX - 9) / 10) break;
                time = time * 10 + (c - '0');
            }
            if (negative) time = -time;
            break;
        }
        settle(n, tree, time, at);
    }

    // Takes the commit from the commit-graph file; false when it is not there or its entry does
    // not hold together (then the commit itself is read).
    bool from_graph(std::uint32_t n) {
        const std::uint32_t pos = graph_->find(nodes_[n].id);
        if (pos == CommitGraphFile::kMissing) return false;
        git_oid tree;
        std::int64_t time = 0;
        graph_parents_.clear();
        if (!graph_->commit_at(pos, tree, time, graph_parents_)) return false;
        const std::uint32_t at = static_cast<std::uint32_t>(parents_.size());
        for (std::uint32_t p : graph_parents_) parents_.push_back(node_of(graph_->id_at(p)));
        settle(n, tree, time, at);
        return true;
    }

    // Fills in the commit read, whose parents are the ones added to the list from `at` on.
    void settle(std::uint32_t n, const git_oid& tree, std::int64_t time, std::uint32_t at) {
        Node& node = nodes_[n];  // node_of may have moved the nodes
        node.tree = tree;
        node.time = time;
        node.parents_at = at;
        node.parent_count = static_cast<std::uint32_t>(parents_.size()) - at;
        node.parsed = true;
    }

    StoredObjects objects_;
    std::unique_ptr<CommitGraphFile> graph_;
    std::vector<std::uint32_t> graph_parents_;
    StoredObject object_;
    std::vector<Waiting> heap_;
    std::uint32_t seq_ = 0;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> parents_;
    std::vector<std::uint32_t> slots_;
};

// A path's way down one root tree: the id of the tree at each folder level (the root first) as
// far as the path leads, and the entry it names there. Two commits whose trees agree at some level
// agree on everything below it, so a commit's way is found from a neighbour's by reading only the
// folders where the two differ: mostly the root tree alone.
class PathWays {
public:
    // `key` as path_components gives it: only a leading "/" makes an empty name, which no tree
    // holds, so such a path is in no tree.
    PathWays(git_repository* repo, std::string_view key) : objects_(repo) {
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
                git_oid_equal(&level(near)[k], &tree_id)) {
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

    StoredObjects objects_;
    StoredObject object_;
    std::vector<std::string> parts_;
    std::vector<std::uint32_t> slot_of_;
    std::vector<Head> heads_;
    std::vector<git_oid> levels_;
    std::vector<std::uint32_t> free_;
};

// How the commit changed the file against one parent when their entries for the path differ in
// more than the content of a file kept in place: added, deleted, moved or copied, or a change of
// kind, which take the comparison of the two whole trees with rename and copy detection. Nothing
// when that comparison does not touch the path (a folder at the path, say).
std::optional<FileHistoryEntry> change_by_diff(git_repository* repo, const git_oid& commit_id, const git_oid& parent_id,
                                               std::string_view file, const std::string& file_key) {
    Commit commit, parent;
    if (git_commit_lookup(out(commit), repo, &commit_id) != 0 || git_commit_lookup(out(parent), repo, &parent_id) != 0) {
        return std::nullopt;
    }
    Tree parent_tree, tree;
    if (git_commit_tree(out(parent_tree), parent.get()) != 0 || git_commit_tree(out(tree), commit.get()) != 0) {
        return std::nullopt;
    }
    // The comparison of the one path reads only the trees on its way.
    if (changed_in_place(repo, parent_tree.get(), tree.get(), file_key)) {
        return FileHistoryEntry{commit_info(commit.get()), ChangeKind::modified, std::nullopt};
    }
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    Diff diff;
    if (git_diff_tree_to_tree(out(diff), repo, parent_tree.get(), tree.get(), &opts) != 0) return std::nullopt;
    git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
    find.flags = GIT_DIFF_FIND_RENAMES | GIT_DIFF_FIND_COPIES;
    // Without the similarity search the plain diff still tells added, deleted and modified.
    (void)git_diff_find_similar(diff.get(), &find);

    const size_t n = git_diff_num_deltas(diff.get());
    for (size_t i = 0; i < n; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        if (!d) continue;
        if (!same_path(d->new_file.path, file, file_key) && !same_path(d->old_file.path, file, file_key)) continue;
        FileHistoryEntry entry;
        entry.commit = commit_info(commit.get());
        entry.change_kind = change_kind_of(d->status);
        if (d->status == GIT_DELTA_RENAMED || d->status == GIT_DELTA_COPIED) entry.old_path = utf8_text(d->old_file.path);
        return entry;
    }
    return std::nullopt;
}

// The entry of a commit that touched the file, with its CommitInfo; nothing when the commit
// cannot be read.
std::optional<FileHistoryEntry> history_entry(git_repository* repo, const git_oid& id, ChangeKind kind) {
    Commit commit;
    if (git_commit_lookup(out(commit), repo, &id) != 0) return std::nullopt;
    return FileHistoryEntry{commit_info(commit.get()), kind, std::nullopt};
}

}  // namespace

LogSearchMode log_search_mode(std::string_view mode_text) {
    const std::string m = utf8::ascii_lower(mode_text);
    if (m == "msg" || m == "message") return LogSearchMode::message;
    if (m == "author") return LogSearchMode::author;
    if (m == "file" || m == "path" || m == "pickaxe") return LogSearchMode::file;
    if (m == "oid" || m == "sha" || m == "hash") return LogSearchMode::oid;
    return LogSearchMode::all;
}

std::vector<CommitInfo> repo_commit_log(const std::string& path, std::uint32_t limit) {
    Repository repo = open_repo(path);
    Revwalk walk;
    check(git_revwalk_new(out(walk), repo.get()));
    if (!push_head(repo.get(), walk.get())) return {};

    std::vector<CommitInfo> commits;
    git_oid id;
    for (;;) {
        int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        if (rc < 0) {
            if (commits.size() >= limit) break;
            throw_git(rc);
        }
        if (commits.size() >= limit) break;
        Commit commit;
        check(git_commit_lookup(out(commit), repo.get(), &id));
        commits.push_back(commit_info(commit.get()));
    }
    return commits;
}

LogSearchResult search_commit_log(const std::string& path, std::string_view query, std::string_view mode_text,
                                  std::uint32_t limit) {
    LogSearchResult result;
    result.mode = log_search_mode(mode_text);
    result.query = std::string(utf8::trim_white_space(query));
    result.limit = limit == 0 ? kLogSearchDefaultLimit : limit;
    if (result.query.empty()) return result;
    const std::string q = utf8::ascii_lower(result.query);

    Repository repo = open_repo(path);
    Revwalk walk;
    check(git_revwalk_new(out(walk), repo.get()));
    if (!push_head(repo.get(), walk.get())) return result;

    git_oid id;
    for (;;) {
        int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        if (rc < 0) {
            // A damaged part of the history does not hide the rest of it.
            if (result.scanned < kLogSearchScanCap) continue;
            result.scanned = kLogSearchScanCap;
            result.truncated = true;
            break;
        }
        if (result.scanned >= kLogSearchScanCap) {
            result.truncated = true;
            break;
        }
        ++result.scanned;
        Commit commit;
        if (git_commit_lookup(out(commit), repo.get(), &id) != 0) continue;
        if (!search_matches(result.mode, repo.get(), commit.get(), q)) continue;
        result.commits.push_back(commit_info(commit.get()));
        if (result.commits.size() >= result.limit) {
            // There may be more: the walk was not finished.
            result.truncated = true;
            break;
        }
    }
    result.matched = static_cast<std::uint32_t>(result.commits.size());
    return result;
}

std::vector<FileHistoryEntry> file_history_walk(const std::string& path, const std::string& file,
                                                std::uint32_t limit) {
    if (limit == 0) limit = kFileHistoryDefaultLimit;
    Repository repo = open_repo(path);
    const std::optional<git_oid> head = head_commit(repo.get());
    if (!head) return {};
    // The commit reads and the tree reads share one handle: libgit2 reads its pack files under one
    // lock, so a walk on a thread of its own would mostly wait.
    CommitWalk walk(repo.get(), *head);
    const std::string file_key = path_components(file);
    PathWays ways(repo.get(), file_key);

    std::vector<FileHistoryEntry> entries;
    // A commit's way is found when a child is compared with it, or else from the way found last:
    // the commit before it in the walk is mostly a child or a sibling, with most folders in
    // common. Ways are dropped once their commit is out of the walk (a child that comes later,
    // which is rare, finds it again).
    std::uint32_t last = PathWays::kNone;
    while (entries.size() < limit) {
        const std::optional<std::uint32_t> next = walk.next();
        if (!next) break;
        const std::uint32_t n = *next;
        const std::uint32_t here = ways.way(n, walk[n].tree, last);
        if (last != PathWays::kNone) ways.forget(last);
        last = n;
        if (!ways.readable(here)) continue;
        const std::span<const std::uint32_t> parents = walk.parents(n);
        if (parents.empty() && ways.entry(here).found) {
            if (auto entry = history_entry(repo.get(), walk[n].id, ChangeKind::added)) entries.push_back(std::move(*entry));
        }
        // Compared with each parent in order until one comparison touches the path.
        for (std::uint32_t p : parents) {
            const std::uint32_t before = ways.way(p, walk[p].tree, n);
            if (!ways.readable(before)) continue;
            const PathEntry& then = ways.entry(before);
            const PathEntry& now = ways.entry(here);
            // Most commits leave the file alone; this spares them any diff.
            if (same_entry(then, now)) continue;
            // A file there on both sides was changed in place: only an added or a deleted file
            // can be one end of a rename or copy that needs the whole tree to be found.
            std::optional<FileHistoryEntry> entry = plainly_edited(then, now)
                                                        ? history_entry(repo.get(), walk[n].id, ChangeKind::modified)
                                                        : change_by_diff(repo.get(), walk[n].id, walk[p].id, file, file_key);
            if (entry) {
                entries.push_back(std::move(*entry));
                break;
            }
        }
    }
    return entries;
}

}  // namespace qm::git
