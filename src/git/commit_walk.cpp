#include "git/commit_walk.hpp"

#include <algorithm>
#include <future>
#include <mutex>
#include <queue>
#include <cstring>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/work_ticks.hpp"
#include "git/graph_walk.hpp"
#include "git/plain_log.hpp"
#include "git/ref_files.hpp"
#include "git/replace_refs.hpp"

namespace qm::git {
namespace {

// What the walk over a plain repository's files keeps of what it read: commits and trees come
// newest first, each mostly a delta of one read just before, so a few megabytes hold what is
// asked for again; more only costs fresh memory.
constexpr std::size_t kWalkCacheBudget = std::size_t{2} << 20;

}  // namespace

CommitWalk::CommitWalk(git_repository* repo, std::span<const git_oid> starts, Unreadable unreadable, Seen seen,
                       Reads reads, Graph graph)
    : objects_(repo, reads == Reads::trees_too ? PackReader::kDefaultCacheBudget : 0), shallow_(ShallowCommits::of(repo)),
      graph_(CommitGraphFile::open(repo)),
      unreadable_(unreadable), seen_(std::move(seen)) {
    // Git reads no commit-graph file in a shallow clone: the file's parents would go past the cut.
    if (!shallow_.empty()) graph_.reset();
    else if (!graph_ && graph == Graph::or_saved) graph_ = saved_commit_graph(repo);
    start(starts);
}

CommitWalk::CommitWalk(const std::string& git_dir, std::function<git_repository*()> library,
                       std::span<const git_oid> starts, Unreadable unreadable, Seen seen)
    : objects_(git_dir, std::move(library), kWalkCacheBudget), shallow_(ShallowCommits::read(git_dir)),
      graph_(CommitGraphFile::open_plain(git_dir)),
      unreadable_(unreadable), seen_(std::move(seen)) {
    // Git reads no commit-graph file in a shallow clone: the file's parents would go past the cut.
    if (!shallow_.empty()) graph_.reset();
    start(starts);
}

void CommitWalk::start(std::span<const git_oid> starts) {
    // The starts wait newest first, equal times in the order given, as git sorts them.
    std::vector<std::uint32_t> first;
    for (const git_oid& id : starts) {
        const std::uint32_t n = node_of(id);
        if (nodes_[n].parsed || (n < dropped_.size() && dropped_[n])) continue;  // given twice
        if (parse(n)) first.push_back(n);
    }
    std::stable_sort(first.begin(), first.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return nodes_[a].time > nodes_[b].time; });
    for (std::uint32_t n : first) {
        heap_.push_back({nodes_[n].time, seq_++, n});
        std::push_heap(heap_.begin(), heap_.end());
    }
}

std::optional<std::uint32_t> CommitWalk::next() {
    if (heap_.empty()) return std::nullopt;
    std::pop_heap(heap_.begin(), heap_.end());
    const std::uint32_t n = heap_.back().node;
    heap_.pop_back();
    // By number: reading a parent adds to the parent lists.
    for (std::uint32_t i = 0; i < nodes_[n].parent_count; ++i) {
        const std::uint32_t p = parents_[nodes_[n].parents_at + i];
        if (!nodes_[p].parsed && !(p < dropped_.size() && dropped_[p])) enter(p);
    }
    return n;
}

bool CommitWalk::enter(std::uint32_t n) {
    if (!parse(n)) return false;
    heap_.push_back({nodes_[n].time, seq_++, n});
    std::push_heap(heap_.begin(), heap_.end());
    return true;
}

// The node of an id, made (unread) when new. An open-addressing table of node numbers: the first
// bytes of an id are as good as a hash.
std::uint32_t CommitWalk::node_of(const git_oid& id) {
    if ((nodes_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    auto hash = [](const git_oid& oid) {
        std::size_t h;
        std::memcpy(&h, oid.id, sizeof h);
        return h;
    };
    for (std::size_t i = hash(id) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == 0) {
            nodes_.push_back(Node{id});
            slots_[i] = static_cast<std::uint32_t>(nodes_.size());
            return slots_[i] - 1;
        }
        if (same_oid(nodes_[slots_[i] - 1].id, id)) return slots_[i] - 1;
    }
}

bool CommitWalk::has_read(const git_oid& id) const {
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    std::size_t h;
    std::memcpy(&h, id.id, sizeof h);
    for (std::size_t i = h & mask; slots_[i] != 0; i = (i + 1) & mask) {
        const Node& node = nodes_[slots_[i] - 1];
        if (same_oid(node.id, id)) return node.parsed;
    }
    return false;
}

void CommitWalk::grow() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(1024, slots_.size() * 2), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t s : slots_) {
        if (s == 0) continue;
        std::size_t h;
        std::memcpy(&h, nodes_[s - 1].id.id, sizeof h);
        std::size_t i = h & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = s;
    }
    slots_ = std::move(slots);
}

