// The notebook comparison as written.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/insights/notebook_records.hpp"

namespace qm::insights {
namespace {

// Serialises hand-built NotebookDiff values and compares the whole JSON string, so a renamed key
// or a changed field order fails here, as does a dropped empty source or false flag.
TEST(NotebookRecords, WrittenInDeclarationOrder) {
    NotebookDiff diff{{{"changed", "code", "print(1)", "print(2)", false}, {"added", "markdown", "", "# T", false}},
                      false};
    EXPECT_EQ(records::to_json(diff),
              R"j({"cells":[{"kind":"changed","cell_type":"code","source_a":"print(1)","source_b":"print(2)",)j"
              R"j("identical":false},{"kind":"added","cell_type":"markdown","source_a":"","source_b":"# T",)j"
              R"j("identical":false}],"identical":false})j");
    // Without cells the array is still written, as [].
    EXPECT_EQ(records::to_json(NotebookDiff{{}, true}), R"({"cells":[],"identical":true})");
}

}  // namespace
}  // namespace qm::insights
