/*
 * Ranks touched files by a decaying score and fills in launcher URL templates. The ranking takes
 * its touches and its time as arguments and reads neither the store nor the clock, so equal
 * arguments give equal rows; a thin wrapper supplies the store's snapshot and the present time.
 * The URL part is independent of it and works by successive replacements on one copy of the
 * template.
 */
#include "features/productivity/smart_files.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "core/platform/utf8.hpp"
#include "features/productivity/suite_store.hpp"
#include "git/repo_reads.hpp"

namespace qm::productivity {
namespace {

constexpr double kDayMs = 86'400'000.0;

// The folder's own name; the whole path when it has none ("", "/", a path ending in "..").
std::string repo_name(const std::string& repo_path) {
    std::filesystem::path p(repo_path);
    // A trailing slash leaves the filename empty, so "/work/app/" first becomes "/work/app" and
    // then gives "app".
    if (!p.has_filename()) p = p.parent_path();
    std::string name = p.filename().string();
    if (name.empty() || name == "." || name == ".." || repo_path.empty()) return repo_path;
    return utf8::lossy(name);
}

}  // namespace

double smart_file_score(std::uint32_t touches, std::int64_t ts, double now_ms) {
    // The negative divisor turns age into decay: 10 touches from 30 days ago give x = -1 and a
    // score of about 3.68. A time stamp later than `now_ms` makes x positive, so the score then
    // exceeds the touch count.
    double x = ((now_ms - static_cast<double>(ts)) / -kDayMs) / 30.0;
    return static_cast<double>(touches) * std::exp(x);
}

std::vector<SmartFileSuggestion> rank_smart_files(const std::vector<SmartTouch>& touches, const std::string& repo_path,
                                                  std::uint32_t limit, double now_ms) {
    std::vector<SmartFileSuggestion> rows;
    for (const SmartTouch& t : touches) {
        // Repository paths are compared as exact text, so "/a" and "/a/" do not match. A counter
        // at the uint32 maximum gets no row at all.
        if (t.repo_path != repo_path || t.touches == std::numeric_limits<std::uint32_t>::max()) continue;
        float score = static_cast<float>(smart_file_score(t.touches, t.ts, now_ms));
        // The finite test is made on the narrowed float, the value the row stores, not on the
        // double it came from.
        rows.push_back({t.repo_path, t.rel_path, std::isfinite(score) ? std::optional(score) : std::nullopt,
                        t.touches, t.ts});
    }
    // A score that is not finite sorts last rather than breaking the order.
    auto key = [](const SmartFileSuggestion& r) { return r.score.value_or(-std::numeric_limits<float>::infinity()); };
    // The comparison must stay strict: with >= two equal rows would each come before the other,
    // which std::stable_sort does not permit.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return key(a) > key(b); });
    // A limit of 0 still gives up to 3 rows. The inner minimum keeps resize from padding a short
    // list with empty suggestions: 4 rows and a limit of 10 stay 4.
    rows.resize(std::min<std::size_t>(rows.size(), std::max<std::uint32_t>(limit, 3)));
    return rows;
}

std::vector<SmartFileSuggestion> smart_file_suggest(const std::string& repo_path, std::uint32_t limit) {
    // The clock is read once, so all rows are aged against the same instant.
    const double now = static_cast<double>(suite_now_ms());
    return rank_smart_files(productivity_suite_snapshot().smart_touches, repo_path, limit, now);
}

std::string launcher_url_resolve(const std::string& url_template, const std::string& repo_path) {
    std::string text = url_template;
    utf8::replace_all(text, "{repo}", repo_name(repo_path));
    // Searching first means a template without this placeholder does not open the repository for
    // it.
    if (text.find("{branch}") != std::string::npos) {
        if (auto repo = git::RepoReader::open_if_repository(repo_path))
            if (auto branch = repo->head_shorthand()) utf8::replace_all(text, "{branch}", *branch);
    }
    if (text.find("{commit}") != std::string::npos) {
        if (auto repo = git::RepoReader::open_if_repository(repo_path))
            if (auto id = repo->object_id("HEAD")) utf8::replace_all(text, "{commit}", *id);
    }
    return text;
}

}  // namespace qm::productivity
