/*
 * Pairs each plain struct with a record_fields overload that ties key texts to member pointers.
 * The pointer parameter is unnamed and serves to pick the overload, so a description can be had
 * without an object. Larger records hold vectors of smaller ones declared above them, which have
 * overloads of their own. A new member needs an entry in its overload as well, or the description
 * leaves it out.
 */
#pragma once
// The answers of the visual Git workbench: the outcome of a history operation, the dependency
// graph across repositories, a PDF's pages, a time lapse, the 3D commit graph and a proposed
// rebase plan. Written only; keys in declaration order.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::insights::workbench {

// What a rebase, tag, cherry-pick or merge did: ok is Git's exit status 0 (or the tag made).
struct GitOpResult {
    // False until set, so a result that was not filled in reads as a failure.
    bool ok = false;
    std::string stdout;
    std::string stderr;
    std::string command;  // the command line shown to the user
};
// The using directive sits inside the function, so the short names req and record do not spill
// into every file that includes this header.
constexpr auto record_fields(const GitOpResult*) {
    using namespace records;
    using R = GitOpResult;
    return record<R>("GitOpResult", req("ok", &R::ok), req("stdout", &R::stdout), req("stderr", &R::stderr),
                     req("command", &R::command));
}

// One package manifest of one repository.
struct RepoDepNode {
    // Not unique among the records: a repository with both package.json and Cargo.toml has two of
    // them with the same path.
    std::string repo_path;
    std::string repo_name;
    std::string language;  // "node", "rust", "python", "go"
    std::string manifest;  // the manifest's file name
    std::vector<std::string> depends_on;
};
constexpr auto record_fields(const RepoDepNode*) {
    using namespace records;
    using R = RepoDepNode;
    return record<R>("RepoDepNode", req("repo_path", &R::repo_path), req("repo_name", &R::repo_name),
                     req("language", &R::language), req("manifest", &R::manifest), req("depends_on", &R::depends_on));
}

// Runs from the repository that depends to the one that declares the name; dep_name is the
// dependency that joined them.
struct RepoDepEdge {
    std::string from_repo;
    std::string to_repo;
    std::string dep_name;
};
constexpr auto record_fields(const RepoDepEdge*) {
    using namespace records;
    using R = RepoDepEdge;
    return record<R>("RepoDepEdge", req("from_repo", &R::from_repo), req("to_repo", &R::to_repo),
                     req("dep_name", &R::dep_name));
}

// A dependency that no scanned repository declares makes no edge and shows only in its record's
// depends_on.
struct CrossRepoGraph {
    std::vector<RepoDepNode> repos;
    std::vector<RepoDepEdge> edges;
};
constexpr auto record_fields(const CrossRepoGraph*) {
    using namespace records;
    using R = CrossRepoGraph;
    return record<R>("CrossRepoGraph", req("repos", &R::repos), req("edges", &R::edges));
}

// One page of a PDF version: the bytes from its page marker to the next one.
struct PdfPageSpan {
    // Counts from 0 in the order of the markers in the file, which can differ from the order in
    // which a viewer shows the pages.
    std::uint32_t index = 0;
    std::uint64_t byte_start = 0;
    // Exclusive: it equals the next page's byte_start, or the size of the version for the last
    // page.
    std::uint64_t byte_end = 0;
    // Zero-padded text keeps all 64 bits even for a reader that holds numbers as doubles.
    std::string hash;  // FNV-1a 64 of the span, 16 lower-case hex digits
};
constexpr auto record_fields(const PdfPageSpan*) {
    using namespace records;
    using R = PdfPageSpan;
    return record<R>("PdfPageSpan", req("index", &R::index), req("byte_start", &R::byte_start),
                     req("byte_end", &R::byte_end), req("hash", &R::hash));
}

// a is the original version and b the modified one. At most one of pages_added and pages_removed
// is above 0, as both come from the difference of the two list lengths: 5 pages against 7 give 2
// added and 0 removed.
struct PdfPagesResult {
    std::vector<PdfPageSpan> a_pages;
    std::vector<PdfPageSpan> b_pages;
    std::uint32_t pages_added = 0;
    std::uint32_t pages_removed = 0;
    std::uint32_t pages_changed = 0;
    // Sizes of the decoded bytes, not of the base64 text; 0 for a missing version.
    std::uint64_t size_a = 0;
    std::uint64_t size_b = 0;
};
constexpr auto record_fields(const PdfPagesResult*) {
    using namespace records;
    using R = PdfPagesResult;
    return record<R>("PdfPagesResult", req("a_pages", &R::a_pages), req("b_pages", &R::b_pages),
                     req("pages_added", &R::pages_added), req("pages_removed", &R::pages_removed),
                     req("pages_changed", &R::pages_changed), req("size_a", &R::size_a), req("size_b", &R::size_b));
}

