// The commits two commits reach, told apart (TwoSidedReach), and what is counted and listed from
// that: ahead/behind counts and the commits of a range in git's orders.
#include "git/commit_walk.hpp"

#include <algorithm>
#include <queue>

#include "core/error/app_error.hpp"

namespace qm::git {

TwoSidedReach::TwoSidedReach(CommitWalk& walk, const git_oid& one, const git_oid& two) : walk_(walk) {
    const std::optional<std::uint32_t> a = walk.read(one), b = walk.read(two);
    if (!a || !b) throw AppError::git("cannot read the commits to compare");
    one_ = *a, two_ = *b;
    paint(walk, flags_, one_, std::span(&two_, 1), &bases_, touched_);
}

void TwoSidedReach::paint(CommitWalk& walk, std::vector<unsigned char>& flags, std::uint32_t one,
                          std::span<const std::uint32_t> twos, std::vector<std::uint32_t>* found,
                          std::vector<std::uint32_t>& touched) {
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
        if (before == 0) touched.push_back(n);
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
    std::sort(touched.begin(), touched.end());
    std::vector<std::uint32_t> stack;
    for (const std::uint32_t n : touched) {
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
    for (const std::uint32_t n : touched_) {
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
    std::vector<std::uint32_t> marked;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        if (redundant[i]) continue;
        others.clear();
        for (std::size_t j = 0; j < bases.size(); ++j)
            if (j != i && !redundant[j]) others.push_back(bases[j]);
        if (others.empty()) break;
        marks.clear();
        marked.clear();
        paint(walk_, marks, bases[i], others, nullptr, marked);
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

std::pair<std::size_t, std::size_t> AheadBehind::operator()(const git_oid& local, const git_oid& upstream) {
    if (git_oid_equal(&local, &upstream)) return {0, 0};
    // A pair's marks span the walk's commits up to the newest it reads: a walk grown far past what
    // one pair needs is dropped rather than swept for every pair.
    constexpr std::uint32_t kFloor = 1u << 16;
    if (walk_ && walk_->size() > std::max(kFloor, 8 * used_)) walk_.reset();
    if (!walk_) walk_.emplace(repo_, std::span<const git_oid>{});
    const std::uint32_t before = walk_->size();
    try {
        auto counts = TwoSidedReach(*walk_, local, upstream).counts();
        used_ = std::max(used_, walk_->size() - before);
        return counts;
    } catch (...) {
        walk_.reset();  // a walk that failed part-way is not trusted for the next pair
        throw;
    }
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

}  // namespace qm::git