// Takes the commit from the commit-graph file when it is there, else reads its header: "tree",
// then the "parent" lines, then the committer's time after the last ">" of its line (0 when it has
// none). False when the commit cannot be read and the walk leaves such commits out.
bool CommitWalk::parse(std::uint32_t n) {
    platform::tick_work();
    if (graph_ && from_graph(n)) return true;
    auto unreadable = [&](int rc, const std::string& what) {
        if (unreadable_ == Unreadable::fail) {
            if (rc != 0) check(rc);
            throw AppError::git(what);
        }
        git_error_clear();
        if (dropped_.size() <= n) dropped_.resize(std::max<std::size_t>(n + 1, dropped_.size() * 2), 0);
        dropped_[n] = 1;
        ++unreadable_count_;
        return false;
    };
    if (const int rc = objects_.fetch(nodes_[n].id, object_); rc != 0) return unreadable(rc, "");
    if (object_.type() != GIT_OBJECT_COMMIT) return unreadable(0, "object " + oid_hex(&nodes_[n].id) + " is not a commit");
    std::string_view text = object_.bytes();
    if (seen_) seen_(n, text);
    auto header_oid = [&](std::string_view field, git_oid& oid) {
        if (!text.starts_with(field) || text.size() < field.size() + GIT_OID_HEXSZ + 1 ||
            text[field.size() + GIT_OID_HEXSZ] != '\n' ||
            !parse_oid_hex(text.substr(field.size(), GIT_OID_HEXSZ), oid)) {
            return false;
        }
        text.remove_prefix(field.size() + GIT_OID_HEXSZ + 1);
        return true;
    };
    git_oid tree;
    if (!header_oid("tree ", tree)) return unreadable(0, "commit " + oid_hex(&nodes_[n].id) + " has no tree");
    const std::uint32_t at = static_cast<std::uint32_t>(parents_.size());
    git_oid parent;
    const bool cut = shallow_.contains(nodes_[n].id);
    while (header_oid("parent ", parent)) {
        if (!cut) parents_.push_back(node_of(parent));
    }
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
    return true;
}

