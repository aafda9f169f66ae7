#include "features/insights/workbench/history_views.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/libgit2.hpp"

namespace qm::insights::workbench {
namespace {

constexpr std::size_t kMaxPlanEntries = 500;
constexpr std::size_t kMaxLapseCommits = 50'000;
constexpr std::uint32_t kMaxTreeFiles = 200'000;

git::Revwalk walk_from_head(git_repository* repo) {
    git::Revwalk walk;
    git::check(git_revwalk_new(git::out(walk), repo));
    git_revwalk_push_head(walk.get());  // an unborn HEAD simply walks nothing
    return walk;
}

std::string utc_date(std::int64_t ts) {
    using namespace std::chrono;
    const auto days = floor<std::chrono::days>(sys_seconds{seconds{ts}});
    const year_month_day ymd{days};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

int count_blobs(const char*, const git_tree_entry* entry, void* payload) {
    auto* count = static_cast<std::uint32_t*>(payload);
    if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB && ++*count >= kMaxTreeFiles) return -1;
    return 0;
}

std::uint32_t head_file_count(git_repository* repo) {
    git::Object head, tree;
    if (git_revparse_single(git::out(head), repo, "HEAD") != 0) return 0;
    if (git_object_peel(git::out(tree), head.get(), GIT_OBJECT_TREE) != 0) return 0;
    std::uint32_t count = 0;
    git_tree_walk(reinterpret_cast<git_tree*>(tree.get()), GIT_TREEWALK_PRE, count_blobs, &count);
    return count;
}

}  // namespace

RebaseTodo propose_rebase_plan(const std::string& path, const std::string& base) {
    git::Repository repo = git::open_repo(path);
    git::Object base_object;
    if (int rc = git_revparse_single(git::out(base_object), repo.get(), base.c_str()); rc != 0)
        throw AppError::invalid(fmt::format("cannot resolve base '{}': {}", base, git::last_error_message(rc)));
    git::Reference head;
    if (int rc = git_repository_head(git::out(head), repo.get()); rc != 0)
        throw AppError::invalid(fmt::format("no HEAD: {}", git::last_error_message(rc)));
    const git_oid* head_id = git_reference_target(head.get());
    if (!head_id) throw AppError::invalid("HEAD has no target");

    git::Revwalk walk;
    git::check(git_revwalk_new(git::out(walk), repo.get()));
    git::check(git_revwalk_push(walk.get(), head_id));
    git_revwalk_hide(walk.get(), git_object_id(base_object.get()));  // a tree or blob hides nothing
    git::check(git_revwalk_sorting(walk.get(), GIT_SORT_TIME | GIT_SORT_REVERSE));

    RebaseTodo todo;
    todo.base = git::oid_hex(git_object_id(base_object.get()));
    git_oid id;
    for (std::size_t lookups = 0; lookups < kMaxPlanEntries;) {
        const int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        if (rc != 0) continue;
        ++lookups;
        git::Commit commit;
        if (git_commit_lookup(git::out(commit), repo.get(), &id) != 0) continue;
        const std::string hex = git::oid_hex(&id);
        todo.entries.push_back({"pick", hex, hex.substr(0, 7), git::text_or_empty(git_commit_summary(commit.get())),
                                git::text_or_empty(git_commit_author(commit.get())->name)});
    }
    return todo;
}

TimeLapse commit_time_lapse(const std::string& path, std::uint32_t frame_count) {
    git::Repository repo = git::open_repo(path);
    git::Revwalk walk = walk_from_head(repo.get());
    std::vector<std::int64_t> times;
    std::vector<std::string> authors;
    git_oid id;
    for (std::size_t taken = 0; taken < kMaxLapseCommits;) {
        const int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        if (rc != 0) continue;
        ++taken;
        git::Commit commit;
        if (git_commit_lookup(git::out(commit), repo.get(), &id) != 0) continue;
        const git_signature* author = git_commit_author(commit.get());
        times.push_back(author->when.time);
        authors.push_back(git::text_or_empty(author->name));
    }
    std::reverse(times.begin(), times.end());
    std::reverse(authors.begin(), authors.end());

    TimeLapse lapse;
    if (times.empty()) return lapse;
    const std::int64_t first = times.front(), last = times.back();
    std::int64_t span = last - first;
    if (span < 2) span = 1;
    // HEAD's tree is one and the same for every frame.
    const std::uint32_t files = frame_count ? head_file_count(repo.get()) : 0;
    for (std::uint32_t l = 1; l <= frame_count; ++l) {
        TimeLapseFrame frame;
        frame.ts = first + (static_cast<std::int64_t>(l) * span) / static_cast<std::int64_t>(frame_count);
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
    git::Repository repo = git::open_repo(path);
    git::Revwalk walk = walk_from_head(repo.get());
    CommitGraph3d graph;
    std::unordered_map<std::string, std::uint32_t> lanes;
    git_oid id;
    for (std::uint32_t p = 0;; ++p) {
        const int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER || p == limit) break;
        git::Commit commit;
        if (rc != 0 || git_commit_lookup(git::out(commit), repo.get(), &id) != 0) continue;  // a gap in y
        std::string author = git::utf8_text(git_commit_author(commit.get())->name).value_or("unknown");
        auto [lane_it, added] = lanes.try_emplace(author, static_cast<std::uint32_t>(lanes.size()));
        if (added) graph.author_lanes.push_back(author);
        const unsigned parents = git_commit_parentcount(commit.get());
        GraphNode3d node;
        node.oid = git::oid_hex(&id);
        node.short_oid = node.oid.substr(0, 7);
        node.message = git::text_or_empty(git_commit_summary(commit.get()));
        node.author = std::move(author);
        node.when = git_commit_author(commit.get())->when.time;
        node.lane = lane_it->second;
        node.x = static_cast<float>(node.lane) * 1.4f;
        node.y = static_cast<float>(p) * -0.6f;
        if (node.y == 0.0f) node.y = 0.0f;  // the first row lies at 0, never at -0
        node.z = parents >= 2 ? 0.8f : 0.0f;
        for (unsigned k = 0; k < parents; ++k)
            graph.edges.push_back({node.oid, git::oid_hex(git_commit_parent_id(commit.get(), k)), parents > 1});
        graph.nodes.push_back(std::move(node));
    }
    graph.lane_count = static_cast<std::uint32_t>(graph.author_lanes.size());
    return graph;
}

}  // namespace qm::insights::workbench
