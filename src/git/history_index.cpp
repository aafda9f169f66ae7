#include "git/history_index.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/libgit2.hpp"

namespace qm::git {
namespace {

// Git looks this far into a file for a NUL byte to call it binary.
constexpr std::size_t kBinaryProbeBytes = 8000;
// A walk that keeps failing is a damaged history: give up after this many failures in a row.
constexpr int kMaxFailuresInARow = 1000;

bool parse_oid(const std::string& text, git_oid& id) {
    return text.size() == GIT_OID_HEXSZ && git_oid_fromstr(&id, text.c_str()) == 0;
}

bool is_tree_mode(std::uint32_t mode) { return (mode & 0170000) == 0040000; }
bool is_gitlink_mode(std::uint32_t mode) { return (mode & 0170000) == 0160000; }

// One level of a tree, in Git's order: a folder sorts as if its name ended in "/".
struct Level {
    struct Entry {
        std::string key;  // the name, "/" appended for a folder
        const git_tree_entry* entry;
    };
    std::vector<Entry> entries;

    explicit Level(const git_tree* tree) {
        if (!tree) return;
        const std::size_t n = git_tree_entrycount(tree);
        entries.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const git_tree_entry* e = git_tree_entry_byindex(tree, i);
            std::string key = git_tree_entry_name(e);
            if (is_tree_mode(git_tree_entry_filemode_raw(e))) key.push_back('/');
            entries.push_back({std::move(key), e});
        }
        // Trees Git wrote are in this order already; a tree written otherwise still compares.
        if (!std::ranges::is_sorted(entries, {}, &Entry::key)) std::ranges::sort(entries, {}, &Entry::key);
    }
};

class TreeComparer {
public:
    TreeComparer(git_repository* repo, std::vector<TreeChange>& out) : repo_(repo), out_(out) {}

    void compare(const git_tree* old_tree, const git_tree* new_tree, const std::string& prefix) {
        const Level a(old_tree), b(new_tree);
        std::size_t i = 0, j = 0;
        while (i < a.entries.size() || j < b.entries.size()) {
            int order;
            if (i == a.entries.size()) order = 1;
            else if (j == b.entries.size()) order = -1;
            else order = a.entries[i].key.compare(b.entries[j].key);
            if (order < 0) {
                one_side(a.entries[i++].entry, prefix, /*added=*/false);
            } else if (order > 0) {
                one_side(b.entries[j++].entry, prefix, /*added=*/true);
            } else {
                both(a.entries[i++].entry, b.entries[j++].entry, prefix);
            }
        }
    }

private:
    Tree subtree(const git_tree_entry* e) {
        Tree t;
        if (git_tree_lookup(out(t), repo_, git_tree_entry_id(e)) != 0) return Tree();
        return t;
    }

    void one_side(const git_tree_entry* e, const std::string& prefix, bool added) {
        const std::uint32_t mode = git_tree_entry_filemode_raw(e);
        const std::string path = prefix + git_tree_entry_name(e);
        if (is_tree_mode(mode)) {
            Tree t = subtree(e);
            if (!t) return;
            if (added) compare(nullptr, t.get(), path + "/");
            else compare(t.get(), nullptr, path + "/");
            return;
        }
        TreeChange c;
        c.path = path;
        if (added) {
            c.kind = TreeChange::Kind::added;
            c.new_mode = mode;
            c.new_oid = oid_hex(git_tree_entry_id(e));
        } else {
            c.kind = TreeChange::Kind::deleted;
            c.old_mode = mode;
            c.old_oid = oid_hex(git_tree_entry_id(e));
        }
        out_.push_back(std::move(c));
    }

