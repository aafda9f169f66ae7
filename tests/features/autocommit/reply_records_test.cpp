// The replies of the policy-load and identity-apply commands: the policy is written whole beside
// a null error, and an identity without a name or email writes null.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/autocommit/reply_records.hpp"

namespace qm::autocommit {
namespace {

TEST(AutocommitReplyRecords, PolicyWholeBesideTheErrorAndNullIdentity) {
    const std::string loaded = records::to_json(PolicyLoadResult{});
    EXPECT_EQ(loaded, R"({"policy":)" + records::to_json(AutoCommitPolicy{}) + R"(,"error":null})");
    EXPECT_TRUE(loaded.starts_with(R"({"policy":{"commit_on_save":false,"debounce_ms":4000,)")) << loaded;

    PolicyLoadResult failed;
    failed.error = "toml parse error: expected a boolean";
    EXPECT_TRUE(records::to_json(failed).ends_with(R"(},"error":"toml parse error: expected a boolean"})"));

    EXPECT_EQ(records::to_json(AppliedIdentity{}), R"({"name":null,"email":null})");
    EXPECT_EQ(records::to_json(AppliedIdentity{"Amy", "a@x"}), R"({"name":"Amy","email":"a@x"})");
}

}  // namespace
}  // namespace qm::autocommit
