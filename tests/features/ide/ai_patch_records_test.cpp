// The file changes of an AI patch proposal as written.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "features/ide/ai_patch_records.hpp"

namespace qm::ide {
namespace {

TEST(AiPatchRecords, WrittenInDeclarationOrder) {
    AiPatchFileChange change{"src/a.php", "modify", "Adds a docblock.", "@@ -1 +1,2 @@\n",
                             {{"@@ -1 +1,2 @@", "+/** x */\n", 1, 1, 1, 0}}, {}, {"Touches a public API."}};
    EXPECT_EQ(records::to_json(change),
              R"({"rel_path":"src/a.php","change_type":"modify","summary":"Adds a docblock.",)"
              R"("diff":"@@ -1 +1,2 @@\n","hunks":[{"header":"@@ -1 +1,2 @@","diff":"+/** x */\n",)"
              R"("old_start_line":1,"new_start_line":1,"additions":1,"deletions":0}],"blockers":[],)"
              R"("warnings":["Touches a public API."]})");
}

}  // namespace
}  // namespace qm::ide
