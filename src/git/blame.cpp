#include "git/blame.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <queue>
#include <unordered_map>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/revision.hpp"
#include "git/commit_graph_file.hpp"
#include "git/libgit2.hpp"
#include "git/line_diff.hpp"
#include "git/shallow.hpp"
#include "git/tree_lookup.hpp"

namespace qm::git {
namespace {

// How the walk works: every line of the blamed file starts out suspected of coming from the
// newest commit. Commits are taken newest first by commit time. A commit hands the lines it
// suspects to its parents: all of them to a parent whose version of the file is the same blob,
// else, parent by parent, the lines outside the changes of a zero-context line diff between that
// parent's version and its own. What no parent takes is the commit's own. The file's version in a
// parent is found by its path (through trees remembered by id); only where the path is missing in
// a parent is that parent searched for a renamed file. The walk ends when no line is suspected.
// Where git's commit-graph file is there, commits are read from it, and its changed-path filters
// say of most commits that the path is the same in the first parent, without a tree being read.

// Lines [line, line + count) of an origin's version (from 0) that are lines
// [final_line, final_line + count) of the blamed file.
struct Piece {
    std::uint32_t final_line;
    std::uint32_t line;
    std::uint32_t count;
};

constexpr size_t kNone = static_cast<size_t>(-1);

// A version of the file: its stored text and its lines.
struct Version {
    StoredObject object;
    SplitText lines;
};

// A version of the file in one commit, under one path.
struct Origin {
    std::uint32_t commit = 0;  // its commit's node
    TreePathLookup* path;  // its path, and where that path is found in trees
    TreePathEntry entry;
    std::vector<Piece> suspects;
    size_t next = kNone;  // the commit's next origin
    // Its text once read and split, kept until the origin has handed its lines on: the version
    // read as a parent's is the one diffed again when that parent's turn comes, and an origin
    // given every line of one with the same blob shares it.
    std::shared_ptr<const Version> version;
};

// A commit the walk met. One found in git's commit-graph file is known by its place there, its id
// read from the file only when asked for; its parents are nodes made as it is read.
struct CommitNode {
    bool read = false;
    bool readable = false;
    bool queued = false;
    std::int64_t time = 0;
    git_oid id{};  // of a commit outside the file
    git_oid tree{};
    std::uint32_t parents_from = 0;  // its parents' nodes: parents_[parents_from, + parent_count)
    std::uint32_t parent_count = 0;
    size_t origins = kNone;  // the first of the commit's origins
    std::uint32_t graph_pos = CommitGraphFile::kMissing;  // its place in git's commit-graph file
};

std::string_view blob_bytes(const git_blob* blob) {
    const char* data = static_cast<const char*>(git_blob_rawcontent(blob));
    const auto size = static_cast<size_t>(git_blob_rawsize(blob));
    return data ? std::string_view(data, size) : std::string_view();
}

// The number of lines as the line diff counts them: a last line without "\n" is one.
std::uint32_t line_count(std::string_view text) {
    auto n = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++n;
    return n;
}

class Blamer {
public:
    Blamer(git_repository* repo, StoredObjects& objects)
        : repo_(repo), objects_(objects), lookups_(objects), graph_(CommitGraphFile::open(repo)),
          shallow_(ShallowCommits::of(repo)) {
        if (graph_) node_at_.assign(graph_->size(), kNoNode);
    }

    // Blames the whole file `path` of `commit`; its blob is `entry`.
    std::vector<BlameOrigin> run(const git_oid& commit, const std::string& path, const TreePathEntry& entry,
                                 std::string_view text) {
        const std::uint32_t lines = line_count(text);
        final_.assign(lines, {0, 0});
        if (lines == 0) return {};
        const size_t first = origin_of(node_for(commit), lookups_.of(path), entry);
        origins_[first].suspects.push_back(Piece{0, 0, lines});
        queue(first);

        while (!queue_.empty()) {
            CommitNode& node = nodes_[queue_.top().node];
            queue_.pop();
            node.queued = false;
            // Handing lines on adds origins to other commits, not to this one.
            for (size_t o = node.origins; o != kNone; o = origins_[o].next) {
                if (origins_[o].suspects.empty()) continue;
                pass_blame(o);
                // What no parent took is this origin's.
                for (const Piece& p : origins_[o].suspects) {
                    for (std::uint32_t i = 0; i < p.count; ++i) final_[p.final_line + i] = {o, p.line + i};
                }
                origins_[o].suspects.clear();
                origins_[o].version.reset();
            }
        }

        std::vector<BlameOrigin> result;
        result.reserve(lines);
        std::unordered_map<size_t, std::string> hex;
        for (const auto& [o, line] : final_) {
            auto [it, fresh] = hex.try_emplace(o);
            if (fresh) {
                const git_oid id = id_of(origins_[o].commit);
                it->second = oid_hex(&id);
            }
            result.push_back({it->second, origins_[o].path->path(), line + 1});
        }
        return result;
    }

private:
    struct Queued {
        std::int64_t time;
        std::uint64_t order;
        std::uint32_t node;
        // Newest first; of equal times, the first queued first.
        bool operator<(const Queued& other) const {
            return time != other.time ? time < other.time : order > other.order;
        }
    };

