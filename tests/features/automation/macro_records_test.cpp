// A played macro's result as written.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/automation/macro_records.hpp"

namespace qm::automation {
namespace {

// One log entry has an error and the other has none, which pins that a missing error is written as
// null and not dropped.
TEST(MacroRecords, WrittenInDeclarationOrderWithNullErrors) {
    // The values are given by position, so reordering the fields of the result or of a log entry
    // shows up as a mismatch in the text below.
    MacroPlayResult r{"run1", "release", 10, 20, false, 1, 1,
                      {{0, "fetch", "git", true, "ok", std::nullopt}, {1, "push", "git", false, "", "rejected"}},
                      {{"n", 3}, {"tag", "v1"}}, "step 1 failed"};
    EXPECT_EQ(records::to_json(r),
              R"({"run_id":"run1","workflow_name":"release","started_ts":10,"finished_ts":20,"success":false,)"
              R"("steps_ok":1,"steps_failed":1,"log":[{"idx":0,"name":"fetch","kind":"git","success":true,)"
              R"("output":"ok","error":null},{"idx":1,"name":"push","kind":"git","success":false,"output":"",)"
              R"("error":"rejected"}],"vars":{"n":3,"tag":"v1"},"error":"step 1 failed"})");
}

}  // namespace
}  // namespace qm::automation