std::optional<std::int64_t> CommitWalk::time_bound(std::uint32_t n) const {
    const Node& node = nodes_[n];
    if (!graph_ || !graph_->has_corrected_dates() || node.graph_pos == CommitGraphFile::kMissing) return std::nullopt;
    const std::uint64_t date = graph_->generation(node.graph_pos);
    if (date == 0 || date > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(date);
}

// Takes the commit from the commit-graph file; false when it is not there or its entry does not
// hold together (then the commit itself is read).
bool CommitWalk::from_graph(std::uint32_t n) {
    const std::uint32_t pos = graph_->find(nodes_[n].id);
    if (pos == CommitGraphFile::kMissing) return false;
    git_oid tree;
    std::int64_t time = 0;
    graph_parents_.clear();
    if (!graph_->commit_at(pos, tree, time, graph_parents_)) return false;
    const std::uint32_t at = static_cast<std::uint32_t>(parents_.size());
    for (std::uint32_t p : graph_parents_) parents_.push_back(node_of(graph_->id_at(p)));
    settle(n, tree, time, at);
    nodes_[n].graph_pos = pos;
    return true;
}

// Fills in the commit read, whose parents are the ones added to the list from `at` on.
void CommitWalk::settle(std::uint32_t n, const git_oid& tree, std::int64_t time, std::uint32_t at) {
    Node& node = nodes_[n];  // node_of may have moved the nodes
    node.tree = tree;
    node.time = time;
    node.parents_at = at;
    node.parent_count = static_cast<std::uint32_t>(parents_.size()) - at;
    node.parsed = true;
}

std::optional<std::uint32_t> CommitWalk::read(const git_oid& id) {
    const std::uint32_t n = node_of(id);
    if (!read_node(n)) return std::nullopt;
    return n;
}

bool CommitWalk::read_node(std::uint32_t n) {
    if (nodes_[n].parsed) return true;
    if (n < dropped_.size() && dropped_[n]) return false;
    return parse(n);
}

namespace {

// The library's priority queue (a binary heap in a list, the least by its comparison on top)
// holding commits by time: its comparison puts the newer commit first and calls equal times
// equal, so which of two equal times comes out first depends on how the heap moved them; its
// moves are copied step for step.
class LibraryTimeHeap {
public:
    explicit LibraryTimeHeap(const CommitWalk& walk) : walk_(walk) {}

    void insert(std::uint32_t n) {
        items_.push_back(n);
        std::size_t el = items_.size() - 1;
        while (el > 0) {
            const std::size_t parent_el = (el - 1) / 2;
            if (compare(items_[parent_el], n) <= 0) break;
            items_[el] = items_[parent_el];
            el = parent_el;
        }
        items_[el] = n;
    }

    std::optional<std::uint32_t> pop() {
        if (items_.empty()) return std::nullopt;
        const std::uint32_t top = items_.front();
        if (items_.size() > 1) {
            items_.front() = items_.back();
            items_.pop_back();
            down();
        } else {
            items_.pop_back();
        }
        return top;
    }

private:
    int compare(std::uint32_t a, std::uint32_t b) const {
        const std::int64_t ta = walk_[a].time, tb = walk_[b].time;
        return ta < tb ? 1 : ta > tb ? -1 : 0;
    }

    void down() {
        std::size_t el = 0;
        const std::uint32_t parent = items_[0];
        for (;;) {
            std::size_t kid_el = el * 2 + 1;
            if (kid_el >= items_.size()) break;
            if (kid_el + 1 < items_.size() && compare(items_[kid_el], items_[kid_el + 1]) > 0) ++kid_el;
            if (compare(parent, items_[kid_el]) <= 0) break;
            items_[el] = items_[kid_el];
            el = kid_el;
        }
        items_[el] = parent;
    }

    const CommitWalk& walk_;
    std::vector<std::uint32_t> items_;
};

using TimeVisit = std::function<bool(const git_oid& id, std::int64_t time)>;

// What a walk hands out: the visit for the commits of the window, a count of every step.
struct Steps {
    std::uint32_t limit;
    std::optional<std::int64_t> since;
    const TimeVisit& visit;
    std::uint32_t taken = 0;

    // False when the walk ends here.
    bool step(const git_oid& id, std::int64_t time) {
        ++taken;
        if ((!since || time >= *since) && !visit(id, time)) return false;
        return taken < limit;
    }
    bool step(const CommitWalk::Node& node) { return step(node.id, node.time); }
};

// The library's own order; with a window, ended once nothing waiting leads to a commit of it.
bool walk_library_order(git_repository* repo, const git_oid& start, Steps& steps) {
    CommitWalk walk(repo, std::span(&start, 1), CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only,
                    CommitWalk::Graph::or_saved);
    if (!walk.has_read(start)) return false;
    // Per node: 0 not met yet, 1 waiting or out, 2 waiting and may lead to a commit of the window.
    std::vector<char> met;
    std::size_t live = 0;
    auto meet = [&](std::uint32_t n) {
        if (met.size() <= n) met.resize(std::max<std::size_t>(n + 1, met.size() * 2), 0);
        if (met[n] != 0) return;
        const std::optional<std::int64_t> bound = walk.time_bound(n);
        met[n] = !bound || *bound >= *steps.since ? 2 : 1;
        if (met[n] == 2) ++live;
    };
    if (steps.since) meet(*walk.read(start));
    while (const std::optional<std::uint32_t> n = walk.next()) {
        if (steps.since) {
            if (met[*n] == 2) --live;
            met[*n] = 1;
            for (const std::uint32_t p : walk.parents(*n))
                if (walk[p].parsed) meet(p);
        }
        if (!steps.step(walk[*n])) break;
        if (steps.since && live == 0) break;
    }
    return true;
}

// A whole history in the library's order by time: the commits and their times.
struct TimeOrder {
    std::vector<git_oid> ids;
    std::vector<std::int64_t> times;
};

std::shared_ptr<const TimeOrder> read_time_order(git_repository* repo, const git_oid& start) {
    CommitWalk walk(repo, std::span(&start, 1), CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only,
                    CommitWalk::Graph::or_saved);
    LibraryTimeHeap heap(walk);
    std::size_t count = 0;
    while (const std::optional<std::uint32_t> n = walk.next()) heap.insert(*n), ++count;
    auto order = std::make_shared<TimeOrder>();
    order->ids.reserve(count);
    order->times.reserve(count);
    while (const std::optional<std::uint32_t> n = heap.pop()) {
        order->ids.push_back(walk[*n].id);
        order->times.push_back(walk[*n].time);
    }
    return order;
}

// The orders of the whole histories read last in this process: the reports of one repository
// that each walk it newest first (several to a command) read it once, and one asking while
// another reads waits for that read. What a start leads to never changes (commits are named by
// what they hold), but for the boundary of a shallow clone, which is part of the key.
class TimeOrders {
public:
    std::shared_ptr<const TimeOrder> of(git_repository* repo, const git_oid& start) {
        std::string key = text_or_empty(git_repository_commondir(repo));
        key.append(reinterpret_cast<const char*>(start.id), GIT_OID_RAWSZ);
        key.append(ShallowCommits::of(repo).identity());
        key.append(Replacements::identity_of(repo));
        std::optional<std::promise<std::shared_ptr<const TimeOrder>>> mine;
        std::shared_future<std::shared_ptr<const TimeOrder>> order;
        {
            std::lock_guard lock(mutex_);
            auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.key == key; });
            if (it != kept_.end()) {
                order = it->order;
                std::rotate(it, it + 1, kept_.end());  // the most recent last
            } else {
                order = mine.emplace().get_future().share();
                if (kept_.size() >= kKept) kept_.erase(kept_.begin());
                kept_.push_back({key, order});
            }
        }
        if (mine) {
            try {
                mine->set_value(read_time_order(repo, start));
            } catch (...) {
                mine->set_exception(std::current_exception());
                std::lock_guard lock(mutex_);
                std::erase_if(kept_, [&](const Kept& k) { return k.key == key; });
            }
        }
        return order.get();
    }

private:
    static constexpr std::size_t kKept = 4;
    struct Kept {
        std::string key;
        std::shared_future<std::shared_ptr<const TimeOrder>> order;
    };
    std::mutex mutex_;
    std::vector<Kept> kept_;
};

