// The submodule commands as the front end calls them: the argument lists they hand to git, their
// refusals, and their effect on real repositories checked with git. (Their road to git, shared
// with the large-file storage commands, is checked in tests/features/repo/lfs/commands.)
#include <gtest/gtest.h>

#include "capture.hpp"
#include "core/error/app_error.hpp"
#include "git/submodule.hpp"
#include "features/repo/clone/commands/submodule_commands.hpp"
#include "git_command_call.hpp"
#include "submodule_fixture.hpp"

namespace qm::repo::commands {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Args = std::vector<std::string>;
using git::submodule_add_args;
using git::submodule_deinit_args;
using git::submodule_sync_args;
using git::submodule_update_args;
using test::call_body;
using test::git_output;
using test::GitRepo;
using test::refusal;
using test::SubmoduleRepos;
using test::TempDir;
using test::trim_line;

TEST(SubmoduleArgs, OperandsFollowTheSeparatorExactlyAsReceived) {
    const std::optional<std::string> none;
    const struct {
        Args got, want;
    } cases[] = {
        {submodule_add_args("u", "t", none), {"submodule", "add", "--", "u", "t"}},
        {submodule_add_args("u", "t", ""), {"submodule", "add", "--", "u", "t"}},
        {submodule_add_args("u", "t", "  "), {"submodule", "add", "--", "u", "t"}},
        {submodule_add_args(" u ", "t", "dev"), {"submodule", "add", "-b", "dev", "--", " u ", "t"}},
        {submodule_update_args("", true, true), {"submodule", "update", "--init", "--recursive"}},
        {submodule_update_args("lib", false, false), {"submodule", "update", "--", "lib"}},
        {submodule_update_args(" ", false, true), {"submodule", "update", "--recursive", "--", " "}},
        {submodule_sync_args("lib"), {"submodule", "sync", "--recursive", "--", "lib"}},
        {submodule_sync_args(""), {"submodule", "sync", "--recursive"}},
        {submodule_deinit_args("lib", false), {"submodule", "deinit", "--", "lib"}},
        {submodule_deinit_args("lib", true), {"submodule", "deinit", "--force", "--", "lib"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SubmoduleArgs, BlankAndOptionLikeValuesAreRefused) {
    const std::optional<std::string> none;
    const struct {
        std::function<void()> f;
        std::string text;
    } cases[] = {
        {[&] { submodule_add_args(" ", "", none); }, "invalid argument: submodule URL is empty"},
        {[&] { submodule_add_args("u", " \t", none); }, "invalid argument: submodule target path is empty"},
        {[&] { submodule_deinit_args("  ", true); }, "invalid argument: submodule name is empty"},
        {[&] { submodule_add_args("u", "-t", none); }, "invalid argument: submodule target path must not start with '-'"},
        {[&] { submodule_add_args("u", "t", "--track"); }, "invalid argument: submodule branch must not start with '-'"},
        {[&] { submodule_update_args("--checkout", false, false); },
         "invalid argument: submodule name must not start with '-'"},
        {[&] { submodule_sync_args("-q"); }, "invalid argument: submodule name must not start with '-'"},
        {[&] { submodule_deinit_args("--all", false); }, "invalid argument: submodule name must not start with '-'"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.f), c.text);
}

TEST(SubmoduleCommands, ListAnswersTheRecordsAndAnEmptyArray) {
    SubmoduleRepos fx;
    auto answer = call_body("submodules_list", &submodules_list, {{"path", fx.super.path().string()}});
    ASSERT_TRUE(answer.ok) << answer.value;
    ASSERT_EQ(answer.value.size(), 1u);
    const Json& rec = answer.value[0];
    EXPECT_EQ(rec["name"], "deps/lib");
    EXPECT_EQ(rec["status"], "unchanged");
    EXPECT_EQ(rec["working_oid"], fx.lib_first);
    EXPECT_TRUE(rec["branch"].is_null());

    TempDir dir;
    GitRepo plain(dir.path() / "plain");
    auto empty = call_body("submodules_list", &submodules_list, {{"path", plain.path().string()}});
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.value, Json::array());

    auto missing = call_body("submodules_list", &submodules_list, {{"path", (dir.path() / "none").string()}});
    EXPECT_FALSE(missing.ok);
}

TEST(SubmoduleCommands, AddWithBranchThenSetBranchAndDeinit) {
    SubmoduleRepos fx;
    const std::string path = fx.super.path().string();
    TempDir other_dir;
    GitRepo other(other_dir.path() / "other");
    other.commit_file("b", "b\n", "other");
    other.git({"branch", "stable"});

    Json added = git_output("submodule_add", &submodule_add,
                            {{"path", path}, {"url", other.path().string()}, {"targetPath", "deps/other"}, {"branch", "stable"}});
    EXPECT_EQ(added["exit_code"], 0) << added;
    EXPECT_EQ(test::git_submodule_status(fx.super).at("deps/other").state, ' ');
    EXPECT_EQ(trim_line(fx.super.git({"config", "-f", ".gitmodules", "submodule.deps/other.branch"})), "stable");

    // Adding over an existing path fails in git; the call still answers git's output.
    Json again = git_output("submodule_add", &submodule_add,
                            {{"path", path}, {"url", other.path().string()}, {"targetPath", "deps/other"}});
    EXPECT_NE(again["exit_code"], 0);
    EXPECT_FALSE(again["stderr"].get<std::string>().empty());

    auto set = call_body("submodule_set_branch", &submodule_set_branch, {{"path", path}, {"name", "deps/lib"}, {"branch", "main"}});
    ASSERT_TRUE(set.ok) << set.value;
    EXPECT_TRUE(set.value.is_null());
    EXPECT_EQ(trim_line(fx.super.git({"config", "--get", "submodule.deps/lib.branch"})), "main");
    auto cleared = call_body("submodule_set_branch", &submodule_set_branch, {{"path", path}, {"name", "deps/lib"}, {"branch", ""}});
    EXPECT_TRUE(cleared.ok && cleared.value.is_null());
    EXPECT_NE(fx.super.git_result({"config", "--get", "submodule.deps/lib.branch"}).exit_code, 0);

    // A dirty submodule is kept unless forced.
    test::write_file(fx.sub_dir() / "a.txt", "local edit\n");
    Json kept = git_output("submodule_deinit", &submodule_deinit, {{"path", path}, {"name", "deps/lib"}, {"force", false}});
    EXPECT_NE(kept["exit_code"], 0);
    EXPECT_EQ(test::git_submodule_status(fx.super).at("deps/lib").state, ' ');
    Json forced = git_output("submodule_deinit", &submodule_deinit, {{"path", path}, {"name", "deps/lib"}, {"force", true}});
    EXPECT_EQ(forced["exit_code"], 0) << forced;
    EXPECT_EQ(test::git_submodule_status(fx.super).at("deps/lib").state, '-');
    auto list = call_body("submodules_list", &submodules_list, {{"path", path}});
    EXPECT_EQ(list.value[0]["status"], "needs_init");
}

TEST(SubmoduleCommands, UpdateInitialisesAndSyncCopiesTheChangedUrl) {
    SubmoduleRepos fx;
    GitRepo clone = fx.clone_super("clone");
    const std::string path = clone.path().string();
    ASSERT_EQ(test::git_submodule_status(clone).at("deps/lib").state, '-');

    Json updated = git_output("submodule_update", &submodule_update,
                              {{"path", path}, {"name", ""}, {"init", true}, {"recursive", true}});
    EXPECT_EQ(updated["exit_code"], 0) << updated;
    EXPECT_EQ(updated["command"], "git submodule update --init --recursive");
    auto line = test::git_submodule_status(clone).at("deps/lib");
    EXPECT_EQ(line.state, ' ');
    EXPECT_EQ(line.oid, fx.lib_first);

    // The project moves its submodule to another address; sync carries it into .git/config.
    TempDir mirror_dir;
    const fs::path mirror = mirror_dir.path() / "mirror";
    ASSERT_EQ(test::run_command({"git", "clone", "-q", "--bare", fx.lib.path().string(), mirror.string()}).exit_code, 0);
    clone.git({"config", "-f", ".gitmodules", "submodule.deps/lib.url", mirror.string()});
    Json synced = git_output("submodule_sync", &submodule_sync, {{"path", path}, {"name", "deps/lib"}});
    EXPECT_EQ(synced["exit_code"], 0) << synced;
    EXPECT_EQ(trim_line(clone.git({"config", "--get", "submodule.deps/lib.url"})), mirror.string());
    auto sub_remote = test::run_command({"git", "-C", (clone.path() / "deps/lib").string(), "remote", "get-url", "origin"});
    EXPECT_EQ(trim_line(sub_remote.out), mirror.string());
}

}  // namespace
}  // namespace qm::repo::commands
