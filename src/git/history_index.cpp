#include "git/history_index.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/revision.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "git/line_diff.hpp"
#include "git/plain_log.hpp"
#include "git/shallow.hpp"
#include "git/tree_lookup.hpp"

namespace qm::git {
namespace {

// Git looks this far into a file for a NUL byte to call it binary.
constexpr std::size_t kBinaryProbeBytes = 8000;
// A walk that keeps failing is a damaged history: give up after this many failures in a row.
constexpr int kMaxFailuresInARow = 1000;

bool parse_oid(const std::string& text, git_oid& id) {
    return text.size() == GIT_OID_HEXSZ && git_oid_fromstr(&id, text.c_str()) == 0;
}

bool is_gitlink_mode(std::uint32_t mode) { return (mode & 0170000) == 0160000; }
bool is_regular_mode(std::uint32_t mode) { return (mode & 0170000) == 0100000; }

// The changes between two trees, as compare_stored_trees finds them.
std::vector<TreeChange> stored_changes(StoredObjects& objects, const git_oid* old_tree, const git_oid* new_tree) {
    std::vector<TreeChange> out;
    compare_stored_trees(objects, old_tree, new_tree, [&](std::string_view path, const TreeSide& a, const TreeSide& b) {
        TreeChange c;
        c.kind = !a.found ? TreeChange::Kind::added : !b.found ? TreeChange::Kind::deleted : TreeChange::Kind::modified;
        c.path = std::string(path);
        if (a.found) c.old_mode = a.mode, c.old_oid = oid_hex(&a.id);
        if (b.found) c.new_mode = b.mode, c.new_oid = oid_hex(&b.id);
        out.push_back(std::move(c));
        return true;
    });
    return out;
}

// What a side of a change holds for the line diff: a blob's bytes as stored (read once, never
// hashed again), or the line Git shows for a submodule.
struct Content {
    StoredObject blob;
    bool is_blob = false;
    std::string text;
    std::string_view view;
};

bool load_content(StoredObjects& objects, std::uint32_t mode, const std::string& oid_text, Content& c) {
    if (mode == 0) return true;  // the missing side: empty
    git_oid id;
    if (!parse_oid(oid_text, id)) return false;
    if (is_gitlink_mode(mode)) {
        c.text = fmt::format("Subproject commit {}\n", oid_text);
        c.view = c.text;
        return true;
    }
    if (!objects.read(id, c.blob) || c.blob.type() != GIT_OBJECT_BLOB) return false;
    c.is_blob = true;
    c.view = c.blob.bytes();
    return true;
}

bool is_binary(std::string_view bytes) {
    return std::memchr(bytes.data(), '\0', std::min(bytes.size(), kBinaryProbeBytes)) != nullptr;
}

// How git's line counts treat a path, from its "diff" attribute: a binary file whatever it
// holds ("-diff", or the "binary" macro), a text file whatever it holds ("diff"), as a diff
// driver's "binary" setting says, else by its bytes.
enum class DiffKind { binary, text, by_content };

// Git's own default of core.bigFileThreshold: a larger file is binary, whatever it holds.
constexpr std::int64_t kBigFileThreshold = std::int64_t{512} << 20;

std::int64_t line_count(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto breaks = static_cast<std::int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    return breaks + (bytes.back() != '\n' ? 1 : 0);
}

// What the analytics read of a commit's stored text, read as the library reads it. Only texts
// of the usual shape are read here; for any other (a field missing or out of place, a NUL byte in
// a signature, a time that is not plain digits) nothing, and the caller asks the library.
struct RawCommit {
    git_oid tree{};
    std::vector<git_oid> parents;
    std::string author_name, author_email;
    std::int64_t time = 0;  // the committer's
    std::string message;    // the library's: after the header, its leading line breaks dropped
};

// "NAME <EMAIL>" as git log shows them, and what follows the last ">", from a signature line
// without its header word.
bool parse_signature(std::string_view line, std::string& name, std::string& email, std::string_view& rest) {
    if (line.find('\0') != std::string_view::npos) return false;
    const std::size_t open = line.rfind('<'), close = line.rfind('>');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return false;
    const std::optional<TaggerText> person = person_as_git_logs(line);
    if (!person) return false;
    name = person->name;
    email = person->email;
    rest = line.substr(close + 1);
    return true;
}

std::optional<RawCommit> parse_raw_commit(std::string_view raw) {
    RawCommit c;
    std::size_t at = 0;
    auto line = [&](std::string_view word, std::string_view& value) {
        if (raw.compare(at, word.size(), word) != 0) return false;
        const std::size_t end = raw.find('\n', at);
        if (end == std::string_view::npos) return false;
        value = raw.substr(at + word.size(), end - at - word.size());
        at = end + 1;
        return true;
    };
    std::string_view value;
    if (!line("tree ", value) || !parse_oid_hex(value, c.tree)) return std::nullopt;
    while (raw.compare(at, 7, "parent ") == 0) {
        git_oid parent;
        if (!line("parent ", value) || !parse_oid_hex(value, parent)) return std::nullopt;
        c.parents.push_back(parent);
    }
    // What follows a signature's "<EMAIL>": " SECONDS +HHMM".
    auto time_of = [](std::string_view rest) -> std::optional<std::int64_t> {
        if (rest.size() < 8 || rest[0] != ' ') return std::nullopt;
        const std::size_t digits_end = rest.find(' ', 1);
        if (digits_end == std::string_view::npos || digits_end == 1 || digits_end > 19) return std::nullopt;
        std::int64_t time = 0;
        for (std::size_t i = 1; i < digits_end; ++i) {
            if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
            time = time * 10 + (rest[i] - '0');
        }
        const std::string_view zone = rest.substr(digits_end + 1);
        if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-') ||
            zone.substr(1).find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        return time;
    };
    std::string_view rest;
    std::string committer_name, committer_email;
    if (!line("author ", value) || !parse_signature(value, c.author_name, c.author_email, rest) || !time_of(rest))
        return std::nullopt;
    if (!line("committer ", value) || !parse_signature(value, committer_name, committer_email, rest)) return std::nullopt;
    const auto time = time_of(rest);
    if (!time) return std::nullopt;
    c.time = *time;
    // The other header lines (an encoding, a signature and its continued lines), up to the empty
    // line before the message.
    while (at < raw.size() && raw[at] != '\n') {
        const std::size_t end = raw.find('\n', at);
        at = end == std::string_view::npos ? raw.size() : end + 1;
    }
    if (at < raw.size()) ++at;
    std::string_view message = raw.substr(at);
    message = message.substr(0, message.find('\0'));  // the library's copy ends at a NUL byte
    while (!message.empty() && message.front() == '\n') message.remove_prefix(1);
    c.message = std::string(message);
    return c;
}

struct Tally {
    std::int64_t additions = 0;
    std::int64_t deletions = 0;
};

// Lines are numbered per path: only versions of one file are diffed against each other, and a
// table of one file's lines is small enough to stay in the processor's caches, where a table of
// every file's lines is read from memory at nearly every line. A path's table is started afresh
// once it holds this many distinct lines, so a file with a long history does not keep a copy of
// every line it ever had; the tables of the paths diffed longest ago go past this many.
constexpr std::size_t kMaxTableLines = 1 << 14;
constexpr std::size_t kKeptTables = 128;

// What a reader's object cache keeps: the bases of the packs' chains of deltas (a walk newest
// first reads each file's versions one after another), and the trees of the last commits.
constexpr std::size_t kReaderCacheBudget = std::size_t{24} << 20;
constexpr std::size_t kReaderTreeBudget = std::size_t{8} << 20;

// The versions of files a reader keeps for their next diff: at most this many, of at most this
// many bytes together.
constexpr std::size_t kKeptVersions = 64;
constexpr std::size_t kKeptVersionBytes = std::size_t{8} << 20;


}  // namespace

struct HistoryReader::Open {
    Repository repo;
    ShallowCommits shallow;  // where a shallow clone's history is cut: those commits have no parents
    std::optional<StoredObjects> objects;  // the stored trees, past the library's cache
    std::unordered_map<std::string, DiffKind> kinds;  // by path: attributes do not change during a read
    std::optional<AheadBehind> counts;  // one walk for every pair a reader counts (a chart of all branches)
    std::int64_t big_file_threshold = kBigFileThreshold;
    struct PathLines {
        std::unique_ptr<LineTable> table;
        std::uint64_t generation = 0;  // of this table, among all the reader made
        std::uint64_t used = 0;        // when it was last diffed with
    };
    std::unordered_map<std::string, PathLines> path_lines;
    std::uint64_t generations = 0;
    std::uint64_t uses = 0;
    LineDiffScratch diff_scratch;

