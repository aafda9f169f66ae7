// The analytics indexer's progress event payload as written.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/analytics/sync_progress_records.hpp"

namespace qm::analytics {
namespace {

TEST(SyncProgressRecords, WrittenInDeclarationOrder) {
    EXPECT_EQ(records::to_json(AnalyticsSyncProgress{"/r", 40, 100, "abc", true}),
              R"({"repo_path":"/r","indexed":40,"total_seen":100,"head_oid":"abc","is_initial":true})");
}

}  // namespace
}  // namespace qm::analytics
