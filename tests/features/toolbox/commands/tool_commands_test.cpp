// The code, release and infrastructure tools through the dispatcher, as the window calls them:
// arguments read in order and refused before any work, optional ones absent or null, the exact
// JSON of their records (keys in order, null for what is absent), and the error texts as they
// reach the window.
#include <filesystem>

#include <gtest/gtest.h>

#include "command_call.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;

class ToolCommands : public ::testing::Test {
protected:
    // The tree is a bare directory with one source line and no hooks, reports or indexes, so the
    // records below hold either that one match or the empty form of the answer.
    void SetUp() override {
        repo_ = (env_.root() / "repo").string();
        write_file(fs::path(repo_) / "src/a.ts", "const oldName = 1;\n");
    }
    TempEnv env_;
    std::string repo_;
};

TEST_F(ToolCommands, ArgumentsAreReadBeforeAnyWork) {
    // Repo and query are valid here, so the limit is the one thing left to refuse: a negative,
    // 2^32 (one past the largest unsigned 32-bit value), a string and a fraction. The call below
    // with 4294967295, the last value in range, has to succeed, which pins the upper bound from
    // both sides.
    for (const call::Json& limit : {call::Json(-1), call::Json(4294967296LL), call::Json("3"), call::Json(1.5)})
        EXPECT_NE(failure("code_plaintext_search", {{"repo", repo_}, {"query", "oldName"}, {"limit", limit}}), "");
    EXPECT_NE(failure("code_plaintext_search", {{"repo", repo_}, {"limit", 1}}), "");
    EXPECT_EQ(call("code_plaintext_search", {{"repo", repo_}, {"query", "oldName"}, {"limit", 4294967295LL}}).text,
              R"([{"file":"src/a.ts","line":1,"preview":"const oldName = 1;"}])");
    // The error test further down passes an empty array instead, which gets past this check and
    // reaches the one on the tool's name.
    EXPECT_NE(failure("codemod_run", {{"tool", "comby"}, {"repo", repo_}}), "") << "args is required, if empty";
    EXPECT_NE(failure("managed_git_hook_install", {{"repo", repo_}, {"hook", "pre-commit"}}), "");
}

TEST_F(ToolCommands, RecordsAsTheWindowReadsThem) {
    // The inner {repo_} becomes an array of one string: nlohmann turns a braced list into an
    // object only when its entries are all pairs that start with a string.
    const call::Json refactor = {{"repos", {repo_}}, {"find", "oldName"}, {"replace", "newName"}};
    // The path is pasted in unescaped, so the comparison needs a temporary path without quotes or
    // backslashes.
    const std::string change = R"([{"repo":")" + repo_ +
                               R"(","file":"src/a.ts","replacements":1,"sample_before":"const oldName = 1;","sample_after":"const newName = 1;"}])";
    EXPECT_EQ(call("multi_repo_refactor_preview", refactor).text, change);
    call::Json with_null = refactor;
    with_null["glob"] = nullptr;
    EXPECT_EQ(call("multi_repo_refactor_preview", with_null).text, change);
    // A pattern that src/a.ts does not match empties the result, which shows that glob is applied
    // and that null above really meant no filter.
    with_null["glob"] = "*.rs";
    EXPECT_EQ(call("multi_repo_refactor_preview", with_null).text, "[]");
    EXPECT_EQ(call("semver_advise", {{"current", "1.0.0"}, {"commits", call::Json::array()}}).text,
              R"({"current":"1.0.0","next_major":"2.0.0","next_minor":"1.1.0","next_patch":"1.0.1","recommended":"1.0.1","reason":"default patch bump"})");
    EXPECT_EQ(call("managed_git_hook_status", {{"repo", repo_}, {"hook", "pre-commit"}}).text,
              R"({"repo":")" + repo_ + R"(","hook":"pre-commit","installed":false,"managed":false,"content_preview":null})");
    EXPECT_EQ(call("code_intel_status", {{"repo", repo_}}).text,
              R"({"repo":")" + repo_ + R"(","lsif_files":[],"scip_files":[],"tantivy_index_path":null,"treesitter_supported":true})");
    EXPECT_EQ(call("test_impact", {{"repo", repo_}, {"changedFiles", call::Json::array()}}).text,
              R"({"changed_files":[],"suggested_tests":[],"method":"naming-heuristic"})");
    EXPECT_EQ(call("coverage_overlay", {{"repo", repo_}, {"file", "a.ts"}}).text,
              R"({"file":"a.ts","total_lines":0,"covered_lines":0,"uncovered_lines":[]})");
    EXPECT_EQ(call("ci_run_local", {{"kind", "github-actions"}, {"repo", repo_}, {"job", "b"}}).ok, false);
    EXPECT_EQ(call("iac_inspect", {{"repo", repo_}}).text, "[]");
    env_.set("RUSTC_WRAPPER", "/opt/bin/sccache");
    // A variable that is set but empty is reported as "", not as null.
    env_.set("BAZEL_DISK_CACHE_DIR", "");
    // PATH now names a directory this test never creates, so neither mold nor a scanner can be
    // found there, whatever the machine has installed. This must precede the calls that expect
    // none.
    env_.set("PATH", (env_.root() / "nothing").string());
    EXPECT_EQ(call("build_cache_status", {{"repo", repo_}}).text,
              R"({"repo":")" + repo_ + R"(","sccache_env":"/opt/bin/sccache","mold_present":false,"bazel_cache_dir":""})");
    env_.set("RUSTC_WRAPPER", "ccache");
    EXPECT_EQ(call("build_cache_status", {{"repo", repo_}}).value()["sccache_env"], nullptr);
    // The js delimiter is needed because the text itself contains )", which would end a plain raw
    // string.
    EXPECT_EQ(call("image_vuln_scan", {{"image", "alpine"}}).text,
              R"js({"image":"alpine","scanner":"none","stdout":"","stderr":"no scanner installed (trivy, grype, docker scout)","exit_code":null})js");
}

TEST_F(ToolCommands, ErrorTextsAsTheyReachTheWindow) {
    EXPECT_EQ(failure("multi_repo_refactor_apply", {{"repos", {repo_}}, {"find", ""}, {"replace", "x"}}),
              "invalid argument: find must not be empty");
    EXPECT_EQ(failure("ci_run_local", {{"kind", "github-actions"}, {"repo", repo_}, {"job", "b"}}),
              "invalid argument: this repository is not trusted; trust it before running its own definitions");
    EXPECT_EQ(failure("iac_run", {{"repo", repo_}, {"kind", "terraform-apply"}}), "invalid argument: unknown iac kind terraform-apply");
    EXPECT_EQ(failure("codemod_run", {{"tool", "grit"}, {"repo", repo_}, {"args", call::Json::array()}}),
              "invalid argument: unknown codemod tool grit");
    // The prefix alone is compared, since what follows is the regex engine's own wording for the
    // unclosed group.
    EXPECT_TRUE(failure("code_treesitter_search", {{"repo", repo_}, {"pattern", "("}, {"limit", 5}})
                    .starts_with("invalid argument: regex: "));
    // Joined to .git/hooks this name would resolve to .git/config. A command is given so that the
    // refusal is about the name and not about a missing argument.
    EXPECT_EQ(failure("managed_git_hook_install", {{"repo", repo_}, {"hook", "../config"}, {"command", "x"}}),
              "invalid argument: hook must be a file name inside .git/hooks: ../config");
}

}  // namespace
}  // namespace qm::test
