// The graph and amend commands reached by name through the program's dispatcher (the headless
// driver), as the front end reaches them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "graph_fixture.hpp"
#include "invoke.hpp"

namespace qm::test {
namespace {
using Json = nlohmann::json;

TEST(GraphInvoke, TheThreeCommandsAnswerByName) {
    GraphRepo fx;
    auto page = invoke<Json>("commit_graph_page", {{"path", fx.path()}, {"all", false}, {"skip", 0}, {"limit", 3}, {"lanes", Json::array()}});
    ASSERT_EQ(page.exit_code, 0) << page.value;
    EXPECT_EQ(page.value["rows"].size(), 3u);
    EXPECT_EQ(page.value["head_oid"], fx.head());

    // main~1 is already part of HEAD, so nothing comes in, and the one commit HEAD has beyond it
    // is outgoing.
    auto preview = invoke<Json>("commit_graph_combine_preview", {{"path", fx.path()}, {"source", "main~1"}});
    ASSERT_EQ(preview.exit_code, 0) << preview.value;
    EXPECT_EQ(preview.value, Json::parse(R"({"source":"main~1","incoming":0,"outgoing":1,"up_to_date":true,)"
                                          R"("fast_forward":false,"conflicts":[]})"));

    // Read before the amend, to compare afterwards: an amend replaces the tip and keeps its
    // parent, whereas an ordinary commit on top would make HEAD~1 the old tip.
    const std::string parent = first_line(fx.repo().git({"rev-parse", "HEAD~1"}));
    auto amended = invoke<Json>("repo_commit_amend", {{"path", fx.path()}, {"message", "amended by name"}});
    ASSERT_EQ(amended.exit_code, 0) << amended.value;
    // fx.head() is evaluated after the amend, so the answer must be the id of the new tip.
    EXPECT_EQ(amended.value, Json(fx.head()));
    EXPECT_EQ(first_line(fx.repo().git({"log", "-1", "--format=%s%n%P"})), "amended by name");
    EXPECT_EQ(first_line(fx.repo().git({"rev-parse", "HEAD~1"})), parent);

    // A message of just a newline counts as empty.
    auto refused = invoke<Json>("repo_commit_amend", {{"path", fx.path()}, {"message", "\n"}});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.value, "invalid argument: commit message is empty");
}

}  // namespace
}  // namespace qm::test
