/*
 * Builds one page of a commit graph by giving each commit a lane. Each slot of the lane list is
 * free or holds the id of the commit it waits for; assign_graph_lanes takes the next commit,
 * updates the list and returns the drawn row. A row depends on those before it, so commits must
 * arrive in walk order and the list left by one page must start the next. build_commit_graph_page
 * works in this process or through a helper, and graph_page_job takes the same arguments as JSON;
 * both local routes end in page_here.
 */
#include "features/repo/graph/graph.hpp"

#include <algorithm>
#include <limits>

#include "core/platform/helper_process.hpp"
#include "core/records/helper_answer.hpp"
#include "core/records/record.hpp"
#include "git/graph_walk.hpp"

namespace qm::repo {
namespace {

// A page's arguments, as the window hands them to the history helper.
struct GraphPageArguments {
    bool all = false;
    std::uint32_t skip = 0;
    std::uint32_t limit = 0;
    std::vector<std::optional<std::string>> lanes;
};

// build_commit_graph_page writes this record and graph_page_job reads it, so a changed field
// affects both ends. The repository path travels apart from it.
constexpr auto record_fields(const GraphPageArguments*) {
    using namespace records;
    return record<GraphPageArguments>("GraphPageArguments",
                                      req("all", &GraphPageArguments::all),
                                      req("skip", &GraphPageArguments::skip),
                                      req("limit", &GraphPageArguments::limit),
                                      req("lanes", &GraphPageArguments::lanes));
}

CommitGraphPage page_here(const std::string& path, bool all, std::uint32_t skip, std::uint32_t limit,
                          const std::vector<std::optional<std::string>>& lanes);

constexpr std::size_t kOidHexDigits = 40;

std::optional<std::uint32_t> find_slot(const LaneList& lanes, const std::string& id) {
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        // The leftmost match wins. Several lanes can wait for one commit, and assign_graph_lanes
        // relies on this choice to make the others join it.
        if (lanes[i] && *lanes[i] == id) return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

// The first free slot, or a new one appended on the right.
std::uint32_t free_or_new_slot(LaneList& lanes) {
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (!lanes[i]) return static_cast<std::uint32_t>(i);
    }
    lanes.emplace_back();
    return static_cast<std::uint32_t>(lanes.size() - 1);
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

GraphRow assign_graph_lanes(LaneList& lanes, git::CommitInfo commit, bool unpushed) {
    // Which lanes were taken before this row: only the row's own lane, the lanes that join it and
    // free ones change below, so a lane taken before and none of those passes through unchanged.
    std::vector<char> taken_before(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i) taken_before[i] = lanes[i].has_value();
    GraphRow row;
    static_cast<git::CommitInfo&>(row) = std::move(commit);
    row.unpushed = unpushed;
    // Refers to the row's own id, because commit has been moved from.
    const std::string& id = row.oid;

    // A waiting lane means that a commit above named this one as a parent. Without one the commit
    // is a tip and starts a lane of its own.
    if (auto waiting = find_slot(lanes, id)) {
        row.lane = *waiting;
        row.incoming = true;
    } else {
        row.lane = free_or_new_slot(lanes);
    }
    const std::uint32_t k = row.lane;

    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (i != k && lanes[i] && *lanes[i] == id) {
            // Freed before the parents are placed, so a merge's second parent may take a slot that
            // a join has just given up.
            lanes[i].reset();
            row.joins.push_back(static_cast<std::uint32_t>(i));
        }
    }

    if (row.parents.empty()) {
        // A commit without parents ends its line, and the slot becomes free for a later row.
        lanes[k].reset();
    } else {
        // The first parent keeps this lane even if another already waits for it. Lanes [C, P] with
        // commit C, whose parent is P, become [P, P]; when P is drawn it takes lane 0 and lane 1
        // joins it.
        lanes[k] = row.parents.front();
        row.edges.push_back(k);
        for (std::size_t p = 1; p < row.parents.size(); ++p) {
            const std::string& parent = row.parents[p];
            // A further parent shares a lane that already waits for it and otherwise opens one:
            // lanes [M] with merge M of parents A and B become [A, B], with edges 0 and 1.
            if (auto existing = find_slot(lanes, parent)) {
                row.edges.push_back(*existing);
            } else {
                std::uint32_t slot = free_or_new_slot(lanes);
                lanes[slot] = parent;
                row.edges.push_back(slot);
            }
        }
    }

    // Only slots that existed before this row are scanned, so lanes just opened for parents are
    // not counted.
    for (std::size_t i = 0; i < taken_before.size(); ++i) {
        if (i == k || !taken_before[i]) continue;
        // A joined slot may hold a parent again by now, but its old line ended at this row, so it
        // does not pass through.
        if (std::find(row.joins.begin(), row.joins.end(), i) != row.joins.end()) continue;
        row.pass_through.push_back(static_cast<std::uint32_t>(i));
    }

    while (!lanes.empty() && !lanes.back()) lanes.pop_back();
    return row;
}

LaneList parse_lanes(const std::vector<std::optional<std::string>>& lanes) {
    LaneList parsed;
    parsed.reserve(lanes.size());
    for (const auto& slot : lanes) {
        if (slot && slot->size() == kOidHexDigits && std::all_of(slot->begin(), slot->end(), is_hex)) {
            std::string id = *slot;
            // find_slot compares ids exactly, so letter case is levelled here: "A" is 65, and 65 +
            // 32 is 97, "a".
            std::transform(id.begin(), id.end(), id.begin(), [](char c) { return c >= 'A' && c <= 'F' ? char(c + 32) : c; });
            parsed.push_back(std::move(id));
        } else {
            // A malformed id becomes a free slot and is not dropped, because lanes are known by
            // position and the ones to its right must not shift.
            parsed.emplace_back();
        }
    }
    return parsed;
}

namespace {

CommitGraphPage page_here(const std::string& path, bool all, std::uint32_t skip, std::uint32_t limit,
                          const std::vector<std::optional<std::string>>& lanes) {
    const std::uint64_t rows = limit == 0 ? 1 : std::min(limit, kMaxPageRows);
    // Added in 64 bits, because a large skip would wrap in 32. With skip 4294967290 and 100 rows,
    // end is cut to 4294967295 and 5 commits are asked for.
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{skip} + rows, std::numeric_limits<std::uint32_t>::max());
    // Skipped commits are not read and leave the lane list alone.
    git::GraphWalkPage walk = git::walk_graph_page(path, all, skip, end - skip);