    // A file's version as the line diff reads it, kept for a while: walking newest first, the
    // version a commit's diff reads as its new side is the old side of the diff of the next commit
    // that changes the file, and is neither read nor split again.
    struct Version {
        StoredObject blob;
        SplitText split;
        std::uint64_t generation = 0;  // of the table that numbered `split`; 0: not split yet
    };
    std::unordered_map<std::string, std::unique_ptr<Version>> versions;
    std::vector<std::string> version_order;  // oldest first
    std::size_t version_bytes = 0;

    // The stored version `oid`; none when it cannot be read or is no blob.
    Version* version(const std::string& oid) {
        if (auto it = versions.find(oid); it != versions.end()) return it->second.get();
        git_oid id;
        auto made = std::make_unique<Version>();
        if (!parse_oid(oid, id) || !stored().read(id, made->blob) || made->blob.type() != GIT_OBJECT_BLOB) return nullptr;
        version_bytes += made->blob.bytes().size();
        Version* kept = made.get();
        versions.emplace(oid, std::move(made));
        version_order.push_back(oid);
        return kept;
    }

    // Lets the oldest versions go, past the bounds; the last two (the diff's sides) stay.
    void trim_versions() {
        std::size_t drop = 0;
        while (version_order.size() - drop > 2 &&
               (version_order.size() - drop > kKeptVersions || version_bytes > kKeptVersionBytes)) {
            auto it = versions.find(version_order[drop++]);
            version_bytes -= it->second->blob.bytes().size();
            versions.erase(it);
        }
        version_order.erase(version_order.begin(), version_order.begin() + static_cast<std::ptrdiff_t>(drop));
    }

