// The discovery command, run as the front end runs it: through the headless driver.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "git_repo.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
using Json = nlohmann::ordered_json;

using Answer = Invoked<Json>;
using DiscoverCommands = InvokeTest;

TEST_F(DiscoverCommands, DiscoverReposTakesItsThreeArguments) {
    GitRepo(base_ / "b-repo");
    GitRepo(base_ / "group/A-repo");
    // A depth of 2 is the least that reaches group/A-repo, since group itself is level 1. A-repo
    // is expected first although it was made second and its path sorts after b-repo: the order
    // goes by name.
    Answer found = invoke("discover_repos", {{"roots", {base_.string()}}, {"extras", Json::array()}, {"maxDepth", 2}});
    ASSERT_EQ(found.exit_code, 0) << found.value;
    EXPECT_EQ(found.value, Json::parse(R"([{"path":")" + (base_ / "group/A-repo").string() + R"(","name":"A-repo","parent":")" +
                                       (base_ / "group").string() + R"("},{"path":")" + (base_ / "b-repo").string() +
                                       R"(","name":"b-repo","parent":")" + base_.string() + R"("}])"));
    // Zero is a valid depth, and empty lists give an empty array, not an error or null.
    EXPECT_EQ(invoke("discover_repos", {{"roots", Json::array()}, {"extras", Json::array()}, {"maxDepth", 0}}).value,
              Json::array());
    // Each row spoils one argument and keeps the others valid, so the message must name that one.
    // The -1 is an integer but lies below the range of u32, while the plain string fails on its
    // type.
    struct Case {
        Json args;
        std::string error;
    } cases[] = {
        {{{"roots", Json::array()}, {"extras", Json::array()}},
         "invalid args `maxDepth` for command `discover_repos`: command discover_repos missing required key maxDepth"},
        {{{"roots", Json::array()}, {"extras", Json::array()}, {"maxDepth", -1}},
         "invalid args `maxDepth` for command `discover_repos`: invalid value: integer `-1`, expected u32"},
        {{{"roots", "/src"}, {"extras", Json::array()}, {"maxDepth", 1}},
         "invalid args `roots` for command `discover_repos`: invalid type: string \"/src\", expected a sequence"},
    };
    for (const auto& c : cases) {
        // A refused call carries its message in value, as a JSON string in place of the array.
        Answer a = invoke("discover_repos", c.args);
        EXPECT_EQ(a.exit_code, 1);
        EXPECT_EQ(a.value, c.error);
    }
}

}  // namespace
}  // namespace qm::test