    static constexpr std::uint32_t kNoNode = UINT32_MAX;

    // The node of the commit, made (not yet read) the first time it is asked for.
    std::uint32_t node_for(const git_oid& id) {
        if (graph_) {
            if (const std::uint32_t pos = graph_->find(id); pos != CommitGraphFile::kMissing) return node_at(pos);
        }
        auto [it, fresh] = outside_.try_emplace(id, static_cast<std::uint32_t>(nodes_.size()));
        if (fresh) nodes_.emplace_back().id = id;
        return it->second;
    }

    // The node of the commit at that place in the commit-graph file.
    std::uint32_t node_at(std::uint32_t pos) {
        std::uint32_t& n = node_at_[pos];
        if (n == kNoNode) {
            n = static_cast<std::uint32_t>(nodes_.size());
            nodes_.emplace_back().graph_pos = pos;
        }
        return n;
    }

    git_oid id_of(std::uint32_t n) const {
        const CommitNode& node = nodes_[n];
        return node.graph_pos != CommitGraphFile::kMissing ? graph_->id_at(node.graph_pos) : node.id;
    }

    // The commit's node with its time, tree and parents: from the commit-graph file where it is
    // there, else from its stored text (the walk needs nothing else of most commits, and the
    // library's full reading of a commit costs more than its fetching).
    CommitNode& read(std::uint32_t n) {
        CommitNode& node = nodes_[n];
        if (node.read) return node;
        node.read = true;
        node.parents_from = static_cast<std::uint32_t>(parents_.size());
        if (node.graph_pos != CommitGraphFile::kMissing) {
            graph_parents_.clear();
            if (graph_->commit_at(node.graph_pos, node.tree, node.time, graph_parents_)) {
                for (std::uint32_t p : graph_parents_) parents_.push_back(node_at(p));
                node.parent_count = static_cast<std::uint32_t>(parents_.size() - node.parents_from);
                node.readable = true;
                return node;
            }
            // An entry that does not hold together: the commit is read as an object, and is no
            // longer taken for one the file's filters speak of.
            node.id = graph_->id_at(node.graph_pos);
            node.graph_pos = CommitGraphFile::kMissing;
        }
        StoredObject object;
        if (!objects_.read(node.id, object) || object.type() != GIT_OBJECT_COMMIT) return node;
        std::string_view text = object.bytes();
        bool has_tree = false;
        std::vector<git_oid>& parent_ids = parent_ids_;
        parent_ids.clear();
        while (!text.empty()) {
            const size_t nl = std::min(text.find('\n'), text.size());
            const std::string_view line = text.substr(0, nl);
            text.remove_prefix(std::min(nl + 1, text.size()));
            if (line.empty()) break;  // the message follows
            if (line.starts_with("tree ") && line.size() >= 45) {
                has_tree = git_oid_fromstrn(&node.tree, line.data() + 5, 40) == 0;
            } else if (line.starts_with("parent ") && line.size() >= 47) {
                git_oid parent;
                if (git_oid_fromstrn(&parent, line.data() + 7, 40) == 0) parent_ids.push_back(parent);
            } else if (line.starts_with("committer ")) {
                const size_t close = line.rfind('>');
                if (close != std::string_view::npos) {
                    const std::string digits(line.substr(close + 1));
                    node.time = std::strtoll(digits.c_str(), nullptr, 10);
                }
            }
        }
        // Where a shallow clone's history is cut, the commit has no parents: every line still
        // there is its own, as git blames it.
        if (shallow_.contains(node.id)) parent_ids.clear();
        // New nodes go to the end of the table, which leaves this one where it is.
        for (const git_oid& parent : parent_ids) parents_.push_back(node_for(parent));
        node.parent_count = static_cast<std::uint32_t>(parents_.size() - node.parents_from);
        node.readable = has_tree;
        return node;
    }

