// The flow composer's check, the rules text's count, and commit lint: proposed commands, the
// managed pre-commit hook met by a real `git commit`, a hook of the user's left alone, runs cut
// off at their time limit, and proposed commands held back until confirmed.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/automation/smart/documents.hpp"
#include "features/automation/smart/lint.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::automation::smart {
namespace {
namespace fs = std::filesystem;

// Lets each case be written as JSON text, so the checks below work on a record read by the records
// layer.
FlowDoc doc(const char* json) { return records::from_json<FlowDoc>(json); }

TEST(FlowCheck, ProblemsComeInTheirOrder) {
    // The second case fixes the order: node kinds first, then the missing trigger or action, then
    // the edges, with `from` reported before `to`. Kinds are case-sensitive, so "Trigger" is
    // unknown and adds to neither count. The third case shows what is accepted: two nodes sharing
    // an id, and an edge from a node to itself.
    struct Case {
        const char* doc;
        std::vector<std::string> errors;
        std::uint64_t triggers, actions;
    } cases[] = {
        {R"({"name":"","nodes":[],"edges":[]})", {"flow must have at least one trigger node", "flow must have at least one action node"}, 0, 0},
        {R"({"name":"n","nodes":[{"id":"1","kind":"Trigger","label":""},{"id":"2","kind":"action","label":""}],"edges":[{"from":"x","to":"y"},{"from":"1","to":"2"}]})",
         {"unknown node kind: Trigger", "flow must have at least one trigger node", "edge from unknown node: x", "edge to unknown node: y"}, 0, 1},
        {R"({"name":"n","nodes":[{"id":"1","kind":"trigger","label":""},{"id":"1","kind":"action","label":""}],"edges":[{"from":"1","to":"1"}]})", {}, 1, 1},
    };
    for (const auto& c : cases) {
        const FlowValidation v = validate_flow_doc(doc(c.doc));
        // Whole vectors are compared, so a changed order, a changed wording or an extra error each
        // fails the case.
        EXPECT_EQ(v.errors, c.errors) << c.doc;
        EXPECT_EQ(v.valid, c.errors.empty());
        EXPECT_EQ(v.trigger_count, c.triggers);
        EXPECT_EQ(v.action_count, c.actions);
    }
}

TEST(FlowCheck, AFlowWithProblemsIsStoredAsItIs) {
    test::TempEnv env;
    EXPECT_FALSE(flow_composer_get("/r"));
    // A lone condition node is neither a trigger nor an action, so this flow cannot be valid.
    const FlowDoc lacking = doc(R"({"name":"n","nodes":[{"id":"1","kind":"condition","label":"l","x":1.5}],"edges":[]})");
    // The setter returns its verdict and stores the flow anyway. The read that follows must give
    // back an equal document, not an empty optional.
    EXPECT_FALSE(flow_composer_set("/r", lacking).valid);
    EXPECT_EQ(flow_composer_get("/r"), lacking);
    flow_composer_clear("/r");
    EXPECT_FALSE(flow_composer_get("/r"));
}

TEST(RulesText, CountsRulesOfEitherLayout) {
    // A TOML text counts its `[[rules]]` tables or the elements of a `rules` array, whatever their
    // types. In a YAML text a top-level `rules:` key limits the count to its own list, so the item
    // under `other:` is left out and the result is 1. Without that key the items of another list
    // count, which gives `steps:` its 3. A dash makes an item only when a space follows: `-a`, a
    // bare `-` and a dash before a tab give 0.
    struct Case {
        const char* text;
        std::uint64_t count;
    } cases[] = {
        {"", 0},
        {" \n \n", 0},
        {"[[rules]]\nname = \"a\"\n[[rules]]\nname = \"b\"\n", 2},
        {"rules = [1, \"two\", { three = 3 }]\n", 3},
        {"title = \"x\"\n# - not a rule\n", 0},
        {"# only a comment\n", 0},
        {"rules:\n  - name: a\n    when: x\n  - name: b\n    when: y\n", 2},
        {"rules:\n  - a\nother:\n  - b\n", 1},
        {"rules:\n# a comment\n  - a\n", 1},
        {"steps:\n  - a\n  - b\n  - c\n", 3},
        {"rules: []\n", 0},
        {"rules:\r\n  - a\r\n  - b\r\n", 2},
        {"rules:\n  -a\n  -\n  -\tb\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(count_rules_yaml(c.text), c.count) << c.text;
    test::TempEnv env;
    // Reading a repository that has no stored text gives an empty report, not an error.
    EXPECT_EQ(rules_yaml_get("/r"), (RulesYamlReport{"", std::nullopt, 0}));
    // Text that cannot be counted is still stored, character for character, with a count of 0.
    EXPECT_EQ(rules_yaml_set("/r", "odd: [").rule_count, 0u);
    EXPECT_EQ(rules_yaml_get("/r").yaml, "odd: [");
}

class Lint : public ::testing::Test {
protected:
    void SetUp() override {
        // `canonical` resolves links in the temporary root, so the repository path the tests use
        // is the real one.
        repo_ = std::make_unique<test::GitRepo>(fs::canonical(env_.root()) / "repo");
        repo_->commit_file("a.txt", "a", "first");
    }
    std::string path() const { return repo_->path().string(); }
    // Spelled out here instead of asking `git_hook_path`, so the tests check on their own where
    // the hook lands.
    fs::path hook() const { return repo_->path() / ".git" / "hooks" / "pre-commit"; }
    // Returns git's result, so a refused commit can be examined. The content must differ from what
    // is committed: with nothing to commit git also exits non-zero, which would look like a
    // refusal by the hook.
    test::CommandResult commit(const std::string& content) {
        repo_->write("a.txt", content);
        repo_->git({"add", "a.txt"});
        return repo_->git_result({"commit", "-q", "-m", "change"});
    }
    // Declared before `repo_`, so it is destroyed after it and the repository object never
    // outlives its environment.
    test::TempEnv env_;
    std::unique_ptr<test::GitRepo> repo_;
};

TEST_F(Lint, CommandsAreProposedByTheFirstManifestThatApplies) {
    using Pair = std::pair<std::optional<std::string>, std::optional<std::string>>;
    // The pair holds the lint command, then the fixing command. A package.json that parses but has
    // no lint scripts ends the search, so the Cargo.toml beside it proposes nothing. One that
    // cannot be parsed is passed over, and Cargo.toml then supplies both commands.
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        Pair detected;
    } cases[] = {
        {{}, {}},
        {{{"package.json", R"({"scripts":{"lint":"eslint .","lint:fix":"eslint --fix ."}})"}}, {"npm run lint", "npm run lint:fix"}},
        {{{"package.json", R"({"scripts":{"lint:fix":"x"}})"}}, {std::nullopt, "npm run lint:fix"}},
        {{{"package.json", R"({"name":"x"})"}, {"Cargo.toml", ""}}, {}},
        {{{"package.json", "\xff\xfe"}, {"Cargo.toml", ""}}, {"cargo clippy --no-deps", "cargo clippy --fix --allow-staged --allow-dirty"}},
        {{{"pyproject.toml", ""}}, {"ruff check .", "ruff check --fix ."}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh folder per case keeps one case's manifests from being detected in the next.
        const fs::path dir = env_.root() / ("m" + std::to_string(n++));
        fs::create_directories(dir);
        for (const auto& [name, text] : c.files) test::write_file(dir / name, text);
        EXPECT_EQ(detect_lint_commands(dir.string()), c.detected) << dir;
    }
}

TEST_F(Lint, TheManagedHookGuardsARealCommit) {
    // The leading spaces and the final newline are deliberate: they show how the command is
    // carried into the script.
    const CommitLintSettings on = commit_lint_set(path(), true, "  grep -q good a.txt || { echo 'lint: bad' >&2; exit 1; }\n", std::nullopt, false);
    EXPECT_TRUE(on.enabled);
    const std::string script = test::read_file(hook());
    EXPECT_NE(script.find("# managed by quillmoor (build_test::format)\n# Hook: pre-commit\n"), std::string::npos);
    // The command's leading spaces survive, while its own final newline becomes a space before the
    // newline that ends the script.
    EXPECT_TRUE(script.ends_with("set -e\n  grep -q good a.txt || { echo 'lint: bad' >&2; exit 1; } \n")) << script;
    // Git ignores a hook that is not executable, so the mode matters. The mask drops the set-id
    // and sticky bits from the comparison.
    EXPECT_EQ(fs::status(hook()).permissions() & fs::perms::all, static_cast<fs::perms>(0755));

    // The file holds no "good", so `grep` fails, the braces print the message and exit 1, and git
    // abandons the commit.
    const auto refused = commit("bad");
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_NE(refused.err.find("lint: bad"), std::string::npos);
    // The variable reaches the hook through git's environment. It is unset before the last commit,
    // so that one passes because `grep` finds "good" and not because the hook was skipped.
    env_.set("QVX_SKIP_HOOKS", "1");
    EXPECT_EQ(commit("still bad").exit_code, 0);
    env_.set("QVX_SKIP_HOOKS", std::nullopt);
    EXPECT_EQ(commit("good").exit_code, 0);

    // Switching off removes the managed hook, and passing no command clears the stored one as
    // well.
    commit_lint_set(path(), false, std::nullopt, std::nullopt, false);
    EXPECT_FALSE(fs::exists(hook()));
    EXPECT_FALSE(load_commit_lint_settings(path()).command);
}

TEST_F(Lint, AHookOfTheUsersOwnIsLeftAlone) {
    fs::create_directories(hook().parent_path());
    // This script lacks the "managed by" line that the managed hook carries.
    test::write_file(hook(), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(test::error_of([&] { (void)commit_lint_set(path(), true, "true", std::nullopt, false); }),
              "invalid argument: pre-commit hook exists and was not created by Quillmoor. Refusing to overwrite. Pass "
              "overwrite_user_hook=true to replace it.");
    // The refusal must leave the settings unsaved, or lint would read as enabled with no managed
    // hook behind it.
    EXPECT_FALSE(load_commit_lint_settings(path()).enabled);
    // Switched on by other means, switching off meets the same refusal and keeps it on.
    change_repo_smart_rules(path(), [](RepoPolicyStore& r) { r.lint_enabled = true; });
    EXPECT_EQ(test::error_of([&] { (void)commit_lint_set(path(), false, std::nullopt, std::nullopt, false); }),
              "invalid argument: pre-commit hook was not created by Quillmoor. Refusing to delete it.");
    EXPECT_TRUE(load_commit_lint_settings(path()).enabled);
    EXPECT_EQ(test::read_file(hook()), "#!/bin/sh\nexit 0\n");
    // A link in place of the hooks folder is not written through.
    fs::remove_all(hook().parent_path());
    fs::create_directories(env_.root() / "elsewhere");
    fs::create_directory_symlink(env_.root() / "elsewhere", hook().parent_path());
    // The refusal holds even with the last argument true, and the emptiness check below shows that
    // nothing was written through the link before the error.
    EXPECT_NE(test::error_of([&] { install_managed_format_hook(path(), "pre-commit", "true", true); }).find("symbolic link"),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(env_.root() / "elsewhere"));
    // Bareness is checked before support, so a name with ".." gets the first error even without a
    // slash. Matching is case-sensitive, and `post-merge` is refused although git itself knows
    // that hook.
    struct Name {
        const char* name;
        const char* error;
    } names[] = {{"../x", "invalid argument: hook name must be bare (e.g. pre-commit)"},
                 {"pre-commit..", "invalid argument: hook name must be bare (e.g. pre-commit)"},
                 {"Pre-Commit", "invalid argument: unsupported hook: Pre-Commit"},
                 {"post-merge", "invalid argument: unsupported hook: post-merge"}};
    for (const auto& n : names) EXPECT_EQ(test::error_of([&] { (void)git_hook_path(path(), n.name); }), n.error);
}

TEST_F(Lint, RunsReportTheirOutputAndAreCutOffAtTheirLimit) {
    // Having nothing to run is reported in the result and not thrown.
    EXPECT_EQ(commit_lint_run(path(), false).stderr, "no lint command configured or detected");
    // Both commands are stored with lint switched off, and the runs below still use them. The
    // shell's `printf` turns `\377` into the byte 0xFF, which is never valid in UTF-8; the output
    // must carry the replacement character, bytes EF BF BD, in its place.
    commit_lint_set(path(), false, "printf 'bad \\377\\n'; exit 1", "echo fixed", false);
    const CommitLintRunResult failed = commit_lint_run(path(), false);
    EXPECT_TRUE(failed.ran);
    EXPECT_FALSE(failed.passed);
    EXPECT_EQ(failed.stdout, "bad \xEF\xBF\xBD\n");
    EXPECT_TRUE(failed.quickfix_offered);
    EXPECT_EQ(commit_lint_quickfix(path(), false).stdout, "fixed\n");

    // The limit is shared by later runs, so it is put back right after the one run that needs it,
    // ahead of the expectations.
    set_shell_time_limit(std::chrono::milliseconds(300));
    // The background `sleep` inherits the shell's output, so ending the shell alone would leave
    // that output open for up to 30 seconds.
    commit_lint_set(path(), false, "sleep 30 & sleep 30", std::nullopt, false);
    const CommitLintRunResult hung = commit_lint_run(path(), false);
    set_shell_time_limit(std::chrono::minutes(10));
    EXPECT_FALSE(hung.passed);
    EXPECT_NE(hung.stderr.find("was stopped after"), std::string::npos);

    // Settings can be saved for a folder that does not exist while lint is off; the failure comes
    // only when the command is started there.
    commit_lint_set((env_.root() / "gone").string(), false, "true", std::nullopt, false);
    EXPECT_EQ(test::error_of([&] { (void)commit_lint_run((env_.root() / "gone").string(), false); }).rfind("spawn failed: ", 0), 0u);
}

TEST_F(Lint, AProposedCommandRunsOnlyOnceConfirmed) {
    test::write_file(repo_->path() / "package.json", R"({"scripts":{"lint":"x"}})");
    // No command is stored, so the run would fall back to the one proposed by package.json, and
    // that needs consent first.
    const std::string asked = test::error_of([&] { (void)commit_lint_run(path(), false); });
    EXPECT_NE(asked.find("Confirm it before it runs here."), std::string::npos) << asked;
    EXPECT_NE(test::error_of([&] { (void)commit_lint_set(path(), true, std::nullopt, std::nullopt, false); }).find("Confirm it"),
              std::string::npos);
    // The refused switch-on must not have installed a hook.
    EXPECT_FALSE(fs::exists(hook()));
    // The last argument gives the confirmation. The proposed command goes into the hook but is not
    // stored as the user's own, so `command` stays empty and `detected_command` names it.
    const CommitLintSettings confirmed = commit_lint_set(path(), true, std::nullopt, std::nullopt, true);
    EXPECT_FALSE(confirmed.command);
    EXPECT_EQ(confirmed.detected_command, "npm run lint");
    EXPECT_NE(test::read_file(hook()).find("\nnpm run lint\n"), std::string::npos);
    // With the manifest gone there is nothing to propose, so the all-blank command below has no
    // fallback and counts as no command.
    fs::remove(repo_->path() / "package.json");
    commit_lint_set(path(), false, std::nullopt, std::nullopt, false);
    EXPECT_EQ(test::error_of([&] { (void)commit_lint_set(path(), true, "   ", std::nullopt, false); }),
              "invalid argument: No lint command was found for this repository. Type one first.");
}

}  // namespace
}  // namespace qm::automation::smart
