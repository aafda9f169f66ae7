#pragma once
// Smart files (the touched files of a repository ranked by a count that decays with the age of
// the last touch) and launcher URLs (a template filled in from a repository's folder name, HEAD's
// branch and HEAD's commit).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/productivity/suite_item_records.hpp"

namespace qm::productivity {

struct SmartFileSuggestion {
    std::string repo_path;
    std::string rel_path;
    std::optional<float> score;  // none (null) when not finite
    std::uint32_t touches = 0;
    std::int64_t last_ts = 0;

    bool operator==(const SmartFileSuggestion&) const = default;
};

constexpr auto record_fields(const SmartFileSuggestion*) {
    using namespace records;
    using R = SmartFileSuggestion;
    return record<R>("SmartFileSuggestion", req("repo_path", &R::repo_path), req("rel_path", &R::rel_path),
                     req("score", &R::score), req("touches", &R::touches), req("last_ts", &R::last_ts));
}

// touches × e^(−age in days / 30), in doubles.
double smart_file_score(std::uint32_t touches, std::int64_t ts, double now_ms);

// The touched files of `repo_path` in `touches`, best first (equal scores in stored order),
// max(limit, 3) of them.
std::vector<SmartFileSuggestion> rank_smart_files(const std::vector<SmartTouch>& touches, const std::string& repo_path,
                                                  std::uint32_t limit, double now_ms);

// The same on the store's list, now.
std::vector<SmartFileSuggestion> smart_file_suggest(const std::string& repo_path, std::uint32_t limit);

// "{repo}", then "{branch}" and "{commit}" of HEAD replaced in `url_template`; a value that cannot
// be had leaves its placeholder as it is.
std::string launcher_url_resolve(const std::string& url_template, const std::string& repo_path);

}  // namespace qm::productivity