TimeOrders& time_orders() {
    static TimeOrders orders;
    return orders;
}

// The library's order by time from the whole history, its first `skip` commits passed over.
void walk_whole_by_time(git_repository* repo, const git_oid& start, std::uint32_t skip, Steps& steps) {
    const std::shared_ptr<const TimeOrder> order = time_orders().of(repo, start);
    for (std::size_t i = skip; i < order->ids.size(); ++i) {
        if (steps.since && order->times[i] < *steps.since) return;  // so is every commit after it
        if (!steps.step(order->ids[i], order->times[i])) return;
    }
}

// The library's order by time, reading the history newest corrected date first: a commit can be
// handed out once no commit still unread can be as new, which the corrected dates of the commits
// waiting to be read bound. Of commits with equal times, the heap's order needs the whole history:
// at the first two, the walk goes on over the whole of it.
bool walk_bounded_by_time(git_repository* repo, const git_oid& start, Steps& steps) {
    CommitWalk walk(repo, {}, CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only, CommitWalk::Graph::or_saved);
    const std::optional<std::uint32_t> first = walk.read(start);
    if (!first) return false;
    if (!walk.has_time_bounds()) {
        walk_whole_by_time(repo, start, 0, steps);
        return true;
    }
    struct Unread {
        std::int64_t bound;
        std::uint32_t n;
        bool operator<(const Unread& o) const { return bound < o.bound; }
    };
    struct Read {
        std::int64_t time;
        std::uint32_t n;
        bool operator<(const Read& o) const { return time < o.time; }
    };
    std::priority_queue<Unread> unread;  // read, their parents not yet
    std::priority_queue<Read> ready;     // their parents read too
    std::vector<char> met;
    auto meet = [&](std::uint32_t n) {
        if (met.size() <= n) met.resize(std::max<std::size_t>(n + 1, met.size() * 2), 0);
        if (met[n]) return;
        met[n] = 1;
        if (walk.read_node(n)) unread.push({walk.time_bound(n).value_or(INT64_MAX), n});
    };
    meet(*first);
    std::vector<std::uint32_t> parents;
    for (;;) {
        const std::int64_t newest_unread = unread.empty() ? INT64_MIN : unread.top().bound;
        if (!ready.empty() && ready.top().time > newest_unread) {
            const Read next = ready.top();
            ready.pop();
            if (steps.since && next.time < *steps.since) return true;  // so is every commit after it
            if (!ready.empty() && ready.top().time == next.time) {
                walk_whole_by_time(repo, start, steps.taken, steps);
                return true;
            }
            if (!steps.step(walk[next.n])) return true;
            continue;
        }
        if (unread.empty()) return true;
        if (steps.since && newest_unread < *steps.since && (ready.empty() || ready.top().time < *steps.since)) return true;
        const std::uint32_t n = unread.top().n;
        unread.pop();
        ready.push({walk[n].time, n});
        // A copy: reading a parent adds to the walk's lists.
        parents.assign(walk.parents(n).begin(), walk.parents(n).end());
        for (const std::uint32_t p : parents) meet(p);
    }
}

}  // namespace