    // The origin for the path in the commit, made once.
    size_t origin_of(std::uint32_t commit, TreePathLookup& path, const TreePathEntry& entry) {
        CommitNode& node = read(commit);
        for (size_t o = node.origins; o != kNone; o = origins_[o].next) {
            if (origins_[o].path == &path) return o;
        }
        origins_.push_back(Origin{commit, &path, entry, {}, node.origins});
        node.origins = origins_.size() - 1;
        return node.origins;
    }

    // Adds lines to an origin's suspects.
    void give(size_t o, std::vector<Piece>& pieces) {
        if (pieces.empty()) return;
        auto& suspects = origins_[o].suspects;
        if (suspects.empty()) suspects.swap(pieces);
        else suspects.insert(suspects.end(), pieces.begin(), pieces.end());
        pieces.clear();
        queue(o);
    }

    // Queues the origin's commit unless it waits already.
    void queue(size_t o) {
        CommitNode& node = read(origins_[o].commit);
        if (!node.queued) {
            node.queued = true;
            queue_.push({node.time, order_++, origins_[o].commit});
        }
    }

    // The keys of the origin's path in the changed-path filters (none without them).
    const std::vector<CommitGraphFile::PathKey>& keys_of(const TreePathLookup* path) {
        auto [it, fresh] = keys_.try_emplace(path);
        if (fresh && graph_) it->second = graph_->path_keys(path->path());
        return it->second;
    }

    // The file under the same path in the parent, when it is there as the same kind of file.
    std::optional<size_t> same_path(const CommitNode& node, const CommitNode& parent, std::uint32_t parent_id,
                                    bool first_parent, size_t o) {
        const Origin& origin = origins_[o];
        if (first_parent && node.graph_pos != CommitGraphFile::kMissing) {
            // The filter says the commit left the path alone: the parent has the very same entry.
            const std::vector<CommitGraphFile::PathKey>& keys = keys_of(origin.path);
            if (!keys.empty() && !graph_->may_have_changed(node.graph_pos, keys)) {
                return origin_of(parent_id, *origin.path, origin.entry);
            }
        }
        const TreePathEntry there = origin.path->at(parent.tree);
        if (!there.found || file_kind(there.mode) == 0 || file_kind(there.mode) != file_kind(origin.entry.mode)) {
            return std::nullopt;
        }
        return origin_of(parent_id, *origin.path, there);
    }

    // The file the parent held under another path when the path itself is missing there (or is a
    // folder): the removed file with the same content, preferring one with the same base name;
    // else the closest one as the library's rename detection finds it.
    std::optional<size_t> renamed(const CommitNode& parent, std::uint32_t parent_id, const CommitNode& node, size_t o) {
        const TreePathEntry there = origins_[o].path->at(parent.tree);
        if (there.found && there.mode != GIT_FILEMODE_TREE) return std::nullopt;
        const std::optional<RemovedFile> from = rename_partner(repo_, parent.tree, node.tree, origins_[o].path->path(),
                                                               origins_[o].entry, RenameEnd::source);
        if (!from) return std::nullopt;
        return origin_of(parent_id, lookups_.of(from->path), {true, from->id, from->mode});
    }

    bool same_blob(size_t a, size_t b) const { return git_oid_equal(&origins_[a].entry.id, &origins_[b].entry.id); }

    void pass_blame(size_t o) {
        // Reading parents grows the table of nodes, which keeps its nodes where they are, and the
        // list of parents, which may move: this commit's are copied first.
        const std::uint32_t commit = origins_[o].commit;
        const CommitNode& node = read(commit);
        std::vector<std::uint32_t>& parent_ids = parent_nodes_;
        parent_ids.assign(parents_.begin() + node.parents_from, parents_.begin() + node.parents_from + node.parent_count);
        std::vector<std::optional<size_t>>& found = found_;
        found.assign(parent_ids.size(), std::nullopt);
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < parent_ids.size(); ++i) {
                if (found[i]) continue;
                const CommitNode& parent = read(parent_ids[i]);
                if (!parent.readable) continue;
                const std::optional<size_t> p = pass == 0 ? same_path(node, parent, parent_ids[i], i == 0, o)
                                                          : renamed(parent, parent_ids[i], node, o);
                if (!p) continue;
                if (same_blob(*p, o)) {
                    // The parent has the very same file: every line is older.
                    if (!origins_[*p].version) origins_[*p].version = origins_[o].version;
                    give(*p, origins_[o].suspects);
                    return;
                }
                bool seen = false;
                for (size_t j = 0; j < i && !seen; ++j) seen = found[j] && same_blob(*found[j], *p);
                if (!seen) found[i] = p;
            }
        }
        for (size_t i = 0; i < parent_ids.size(); ++i) {
            if (!found[i]) continue;
            pass_to_parent(o, *found[i]);
            if (origins_[o].suspects.empty()) return;
        }
    }