    CommitGraphPage page;
    page.lanes = parse_lanes(lanes);
    page.rows.reserve(walk.commits.size());
    for (git::WalkedCommit& walked : walk.commits) {
        // Each call updates page.lanes in place, so after the loop it is already the list that the
        // next page must start from.
        page.rows.push_back(assign_graph_lanes(page.lanes, std::move(walked.commit), walked.unpushed));
        if (walked.shallow) page.rows.back().shallow = true;
    }
    page.has_more = walk.has_more;
    page.head_oid = std::move(walk.head_oid);
    page.has_remote = walk.has_remote;
    return page;
}

}  // namespace

CommitGraphPage build_commit_graph_page(const std::string& path, bool all, std::uint32_t skip, std::uint32_t limit,
                                        const std::vector<std::optional<std::string>>& lanes) {
    // Reading every commit of a long history maps in most of its packs: that is left to a
    // process that ends afterwards, instead of this one keeping the pages in its count.
    if (const auto helper = platform::history_helper(); helper && git::graph_walk_reads_whole_history(path)) {
        const std::string arguments = records::to_json(GraphPageArguments{all, skip, limit, lanes});
        // By convention "--" ends the options, so a path that begins with a dash is still taken as
        // a path.
        return records::helper_answer<CommitGraphPage>(*helper, {kGraphPageJob, arguments, "--", path}, "the graph walk",
                                                       {.view = path});
    }
    // Also taken when no helper is available, whatever the length of the history.
    return page_here(path, all, skip, limit, lanes);
}

std::string graph_page_job(const std::string& path, std::string_view arguments) {
    const auto a = records::from_json<GraphPageArguments>(arguments);
    // Calls page_here directly, since build_commit_graph_page could hand the work to a helper once
    // more.
    return records::to_json(page_here(path, a.all, a.skip, a.limit, a.lanes));
}

}  // namespace qm::repo