    void both(const git_tree_entry* a, const git_tree_entry* b, const std::string& prefix) {
        const std::uint32_t old_mode = git_tree_entry_filemode_raw(a), new_mode = git_tree_entry_filemode_raw(b);
        const bool same_id = git_oid_equal(git_tree_entry_id(a), git_tree_entry_id(b));
        if (is_tree_mode(old_mode)) {  // both folders: the keys matched
            if (same_id) return;
            Tree ta = subtree(a), tb = subtree(b);
            compare(ta.get(), tb.get(), prefix + git_tree_entry_name(a) + "/");
            return;
        }
        if (same_id && old_mode == new_mode) return;
        TreeChange c;
        c.kind = TreeChange::Kind::modified;
        c.path = prefix + git_tree_entry_name(b);
        c.old_mode = old_mode;
        c.new_mode = new_mode;
        c.old_oid = oid_hex(git_tree_entry_id(a));
        c.new_oid = oid_hex(git_tree_entry_id(b));
        out_.push_back(std::move(c));
    }

    git_repository* repo_;
    std::vector<TreeChange>& out_;
};

// What a side of a change holds for the line diff: a blob's bytes, or the line Git shows for a
// submodule.
struct Content {
    Blob blob;
    std::string text;
    std::string_view view;
};

bool load_content(git_repository* repo, std::uint32_t mode, const std::string& oid_text, Content& c) {
    if (mode == 0) return true;  // the missing side: empty
    git_oid id;
    if (!parse_oid(oid_text, id)) return false;
    if (is_gitlink_mode(mode)) {
        c.text = fmt::format("Subproject commit {}\n", oid_text);
        c.view = c.text;
        return true;
    }
    if (git_blob_lookup(out(c.blob), repo, &id) != 0) return false;
    c.view = std::string_view(static_cast<const char*>(git_blob_rawcontent(c.blob.get())),
                              static_cast<std::size_t>(git_blob_rawsize(c.blob.get())));
    return true;
}

bool is_binary(std::string_view bytes) {
    return std::memchr(bytes.data(), '\0', std::min(bytes.size(), kBinaryProbeBytes)) != nullptr;
}

std::int64_t line_count(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto breaks = static_cast<std::int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    return breaks + (bytes.back() != '\n' ? 1 : 0);
}

struct Tally {
    std::int64_t additions = 0;
    std::int64_t deletions = 0;
};

int count_line(const git_diff_delta*, const git_diff_hunk*, const git_diff_line* line, void* payload) {
    auto* tally = static_cast<Tally*>(payload);
    if (line->origin == GIT_DIFF_LINE_ADDITION) ++tally->additions;
    else if (line->origin == GIT_DIFF_LINE_DELETION) ++tally->deletions;
    return 0;
}

}  // namespace

struct HistoryReader::Open {
    Repository repo;
};

HistoryReader::HistoryReader(std::unique_ptr<Open> open) : open_(std::move(open)) {}
HistoryReader::HistoryReader(HistoryReader&&) noexcept = default;
HistoryReader& HistoryReader::operator=(HistoryReader&&) noexcept = default;
HistoryReader::~HistoryReader() = default;

HistoryReader HistoryReader::open(const std::string& path) {
    auto o = std::make_unique<Open>();
    o->repo = open_repo(path);
    return HistoryReader(std::move(o));
}

std::optional<std::string> HistoryReader::head_commit() const {
    Reference head;
    if (git_repository_head(out(head), open_->repo.get()) != 0) return std::nullopt;
    Object commit;
    check(git_reference_peel(out(commit), head.get(), GIT_OBJECT_COMMIT));
    return oid_hex(git_object_id(commit.get()));
}

bool HistoryReader::has_commit(const std::string& oid) const {
    git_oid id;
    if (!parse_oid(oid, id)) return false;
    Commit commit;
    return git_commit_lookup(out(commit), open_->repo.get(), &id) == 0;
}

bool HistoryReader::descends_from(const std::string& commit, const std::string& ancestor) const {
    git_oid a, b;
    if (!parse_oid(commit, a) || !parse_oid(ancestor, b)) return false;
    if (git_oid_equal(&a, &b)) return true;
    return git_graph_descendant_of(open_->repo.get(), &a, &b) == 1;
}

