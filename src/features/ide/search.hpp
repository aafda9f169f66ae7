#pragma once
// The IDE's literal text search: every text file of a repository, matching lines with their
// positions and excerpts, stopped at a result limit. Files it cannot or will not read are counted
// and passed over; nothing is changed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ide/search_match_records.hpp"

namespace qm::ide {

struct IdeSearchResult {
    std::string repo_path;
    std::string query;
    bool case_sensitive = false;
    std::vector<IdeSearchMatch> results;  // walk order, then line, then left to right
    bool truncated = false;               // the results reached the limit
    std::uint32_t files_scanned = 0;      // text files read and searched
    std::uint32_t files_skipped = 0;      // entries passed over
};

constexpr auto record_fields(const IdeSearchResult*) {
    using namespace records;
    using R = IdeSearchResult;
    return record<R>("IdeSearchResult", req("repo_path", &R::repo_path), req("query", &R::query),
                     req("case_sensitive", &R::case_sensitive), req("results", &R::results),
                     req("truncated", &R::truncated), req("files_scanned", &R::files_scanned),
                     req("files_skipped", &R::files_skipped));
}

// Searches the canonical root for `query` (not empty) with the limit of effective_limit.
IdeSearchResult search_workspace(const std::filesystem::path& root, std::string_view query, bool case_sensitive,
                                 std::optional<std::uint32_t> max_results);

}  // namespace qm::ide
