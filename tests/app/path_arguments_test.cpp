// Path arguments as the commands read them through the dispatcher: a repository is named by one
// spelling, and a path holding a NUL character is refused before anything uses it (the operating
// system and libgit2 read a path only up to the NUL, so it would silently name another place).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "dispatch_call.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

class PathArguments : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::canonical(env_.root());
        repo_ = std::make_unique<test::GitRepo>(base_ / "R");
        repo_->commit_file("a.txt", "one\n", "Start");
        repo_->write("a.txt", "two\n");
    }
    std::string r() const { return (base_ / "R").string(); }
    // A text that names R up to its NUL character and somewhere else after it.
    static std::string cut(const std::string& before) { return before + std::string(1, '\0') + "/elsewhere"; }

    test::TempEnv env_;
    fs::path base_;
    std::unique_ptr<test::GitRepo> repo_;
};

TEST_F(PathArguments, APathHoldingANulCharacterIsRefusedByEveryCommand) {
    const std::string repo = cut(r());
    const std::string file = cut("a.txt");
    const struct {
        const char* name;
        Json args;
        const char* key;
    } cases[] = {
        {"repo_status", {{"path", repo}}, "path"},
        {"repo_files", {{"path", repo}}, "path"},
        {"repo_log", {{"path", repo}, {"limit", 5}}, "path"},
        {"repo_branches", {{"path", repo}}, "path"},
        {"repo_refs", {{"path", repo}}, "path"},
        {"repo_stash_list", {{"path", repo}}, "path"},
        {"conflict_files", {{"path", repo}}, "path"},
        {"merge_state", {{"path", repo}}, "path"},
        {"repo_lfs_status", {{"path", repo}}, "path"},
        {"submodules_list", {{"path", repo}}, "path"},
        {"commit_graph_page", {{"path", repo}, {"all", false}, {"skip", 0}, {"limit", 5}, {"lanes", Json::array()}}, "path"},
        {"branches_for_all", {{"paths", {r(), repo}}}, "paths"},
        {"repo_meta_get", {{"path", repo}}, "path"},
        {"sec_policy_get_repo", {{"repo", repo}}, "repo"},
        {"forge_for_repo", {{"path", repo}}, "path"},
        {"repo_diff_file", {{"path", r()}, {"file", file}, {"staged", false}}, "file"},
        {"file_history", {{"path", r()}, {"file", file}}, "file"},
        {"repo_stage", {{"path", r()}, {"files", {file}}}, "files"},
        {"repo_view_file", {{"path", r()}, {"rel", file}}, "rel"},
        {"ide_git_editor_context", {{"repoPath", r()}, {"relPath", file}}, "relPath"},
        {"git_init", {{"req", {{"destination", cut((base_ / "new").string())}}}}, "req"},
        {"discover_repos", {{"roots", {repo}}, {"extras", Json::array()}, {"maxDepth", 1}}, "roots"},
        {"add_path", {{"extra", repo}}, "extra"},
    };
    for (const auto& c : cases) {
        auto answer = test::dispatch_call(c.name, c.args);
        EXPECT_FALSE(answer.ok) << c.name << ": " << answer.text;
        if (!answer.ok) {
            EXPECT_EQ(answer.value(), Json(fmt::format("invalid args `{}` for command `{}`: a path cannot contain a NUL "
                                                       "character",
                                                       c.key, c.name)));
        }
    }
    // Nothing was staged or made on the way.
    EXPECT_EQ(repo_->git({"diff", "--cached", "--name-only"}), "");
    EXPECT_FALSE(fs::exists(base_ / "new"));
}

// Other spellings of a repository reach the same repository and give its one spelling back.
TEST_F(PathArguments, OtherSpellingsNameTheSameRepository) {
    fs::create_directory_symlink(base_ / "R", base_ / "link");
    fs::create_directories(base_ / "x");
    const std::string spellings[] = {r() + "/", r() + "/.", r() + "//", (base_ / "x/../R").string(),
                                     (base_ / "link").string()};
    const Json status = test::call_result("repo_status", {{"path", r()}});
    for (const auto& spelling : spellings) {
        EXPECT_EQ(test::call_result("repo_status", {{"path", spelling}}), status) << spelling;
        auto branches = test::call_result("branches_for_all", {{"paths", {spelling}}});
        ASSERT_EQ(branches.size(), 1u) << spelling;
        EXPECT_EQ(branches[0]["path"], r()) << spelling;
    }
    // A destination not made yet is taken in the spelling it will have.
    auto made = test::call_result("git_init", {{"req", {{"destination", (base_ / "x/../new/./").string()}}}});
    EXPECT_EQ(made["path"], (base_ / "new").string());
    EXPECT_FALSE(fs::exists(base_ / "x/new"));
}

}  // namespace
}  // namespace qm
