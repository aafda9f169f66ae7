// The library's two orders of a walk from one commit with the commits' times (walk_commit_times),
// and the process-wide cache of whole histories sorted by time that the sorted order reads from.
#include "git/commit_walk.hpp"

#include <algorithm>
#include <future>
#include <mutex>
#include <queue>

#include "git/graph_walk.hpp"
#include "git/replace_refs.hpp"

namespace qm::git {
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
    save_walked_history(repo, walk);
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
    save_walked_history(repo, walk);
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
bool walk_bounded_by_time(git_repository* repo, CommitWalk& walk, const git_oid& start, Steps& steps) {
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
    CommitWalk walk(repo, {}, CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only, CommitWalk::Graph::or_saved);
    const bool read = walk_bounded_by_time(repo, walk, start, steps);
    save_walked_history(repo, walk);
    return read;
}

}  // namespace qm::git