bool walk_commit_times(git_repository* repo, const git_oid& start, std::uint32_t limit, CommitOrder order,
                       std::optional<std::int64_t> since, const TimeVisit& visit) {
    Steps steps{limit, since, visit};
    if (order == CommitOrder::library_default) {
        if (limit == 0) return CommitWalk(repo, std::span(&start, 1), CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only).has_read(start);
        return walk_library_order(repo, start, steps);
    }
    if (limit == 0) return CommitWalk(repo, {}, CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only).read(start).has_value();
    return walk_bounded_by_time(repo, start, steps);
}

TwoSidedReach::TwoSidedReach(CommitWalk& walk, const git_oid& one, const git_oid& two) : walk_(walk) {
    const std::optional<std::uint32_t> a = walk.read(one), b = walk.read(two);
    if (!a || !b) throw AppError::git("cannot read the commits to compare");
    one_ = *a, two_ = *b;
    paint(walk, flags_, one_, std::span(&two_, 1), &bases_);
}

void TwoSidedReach::paint(CommitWalk& walk, std::vector<unsigned char>& flags, std::uint32_t one,
                          std::span<const std::uint32_t> twos, std::vector<std::uint32_t>* found) {
    auto flag = [&](std::uint32_t n) -> unsigned char& {
        if (flags.size() <= n) flags.resize(std::max<std::size_t>(n + 1, flags.size() * 2), 0);
        return flags[n];
    };
    // Newer first: the corrected date, then the commit time.
    struct Key {
        std::uint64_t corrected;
        std::int64_t time;
        auto operator<=>(const Key&) const = default;
    };
    auto key = [&](std::uint32_t n) { return Key{walk.corrected_date(n), walk[n].time}; };
    struct Waiting {
        Key key;
        std::uint32_t seq;
        std::uint32_t n;
        bool operator<(const Waiting& o) const { return key != o.key ? key < o.key : seq > o.seq; }
    };
    std::priority_queue<Waiting> queue;
    std::uint32_t seq = 0;
    std::vector<std::uint32_t> entries;  // per commit: how often it waits
    std::size_t fresh = 0;               // waiting entries whose commit is not stale now
    // The commits one side alone has reached, the oldest on top; one that the other side or the
    // common mark reached since is dropped when it comes up.
    struct Open {
        Key key;
        std::uint32_t n;
        bool operator<(const Open& o) const { return o.key < key; }
    };
    std::priority_queue<Open> open;
    auto one_sided = [&](std::uint32_t n) {
        const unsigned f = flag(n) & (kOne | kTwo | kStale);
        return f == kOne || f == kTwo;
    };
    auto mark = [&](std::uint32_t n, unsigned f) {
        const unsigned before = flag(n);
        flag(n) |= f;
        if (entries.size() <= n) entries.resize(std::max<std::size_t>(n + 1, entries.size() * 2), 0);
        if ((f & kStale) && !(before & kStale)) fresh -= entries[n];
        if (!(before & (kOne | kTwo)) && one_sided(n)) open.push({key(n), n});
        queue.push({key(n), seq++, n});
        ++entries[n];
        if (!(flag(n) & kStale)) ++fresh;
    };
    mark(one, kOne);
    for (std::uint32_t two : twos) {
        if ((flag(two) & kTwo) == 0) mark(two, kTwo);
    }
    std::vector<std::uint32_t> parents;
    // How many commits past that point the walk still takes, as git's count does, for the commits
    // dated before one of their parents.
    constexpr int kSlop = 5;
    int slop = kSlop;
    while (!queue.empty()) {
        if (fresh == 0) {
            // Only commits both reach wait. A commit one side alone reached can still lie below
            // one of them only while that one is not older.
            while (!open.empty() && !one_sided(open.top().n)) open.pop();
            if (open.empty()) break;
            if (queue.top().key < open.top().key) {
                if (slop-- == 0) break;
            } else {
                slop = kSlop;
            }
        }
        const std::uint32_t n = queue.top().n;
        queue.pop();
        --entries[n];
        unsigned f = flag(n) & (kOne | kTwo | kStale);
        if (!(f & kStale)) --fresh;
        if (f == (kOne | kTwo)) {
            if (found && !(flag(n) & kBase)) found->push_back(n);
            flag(n) |= kBase;
            f |= kStale;
        }
        // A copy: reading a parent adds to the walk's lists.
        parents.assign(walk.parents(n).begin(), walk.parents(n).end());
        for (std::uint32_t p : parents) {
            if ((flag(p) & f) == f) continue;
            if (!walk.read_node(p)) throw AppError::git("cannot read commit " + oid_hex(&walk[p].id));
            mark(p, f);
        }
    }
    // What a commit both reach leads to, both reach: the common mark goes on at once through the
    // commits already reached (as git's own count does), which matters where a commit is dated
    // before its parent and the walk above stopped at it.
    std::vector<std::uint32_t> stack;
    for (std::uint32_t n = 0; n < flags.size(); ++n) {
        if (!(flags[n] & kStale)) continue;
        stack.push_back(n);
        while (!stack.empty()) {
            const std::uint32_t c = stack.back();
            stack.pop_back();
            for (std::uint32_t p : walk.parents(c)) {
                if (p < flags.size() && flags[p] != 0 && !(flags[p] & kStale)) {
                    flags[p] |= kOne | kTwo | kStale;
                    if (p < n) stack.push_back(p);  // those after n come up in the loop
                }
            }
        }
    }
}