    const SplitText& split_of(Version& v, PathLines& lines) {
        if (v.generation != lines.generation) {
            v.split = split_text(*lines.table, v.blob.bytes());
            v.generation = lines.generation;
        }
        return v.split;
    }

    // The line table of `path`, started afresh when it has grown past its bound; the least
    // recently used table goes when there are too many.
    PathLines& lines_of(const std::string& path) {
        auto [it, made] = path_lines.try_emplace(path);
        PathLines& lines = it->second;
        if (made && path_lines.size() > kKeptTables) {
            auto oldest = path_lines.end();
            for (auto t = path_lines.begin(); t != path_lines.end(); ++t)
                if (t != it && (oldest == path_lines.end() || t->second.used < oldest->second.used)) oldest = t;
            path_lines.erase(oldest);
        }
        if (!lines.table || lines.table->size() > kMaxTableLines) {
            lines.table = std::make_unique<LineTable>();
            lines.generation = ++generations;
        }
        lines.used = ++uses;
        return lines;
    }

    // The lines git's diff of the two versions of `path` adds and deletes.
    Tally diff_lines(const std::string& path, Version& old_version, Version& new_version) {
        PathLines& lines = lines_of(path);
        const SplitText& a = split_of(old_version, lines);
        const SplitText& b = split_of(new_version, lines);
        const LineCounts counts = git::line_counts(a, b, diff_scratch);
        return Tally{counts.added, counts.deleted};
    }

    // The commit's text read past the library (its windows on the packs and its cache stay
    // empty); none when it is not of the usual shape or cannot be read this way.
    // A commit's header, read once; with `parents`, its parents' ids go there too.
    std::optional<CommitHeader> read_header(const git_oid& id, std::vector<git_oid>* parents);

