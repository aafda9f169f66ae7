#include "git/graph_walk.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <queue>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/config/folders.hpp"
#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/helper_process.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/work_ticks.hpp"
#include "core/records/store.hpp"
#include "git/commit_graph_file.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "git/plain_log.hpp"
#include "git/ref_files.hpp"
#include "git/repository_key.hpp"
#include "git/replace_refs.hpp"
#include "git/shallow.hpp"
#include "git/shared_work.hpp"
#include "git/tree_lookup.hpp"

namespace qm::git {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;
constexpr std::uint64_t kNoGeneration = UINT64_MAX;  // above every generation number

// ---------------------------------------------------------------------------------------------
// The commits of one repository the walks have met: id, committer time and parents, numbered in
// the order they were met. Commits never change, so what is known stays true when references
// move; a new tip only adds commits.
struct CommitStore {
    std::vector<git_oid> ids;
    std::vector<git_oid> trees;  // kept for the commit file the walks save
    std::vector<std::int64_t> times;
    std::vector<std::uint64_t> generations;  // from the commit-graph file, else kNoGeneration
    std::vector<std::uint32_t> parent_from;  // into `parents`; kNone while the commit is not read
    std::vector<std::uint32_t> parent_count;
    std::vector<std::uint32_t> parents;      // commit numbers
    // The commit-graph file the generation numbers came from (empty: none); numbers of another
    // file may be of another kind, so the store starts afresh with a new one.
    std::string graph_identity;

    std::size_t size() const { return ids.size(); }
    bool is_read(std::uint32_t n) const { return parent_from[n] != kNone; }
    std::span<const std::uint32_t> parents_of(std::uint32_t n) const {
        return {parents.data() + parent_from[n], parent_count[n]};
    }

    // The commit's number, or kNone.
    std::uint32_t find(const git_oid& id) const {
        if (slots_.empty()) return kNone;
        for (std::size_t at = hash(id) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            const std::uint32_t n = slots_[at];
            if (n == kNone || std::memcmp(ids[n].id, id.id, GIT_OID_RAWSZ) == 0) return n;
        }
    }

    // The commit's number, given a new one (not read yet) when it has none.
    std::uint32_t number(const git_oid& id) {
        if (ids.size() * 2 >= slots_.size()) grow();
        std::size_t at = hash(id) & (slots_.size() - 1);
        for (;; at = (at + 1) & (slots_.size() - 1)) {
            const std::uint32_t n = slots_[at];
            if (n == kNone) break;
            if (std::memcmp(ids[n].id, id.id, GIT_OID_RAWSZ) == 0) return n;
        }
        const auto n = static_cast<std::uint32_t>(ids.size());
        slots_[at] = n;
        ids.push_back(id);
        trees.emplace_back();
        times.push_back(0);
        generations.push_back(kNoGeneration);
        parent_from.push_back(kNone);
        parent_count.push_back(0);
        return n;
    }

private:
    // Ids are uniformly distributed already: their first bytes are a hash.
    static std::size_t hash(const git_oid& id) {
        std::size_t h;
        std::memcpy(&h, id.id, sizeof h);
        return h;
    }

    // An open-addressing table of commit numbers, at most half full.
    void grow() {
        slots_.assign(std::max<std::size_t>(1024, slots_.size() * 2), kNone);
        for (std::uint32_t n = 0; n < ids.size(); ++n) {
            std::size_t at = hash(ids[n]) & (slots_.size() - 1);
            while (slots_[at] != kNone) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = n;
        }
    }

    std::vector<std::uint32_t> slots_;
};

// The repository a page reads: its common Git folder, read from its files, and the library's
// handle, opened only once something has to be asked of it (loading the library costs a fresh
// process more than a first page of a repository with a commit-graph file does).
class RepoAccess {
public:
    RepoAccess(const std::string& path, std::string common_dir, Repository opened)
        : path_(path), common_dir_(std::move(common_dir)), repo_(std::move(opened)) {
        shallow_ = common_dir_.empty() ? ShallowCommits::of(library()) : ShallowCommits::read(common_dir_);
    }

    git_repository* library() {
        if (!repo_) repo_ = open_repo(path_);
        return repo_.get();
    }
    // Empty when the library does not say.
    const std::string& common_dir() const { return common_dir_; }
    // Where a shallow clone's history is cut.
    const ShallowCommits& shallow() const { return shallow_; }

    // Reads objects from the packs and loose files, asking the library only for what they lack.
    void open_objects(std::optional<StoredObjects>& objects) {
        if (common_dir_.empty()) objects.emplace(library());
        else objects.emplace(common_dir_, [this] { return library(); });
    }

private:
    const std::string& path_;
    std::string common_dir_;
    Repository repo_;
    ShallowCommits shallow_;
};

// Reads the commits the store lacks, from the commit-graph file where it has them and from the
// object database otherwise.
class CommitReader {
public:
    // Reads from `graph` (the repository's own commit-graph file when `own_graph`, else the one
    // the program saved for it before, or none) and from objects.
    CommitReader(RepoAccess& repo, CommitStore& store, std::shared_ptr<CommitGraphFile> graph, bool own_graph)
        : repo_(repo), store_(store), graph_(std::move(graph)), own_graph_(own_graph && graph_ != nullptr) {
        number_of_position_.assign(graph_ ? graph_->size() : 0, kNone);
    }

    bool own_graph() const { return own_graph_; }
    // Whether a file of the program's own, of an older kind, is to be written again.
    bool saved_graph_outdated() const { return !own_graph_ && graph_ && !graph_->has_corrected_dates(); }
    // How many commits were read as objects rather than from a commit-graph file.
    std::size_t objects_read() const { return objects_read_; }

    // Reads the commit numbered `n` unless it is read already.
    void read(std::uint32_t n) {
        if (!store_.is_read(n)) read(n, scratch_);
    }

