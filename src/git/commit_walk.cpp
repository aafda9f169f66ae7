#include "git/commit_walk.hpp"

#include <algorithm>
#include <cstring>

#include "core/error/app_error.hpp"
#include "core/platform/work_ticks.hpp"
#include "git/graph_walk.hpp"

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
    else if (!graph_ && graph == Graph::or_saved) graph_saved_ = (graph_ = saved_commit_graph(repo)) != nullptr;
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
    ++objects_read_;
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

}  // namespace qm::git