void HistoryReader::walk(const std::string& from, const std::optional<std::string>& hide,
                         const std::optional<std::uint32_t>& max_steps,
                         const std::function<WalkControl(const std::string& oid)>& visit,
                         WalkOrder order) const {
    Revwalk walk;
    check(git_revwalk_new(out(walk), open_->repo.get()));
    if (order == WalkOrder::newest_first) check(git_revwalk_sorting(walk.get(), GIT_SORT_TIME));
    git_oid start;
    if (!parse_oid(from, start)) throw AppError::git(fmt::format("not a commit id: {}", from));
    check(git_revwalk_push(walk.get(), &start));
    if (hide && has_commit(*hide)) {
        git_oid h;
        parse_oid(*hide, h);
        (void)git_revwalk_hide(walk.get(), &h);
    }
    std::uint32_t steps = 0;
    int failures = 0;
    git_oid id;
    for (;;) {
        if (max_steps && steps >= *max_steps) break;
        ++steps;
        const int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        if (rc < 0) {
            if (++failures >= kMaxFailuresInARow) break;
            continue;
        }
        failures = 0;
        if (visit(oid_hex(&id)) == WalkControl::stop) break;
    }
}

std::vector<LocalBranchTip> HistoryReader::local_branches() const {
    git_repository* repo = open_->repo.get();
    std::vector<LocalBranchTip> tips;
    BranchIterator it;
    check(git_branch_iterator_new(out(it), repo, GIT_BRANCH_LOCAL));
    int failures = 0;
    for (;;) {
        Reference ref;
        git_branch_t type;
        const int rc = git_branch_next(out(ref), &type, it.get());
        if (rc == GIT_ITEROVER) break;
        if (rc < 0) {
            // One unreadable branch does not hide the others; a listing that keeps failing ends.
            if (++failures >= kMaxFailuresInARow) break;
            continue;
        }
        failures = 0;
        const char* name = nullptr;
        if (git_branch_name(&name, ref.get()) != 0) continue;
        auto text = utf8_text(name);
        const git_oid* target = git_reference_target(ref.get());
        if (!text || target == nullptr) continue;
        LocalBranchTip tip;
        tip.name = std::move(*text);
        tip.oid = oid_hex(target);
        tip.is_head = git_branch_is_head(ref.get()) == 1;
        Reference upstream;
        if (git_branch_upstream(out(upstream), ref.get()) == 0) {
            if (const git_oid* u = git_reference_target(upstream.get())) tip.upstream_oid = oid_hex(u);
        }
        tips.push_back(std::move(tip));
    }
    return tips;
}

std::optional<std::string> HistoryReader::merge_base(const std::string& a, const std::string& b) const {
    git_oid x, y, base;
    if (!parse_oid(a, x) || !parse_oid(b, y)) return std::nullopt;
    if (git_merge_base(&base, open_->repo.get(), &x, &y) != 0) return std::nullopt;
    return oid_hex(&base);
}

std::optional<std::pair<std::size_t, std::size_t>> HistoryReader::ahead_behind(const std::string& local,
                                                                               const std::string& upstream) const {
    git_oid x, y;
    if (!parse_oid(local, x) || !parse_oid(upstream, y)) return std::nullopt;
    std::size_t ahead = 0, behind = 0;
    if (git_graph_ahead_behind(&ahead, &behind, open_->repo.get(), &x, &y) != 0) return std::nullopt;
    return std::pair{ahead, behind};
}

std::optional<CommitHeader> HistoryReader::header(const std::string& oid) const {
    git_oid id;
    if (!parse_oid(oid, id)) return std::nullopt;
    Commit commit;
    if (git_commit_lookup(out(commit), open_->repo.get(), &id) != 0) return std::nullopt;
    CommitHeader h;
    h.oid = oid_hex(&id);
    if (const git_signature* author = git_commit_author(commit.get())) {
        h.author_name = utf8_text(author->name);
        h.author_email = utf8_text(author->email);
    }
    h.message = utf8_text(git_commit_message(commit.get()));
    h.time = static_cast<std::int64_t>(git_commit_time(commit.get()));
    h.parent_count = git_commit_parentcount(commit.get());
    return h;
}