    // The commit a reference's target leads to: the target itself, or the commit an annotated tag
    // (or a chain of them) points at. Throws AppError Git for anything else.
    std::uint32_t commit_number(const git_oid& target) {
        if (graph_) {
            if (const std::uint32_t pos = graph_->find(target); pos != CommitGraphFile::kMissing) {
                const std::uint32_t n = store_.number(target);
                if (!store_.is_read(n)) remember_position(n, pos);
                return n;
            }
        }
        return commit_number_elsewhere(target);
    }

    // The same for a target already looked up in the commit-graph file this reader reads:
    // `pos` is its position there, or CommitGraphFile::kMissing.
    std::uint32_t commit_number_at(const git_oid& target, std::uint32_t pos) {
        if (!graph_ || pos == CommitGraphFile::kMissing) return commit_number(target);
        const std::uint32_t n = store_.number(target);
        if (!store_.is_read(n)) remember_position(n, pos);
        return n;
    }

    // The generation number of the commit numbered `n`, without reading it where the file says.
    std::uint64_t generation(std::uint32_t n) {
        if (!store_.is_read(n) && graph_ && graph_->has_generations() && n < position_.size() && position_[n] != kNone) {
            return graph_->generation(position_[n]);
        }
        read(n);
        return store_.generations[n];
    }

private:
    // A target the commit-graph file does not hold.
    std::uint32_t commit_number_elsewhere(const git_oid& target) {
        if (const std::uint32_t n = store_.find(target); n != kNone && store_.is_read(n)) return n;
        Object object, commit;
        check(git_object_lookup(out(object), repo_.library(), &target, GIT_OBJECT_ANY));
        if (git_object_type(object.get()) == GIT_OBJECT_COMMIT) return store_.number(target);
        check(git_object_peel(out(commit), object.get(), GIT_OBJECT_COMMIT));
        return store_.number(*git_object_id(commit.get()));
    }

    void remember_position(std::uint32_t n, std::uint32_t pos) {
        if (position_.size() <= n) position_.resize(std::max<std::size_t>(n + 1, position_.size() * 2), kNone);
        position_[n] = pos;
    }

    void read(std::uint32_t n, std::vector<std::uint32_t>& scratch) {
        platform::tick_work();
        const git_oid id = store_.ids[n];
        if (graph_) {
            // A parent met in the file comes with its position; others are looked up.
            const std::uint32_t pos = n < position_.size() && position_[n] != kNone ? position_[n] : graph_->find(id);
            if (pos != CommitGraphFile::kMissing && read_from_graph(n, pos, scratch)) return;
        }
        read_object(n, id);
    }

    bool read_from_graph(std::uint32_t n, std::uint32_t pos, std::vector<std::uint32_t>& scratch) {
        git_oid tree;
        std::int64_t time = 0;
        scratch.clear();
        if (!graph_->commit_at(pos, tree, time, scratch)) return false;
        number_of_position_[pos] = n;
        const auto from = static_cast<std::uint32_t>(store_.parents.size());
        for (std::uint32_t p : scratch) {
            std::uint32_t& known = number_of_position_[p];
            if (known == kNone) {
                known = store_.number(graph_->id_at(p));
                remember_position(known, p);
            }
            store_.parents.push_back(known);
        }
        store_.times[n] = time;
        store_.trees[n] = tree;
        // Only a file whose every commit has its generation number can bound a walk by them; a
        // commit made after the file was written (read as an object) is newer than all of its
        // commits.
        store_.generations[n] = graph_->has_generations() ? graph_->generation(pos) : kNoGeneration;
        store_.parent_count[n] = static_cast<std::uint32_t>(scratch.size());
        store_.parent_from[n] = from;
        return true;
    }

    // The parents and the committer time from the commit's own header.
    void read_object(std::uint32_t n, git_oid id) {
        if (!objects_) repo_.open_objects(objects_);
        StoredObject object;
        if (!objects_->read(id, object)) {
            // Read again the ordinary way for libgit2's own account of the failure.
            Odb odb;
            OdbObject again;
            check(git_repository_odb(out(odb), repo_.library()));
            check(git_odb_read(out(again), odb.get(), &id));
            throw AppError::git("cannot read commit " + oid_hex(&id));
        }
        if (object.type() != GIT_OBJECT_COMMIT) throw AppError::git("object " + oid_hex(&id) + " is not a commit");
        std::string_view rest = object.bytes();
        std::vector<git_oid>& parent_ids = parent_ids_;
        parent_ids.clear();
        std::int64_t time = 0;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (line.empty()) break;  // the message follows
            if (line.starts_with("parent ")) {
                git_oid parent;
                const std::string_view hex = line.substr(7);
                if (hex.size() != GIT_OID_HEXSZ || git_oid_fromstrn(&parent, hex.data(), hex.size()) < 0) {
                    throw AppError::git("commit " + oid_hex(&id) + " has a malformed parent line");
                }
                parent_ids.push_back(parent);
            } else if (line.starts_with("committer ")) {
                time = committer_time(line);
            } else if (line.starts_with("tree ") && line.size() == 5 + GIT_OID_HEXSZ) {
                git_oid_fromstrn(&store_.trees[n], line.data() + 5, GIT_OID_HEXSZ);
            }
        }
        // A commit where a shallow clone's history is cut has no parents.
        if (repo_.shallow().contains(id)) parent_ids.clear();
        const auto from = static_cast<std::uint32_t>(store_.parents.size());
        for (const git_oid& parent : parent_ids) {
            const std::uint32_t p = store_.number(parent);
            store_.parents.push_back(p);
        }
        store_.parent_from[n] = from;
        store_.parent_count[n] = static_cast<std::uint32_t>(parent_ids.size());
        store_.times[n] = time;
        ++objects_read_;
    }