    // The last commits read: an index reads a commit's header, then its tree, then its parent's
    // (whose header and tree come next, walking newest first); each is inflated and parsed once.
    struct Recent {
        git_oid id{};
        std::optional<RawCommit> commit;
    };
    std::array<Recent, 4> recent{};
    std::size_t recent_next = 0;

    std::optional<RawCommit> raw_commit(const git_oid& id) {
        for (const Recent& r : recent)
            if (r.commit && git_oid_equal(&r.id, &id)) return r.commit;
        StoredObject object;
        if (!stored().read(id, object) || object.type() != GIT_OBJECT_COMMIT) return std::nullopt;
        std::optional<RawCommit> commit = parse_raw_commit(object.bytes());
        if (commit) recent[recent_next++ % recent.size()] = Recent{id, commit};
        return commit;
    }

    StoredObjects& stored() {
        if (!objects) objects.emplace(repo.get(), kReaderCacheBudget, kReaderTreeBudget);
        return *objects;
    }

    DiffKind kind_of(const std::string& path, std::uint32_t mode) {
        // Attributes name diff drivers of regular files only.
        if (!is_regular_mode(mode)) return DiffKind::by_content;
        if (auto it = kinds.find(path); it != kinds.end()) return it->second;
        DiffKind kind = DiffKind::by_content;
        const char* value = nullptr;
        if (git_attr_get(&value, repo.get(), GIT_ATTR_CHECK_FILE_THEN_INDEX, path.c_str(), "diff") == 0) {
            switch (git_attr_value(value)) {
                case GIT_ATTR_VALUE_FALSE: kind = DiffKind::binary; break;
                case GIT_ATTR_VALUE_TRUE: kind = DiffKind::text; break;
                case GIT_ATTR_VALUE_STRING: {
                    // Two statements: the handle owns the snapshot only once the first one ends.
                    Config config;
                    int binary = 0;
                    const bool configured = git_repository_config_snapshot(out(config), repo.get()) == 0;
                    if (configured &&
                        git_config_get_bool(&binary, config.get(), fmt::format("diff.{}.binary", value).c_str()) == 0) {
                        kind = binary ? DiffKind::binary : DiffKind::text;
                    }
                    break;
                }
                default: break;
            }
        }
        git_error_clear();
        kinds.emplace(path, kind);
        return kind;
    }
};

HistoryReader::HistoryReader(std::unique_ptr<Open> open) : open_(std::move(open)) {}
HistoryReader::HistoryReader(HistoryReader&&) noexcept = default;
HistoryReader& HistoryReader::operator=(HistoryReader&&) noexcept = default;
HistoryReader::~HistoryReader() = default;

HistoryReader HistoryReader::open(const std::string& path) {
    auto o = std::make_unique<Open>();
    o->repo = open_repo(path);
    o->shallow = ShallowCommits::of(o->repo.get());
    Config config;
    std::int64_t threshold = 0;
    const bool configured = git_repository_config_snapshot(out(config), o->repo.get()) == 0;
    if (configured && git_config_get_int64(&threshold, config.get(), "core.bigFileThreshold") == 0 && threshold > 0) {
        o->big_file_threshold = threshold;
    }
    git_error_clear();
    return HistoryReader(std::move(o));
}

std::string HistoryReader::history_cut() const {
    std::string cut;
    for (const git_oid& id : open_->shallow.ids()) {
        if (!cut.empty()) cut += '\n';
        cut += oid_hex(&id);
    }
    return cut;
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
    try {
        CommitWalk walk(open_->repo.get(), {});
        return TwoSidedReach(walk, a, b).one_reaches_two();
    } catch (const AppError&) {
        git_error_clear();
        return false;
    }
}

void HistoryReader::walk(const std::string& from, const std::optional<std::string>& hide,
                         const std::optional<std::uint32_t>& max_steps,
                         const std::function<WalkControl(const std::string& oid)>& visit,
                         WalkOrder /*order*/) const {
    // Our own walk, which takes a shallow clone's cut as the end of its history (the library's
    // walk fails there). Both orders are git log's: newest first, every child before its parents.
    git_oid start;
    if (!parse_oid(from, start)) throw AppError::git(fmt::format("not a commit id: {}", from));
    std::uint32_t steps = 0;
    auto step = [&](const git_oid& id) {
        if (max_steps && steps >= *max_steps) return false;
        ++steps;
        return visit(oid_hex(&id)) != WalkControl::stop;
    };
    if (hide && has_commit(*hide)) {
        git_oid h;
        parse_oid(*hide, h);
        CommitWalk walk(open_->repo.get(), {}, CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only);
        std::optional<TwoSidedReach> reach;
        try {
            reach.emplace(walk, start, h);
        } catch (const AppError&) {
            git_error_clear();
        }
        if (reach) {
            for (std::uint32_t n : reach->one_only_in_order())
                if (!step(walk[n].id)) return;
            return;
        }
    }
    CommitWalk walk(open_->repo.get(), std::span(&start, 1), CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only);
    while (const std::optional<std::uint32_t> n = walk.next())
        if (!step(walk[*n].id)) return;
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
    git_oid x, y;
    if (!parse_oid(a, x) || !parse_oid(b, y)) return std::nullopt;
    try {
        CommitWalk walk(open_->repo.get(), {});
        const std::optional<std::uint32_t> base = TwoSidedReach(walk, x, y).best_base();
        if (!base) return std::nullopt;
        return oid_hex(&walk[*base].id);
    } catch (const AppError&) {
        git_error_clear();
        return std::nullopt;
    }
}

std::optional<std::pair<std::size_t, std::size_t>> HistoryReader::ahead_behind(const std::string& local,
                                                                               const std::string& upstream) const {
    git_oid x, y;
    if (!parse_oid(local, x) || !parse_oid(upstream, y)) return std::nullopt;
    try {
        if (!open_->counts) open_->counts.emplace(open_->repo.get());
        return (*open_->counts)(x, y);
    } catch (const AppError&) {
        git_error_clear();
        return std::nullopt;
    }
}

std::optional<CommitHeader> HistoryReader::Open::read_header(const git_oid& id, std::vector<git_oid>* parents) {
    if (auto raw = raw_commit(id)) {
        if (shallow.contains(id)) raw->parents.clear();
        CommitHeader h;
        h.oid = oid_hex(&id);
        h.author_name = utf8_text(raw->author_name.c_str());
        h.author_email = utf8_text(raw->author_email.c_str());
        h.message = utf8_text(raw->message.c_str());
        h.time = raw->time;
        h.parent_count = static_cast<std::uint32_t>(raw->parents.size());
        if (!raw->parents.empty()) h.first_parent = oid_hex(&raw->parents.front());
        if (parents) *parents = std::move(raw->parents);
        return h;
    }
    Commit commit;
    if (git_commit_lookup(out(commit), repo.get(), &id) != 0) return std::nullopt;
    CommitHeader h;
    h.oid = oid_hex(&id);
    ShownPerson author = commit_author_as_git_logs(commit.get());
    h.author_name = std::move(author.name);
    h.author_email = std::move(author.email);
    h.message = utf8_text(git_commit_message(commit.get()));
    h.time = static_cast<std::int64_t>(git_commit_time(commit.get()));
    h.parent_count = shallow.contains(id) ? 0 : git_commit_parentcount(commit.get());
    if (const git_oid* parent = h.parent_count ? git_commit_parent_id(commit.get(), 0) : nullptr)
        h.first_parent = oid_hex(parent);
    if (parents) {
        parents->clear();
        for (unsigned i = 0; i < h.parent_count; ++i)
            if (const git_oid* p = git_commit_parent_id(commit.get(), i)) parents->push_back(*p);
    }
    return h;
}

std::optional<CommitHeader> HistoryReader::header(const std::string& oid) const {
    git_oid id;
    if (!parse_oid(oid, id)) return std::nullopt;
    return open_->read_header(id, nullptr);
}

bool HistoryReader::walk_times(const std::string& from, std::uint32_t limit, WalkOrder order,
                               const std::function<WalkControl(const std::string& oid, std::int64_t time)>& visit,
                               std::optional<std::int64_t> since) const {
    git_oid start;
    if (!parse_oid(from, start)) throw AppError::git(fmt::format("not a commit id: {}", from));
    return walk_commit_times(open_->repo.get(), start, limit,
                             order == WalkOrder::newest_first ? CommitOrder::by_time : CommitOrder::library_default, since,
                             [&](const git_oid& id, std::int64_t time) { return visit(oid_hex(&id), time) == WalkControl::next; });
}

std::vector<TreeChange> HistoryReader::tree_changes(const std::string& oid) const {
    git_oid id;
    if (!parse_oid(oid, id)) return {};
    // The commit and its first parent read past the library, when both read so (a parent that
    // does not, or is missing, is the library's to tell).
    std::optional<RawCommit> raw = open_->raw_commit(id);
    // A shallow clone's cut: the commit counts as a root, its whole tree added.
    if (raw && open_->shallow.contains(id)) raw->parents.clear();
    const std::optional<RawCommit> parent =
        raw && !raw->parents.empty() ? open_->raw_commit(raw->parents.front()) : std::nullopt;
    if (raw && (raw->parents.empty() || parent)) {
        StoredObject tree;
        // A commit whose tree is not there changed nothing that can be told.
        if (!open_->stored().read(raw->tree, tree) || tree.type() != GIT_OBJECT_TREE) return {};
        return stored_changes(open_->stored(), parent ? &parent->tree : nullptr, &raw->tree);
    }
    git_repository* repo = open_->repo.get();
    Commit commit;
    if (git_commit_lookup(out(commit), repo, &id) != 0) return {};
    const git_oid* tree = git_commit_tree_id(commit.get());
    if (!tree) return {};
    std::optional<git_oid> base;
    if (git_commit_parentcount(commit.get()) > 0) {
        Commit parent;
        if (git_commit_parent(out(parent), commit.get(), 0) == 0) base = *git_commit_tree_id(parent.get());
    }
    git_error_clear();
    // A commit whose tree is not there changed nothing that can be told.
    Odb odb;
    const bool opened = git_repository_odb(out(odb), repo) == 0;
    if (!opened || !git_odb_exists(odb.get(), tree)) {
        git_error_clear();
        return {};
    }
    return stored_changes(open_->stored(), base ? &*base : nullptr, tree);
}

namespace {

// A version of `path` that could not be read, with the fault a pack showed when it showed one.
AppError unreadable(const std::string& path, const StoredObjects& objects) {
    if (objects.damage().empty()) return AppError::git(fmt::format("cannot read the contents of {}", path));
    return AppError::git(fmt::format("cannot read the contents of {}: {}", path, objects.damage()));
}

}  // namespace

std::vector<FileLineCounts> HistoryReader::line_counts(const std::vector<TreeChange>& changes) const {
    std::vector<FileLineCounts> files;
    StoredObjects& objects = open_->stored();
    for (const TreeChange& change : changes) {
        if (!utf8::is_valid(change.path)) continue;
        const DiffKind old_kind = open_->kind_of(change.path, change.old_mode);
        const DiffKind new_kind = open_->kind_of(change.path, change.new_mode);
        if (old_kind == DiffKind::binary || new_kind == DiffKind::binary) continue;
        auto too_big_or_binary = [&](std::string_view bytes, bool is_blob, DiffKind kind) {
            if (kind == DiffKind::text) return false;
            if (is_blob && static_cast<std::int64_t>(bytes.size()) > open_->big_file_threshold) return true;
            return is_binary(bytes);
        };
        // A version past the threshold is known by its header: it is never read for the count.
        auto over_threshold = [&](std::uint32_t mode, const std::string& oid_text, DiffKind kind) {
            git_oid id;
            std::size_t size = 0;
            git_object_t type = GIT_OBJECT_INVALID;
            return kind != DiffKind::text && mode != 0 && !is_gitlink_mode(mode) && parse_oid(oid_text, id) &&
                   objects.read_header(id, size, type) && type == GIT_OBJECT_BLOB &&
                   static_cast<std::int64_t>(size) > open_->big_file_threshold;
        };
        if (over_threshold(change.old_mode, change.old_oid, old_kind) || over_threshold(change.new_mode, change.new_oid, new_kind))
            continue;
        if (change.old_mode != 0 && change.new_mode != 0 && !is_gitlink_mode(change.old_mode) &&
            !is_gitlink_mode(change.new_mode)) {
            // A file changed in place: both versions through the kept ones.
            if (change.old_oid == change.new_oid) continue;  // its mode alone
            HistoryReader::Open::Version* a = open_->version(change.old_oid);
            HistoryReader::Open::Version* b = a ? open_->version(change.new_oid) : nullptr;
            if (!a || !b) throw unreadable(change.path, objects);
            Tally tally;
            if (!too_big_or_binary(a->blob.bytes(), true, old_kind) && !too_big_or_binary(b->blob.bytes(), true, new_kind))
                tally = open_->diff_lines(change.path, *a, *b);
            open_->trim_versions();
            if (tally.additions != 0 || tally.deletions != 0) files.push_back({change.path, tally.additions, tally.deletions});
            continue;
        }
        Content old_side, new_side;
        if (!load_content(objects, change.old_mode, change.old_oid, old_side) ||
            !load_content(objects, change.new_mode, change.new_oid, new_side)) {
            throw unreadable(change.path, objects);
        }
        if (too_big_or_binary(old_side.view, old_side.is_blob, old_kind) ||
            too_big_or_binary(new_side.view, new_side.is_blob, new_kind))
            continue;
        Tally tally;
        if (change.old_mode == 0 || change.new_mode == 0) {
            // One side empty: every line of the other is added or deleted, no diff needed.
            tally.additions = line_count(new_side.view);
            tally.deletions = line_count(old_side.view);
        } else if (old_side.view != new_side.view) {
            // A submodule on either side: its line against the other side's text.
            LineTable table;
            const LineCounts counts = git::line_counts(split_text(table, old_side.view), split_text(table, new_side.view),
                                                       open_->diff_scratch);
            tally = Tally{counts.added, counts.deleted};
        }
        if (tally.additions == 0 && tally.deletions == 0) continue;
        files.push_back({change.path, tally.additions, tally.deletions});
    }
    return files;
}

std::vector<TagTarget> HistoryReader::tags() const {
    git_repository* repo = open_->repo.get();
    std::vector<TagTarget> out_tags;
    for (const auto& [full_name, direct] : tag_references(repo)) {
        auto name = utf8_text(full_name.c_str() + std::strlen("refs/tags/"));
        if (!name) continue;
        Object pointed;
        if (git_object_lookup(out(pointed), repo, &direct, GIT_OBJECT_ANY) != 0) continue;
        Object target;
        if (git_object_peel(out(target), pointed.get(), GIT_OBJECT_COMMIT) != 0) continue;
        TagTarget t;
        t.name = *name;
        t.target_oid = oid_hex(git_object_id(target.get()));
        t.time = static_cast<std::int64_t>(git_commit_time(reinterpret_cast<const git_commit*>(target.get())));
        if (git_object_type(pointed.get()) == GIT_OBJECT_TAG) {
            if (const git_signature* tagger = git_tag_tagger(reinterpret_cast<const git_tag*>(pointed.get())))
                t.tagger_time = static_cast<std::int64_t>(tagger->when.time);
        }
        out_tags.push_back(std::move(t));
    }
    return out_tags;
}

std::vector<TreeChange> compare_revisions(const std::string& repo_path, const std::string& old_rev,
                                          const std::string& new_rev) {
    Repository repo = open_repo(repo_path);
    auto tree_of = [&](const std::string& rev) -> std::optional<git_oid> {
        if (rev.empty()) return std::nullopt;
        Object obj;
        check(resolve_revision(out(obj), repo.get(), rev.c_str()));
        Object peeled;
        check(git_object_peel(out(peeled), obj.get(), GIT_OBJECT_TREE));
        return *git_object_id(peeled.get());
    };
    const std::optional<git_oid> a = tree_of(old_rev), b = tree_of(new_rev);
    StoredObjects objects(repo.get());
    return stored_changes(objects, a ? &*a : nullptr, b ? &*b : nullptr);
}

}  // namespace qm::git