std::vector<TreeChange> HistoryReader::tree_changes(const std::string& oid) const {
    std::vector<TreeChange> changes;
    git_oid id;
    if (!parse_oid(oid, id)) return changes;
    git_repository* repo = open_->repo.get();
    Commit commit;
    if (git_commit_lookup(out(commit), repo, &id) != 0) return changes;
    Tree tree;
    if (git_commit_tree(out(tree), commit.get()) != 0) return changes;
    Tree base;
    if (git_commit_parentcount(commit.get()) > 0) {
        Commit parent;
        if (git_commit_parent(out(parent), commit.get(), 0) == 0) (void)git_commit_tree(out(base), parent.get());
    }
    TreeComparer(repo, changes).compare(base.get(), tree.get(), "");
    return changes;
}

std::vector<FileLineCounts> HistoryReader::line_counts(const std::vector<TreeChange>& changes) const {
    std::vector<FileLineCounts> files;
    git_repository* repo = open_->repo.get();
    git_diff_options options;
    check(git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION));
    options.context_lines = 0;
    options.interhunk_lines = 0;
    for (const TreeChange& change : changes) {
        if (!utf8::is_valid(change.path)) continue;
        Content old_side, new_side;
        if (!load_content(repo, change.old_mode, change.old_oid, old_side) ||
            !load_content(repo, change.new_mode, change.new_oid, new_side)) {
            throw AppError::git(fmt::format("cannot read the contents of {}", change.path));
        }
        if (is_binary(old_side.view) || is_binary(new_side.view)) continue;
        Tally tally;
        if (change.old_mode == 0 || change.new_mode == 0) {
            // One side empty: every line of the other is added or deleted, no diff needed.
            tally.additions = line_count(new_side.view);
            tally.deletions = line_count(old_side.view);
        } else if (old_side.view != new_side.view) {
            check(git_diff_buffers(old_side.view.data(), old_side.view.size(), change.path.c_str(),
                                   new_side.view.data(), new_side.view.size(), change.path.c_str(), &options,
                                   nullptr, nullptr, nullptr, count_line, &tally));
        }
        if (tally.additions == 0 && tally.deletions == 0) continue;
        files.push_back({change.path, tally.additions, tally.deletions});
    }
    return files;
}

std::vector<TagTarget> HistoryReader::tags() const {
    git_repository* repo = open_->repo.get();
    StrArray names;
    check(git_tag_list(names.get(), repo));
    std::vector<TagTarget> out_tags;
    for (std::size_t i = 0; i < names.array.count; ++i) {
        auto name = utf8_text(names.array.strings[i]);
        if (!name) continue;
        Reference ref;
        if (git_reference_lookup(out(ref), repo, ("refs/tags/" + *name).c_str()) != 0) continue;
        Object target;
        if (git_reference_peel(out(target), ref.get(), GIT_OBJECT_COMMIT) != 0) continue;
        TagTarget t;
        t.name = *name;
        t.target_oid = oid_hex(git_object_id(target.get()));
        Commit commit;
        if (git_commit_lookup(out(commit), repo, git_object_id(target.get())) == 0)
            t.time = static_cast<std::int64_t>(git_commit_time(commit.get()));
        out_tags.push_back(std::move(t));
    }
    return out_tags;
}

std::vector<TreeChange> compare_revisions(const std::string& repo_path, const std::string& old_rev,
                                          const std::string& new_rev) {
    Repository repo = open_repo(repo_path);
    auto tree_of = [&](const std::string& rev) {
        Tree tree;
        if (rev.empty()) return tree;
        Object obj;
        check(git_revparse_single(out(obj), repo.get(), rev.c_str()));
        Object peeled;
        check(git_object_peel(out(peeled), obj.get(), GIT_OBJECT_TREE));
        tree.reset(reinterpret_cast<git_tree*>(peeled.release()));
        return tree;
    };
    Tree a = tree_of(old_rev), b = tree_of(new_rev);
    std::vector<TreeChange> changes;
    TreeComparer(repo.get(), changes).compare(a.get(), b.get(), "");
    return changes;
}

}  // namespace qm::git