bool TwoSidedReach::one_only(std::uint32_t n) const {
    const unsigned f = n < flags_.size() ? flags_[n] : 0;
    return (f & kOne) && !(f & (kTwo | kStale));
}

bool TwoSidedReach::two_only(std::uint32_t n) const {
    const unsigned f = n < flags_.size() ? flags_[n] : 0;
    return (f & kTwo) && !(f & (kOne | kStale));
}

bool TwoSidedReach::one_reaches_two() const { return two_ == one_ || (flags_[two_] & kOne) != 0; }

std::pair<std::size_t, std::size_t> TwoSidedReach::counts() const {
    std::size_t ahead = 0, behind = 0;
    for (std::uint32_t n = 0; n < flags_.size(); ++n) {
        if (one_only(n)) ++ahead;
        else if (two_only(n)) ++behind;
    }
    return {ahead, behind};
}

std::vector<std::uint32_t> TwoSidedReach::one_only_in_order() const {
    // git log's order over the commits of `one` only: the newest waiting commit next, a commit
    // waiting once a child of it came out (each was read by the marking above).
    struct Waiting {
        std::int64_t time;
        std::uint32_t seq;
        std::uint32_t n;
        bool operator<(const Waiting& o) const { return time != o.time ? time < o.time : seq > o.seq; }
    };
    std::vector<std::uint32_t> order;
    if (!one_only(one_)) return order;
    std::vector<char> entered(flags_.size(), 0);
    std::priority_queue<Waiting> waiting;
    std::uint32_t seq = 0;
    waiting.push({walk_[one_].time, seq++, one_});
    entered[one_] = 1;
    while (!waiting.empty()) {
        const std::uint32_t n = waiting.top().n;
        waiting.pop();
        order.push_back(n);
        for (std::uint32_t p : walk_.parents(n)) {
            if (p < entered.size() && !entered[p] && one_only(p)) {
                entered[p] = 1;
                waiting.push({walk_[p].time, seq++, p});
            }
        }
    }
    return order;
}

std::vector<std::uint32_t> TwoSidedReach::merge_bases() const {
    // Of the commits both reach first, those the common mark did not reach afterwards (it comes
    // from another such commit), newest first and equal times in the order found, as git lists them.
    std::vector<std::uint32_t> bases;
    for (std::uint32_t n : bases_)
        if (!(flags_[n] & kStale)) bases.push_back(n);
    std::stable_sort(bases.begin(), bases.end(), [&](std::uint32_t x, std::uint32_t y) { return walk_[x].time > walk_[y].time; });
    if (bases.size() < 2) return bases;
    // Then those none of the others reaches: each against the rest in a walk of its own.
    std::vector<char> redundant(bases.size(), 0);
    std::vector<std::uint32_t> others;
    std::vector<unsigned char> marks;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        if (redundant[i]) continue;
        others.clear();
        for (std::size_t j = 0; j < bases.size(); ++j)
            if (j != i && !redundant[j]) others.push_back(bases[j]);
        if (others.empty()) break;
        marks.clear();
        paint(walk_, marks, bases[i], others, nullptr);
        auto has = [&](std::uint32_t n, unsigned char f) { return n < marks.size() && (marks[n] & f); };
        if (has(bases[i], kTwo)) redundant[i] = 1;
        for (std::size_t j = 0; j < bases.size(); ++j)
            if (j != i && has(bases[j], kOne)) redundant[j] = 1;
    }
    std::vector<std::uint32_t> kept;
    for (std::size_t i = 0; i < bases.size(); ++i)
        if (!redundant[i]) kept.push_back(bases[i]);
    return kept;
}

