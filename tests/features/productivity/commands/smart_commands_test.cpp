// Smart-file touches, launcher URLs over real repositories and the snippet library, through the
// headless driver.
#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "suite_driver.hpp"

namespace qm::test {
namespace {

using SmartCommands = SuiteDriver;
namespace fs = std::filesystem;

// The requests of one batch are answered in order, so r[3] and r[4] see all three touches. A limit
// of 0 still returns both files, so it does not mean "none". The repository is matched by its
// exact text: "/r/" finds nothing recorded under "/r".
TEST_F(SmartCommands, TouchesAreCountedAndSuggested) {
    auto r = serve({
        {"smart_file_touch", {{"repoPath", "/r"}, {"relPath", "a.rs"}}},
        {"smart_file_touch", {{"repoPath", "/r"}, {"relPath", "b.rs"}}},
        {"smart_file_touch", {{"repoPath", "/r"}, {"relPath", "b.rs"}}},
        {"smart_file_suggest", {{"repoPath", "/r"}, {"limit", 0}}},
        {"smart_file_suggest", {{"repoPath", "/r/"}, {"limit", 0}}},
    });
    EXPECT_EQ(r[0].value, nullptr);
    ASSERT_EQ(r[3].value.size(), 2u);
    EXPECT_EQ(r[3].value[0]["rel_path"], "b.rs");
    EXPECT_EQ(r[3].value[0]["touches"], 2);
    EXPECT_NEAR(r[3].value[0]["score"].get<double>(), 2.0, 1e-3);
    EXPECT_EQ(r[3].value[1]["rel_path"], "a.rs");
    EXPECT_TRUE(r[4].value.empty());
    // Three touches leave two records, because a repeated touch raises the count of its own file
    // instead of adding an entry.
    EXPECT_EQ(suite()["smart_touches"].size(), 2u);
}

TEST_F(SmartCommands, LauncherTemplatesAreFilledFromTheRepository) {
    const fs::path root = fs::canonical(env_.root());
    GitRepo app(root / "app");
    std::string id = app.commit_file("a.txt", "a\n", "first");
    while (!id.empty() && id.back() == '\n') id.pop_back();
    // With no commit there is no branch or commit to fill in, so both placeholders stay in the
    // address, as they do for a plain folder.
    GitRepo empty(root / "empty");
    GitRepo detached(root / "detached");
    std::string did = detached.commit_file("a.txt", "a\n", "first");
    detached.git({"checkout", "-q", "--detach"});
    while (!did.empty() && did.back() == '\n') did.pop_back();
    fs::create_directories(root / "plain");

    // {repo} stands twice to show that each occurrence is replaced. {Repo} and {sha} are not known
    // names and must come through untouched.
    const std::string tpl = "https://x/{repo}/{branch}/{commit}/{Repo}/{sha}/{repo}";
    const struct {
        std::string repo;
        std::string expected;
    } cases[] = {
        {(root / "app").string(), "https://x/app/main/" + id + "/{Repo}/{sha}/app"},
        {(root / "app").string() + "/", "https://x/app/main/" + id + "/{Repo}/{sha}/app"},
        {(root / "detached").string(), "https://x/detached/HEAD/" + did + "/{Repo}/{sha}/detached"},
        {(root / "empty").string(), "https://x/empty/{branch}/{commit}/{Repo}/{sha}/empty"},
        {(root / "plain").string(), "https://x/plain/{branch}/{commit}/{Repo}/{sha}/plain"},
        {"/", "https://x///{branch}/{commit}/{Repo}/{sha}//"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value("launcher_url_resolve", {{"urlTemplate", tpl}, {"repoPath", c.repo}}), c.expected) << c.repo;
    // A folder named after a placeholder is expanded too.
    GitRepo odd(root / "{branch}");
    // {repo} is filled in before {branch}: "{repo}" becomes "{branch}", which then becomes "main".
    // The commit is needed for the branch to resolve.
    odd.commit_file("a.txt", "a\n", "first");
    EXPECT_EQ(value("launcher_url_resolve", {{"urlTemplate", "{repo}"}, {"repoPath", (root / "{branch}").string()}}),
              "main");
}

TEST_F(SmartCommands, SnippetsAreUpsertedAndRemovedById) {
    Json snippet = {{"id", ""}, {"title", "t"}, {"language", "sh"}, {"body", "ls"}, {"tags", {"b", "a", "b"}},
                    {"created_ts", 1}, {"updated_ts", 2}};
    Json first = value("snippet_library_upsert", {{"snippet", snippet}});
    // An empty id marks a new snippet: it gets a generated id, and the sent times 1 and 2 give way
    // to one common time.
    EXPECT_TRUE(is_uuid_v4(first["id"]));
    EXPECT_EQ(first["created_ts"], first["updated_ts"]);
    EXPECT_EQ(first["tags"], Json::array({"b", "a", "b"}));
    // An id that is not in the library yet is still inserted, but with its id and created_ts as
    // sent.
    snippet["id"] = "kept";
    auto r = serve({
        {"snippet_library_upsert", {{"snippet", snippet}}},
        {"snippet_library_remove", {{"id", "none"}}},
        {"snippet_library_list", {}},
    });
    EXPECT_EQ(r[0].value["created_ts"], 1);
    EXPECT_EQ(r[1].value, nullptr);
    ASSERT_EQ(r[2].value.size(), 2u);
    EXPECT_EQ(r[2].value[0], first);
    EXPECT_EQ(r[2].value[1]["id"], "kept");
    Json no_updated = snippet;
    no_updated.erase("updated_ts");
    EXPECT_NE(error("snippet_library_upsert", {{"snippet", no_updated}}).find("missing field `updated_ts`"),
              std::string::npos);
    ASSERT_TRUE(call("snippet_library_remove", {{"id", first["id"]}}).ok);
    EXPECT_EQ(value("snippet_library_list").size(), 1u);
}

}  // namespace
}  // namespace qm::test