    // "committer NAME <EMAIL> SECONDS ZONE": the seconds after the last ">"; 0 when unreadable.
    static std::int64_t committer_time(std::string_view line) {
        const std::size_t close = line.rfind('>');
        if (close == std::string_view::npos) return 0;
        std::string_view digits = line.substr(close + 1);
        while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
        std::int64_t time = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), time);
        return time;
    }

    RepoAccess& repo_;
    CommitStore& store_;
    std::shared_ptr<CommitGraphFile> graph_;
    bool own_graph_ = false;
    std::vector<std::uint32_t> number_of_position_;  // position in graph_ -> commit number (kNone)
    std::vector<std::uint32_t> position_;            // commit number -> position in graph_, where known
    std::optional<StoredObjects> objects_;
    std::vector<git_oid> parent_ids_;
    std::vector<std::uint32_t> scratch_;
    std::size_t objects_read_ = 0;
};

// The commits met so far, taken highest generation number first: each one taken has its parents
// read and met in turn, as far down as the generation asked for. A child's generation is always
// above its parent's, so once the frontier is down to a generation every commit above it that the
// first ones reach is met.
class GenerationFrontier {
public:
    // Meets `n` (read already); false when it was met before.
    bool meet(const CommitStore& store, std::uint32_t n) { return meet(n, store.generations[n]); }
    // Meets `n`, of generation number `generation`, maybe not read yet.
    bool meet(std::uint32_t n, std::uint64_t generation) {
        if (met(n)) return false;
        if (n >= met_.size()) met_.resize(std::max<std::size_t>(n + 1, met_.size() * 2), 0);
        met_[n] = 1;
        waiting_.push({generation, n});
        return true;
    }
    bool met(std::uint32_t n) const { return n < met_.size() && met_[n]; }

    // Takes every waiting commit at `cutoff` or above, handing each of its parents (read) to
    // `on_parent` before meeting it.
    template <class OnParent>
    void down_to(CommitStore& store, CommitReader& reader, std::uint64_t cutoff, OnParent&& on_parent) {
        while (!waiting_.empty() && waiting_.top().first >= cutoff) {
            const std::uint32_t n = waiting_.top().second;
            waiting_.pop();
            reader.read(n);
            // By index: reading a parent adds to the lists the parents are kept in.
            for (std::size_t i = 0; i < store.parent_count[n]; ++i) {
                const std::uint32_t p = store.parents[store.parent_from[n] + i];
                reader.read(p);
                on_parent(p);
                meet(store, p);
            }
        }
    }

private:
    std::vector<char> met_;
    std::priority_queue<std::pair<std::uint64_t, std::uint32_t>> waiting_;  // (generation, commit), highest first
};

// The commits reachable from some starts, parents never before their children and otherwise the
// newest committer time first; of equal times the one that became ready first. The starts are
// taken newest first (equal times in the order given), as git does for `--date-order`, so the
// order is git's. The walk goes only as far as asked, as git's own does with generation numbers: a
// commit is ready when every child of it is out, and since a child's generation number is always
// above its parent's, every child of a commit is known once the walk has counted the in-degrees
// of the commits down to that commit's generation. Commits without one (no commit-graph file
// holds them) count as above every generation, so without any file the first page walks the
// whole history. With corrected commit dates as generation numbers (git's files since 2.31) the
// walk stays near the times of the page; with topological levels a short history merged in (of
// low levels) would take it far down.
class DateOrderWalk {
public:
    explicit DateOrderWalk(std::vector<std::uint32_t> starts) : starts_(std::move(starts)) {}

    // Extends the order to at least `want` commits, or to the end of the history.
    void extend(CommitStore& store, CommitReader& reader, std::size_t want) {
        if (!begun_) begin(store, reader);
        while (order_.size() < want && !ready_.empty()) {
            const std::uint32_t n = ready_.top().n;
            ready_.pop();
            order_.push_back(n);
            // By index: reading a parent adds to the lists the parents are kept in.
            for (std::size_t i = 0; i < store.parent_count[n]; ++i) {
                const std::uint32_t p = store.parents[store.parent_from[n] + i];
                reader.read(p);
                const std::uint64_t gen = store.generations[p];
                if (gen < lowest_) {
                    lowest_ = gen;
                    count_down_to(store, reader, lowest_);
                }
                if (--indegree(p) == 1) ready_.push({store.times[p], counter_++, p});
            }
        }
    }

    const std::vector<std::uint32_t>& order() const { return order_; }
    bool finished() const { return begun_ && ready_.empty(); }

private:
    struct Ready {
        std::int64_t time;
        std::uint64_t since;
        std::uint32_t n;
        bool operator<(const Ready& o) const { return time != o.time ? time < o.time : since > o.since; }
    };

    std::uint32_t& indegree(std::uint32_t n) {
        if (n >= indegree_.size()) indegree_.resize(std::max<std::size_t>(n + 1, indegree_.size() * 2), 0);
        return indegree_[n];
    }

    void begin(CommitStore& store, CommitReader& reader) {
        begun_ = true;
        for (std::uint32_t s : starts_) reader.read(s);
        std::stable_sort(starts_.begin(), starts_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return store.times[a] > store.times[b]; });
        for (std::uint32_t s : starts_) {
            if (indegree(s) != 0) continue;  // listed twice
            indegree(s) = 1;
            counted_.meet(store, s);
            lowest_ = std::min(lowest_, store.generations[s]);
        }
        count_down_to(store, reader, lowest_);
        std::vector<char> queued;
        for (std::uint32_t s : starts_) {
            if (indegree(s) != 1) continue;
            if (s >= queued.size()) queued.resize(s + 1, 0);
            if (queued[s]) continue;
            queued[s] = 1;
            ready_.push({store.times[s], counter_++, s});
        }
    }

    // Counts each commit's children among the commits of a generation at `cutoff` or above.
    void count_down_to(CommitStore& store, CommitReader& reader, std::uint64_t cutoff) {
        counted_.down_to(store, reader, cutoff, [&](std::uint32_t p) {
            std::uint32_t& d = indegree(p);
            d = d ? d + 1 : 2;
        });
    }

    std::vector<std::uint32_t> starts_;
    bool begun_ = false;
    std::vector<std::uint32_t> indegree_;  // 0 not met; else one more than the children still to come out
    GenerationFrontier counted_;                // the commits whose parents are counted, down to a generation
    std::priority_queue<Ready> ready_;
    std::uint64_t counter_ = 0;
    std::uint64_t lowest_ = kNoGeneration;
    std::vector<std::uint32_t> order_;
};