std::optional<std::uint32_t> TwoSidedReach::best_base() const {
    const std::vector<std::uint32_t> bases = merge_bases();
    if (bases.empty()) return std::nullopt;
    return bases.front();
}

std::pair<std::size_t, std::size_t> ahead_behind(git_repository* repo, const git_oid& local, const git_oid& upstream) {
    if (git_oid_equal(&local, &upstream)) return {0, 0};
    CommitWalk walk(repo, {});
    return TwoSidedReach(walk, local, upstream).counts();
}

std::vector<git_oid> commits_between(git_repository* repo, const git_oid& tip, const std::optional<git_oid>& hidden,
                                     RangeOrder sort) {
    CommitWalk walk(repo, {}, CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only);
    std::vector<std::uint32_t> members;
    std::optional<TwoSidedReach> reach;
    if (hidden) {
        reach.emplace(walk, tip, *hidden);
        members = reach->one_only_in_order();
    } else {
        CommitWalk all(repo, std::span(&tip, 1), CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only);
        std::vector<git_oid> ids;
        while (const std::optional<std::uint32_t> n = all.next()) ids.push_back(all[*n].id);
        for (const git_oid& id : ids)
            if (const std::optional<std::uint32_t> n = walk.read(id)) members.push_back(*n);
    }
    std::vector<char> member(walk.size(), 0);
    for (std::uint32_t n : members) member[n] = 1;
    std::vector<std::uint32_t> children(walk.size(), 0);
    for (std::uint32_t n : members)
        for (std::uint32_t p : walk.parents(n))
            if (p < member.size() && member[p]) ++children[p];
    // git's sort_in_topological_order: a commit is ready once all of its children in the range
    // came out; of the ready ones, the newest (date order) or the last made ready (topological
    // order, which keeps the commits of one line of history together), the tips in walk order.
    std::vector<git_oid> order;
    order.reserve(members.size());
    if (sort == RangeOrder::date) {
        struct Ready {
            std::int64_t time;
            std::uint32_t seq;
            std::uint32_t n;
            bool operator<(const Ready& o) const { return time != o.time ? time < o.time : seq > o.seq; }
        };
        std::priority_queue<Ready> ready;
        std::uint32_t seq = 0;
        for (std::uint32_t n : members)
            if (children[n] == 0) ready.push({walk[n].time, seq++, n});
        while (!ready.empty()) {
            const std::uint32_t n = ready.top().n;
            ready.pop();
            order.push_back(walk[n].id);
            for (std::uint32_t p : walk.parents(n))
                if (p < member.size() && member[p] && --children[p] == 0) ready.push({walk[p].time, seq++, p});
        }
    } else {
        std::vector<std::uint32_t> ready;
        for (std::uint32_t n : members)
            if (children[n] == 0) ready.push_back(n);
        std::reverse(ready.begin(), ready.end());
        while (!ready.empty()) {
            const std::uint32_t n = ready.back();
            ready.pop_back();
            order.push_back(walk[n].id);
            for (std::uint32_t p : walk.parents(n))
                if (p < member.size() && member[p] && --children[p] == 0) ready.push_back(p);
        }
    }
    return order;
}