    const Version& version(size_t o) {
        Origin& origin = origins_[o];
        if (!origin.version) {
            auto made = std::make_shared<Version>();
            if (!objects_.read(origin.entry.id, made->object) || made->object.type() != GIT_OBJECT_BLOB) {
                throw AppError::git("cannot read the blob " + oid_hex(&origin.entry.id));
            }
            made->lines = split_text(lines_, made->object.bytes());
            origin.version = std::move(made);
        }
        return *origin.version;
    }

    // Hands the parent every suspected line outside the diff's changes.
    void pass_to_parent(size_t o, size_t p) {
        const SplitText& parent_lines = version(p).lines;
        const std::vector<LineChange> hunks = line_changes(parent_lines, version(o).lines, diff_scratch_);
        const std::int64_t tail_offset =
            hunks.empty() ? 0 : (hunks.back().a + hunks.back().na) - (hunks.back().b + hunks.back().nb);

        std::vector<Piece> kept;
        std::vector<Piece>& passed = passed_;
        passed.clear();
        for (const Piece& piece : origins_[o].suspects) {
            std::int64_t cur = piece.line;
            const std::int64_t end = cur + piece.count;
            // The first change that ends after the current line.
            size_t h = std::partition_point(hunks.begin(), hunks.end(),
                                            [&](const LineChange& x) { return x.b + x.nb <= cur; }) -
                       hunks.begin();
            auto add = [&](std::vector<Piece>& to, std::int64_t from, std::int64_t until, std::int64_t offset) {
                if (until <= from) return;
                to.push_back({static_cast<std::uint32_t>(piece.final_line + (from - piece.line)),
                              static_cast<std::uint32_t>(from + offset), static_cast<std::uint32_t>(until - from)});
            };
            while (cur < end) {
                if (h == hunks.size()) {
                    add(passed, cur, end, tail_offset);
                    break;
                }
                const LineChange& x = hunks[h];
                if (x.b > cur) {
                    const std::int64_t until = std::min(end, x.b);
                    add(passed, cur, until, x.a - x.b);
                    cur = until;
                    continue;
                }
                const std::int64_t until = std::min(end, x.b + x.nb);
                add(kept, cur, until, 0);
                cur = until;
                while (h < hunks.size() && hunks[h].b + hunks[h].nb <= cur) ++h;
            }
        }
        origins_[o].suspects = std::move(kept);
        give(p, passed);
    }

    git_repository* repo_;
    StoredObjects& objects_;
    TreeLookups lookups_;
    std::unique_ptr<CommitGraphFile> graph_;
    ShallowCommits shallow_;
    std::vector<std::uint32_t> graph_parents_;
    std::unordered_map<const TreePathLookup*, std::vector<CommitGraphFile::PathKey>> keys_;
    std::deque<CommitNode> nodes_;
    std::vector<std::uint32_t> node_at_;  // per place in the commit-graph file: its node, or kNoNode
    std::unordered_map<git_oid, std::uint32_t, OidHash, OidEqual> outside_;  // the nodes of the others
    std::vector<std::uint32_t> parents_;
    std::vector<git_oid> parent_ids_;
    std::vector<std::uint32_t> parent_nodes_;
    std::deque<Origin> origins_;
    std::priority_queue<Queued> queue_;
    std::uint64_t order_ = 0;
    LineTable lines_;
    LineDiffScratch diff_scratch_;
    // Scratch space, kept between commits.
    std::vector<std::optional<size_t>> found_;
    std::vector<Piece> passed_;
    // Per line of the blamed file: its origin and its line there (from 0).
    std::vector<std::pair<size_t, std::uint32_t>> final_;
};

git_oid newest_commit(git_repository* repo, const std::optional<std::string>& revspec) {
    std::string_view trimmed = revspec ? utf8::trim_white_space(*revspec) : std::string_view();
    std::string revision = trimmed.empty() ? std::string("HEAD") : std::string(trimmed);
    Object object;
    check(resolve_revision(out(object), repo, revision.c_str()));
    Object peeled;
    check(git_object_peel(out(peeled), object.get(), GIT_OBJECT_COMMIT));
    return *git_object_id(peeled.get());
}