// The commits reachable from some tips, marked as far down as asked: every commit of a generation
// at or above the one asked for that the tips reach is marked (a way from a tip to a commit only
// passes higher generations), the rest later if at all.
class Reach {
public:
    // The tips are read only once the marks go down to them: most remote-tracking branches of a
    // long-lived repository point far below the first pages.
    Reach(CommitReader& reader, const std::vector<std::uint32_t>& tips) {
        for (std::uint32_t t : tips) frontier_.meet(t, reader.generation(t));
    }

    void down_to(CommitStore& store, CommitReader& reader, std::uint64_t cutoff) {
        frontier_.down_to(store, reader, cutoff, [](std::uint32_t) {});
    }

    bool marked(std::uint32_t n) const { return frontier_.met(n); }

private:
    GenerationFrontier frontier_;
};

// ---------------------------------------------------------------------------------------------
using References = std::vector<std::pair<std::string, git_oid>>;

// Where the walks start and what the unpushed marks depend on.
struct Tips {
    std::optional<git_oid> head;
    References branches;  // sorted by name; read only for a walk from all of them
    References remotes;   // sorted by name
};

// What some references point at, as one text: equal texts, equal walks.
void add_to_key(std::string& key, const References& refs) {
    for (const auto& [name, id] : refs) {
        key += name;
        key += '\0';
        key.append(reinterpret_cast<const char*>(id.id), GIT_OID_RAWSZ);
    }
    key += '\n';
}

std::string head_key(const Tips& tips) {
    std::string key = tips.head ? "H" : "-";
    if (tips.head) key.append(reinterpret_cast<const char*>(tips.head->id), GIT_OID_RAWSZ);
    return key;
}

// The id HEAD points at; none when its branch is unborn or HEAD itself is missing.
std::optional<git_oid> head_id(git_repository* repo) {
    Reference head;
    int rc = git_repository_head(out(head), repo);
    if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) return std::nullopt;
    check(rc);
    const git_oid* target = git_reference_target(head.get());
    if (!target) return std::nullopt;
    return *target;
}

// The direct references under `prefix` from the files where they read plainly, else through the
// library.
References references(RepoAccess& repo, std::string_view prefix) {
    return direct_references_under(repo.common_dir(), prefix, [&repo] { return repo.library(); });
}

// ---------------------------------------------------------------------------------------------
// A repository without a commit-graph file of its own (git writes one on `git gc`) would have
// every commit read as an object by the first page of every new process. So after such a walk
// the commits are saved in that file format in the program's cache folder (never in the
// repository), named after the repository's Git folder, and the next process reads them from
// there; commits made since are read as objects, and the file is saved again once they are many
// (or when it keeps only levels, as an older version of the program wrote them).
constexpr std::size_t kSaveAfterObjects = 1000;

std::filesystem::path saved_graphs_dir() { return state::app_cache_dir() / "commit-graphs"; }

// Where the program's commit file of the repository is, when one may stand for its commits:
// never where git itself takes no commit-graph file because the parents it walks are not the
// objects' own (replace references, grafts, a shallow repository); the walk then reads the objects
// and saves nothing.
std::optional<std::filesystem::path> saved_graph_path(git_repository* repo) {
    if (git_repository_is_shallow(repo) != 0) return std::nullopt;
    const char* common = git_repository_commondir(repo);
    if (!common) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(common) / "info" / "grafts", ec) || ec) return std::nullopt;
    try {
        if (!direct_references_under(common, "refs/replace/", [repo] { return repo; }).empty()) return std::nullopt;
    } catch (const AppError&) {
        return std::nullopt;
    }
    git_error_clear();
    return repository_cache_file(repo, "commit-graphs", ".graph");
}

// The program's commit files whose checksum held, by path (a few): while the file there keeps the
// size and checksum it had, the one checked is read again without going through all of it (it is
// the mapping kept that is read, so what was checked is what the walk reads).
class CheckedGraphs {
public:
    std::shared_ptr<CommitGraphFile> open(const std::filesystem::path& path) {
        const std::optional<std::string> now = CommitGraphFile::identity_of(path);
        if (!now) return nullptr;
        {
            std::lock_guard guard(mutex_);
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->first != path) continue;
                if (it->second->identity() == *now) return it->second;
                kept_.erase(it);
                break;
            }
        }
        std::shared_ptr<CommitGraphFile> checked = CommitGraphFile::open_checked(path);
        if (!checked) return nullptr;
        std::lock_guard guard(mutex_);
        kept_.emplace_front(path, checked);
        if (kept_.size() > kKept) kept_.pop_back();
        return checked;
    }

    void clear() {
        std::lock_guard guard(mutex_);
        kept_.clear();
    }

private:
    static constexpr std::size_t kKept = 8;
    std::mutex mutex_;
    std::list<std::pair<std::filesystem::path, std::shared_ptr<CommitGraphFile>>> kept_;
};

CheckedGraphs& checked_graphs() {
    static auto* graphs = new CheckedGraphs();
    return *graphs;
}