std::optional<git_oid> head_commit_id(git_repository* repo) {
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

namespace {

// HEAD's commit id as hex, with the shallow clone's cut when asked; empty when there is none.
std::string head_key(const std::string& path, bool with_cut) noexcept {
    try {
        // A plain repository's HEAD is read from its files: a report the insights cache holds is
        // then answered without loading the library at all (and a plain repository is never a
        // shallow clone).
        if (const std::optional<PlainRepository> plain = plain_repository(path)) {
            if (!plain->head) return {};
            return digest::lower_hex(std::string_view(reinterpret_cast<const char*>(plain->head->id), sizeof plain->head->id));
        }
        Repository repo = open_repo(path);
        const std::optional<git_oid> head = head_commit_id(repo.get());
        if (!head) return {};
        std::string key = oid_hex(&*head);
        if (with_cut) {
            const ShallowCommits cut = ShallowCommits::of(repo.get());
            if (!cut.empty()) key += " " + cut.identity();
            if (std::string replaced = Replacements::identity_of(repo.get()); !replaced.empty()) key += " " + replaced;
        }
        return key;
    } catch (...) {
    }
    return {};
}

}  // namespace

std::string head_commit_hex(const std::string& path) noexcept { return head_key(path, false); }

std::string head_history_key(const std::string& path) noexcept { return head_key(path, true); }

std::vector<std::pair<std::string, git_oid>> direct_references(git_repository* repo, const char* glob) {
    ReferenceIterator it;
    check(git_reference_iterator_glob_new(out(it), repo, glob));
    std::vector<std::pair<std::string, git_oid>> refs;
    for (;;) {
        git_reference* ref = nullptr;  // owned by the iterator
        int rc = git_reference_next(&ref, it.get());
        if (rc == GIT_ITEROVER) break;
        check(rc);
        if (git_reference_type(ref) == GIT_REFERENCE_DIRECT) {
            if (const git_oid* target = git_reference_target(ref)) refs.emplace_back(git_reference_name(ref), *target);
        }
    }
    std::sort(refs.begin(), refs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return refs;
}

std::vector<std::pair<std::string, git_oid>> direct_references_under(const std::string& common_dir, std::string_view prefix,
                                                                    const std::function<git_repository*()>& repo) {
    if (!common_dir.empty()) {
        if (auto read = read_direct_references(common_dir, prefix)) return std::move(*read);
    }
    const std::string glob = std::string(prefix) + "*";
    return direct_references(repo(), glob.c_str());
}

std::vector<std::pair<std::string, git_oid>> tag_references(git_repository* repo) {
    return direct_references_under(text_or_empty(git_repository_commondir(repo)), "refs/tags/", [repo] { return repo; });
}

std::vector<git_oid> walk_starts(git_repository* repo, bool all_branches) {
    std::vector<git_oid> starts;
    if (const std::optional<git_oid> head = head_commit_id(repo)) starts.push_back(*head);
    if (!all_branches) return starts;
    std::unique_ptr<CommitGraphFile> graph = CommitGraphFile::open(repo);
    // Each tip is read once: nothing worth a cache.
    StoredObjects objects(repo, 0);
    StoredObject object;
    // The commit `id` leads to as stored: itself, or what the annotated tags it names point at.
    auto stored_commit = [&](git_oid id) -> std::optional<git_oid> {
        for (int depth = 0; depth < 16; ++depth) {
            if (!objects.read(id, object)) return std::nullopt;
            if (object.type() == GIT_OBJECT_COMMIT) return id;
            const std::string_view tag = object.bytes();
            if (object.type() != GIT_OBJECT_TAG || !tag.starts_with("object ") || tag.size() < 7 + GIT_OID_HEXSZ) {
                return std::nullopt;
            }
            if (git_oid_fromstrn(&id, tag.data() + 7, GIT_OID_HEXSZ) != 0) return std::nullopt;
        }
        return std::nullopt;
    };
    // The references from their files where they read plainly (a history with thousands of
    // remote-tracking branches spends a good part of a search's start on the library's reading
    // them), else through the library.
    std::string common = git_repository_commondir(repo) ? git_repository_commondir(repo) : "";
    while (common.size() > 1 && common.back() == '/') common.pop_back();
    for (const char* prefix : {"refs/heads/", "refs/remotes/"}) {
        for (const auto& [name, target] : direct_references_under(common, prefix, [repo] { return repo; })) {
            // A commit the commit-graph file holds needs no read to tell what it is, and one read
            // as stored no parse by the library.
            if (graph && graph->find(target) != CommitGraphFile::kMissing) {
                starts.push_back(target);
                continue;
            }
            if (const std::optional<git_oid> commit = stored_commit(target)) {
                starts.push_back(*commit);
                continue;
            }
            git_error_clear();
            // Two statements: a handle owns what libgit2 gave it only once its expression ends.
            Object object, commit;
            int rc = git_object_lookup(out(object), repo, &target, GIT_OBJECT_ANY);
            if (rc == 0) rc = git_object_peel(out(commit), object.get(), GIT_OBJECT_COMMIT);
            if (rc != 0) {
                git_error_clear();
                continue;
            }
            starts.push_back(*git_object_id(commit.get()));
        }
    }
    return starts;
}

}  // namespace qm::git
