// The pure rules behind multi-clone folder names and the day texts of the history read-outs.
#include <gtest/gtest.h>

#include "features/productivity/multi_clone.hpp"
#include "features/productivity/year_in_git.hpp"

namespace qm::productivity {
namespace {

// Checks pure text and date rules with tables of inputs and expected answers, so no repository or
// clock is needed. Clone names fall back to "clone" when nothing is left. Day texts are tested in
// both directions.
TEST(CloneFolderName, LastSegmentWithoutGitSuffix) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://example.com/team/app.git/", "app"},
        {"git@example.com:team/app.git", "app"},
        {"https://example.com/team/App.GIT", "App.GIT"},
        {"https://example.com/team/.git", "clone"},
        {"example.com:", "clone"},
        {"///", "clone"},
        {"app", "app"},
        {".git", "clone"},
        {"x/..git", "."},
        {"x/..", ".."},
        {"file:///srv/My Repo", "My Repo"},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(clone_folder_name(url), name) << url;
}

TEST(UtcDays, FormatParseAndRepositoryNames) {
    EXPECT_EQ(utc_day(0), "1970-01-01");
    // Days round down, not toward zero: second -1 belongs to the day before the epoch.
    EXPECT_EQ(utc_day(-1), "1969-12-31");
    EXPECT_EQ(utc_day(1709251199), "2024-02-29");  // 23:59:59 UTC
    // 19782 * 86400 is 1709164800, the midnight that opens this day.
    EXPECT_EQ(parse_utc_day("2024-02-29"), 19782);
    EXPECT_EQ(parse_utc_day("1970-01-01"), 0);
    for (const char* bad : {"2023-02-29", "2023-2-01", "2023-01-01x", "", "abcd-ef-gh"})
        EXPECT_FALSE(parse_utc_day(bad).has_value()) << bad;
    // A path without a usable last segment, such as "/" or "/x/..", is shown whole.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"/a/app", "app"}, {"/b/app/", "app"}, {"/", "/"}, {"/x/..", "/x/.."}, {"rel", "rel"}, {"", ""}};
    for (const auto& [path, name] : names) EXPECT_EQ(repo_display_name(path), name) << path;
}

}  // namespace
}  // namespace qm::productivity