// Writes a commit file of exactly these commits (every parent among them). None is written where
// a commit's time lies outside what the file keeps (before 1970, or past its 34 bits): read back,
// that time would not be the commit's, and neither would the order of the walks that read it.
void write_saved_graph(const std::vector<GraphFileCommit>& commits, const std::vector<std::uint32_t>& parents,
                       const std::filesystem::path& path) {
    for (const GraphFileCommit& c : commits)
        if (c.time < 0 || c.time >= (std::int64_t{1} << 34)) return;
    state::create_folder_all(path.parent_path());
    records::atomic_replace(path, commit_graph_bytes(commits, parents));
}

// Saves every commit of the store that was read; a store with a gap (a walk that failed half-way
// left a parent unread) is not saved. Failing to save is no failure of the page.
void save_graph(const CommitStore& store, const std::filesystem::path& path) noexcept {
    try {
        std::vector<std::uint32_t> index_of(store.size(), kNone);
        std::vector<GraphFileCommit> commits;
        for (std::uint32_t n = 0; n < store.size(); ++n) {
            if (store.is_read(n)) index_of[n] = static_cast<std::uint32_t>(commits.size()), commits.push_back({});
        }
        std::vector<std::uint32_t> parents;
        for (std::uint32_t n = 0; n < store.size(); ++n) {
            if (!store.is_read(n)) continue;
            GraphFileCommit& c = commits[index_of[n]];
            c.id = store.ids[n];
            c.tree = store.trees[n];
            c.time = store.times[n];
            c.parent_from = static_cast<std::uint32_t>(parents.size());
            c.parent_count = static_cast<std::uint32_t>(store.parent_count[n]);
            for (std::uint32_t p : store.parents_of(n)) {
                if (index_of[p] == kNone) return;
                parents.push_back(index_of[p]);
            }
        }
        write_saved_graph(commits, parents, path);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// Reads the commits walked[from + i] of a Git folder's packs and loose files into infos[i], as
// plain_commit_info reads them, on a few threads: each commit is mostly the kernel mapping in
// pages of the pack and its index, which goes on at once on several threads. A commit not read
// that way (a text read oddly, an object elsewhere) is left empty for the caller, which alone
// may ask the library.
constexpr std::size_t kCommitsPerThread = 48;
constexpr std::size_t kMaxCommitThreads = 4;
constexpr std::size_t kCommitsPerClaim = 16;

void read_plain_commits(const std::string& git_dir, const CommitStore& store, const std::vector<std::uint32_t>& walked,
                        std::size_t from, std::vector<std::optional<CommitInfo>>& infos) {
    // Each thread reads its claims with one reader of the packs; each commit is read once, so
    // the reader keeps no cache of bases.
    auto body = [&](SharedWork::Claims& claims) noexcept {
        try {
            StoredObjects objects(git_dir, [] { return static_cast<git_repository*>(nullptr); }, 0);
            StoredObject object;
            for (std::size_t a = 0, b = 0; claims.next(a, b);) {
                for (std::size_t i = a; i < b; ++i) {
                    const git_oid& id = store.ids[walked[from + i]];
                    if (objects.read(id, object) && object.type() == GIT_OBJECT_COMMIT) infos[i] = plain_commit_info(object.bytes(), id);
                }
            }
        } catch (...) {
            // What is left empty is read by the caller.
        }
    };
    const std::size_t count = infos.size();
    const std::size_t threads = std::clamp<std::size_t>(count / kCommitsPerThread, 1, kMaxCommitThreads);
    SharedWork work(threads - 1);
    // The packs stay mapped until this thread lets go of them, not by whichever reader ends last
    // while the others wait for it: unmapping a large pack takes a while.
    std::optional<StoredObjects> packs;
    try {
        packs.emplace(git_dir, [] { return static_cast<git_repository*>(nullptr); }, 0);
    } catch (...) {
        // The readers open their own.
    }
    work.run(count, kCommitsPerClaim, body);
}

// ---------------------------------------------------------------------------------------------
// One repository's walks, kept between pages while its references stay where they are.
struct RepoWalks {
    std::mutex mutex;  // one page at a time per repository; other repositories go on
    CommitStore store;
    // Each walk with the tips it was made for: a walk from HEAD alone depends on HEAD only, the
    // unpushed marks on HEAD and the remote-tracking branches.
    std::optional<DateOrderWalk> walk[2];  // [all]
    std::string walk_key[2];
    std::optional<Reach> from_head, from_remotes;  // none without HEAD or without remotes
    std::string reach_key;
    std::size_t walked = 0;  // the most commits a walk of it holds
    std::size_t weight = 0;  // commits in the store, for the budget

    void start_afresh() {
        store = CommitStore{};
        for (int i = 0; i < 2; ++i) walk[i].reset(), walk_key[i].clear();
        from_head.reset();
        from_remotes.reset();
        reach_key.clear();
        walked = 0;
    }
};

// At most this many repositories and this many commits over all of them are kept; the
// repository used least recently goes first (the one just used always stays).
constexpr std::size_t kMaxRepositories = 8;
constexpr std::size_t kMaxCommits = 2'000'000;

class WalkCache {
public:
    std::shared_ptr<RepoWalks> get(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (auto it = where_.find(path); it != where_.end()) {
            lru_.splice(lru_.begin(), lru_, it->second);
            return it->second->second;
        }
        lru_.emplace_front(path, std::make_shared<RepoWalks>());
        where_[path] = lru_.begin();
        trim();
        return lru_.front().second;
    }

    void weigh(const std::string& path, const std::shared_ptr<RepoWalks>& walks, std::size_t weight) {
        std::lock_guard lock(mutex_);
        auto it = where_.find(path);
        if (it == where_.end() || it->second->second != walks) return;  // dropped meanwhile
        walks->weight = weight;
        trim();
    }

    bool holds(const std::string& path) {
        std::lock_guard lock(mutex_);
        return where_.contains(path);
    }

    void clear() {
        std::lock_guard lock(mutex_);
        lru_.clear();
        where_.clear();
    }

private:
    void trim() {
        std::size_t total = 0;
        for (const auto& entry : lru_) total += entry.second->weight;
        while (lru_.size() > 1 && (lru_.size() > kMaxRepositories || total > kMaxCommits)) {
            total -= lru_.back().second->weight;
            where_.erase(lru_.back().first);
            lru_.pop_back();  // a page still using it keeps it alive until it ends
        }
    }

    std::mutex mutex_;
    std::list<std::pair<std::string, std::shared_ptr<RepoWalks>>> lru_;
    std::unordered_map<std::string, std::list<std::pair<std::string, std::shared_ptr<RepoWalks>>>::iterator> where_;
};

WalkCache& walk_cache() {
    static WalkCache cache;
    return cache;
}

// The objects the pack indexes of an object folder list, from the last entry of each index's
// fan-out table (version 2: after the 8-byte header; version 1: at the start).
std::uint64_t packed_objects(const std::filesystem::path& pack_dir) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(pack_dir, ec)) {
        if (entry.path().extension() != ".idx" || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        auto idx = files::open_regular_file(entry.path(), O_NOFOLLOW);
        unsigned char head[8 + 256 * 4];
        if (!idx || ::pread(idx->get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) continue;
        const bool v2 = std::memcmp(head, "\377tOc", 4) == 0;
        const unsigned char* last = head + (v2 ? 8 : 0) + 255 * 4;
        total += (std::uint64_t{last[0]} << 24) | (std::uint64_t{last[1]} << 16) | (std::uint64_t{last[2]} << 8) | last[3];
    }
    return total;
}

}  // namespace

std::shared_ptr<CommitGraphFile> saved_commit_graph(git_repository* repo) noexcept {
    try {
        const std::optional<std::filesystem::path> saved = saved_graph_path(repo);
        return saved ? checked_graphs().open(*saved) : nullptr;
    } catch (...) {
        git_error_clear();
        return nullptr;
    }
}

void save_walked_history(git_repository* repo, CommitWalk& walk) noexcept {
    try {
        // The window reads no whole history for this: it leaves that to its history helper, whose
        // first page of the History tab saves the file the charts then read.
        if (platform::history_helper()) return;
        // The repository's own file is git's to keep; a saved file with corrected dates is kept
        // until many commits have been made since it was written.
        const CommitWalk::GraphSource source = walk.graph_source();
        if (source == CommitWalk::GraphSource::repository || !walk.shallow().empty()) return;
        const bool outdated = source == CommitWalk::GraphSource::saved && !walk.has_time_bounds();
        if (walk.objects_read() < kSaveAfterObjects && !outdated) return;
        const std::optional<std::filesystem::path> saved = saved_graph_path(repo);
        if (!saved) return;
        // The charts of one view walk at once: one of them reads the rest of the history and saves
        // it, the others leave it to that one.
        static std::mutex saving_mutex;
        static std::set<std::filesystem::path> saving;
        {
            std::lock_guard lock(saving_mutex);
            if (!saving.insert(*saved).second) return;
        }
        struct Done {
            const std::filesystem::path& path;
            ~Done() {
                std::lock_guard lock(saving_mutex);
                saving.erase(path);
            }
        } done{*saved};
        // The file holds whole histories only: what the walk has not reached yet is read first
        // (mostly from the file saved before, where there is one). New commits are numbered after
        // those before them, so one pass reaches them all.
        for (std::uint32_t n = 0; n < walk.size(); ++n) {
            if (!walk[n].parsed) continue;
            for (std::uint32_t i = 0; i < walk[n].parent_count; ++i)
                if (!walk.read_node(walk.parents(n)[i])) return;  // a gap: nothing is saved
        }
        std::vector<std::uint32_t> index_of(walk.size(), kNone);
        std::vector<GraphFileCommit> commits;
        for (std::uint32_t n = 0; n < walk.size(); ++n)
            if (walk[n].parsed) index_of[n] = static_cast<std::uint32_t>(commits.size()), commits.push_back({});
        std::vector<std::uint32_t> parents;
        for (std::uint32_t n = 0; n < walk.size(); ++n) {
            if (!walk[n].parsed) continue;
            GraphFileCommit& c = commits[index_of[n]];
            c.id = walk[n].id;
            c.tree = walk[n].tree;
            c.time = walk[n].time;
            c.parent_from = static_cast<std::uint32_t>(parents.size());
            c.parent_count = walk[n].parent_count;
            for (std::uint32_t p : walk.parents(n)) parents.push_back(index_of[p]);
        }
        write_saved_graph(commits, parents, *saved);
    } catch (...) {
        git_error_clear();
    }
}

void forget_graph_walks(bool saved_files) {
    walk_cache().clear();
    checked_graphs().clear();
    if (saved_files) {
        std::error_code ignored;
        std::filesystem::remove_all(saved_graphs_dir(), ignored);
    }
}

bool long_history(const std::string& path) noexcept {
    try {
        if (path.empty()) return false;
        // Folders of the repository's own only: nothing is read through a link.
        const std::filesystem::path root(path), pack = root / ".git" / "objects" / "pack";
        for (std::filesystem::path p = pack; p != root; p = p.parent_path())
            if (!std::filesystem::is_directory(std::filesystem::symlink_status(p))) return false;
        return packed_objects(pack) >= kLongHistoryObjects;
    } catch (...) {
        return false;
    }
}

bool graph_walk_reads_whole_history(const std::string& path) noexcept {
    try {
        if (walk_cache().holds(path) || !long_history(path)) return false;
        const std::optional<PlainRepository> plain = plain_repository(path);
        if (!plain || plain_settings_mention(*plain, "commitgraph")) return false;
        if (CommitGraphFile::open_plain(plain->git_dir)) return false;
        Repository repo = open_repo(path);
        const std::optional<std::filesystem::path> saved = saved_graph_path(repo.get());
        return !saved || !checked_graphs().open(*saved);
    } catch (...) {
        return false;  // the page finds out for itself
    }
}

GraphWalkPage walk_graph_page(const std::string& path, bool all, std::uint64_t skip, std::uint64_t count) {
    // A walk from all branches starts at the remote-tracking ones too. One from HEAD alone needs
    // them only for the unpushed marks: they are read (thousands of files in some repositories)
    // by a task of the pool from the start, while the walk goes on, in the Git folder a plain
    // repository has (whether it is the repository's is seen below; the library, if it has to be
    // asked, is asked on this thread). That task also finds the tips in the repository's
    // commit-graph file once it is open. A task rather than a thread of its own: its result is
    // taken as soon as it is there, where a thread's would wait for the thread to end, and the
    // window's later pages find the pool's thread already running.
    struct RemoteTips {
        std::string common_dir;  // where they were read
        References refs;
        std::vector<std::uint32_t> positions;  // in the commit-graph file, or kMissing
        // Their generation numbers as the file keeps them (0 where it does not hold the tip): read
        // there so that the pages the marks read are in memory before the marks begin.
        std::vector<std::uint64_t> generations;
    };
    std::future<std::optional<RemoteTips>> remotes_read;
    // Goes when the page ends, also by a failure before the file is handed over: a task still
    // waiting for it then goes on without it.
    std::promise<std::shared_ptr<const CommitGraphFile>> graph_for_remotes;
    auto read_remotes = [](std::string dir, std::future<std::shared_ptr<const CommitGraphFile>> graph) -> std::optional<RemoteTips> {
        std::optional<References> read = read_direct_references(dir, "refs/remotes/");
        if (!read) return std::nullopt;
        RemoteTips found{std::move(dir), std::move(*read), {}, {}};
        std::shared_ptr<const CommitGraphFile> file;
        try {
            if (graph.valid()) file = graph.get();
        } catch (const std::future_error&) {
            // The page ended first.
        }
        found.positions.reserve(found.refs.size());
        found.generations.reserve(found.refs.size());
        for (const auto& [name, id] : found.refs) {
            const std::uint32_t pos = file ? file->find(id) : CommitGraphFile::kMissing;
            found.positions.push_back(pos);
            found.generations.push_back(pos == CommitGraphFile::kMissing ? 0 : file->generation(pos));
        }
        return found;
    };
    auto start_reading_remotes = [&](std::string dir, std::future<std::shared_ptr<const CommitGraphFile>> graph) {
        try {
            remotes_read = rt::spawn_blocking([read_remotes, dir = std::move(dir), graph = std::move(graph)]() mutable {
                return read_remotes(std::move(dir), std::move(graph));
            });
        } catch (const std::system_error&) {
            // No thread to be had: read below.
        }
    };
    const std::string plain_git_dir = path + "/.git";  // as plain_repository names it
    if (!all) start_reading_remotes(plain_git_dir, graph_for_remotes.get_future());

    // A plain repository with a commit-graph file of its own is read from its files, without the
    // library unless something reads oddly; any other through the library.
    Tips tips;
    std::optional<PlainRepository> plain = plain_repository(path);
    std::shared_ptr<CommitGraphFile> plain_graph;
    if (plain && !plain_settings_mention(*plain, "commitgraph")) plain_graph = CommitGraphFile::open_plain(plain->git_dir);
    std::optional<RepoAccess> access;
    if (plain_graph) {
        access.emplace(path, plain->git_dir, Repository{});
        tips.head = plain->head;
    } else {
        Repository opened = open_repo(path);
        const char* common = git_repository_commondir(opened.get());
        access.emplace(path, common ? std::string(common) : std::string(), std::move(opened));
        tips.head = head_id(access->library());
    }
    RepoAccess& repo = *access;
    // The positions are of the file the walk reads (through the library, none: the tips are then
    // looked up as the walk meets them).
    graph_for_remotes.set_value(plain_graph);
    auto same_folder = [](std::string_view a, std::string_view b) {
        while (a.size() > 1 && a.back() == '/') a.remove_suffix(1);
        while (b.size() > 1 && b.back() == '/') b.remove_suffix(1);
        return a == b;
    };
    if (!all && !repo.common_dir().empty() && !same_folder(repo.common_dir(), plain_git_dir)) {
        // Its Git folder is another one (a linked work tree, say).
        if (remotes_read.valid()) remotes_read.wait();
        start_reading_remotes(repo.common_dir(), {});
    }
    std::vector<std::uint32_t> remote_positions;  // as tips.remotes, when known
    if (all) {
        tips.branches = references(repo, "refs/heads/");
        tips.remotes = references(repo, "refs/remotes/");
    }
    auto await_remotes = [&] {
        if (all) return;
        std::optional<RemoteTips> read = remotes_read.valid() ? remotes_read.get() : std::nullopt;
        if (read && same_folder(read->common_dir, repo.common_dir())) {
            tips.remotes = std::move(read->refs);
            remote_positions = std::move(read->positions);
        } else {
            tips.remotes = references(repo, "refs/remotes/");
        }
    };

    GraphWalkPage page;
    std::shared_ptr<RepoWalks> walks = walk_cache().get(path);
    std::unique_lock lock(walks->mutex);
    const int which = all ? 1 : 0;
    std::string walk_key = head_key(tips);
    if (all) add_to_key(walk_key, tips.remotes), add_to_key(walk_key, tips.branches);
    if (walks->walk_key[which] != walk_key && walks->store.size() > 2 * walks->walked + 10'000) {
        // Mostly commits no reference reaches any more (rewritten history): start afresh.
        walks->start_afresh();
    }
    std::optional<std::filesystem::path> saved;
    std::shared_ptr<CommitGraphFile> graph = std::move(plain_graph);
    if (!graph) {
        // A shallow clone's history changes under the same references when more of it is
        // fetched: no commit file is saved for it (nor one saved before it was cut read), and
        // neither git's own file is read, as git does not.
        if (repo.shallow().empty()) saved = saved_graph_path(repo.library());
        graph = CommitGraphFile::open(repo.library());
    }
    const bool own_graph = graph != nullptr;
    if (!graph && saved) graph = checked_graphs().open(*saved);
    std::string identity = graph ? graph->identity() : std::string();
    identity += repo.shallow().identity();
    identity += Replacements::identity_of(repo.library());
    if (walks->store.graph_identity != identity) {
        walks->start_afresh();
        walks->store.graph_identity = std::move(identity);
    }
    CommitStore& store = walks->store;
    CommitReader reader(repo, store, std::move(graph), own_graph);
    std::optional<std::uint32_t> head;
    if (tips.head) head = reader.commit_number(*tips.head);
    if (walks->walk_key[which] != walk_key || !walks->walk[which]) {
        std::vector<std::uint32_t> starts;
        if (head) starts.push_back(*head);
        if (all) {
            for (const auto& [name, id] : tips.branches) starts.push_back(reader.commit_number(id));
            for (const auto& [name, id] : tips.remotes) starts.push_back(reader.commit_number(id));
        }
        walks->walk[which].emplace(std::move(starts));
        walks->walk_key[which] = std::move(walk_key);
    }

    DateOrderWalk& walk = *walks->walk[which];
    const std::uint64_t want = std::min<std::uint64_t>(skip + std::min(count, UINT64_MAX - skip), UINT64_MAX - 1) + 1;
    walk.extend(store, reader, static_cast<std::size_t>(std::min<std::uint64_t>(want, SIZE_MAX)));
    const std::vector<std::uint32_t>& walked = walk.order();
    walks->walked = std::max(walks->walked, walked.size());
    const auto from = static_cast<std::size_t>(std::min<std::uint64_t>(skip, walked.size()));
    const auto to = static_cast<std::size_t>(std::min<std::uint64_t>(skip + std::min(count, UINT64_MAX - skip), walked.size()));
    page.has_more = to < walked.size();

    // The page's commits, read with our own reader of the packs as the library would read them;
    // a commit text it might read otherwise, or one not found, is asked of the library.
    page.commits.reserve(to - from);
    {
        std::vector<std::optional<CommitInfo>> infos(to - from);
        if (!repo.common_dir().empty()) read_plain_commits(repo.common_dir(), store, walked, from, infos);
        std::optional<StoredObjects> objects;
        StoredObject object;
        for (std::size_t i = from; i < to; ++i) {
            std::optional<CommitInfo>& info = infos[i - from];
            const git_oid& id = store.ids[walked[i]];
            if (!info) {
                if (!objects) repo.open_objects(objects);
                if (objects->read(id, object) && object.type() == GIT_OBJECT_COMMIT) info = plain_commit_info(object.bytes(), id);
            }
            if (!info) {
                Commit commit;
                check(git_commit_lookup(out(commit), repo.library(), &id));
                info = commit_info(commit.get());
            }
            const bool cut = repo.shallow().contains(id);
            if (cut) info->parents.clear();
            page.commits.push_back(WalkedCommit{std::move(*info), false, cut});
        }
    }

    // Reachable from HEAD and from no remote-tracking branch: marked as far down as the pages need.
    await_remotes();
    std::string reach_key = head_key(tips);
    add_to_key(reach_key, tips.remotes);
    if (walks->reach_key != reach_key) {
        walks->from_head.reset();
        walks->from_remotes.reset();
        std::vector<std::uint32_t> remotes;
        for (std::size_t i = 0; i < tips.remotes.size(); ++i) {
            const git_oid& id = tips.remotes[i].second;
            remotes.push_back(i < remote_positions.size() ? reader.commit_number_at(id, remote_positions[i]) : reader.commit_number(id));
        }
        if (head && !remotes.empty()) {
            walks->from_head.emplace(reader, std::vector<std::uint32_t>{*head});
            walks->from_remotes.emplace(reader, remotes);
        }
        walks->reach_key = std::move(reach_key);
    }
    if (walks->from_head && from < to) {
        std::uint64_t lowest = kNoGeneration;
        for (std::size_t i = from; i < to; ++i) lowest = std::min(lowest, store.generations[walked[i]]);
        walks->from_head->down_to(store, reader, lowest);
        walks->from_remotes->down_to(store, reader, lowest);
        for (std::size_t i = from; i < to; ++i) {
            page.commits[i - from].unpushed = walks->from_head->marked(walked[i]) && !walks->from_remotes->marked(walked[i]);
        }
    }

    if (saved && !reader.own_graph() && (reader.objects_read() >= kSaveAfterObjects || reader.saved_graph_outdated())) {
        // The file holds whole histories only: what the walk has not reached yet is read first
        // (mostly from the file saved before).
        for (std::uint32_t n = 0; n < store.size(); ++n) {
            if (!store.is_read(n)) continue;
            for (std::size_t i = 0; i < store.parent_count[n]; ++i) reader.read(store.parents[store.parent_from[n] + i]);
        }
        save_graph(store, *saved);
    }
    const std::size_t weight = store.size();
    lock.unlock();
    walk_cache().weigh(path, walks, weight);

    // Written out by hand: the library's own function would load it.
    if (tips.head) page.head_oid = digest::lower_hex(std::string_view(reinterpret_cast<const char*>(tips.head->id), GIT_OID_RAWSZ));
    page.has_remote = !tips.remotes.empty();
    return page;
}

}  // namespace qm::git
