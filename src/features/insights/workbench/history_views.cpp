/*
 * Turns commits read through the git layer into three plain records: a rebase plan, a series of
 * time frames and a graph with coordinates. The time lapse and the graph both walk from HEAD with
 * a callback that returns false to stop and gets an empty optional for a step that could not be
 * read. The time lapse drops such steps, while the graph lets them use up a row.
 */
#include "features/insights/workbench/history_views.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "git/history_samples.hpp"

namespace qm::insights::workbench {
namespace {

constexpr std::size_t kMaxPlanEntries = 500;
constexpr std::size_t kMaxLapseCommits = 50'000;
constexpr std::uint32_t kMaxTreeFiles = 200'000;

// Floor rounds towards the past, so times before 1970 land on the right day: -1 gives 1969-12-31,
// where truncation would give 1970-01-01.
std::string utc_date(std::int64_t ts) {
    using namespace std::chrono;
    const auto days = floor<std::chrono::days>(sys_seconds{seconds{ts}});
    const year_month_day ymd{days};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

}  // namespace

RebaseTodo propose_rebase_plan(const std::string& path, const std::string& base) {
    git::RebaseRange range = git::rebase_range(path, base, kMaxPlanEntries);
    RebaseTodo todo;
    todo.base = std::move(range.base);
    for (git::SampledCommit& c : range.commits) {
        // Taken before c.oid is moved into the entry on the next line.
        std::string short_oid = c.oid.substr(0, 7);
        todo.entries.push_back({"pick", std::move(c.oid), std::move(short_oid), std::move(c.summary), c.author_name.value_or("")});
    }
    return todo;
}

TimeLapse commit_time_lapse(const std::string& path, std::uint32_t frame_count) {
    std::vector<std::int64_t> times;
    std::vector<std::string> authors;
    std::size_t taken = 0;
    git::walk_from_head(path, [&](const std::optional<git::SampledCommit>& c) {
        if (!c) return true;  // a step that could not be read is left out
        times.push_back(c->author_time);
        authors.push_back(c->author_name.value_or(""));
        return ++taken < kMaxLapseCommits;
    });
    // The walk runs from the newest commit back. Both lists are turned together because an index
    // must name the same commit in each.
    std::reverse(times.begin(), times.end());
    std::reverse(authors.begin(), authors.end());

    TimeLapse lapse;
    if (times.empty()) return lapse;
    const std::int64_t first = times.front(), last = times.back();
    std::int64_t span = last - first;
    // A single commit, or a last time before the first, still gets a span of 1, so the frames do
    // not run backwards.
    if (span < 2) span = 1;
    // HEAD's tree is one and the same for every frame.
    const std::uint32_t files = frame_count ? git::head_file_count(path, kMaxTreeFiles) : 0;
    for (std::uint32_t l = 1; l <= frame_count; ++l) {
        TimeLapseFrame frame;
        // Multiplying before dividing keeps the steps even: first 1000, last 1100 and 4 frames
        // give 1025, 1050, 1075 and 1100.
        frame.ts = first + (static_cast<std::int64_t>(l) * span) / static_cast<std::int64_t>(frame_count);
        // The views point into `authors`, which must not change while they live. Each frame
        // recounts from the oldest commit and stops at the first one later than the frame.
        std::unordered_set<std::string_view> seen;
        std::size_t passed = 0;
        while (passed < times.size() && times[passed] <= frame.ts) {
            if (!authors[passed].empty()) seen.insert(authors[passed]);
            ++passed;
        }
        frame.date = utc_date(frame.ts);
        frame.commits_to_date = static_cast<std::uint32_t>(passed);
        frame.authors_seen = static_cast<std::uint32_t>(seen.size());
        frame.files_in_tree = files;
        lapse.frames.push_back(std::move(frame));
    }
    lapse.first_commit_ts = first;
    lapse.last_commit_ts = last;
    return lapse;
}

CommitGraph3d commit_graph_3d(const std::string& path, std::uint32_t limit) {
    CommitGraph3d graph;
    std::unordered_map<std::string, std::uint32_t> lanes;
    std::uint32_t p = 0;
    git::walk_from_head(path, [&](const std::optional<git::SampledCommit>& c) {
        // Tested before anything is taken, so a limit of 0 gives an empty graph.
        if (p == limit) return false;
        const std::uint32_t at = p++;  // a step not read leaves a gap in y
        if (!c) return true;
        std::string author = c->author_name.value_or("unknown");
        // The map's size before the insertion is the next free lane, so a lane number is also the
        // author's index in author_lanes.
        auto [lane_it, added] = lanes.try_emplace(author, static_cast<std::uint32_t>(lanes.size()));
        if (added) graph.author_lanes.push_back(author);
        const bool merge = c->parents.size() > 1;
        GraphNode3d node;
        node.oid = c->oid;
        node.short_oid = c->oid.substr(0, 7);
        node.message = c->summary;
        node.author = std::move(author);
        node.when = c->author_time;
        node.lane = lane_it->second;
        node.x = static_cast<float>(node.lane) * 1.4f;
        node.y = static_cast<float>(at) * -0.6f;
        if (node.y == 0.0f) node.y = 0.0f;  // the first row lies at 0, never at -0
        node.z = merge ? 0.8f : 0.0f;
        // Edges are added for every parent, even one past the limit that has no node in the graph.
        for (const std::string& parent : c->parents) graph.edges.push_back({node.oid, parent, merge});
        graph.nodes.push_back(std::move(node));
        return true;
    });
    graph.lane_count = static_cast<std::uint32_t>(graph.author_lanes.size());
    return graph;
}

}  // namespace qm::insights::workbench
