#pragma once
// The commit graph the front end draws: pages of rows, newest first, each row one commit with
// the columns ("lanes") of the lines that pass it, end in it or leave it towards its parents.
//
// The lane list is the only state between pages and it travels with the caller: a page is asked
// for with `skip` equal to the rows already shown and `lanes` equal to what the previous page
// returned (the first page: skip 0 and an empty list). A slot of the list is free (none) or holds
// the 40-digit lower-case id of the commit its line leads to.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "git/model/commit.hpp"
#include "core/records/fields.hpp"

namespace qm::repo {

// Slots numbered from 0; none is a free slot.
using LaneList = std::vector<std::optional<std::string>>;

// One row: the commit's fields written flat, then where its lines go.
struct GraphRow : git::CommitInfo {
    std::uint32_t lane = 0;                   // the slot of the commit's dot
    bool incoming = false;                    // the slot already waited for this commit
    std::vector<std::uint32_t> joins;         // other slots that waited for it; free afterwards
    std::vector<std::uint32_t> pass_through;  // slots whose lines pass the row untouched
    std::vector<std::uint32_t> edges;         // one slot per parent, in parent order
    bool unpushed = false;                    // reachable from HEAD and from no remote-tracking branch
    // Written only as true: a shallow clone's history is cut below this commit (its parents were
    // not fetched, so it has none here).
    std::optional<bool> shallow;

    bool operator==(const GraphRow&) const = default;
};

constexpr auto record_fields(const GraphRow*) {
    using namespace records;
    return record<GraphRow>("GraphRow",
                            req("oid", &GraphRow::oid),
                            req("short_oid", &GraphRow::short_oid),
                            req("summary", &GraphRow::summary),
                            req("author_name", &GraphRow::author_name),
                            req("author_email", &GraphRow::author_email),
                            req("timestamp", &GraphRow::timestamp),
                            req("parents", &GraphRow::parents),
                            req("lane", &GraphRow::lane),
                            req("incoming", &GraphRow::incoming),
                            req("joins", &GraphRow::joins),
                            req("pass_through", &GraphRow::pass_through),
                            req("edges", &GraphRow::edges),
                            req("unpushed", &GraphRow::unpushed),
                            opt("shallow", &GraphRow::shallow).omit_when_absent());
}

struct CommitGraphPage {
    std::vector<GraphRow> rows;  // in walk order
    LaneList lanes;              // the lane list after the last row
    bool has_more = false;       // at least one more commit follows the page
    std::optional<std::string> head_oid;  // none when HEAD is unborn or missing
    bool has_remote = false;     // some remote-tracking reference has a direct target

    bool operator==(const CommitGraphPage&) const = default;
};

constexpr auto record_fields(const CommitGraphPage*) {
    using namespace records;
    return record<CommitGraphPage>("CommitGraphPage",
                                   req("rows", &CommitGraphPage::rows),
                                   req("lanes", &CommitGraphPage::lanes),
                                   req("has_more", &CommitGraphPage::has_more),
                                   opt("head_oid", &CommitGraphPage::head_oid),
                                   req("has_remote", &CommitGraphPage::has_remote));
}

// A page never holds more rows than this, whatever the caller asks.
inline constexpr std::uint32_t kMaxPageRows = 2000;

// Places one commit into the lane list (changed in place) and gives its row:
// 1. its slot is the first slot that waits for it (`incoming`), else the first free slot, else a
//    new slot on the right;
// 2. every other slot waiting for it is freed and listed in `joins`;
// 3. its slot then waits for the first parent (freed for a root commit);
// 4. each further parent goes to the first slot already waiting for it, else the first free
//    slot, else a new one; `edges` lists the slots of all parents in parent order;
// 5. `pass_through` lists the slots that waited for some commit before the row, are neither the
//    commit's slot nor joined, and still wait for the same commit;
// 6. free slots at the right end are removed (free slots elsewhere stay and are reused).
// Never fails.
GraphRow assign_graph_lanes(LaneList& lanes, git::CommitInfo commit, bool unpushed);

// Reads a lane list as it comes back from the front end: an element that is not an object id
// (40 hexadecimal digits) becomes a free slot; ids are kept in lower case.
LaneList parse_lanes(const std::vector<std::optional<std::string>>& lanes);

// One page of the graph of the repository at exactly `path`. The walk starts at HEAD and, with
// `all`, also at every local branch and every remote-tracking branch; it is ordered
// topologically and then by time (a parent never before its children, otherwise newer first).
// The first `skip` commits are passed over without being read and do not touch the lane list;
// then at most `limit` rows are made (1 for a limit of 0, never more than kMaxPageRows).
// With the history helper set (core/platform/helper_process) a page that would read a long history
// as objects (git::graph_walk_reads_whole_history) is made in the helper's process, which also
// saves the commit file later pages here read: this process only takes its answer.
// A blocking call: run it on the blocking pool.
// Throws AppError: RepoNotFound (no repository at the path), Git (resolving HEAD for any reason
// other than an unborn branch or a missing reference, listing references, walking, reading); from
// the helper, its own failure, or Io or Other when it could not start or ended without an answer.
CommitGraphPage build_commit_graph_page(const std::string& path, bool all, std::uint32_t skip, std::uint32_t limit,
                                        const std::vector<std::optional<std::string>>& lanes);

// The history helper's job for a page: its option, and its body, which takes the page's
// arguments as the window wrote them (JSON) and gives the page's JSON, made in this process.
inline constexpr const char* kGraphPageJob = "--graph-page";
std::string graph_page_job(const std::string& path, std::string_view arguments);

}  // namespace qm::repo
