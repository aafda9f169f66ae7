// The watcher status and release cut results as written.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/autocommit/result_records.hpp"

namespace qm::autocommit {
namespace {

using records::to_json;

// The policy is spliced in from its own JSON, so a new policy field does not break this test. The
// initialisers stop at the fourth member, so the expected `settings_approved` of true is the
// record's own default.
TEST(AutoCommitResultRecords, WatcherStatusCarriesThePolicyAndItsError) {
    const std::string policy = to_json(AutoCommitPolicy{});
    EXPECT_EQ(to_json(AutoCommitWatcherStatus{"/r", true, {}, std::nullopt}),
              R"({"repo":"/r","running":true,"policy":)" + policy + R"(,"policy_error":null,"settings_approved":true})");
    // A policy error does not displace the policy, which is still written whole beside the error
    // text.
    EXPECT_EQ(to_json(AutoCommitWatcherStatus{"/r", false, {}, "expected `=`"}),
              R"({"repo":"/r","running":false,"policy":)" + policy + R"(,"policy_error":"expected `=`","settings_approved":true})");
}

TEST(AutoCommitResultRecords, ReleaseCutKeepsEveryKey) {
    // The two cases swap which optionals are empty, so path, URL and error are each seen once as
    // text and once as null.
    EXPECT_EQ(to_json(ReleaseCutResult{"/r", "v1.2.0", true, "CHANGELOG.md", std::nullopt, "403 Forbidden"}),
              R"({"repo":"/r","tag":"v1.2.0","pushed":true,"changelog_path":"CHANGELOG.md","release_url":null,)"
              R"("release_error":"403 Forbidden"})");
    EXPECT_EQ(to_json(ReleaseCutResult{"/r", "v1", false, std::nullopt, "https://f/r/v1", std::nullopt}),
              R"({"repo":"/r","tag":"v1","pushed":false,"changelog_path":null,"release_url":"https://f/r/v1",)"
              R"("release_error":null})");
}

}  // namespace
}  // namespace qm::autocommit