// The path reduced to its parts: "a//b/" names "a/b".
std::string clean_path(std::string_view file) {
    std::string path;
    for (size_t pos = 0; pos < file.size();) {
        const size_t slash = std::min(file.find('/', pos), file.size());
        if (slash > pos) {
            if (!path.empty()) path += '/';
            path += file.substr(pos, slash - pos);
        }
        pos = slash + 1;
    }
    return path;
}

// The walk reads the root trees of commits far apart (where a filter cannot tell, or at merges)
// and the file's versions where it changed: seldom an object whose delta chain meets the last
// one read. A large cache then holds mostly bases never asked for again, and every buffer it
// keeps is memory the system hands out fresh (a page fault each four KiB, which in a short-lived
// process costs more than the inflating); a small one passes the buffers it lets go of on to the
// next read.
constexpr std::size_t kBlameCacheBudget = std::size_t{4} << 20;

StoredObjects blame_objects(git_repository* repo) {
    std::string common = text_or_empty(git_repository_commondir(repo));
    while (common.size() > 1 && common.back() == '/') common.pop_back();
    if (common.empty()) return StoredObjects(repo);
    return StoredObjects(common, [repo] { return repo; }, kBlameCacheBudget);
}

struct Blamed {
    std::vector<BlameOrigin> origins;
    std::string text;  // the file in the blamed commit, as stored
};

Blamed blame(git_repository* repo, const std::string& file, const std::optional<std::string>& revspec) {
    const git_oid newest = newest_commit(repo, revspec);
    Commit commit;
    check(git_commit_lookup(out(commit), repo, &newest));
    const std::string path = clean_path(file);
    StoredObjects objects = blame_objects(repo);
    TreePathLookup lookup(objects, path);
    const TreePathEntry entry = lookup.at(*git_commit_tree_id(commit.get()));
    if (!entry.is_blob()) {
        throw AppError::git("the path '" + file + "' does not exist in commit " + short_oid(oid_hex(&newest)));
    }
    Blob blob;
    check(git_blob_lookup(out(blob), repo, &entry.id));
    Blamed blamed;
    blamed.text = std::string(blob_bytes(blob.get()));
    Blamer blamer(repo, objects);
    blamed.origins = blamer.run(newest, path, entry, blamed.text);
    return blamed;
}

Repository open_repo_for_blame(const std::string& repo_path, const std::string& file) {
    if (file.find('\0') != std::string::npos) throw AppError::invalid("path holds a NUL character");
    return open_repo(repo_path);
}

// The file's text split at "\n"; the empty piece after a final "\n" is dropped.
std::vector<std::string> split_lines(const std::string& raw) {
    std::string text = utf8::lossy(raw);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

}  // namespace

std::vector<BlameOrigin> blame_origins(const std::string& repo_path, const std::string& file,
                                       const std::optional<std::string>& revspec) {
    Repository repo = open_repo_for_blame(repo_path, file);
    return blame(repo.get(), file, revspec).origins;
}

std::vector<BlameLine> blame_file(const std::string& repo_path, const std::string& file,
                                  const std::optional<std::string>& revspec) {
    Repository repo = open_repo_for_blame(repo_path, file);
    Blamed blamed = blame(repo.get(), file, revspec);
    std::vector<std::string> lines = split_lines(blamed.text);

    // The same few commits hold most lines: each is read once.
    std::unordered_map<std::string, BlameLine> described;
    std::vector<BlameLine> result;
    result.reserve(blamed.origins.size());
    for (size_t n = 0; n < blamed.origins.size() && n < lines.size(); ++n) {
        const std::string& oid = blamed.origins[n].commit_oid;
        auto [it, fresh] = described.try_emplace(oid);
        BlameLine& info = it->second;
        if (fresh) {
            info.commit_oid = oid;
            info.commit_short_oid = short_oid(oid);
            git_oid id;
            Commit commit;
            if (git_oid_fromstr(&id, oid.c_str()) == 0 && git_commit_lookup(out(commit), repo.get(), &id) == 0) {
                const ShownPerson author = commit_author_as_git_blames(commit.get());
                info.author_name = author.name.value_or(std::string());
                info.author_email = author.email.value_or(std::string());
                info.summary = text_or_empty(git_commit_summary(commit.get()));
                info.timestamp = static_cast<std::int64_t>(git_commit_time(commit.get()));
            }
        }
        BlameLine line = info;
        line.line_number = static_cast<std::uint32_t>(n + 1);
        line.content = std::move(lines[n]);
        result.push_back(std::move(line));
    }
    return result;
}

}  // namespace qm::git