struct TimeLapseFrame {
    std::int64_t ts = 0;
    // In this form, comparing the texts also compares the days.
    std::string date;  // UTC, YYYY-MM-DD
    std::uint32_t commits_to_date = 0;
    std::uint32_t authors_seen = 0;
    std::uint32_t files_in_tree = 0;
};
constexpr auto record_fields(const TimeLapseFrame*) {
    using namespace records;
    using R = TimeLapseFrame;
    return record<R>("TimeLapseFrame", req("ts", &R::ts), req("date", &R::date),
                     req("commits_to_date", &R::commits_to_date), req("authors_seen", &R::authors_seen),
                     req("files_in_tree", &R::files_in_tree));
}

struct TimeLapse {
    std::vector<TimeLapseFrame> frames;
    // Both times stay 0 when nothing sets them, so test frames to learn whether the time lapse is
    // empty.
    std::int64_t first_commit_ts = 0;
    std::int64_t last_commit_ts = 0;
};
constexpr auto record_fields(const TimeLapse*) {
    using namespace records;
    using R = TimeLapse;
    return record<R>("TimeLapse", req("frames", &R::frames), req("first_commit_ts", &R::first_commit_ts),
                     req("last_commit_ts", &R::last_commit_ts));
}

struct GraphNode3d {
    std::string oid;
    std::string short_oid;
    std::string message;
    std::string author;
    std::int64_t when = 0;
    // A float holds whole numbers exactly only up to 16,777,216; a larger coordinate may be
    // rounded, while lane stays exact.
    float x = 0;
    float y = 0;
    float z = 0;
    std::uint32_t lane = 0;
};
constexpr auto record_fields(const GraphNode3d*) {
    using namespace records;
    using R = GraphNode3d;
    return record<R>("GraphNode3d", req("oid", &R::oid), req("short_oid", &R::short_oid), req("message", &R::message),
                     req("author", &R::author), req("when", &R::when), req("x", &R::x), req("y", &R::y),
                     req("z", &R::z), req("lane", &R::lane));
}

// The ends are texts, not indexes or pointers into the node list, so reordering or growing that
// list leaves the edges valid.
struct GraphEdge3d {
    std::string from;
    std::string to;
    bool is_merge = false;
};
constexpr auto record_fields(const GraphEdge3d*) {
    using namespace records;
    using R = GraphEdge3d;
    return record<R>("GraphEdge3d", req("from", &R::from), req("to", &R::to), req("is_merge", &R::is_merge));
}

struct CommitGraph3d {
    std::vector<GraphNode3d> nodes;
    std::vector<GraphEdge3d> edges;
    // Nothing in this type ties the count to author_lanes or to the lane of the nodes; the code
    // that fills the record has to keep them in step.
    std::uint32_t lane_count = 0;
    std::vector<std::string> author_lanes;
};
constexpr auto record_fields(const CommitGraph3d*) {
    using namespace records;
    using R = CommitGraph3d;
    return record<R>("CommitGraph3d", req("nodes", &R::nodes), req("edges", &R::edges),
                     req("lane_count", &R::lane_count), req("author_lanes", &R::author_lanes));
}

struct RebaseTodoEntry {
    // There is no default: a freshly made entry has an empty action, so the code that builds it
    // must set the word.
    std::string action;  // always "pick"
    std::string oid;
    std::string short_oid;
    std::string message;
    std::string author;
};
constexpr auto record_fields(const RebaseTodoEntry*) {
    using namespace records;
    using R = RebaseTodoEntry;
    return record<R>("RebaseTodoEntry", req("action", &R::action), req("oid", &R::oid),
                     req("short_oid", &R::short_oid), req("message", &R::message), req("author", &R::author));
}

struct RebaseTodo {
    std::string base;  // the id the base resolved to
    // Git applies a rebase list from its first entry to its last, so the order is part of the
    // plan.
    std::vector<RebaseTodoEntry> entries;
};
constexpr auto record_fields(const RebaseTodo*) {
    using namespace records;
    using R = RebaseTodo;
    return record<R>("RebaseTodo", req("base", &R::base), req("entries", &R::entries));
}

}  // namespace qm::insights::workbench
