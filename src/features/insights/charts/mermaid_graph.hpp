#pragma once
// Recent history as the text of a Mermaid "gitGraph" diagram, for the window to draw: the newest
// commits from HEAD, oldest first, with a branch (or checkout) line before each local branch tip.
// It shows where the tips lie in a linear list of commits, not the merge structure.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"

namespace qm::insights::charts {

struct MermaidGraph {
    std::string source;                  // lines ended by a line feed
    std::uint32_t commits_included = 0;  // commit lines of real commits
    std::uint32_t branches_seen = 0;     // distinct branch names declared, "main" included
};
constexpr auto record_fields(const MermaidGraph*) {
    using namespace records;
    using R = MermaidGraph;
    return record<R>("MermaidGraph", req("source", &R::source), req("commits_included", &R::commits_included),
                     req("branches_seen", &R::branches_seen));
}

// Letters, digits, " . _ - /" kept (ASCII only), every other character a space, white space
// squashed and trimmed; longer than `max` bytes: its first `max` bytes and "...".
std::string mermaid_sanitize(std::string_view text, std::size_t max);

// The most commits drawn, and the fewest.
inline constexpr std::uint64_t kMermaidMinCommits = 5;
inline constexpr std::uint64_t kMermaidMaxCommits = 200;

// AppError from opening the repository; a fixed "empty" diagram for an unborn HEAD.
MermaidGraph mermaid_commit_graph(const std::string& path, std::uint64_t max_commits);

}  // namespace qm::insights::charts
