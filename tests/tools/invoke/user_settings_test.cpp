// The program's readers of git's output driven as a user drives them, under a user's ~/.gitconfig
// that changes what git prints, or started with git's variables of another run in the environment
// (from a hook, an alias, a rebase's exec line): each answer, and each write, must be the one the
// same command gives on an identical copy of the repository without them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "git_repo.hpp"
#include "hostile_gitconfig.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A small history as users have them: an author and subjects outside ASCII, a file named outside
// ASCII, a rename, a signed commit, tags, a branch, a remote, a stash and changes left in the
// work tree. Every commit is two days old, so relative dates read alike in both runs.
void build_history(TempEnv& env, const fs::path& root) {
    const auto when = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch() - std::chrono::hours(49))
                          .count();
    const std::string date = "@" + std::to_string(when) + " +0000";
    env.set("GIT_AUTHOR_DATE", date);
    env.set("GIT_COMMITTER_DATE", date);
    GitRepo repo(root / "repo");
    repo.git({"config", "user.name", "Jöns Ünal"});
    repo.write("a.txt", "one\ntwo\nthree\n");
    repo.write("café.txt", "héllo\n");
    repo.write("sub/s.txt", "s\n");
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "Erste Änderung"});
    repo.git({"tag", "-a", "v1.2", "-m", "v1.2"});
    repo.commit_file("a.txt", "one\ntwo\nthree\nfour\n", "Zweite für a");
    repo.commit_file("a.txt", "one\ntwo\nthree\nfour\nfive\n", "Dritte für a");
    repo.git({"mv", "a.txt", "b.txt"});
    repo.git({"commit", "-q", "-m", "Umbenennen"});
    repo.git({"tag", "v1.10"});
    repo.git({"branch", "feature"});
    ASSERT_EQ(run_command({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (root / "key").string()}).exit_code, 0);
    repo.write("café.txt", "héllo\nx\n");
    repo.git({"-c", "gpg.format=ssh", "-c", "user.signingkey=" + (root / "key.pub").string(), "commit", "-q", "-S",
              "-a", "-m", "Café signiert"});
    GitRepo origin(root / "origin.git", true);
    repo.git({"remote", "add", "origin", origin.path().string()});
    repo.git({"push", "-q", "-u", "origin", "main", "feature", "--tags"});
    repo.write("sub/s.txt", "s\nstash\n");
    repo.git({"stash", "push", "-q", "-m", "Zwischenstand über s"});
    repo.write("b.txt", "one\ntwo\nthree\nfour\ndirty\n");
    repo.write("neü.txt", "new\n");
    env.set("GIT_AUTHOR_DATE", std::nullopt);
    env.set("GIT_COMMITTER_DATE", std::nullopt);
}

class UserGitSettingsTest : public InvokeTest {
protected:
    void SetUp() override {
        InvokeTest::SetUp();
        // git reads the user's settings from HOME (and XDG_CONFIG_HOME), as it does outside tests.
        env_.set("GIT_CONFIG_GLOBAL", std::nullopt);
        build_history(env_, base_);
        ASSERT_EQ(run_command({"cp", "-a", (base_ / "repo").string(), (base_ / "plain").string()}).exit_code, 0);
        ASSERT_EQ(run_command({"cp", "-a", (base_ / "repo").string(), (base_ / "hostile").string()}).exit_code, 0);
    }
};

TEST_F(UserGitSettingsTest, ReadersAnswerAsWithoutTheUsersPresentationSettings) {
    const std::string last_commit = trimmed(GitRepo(base_ / "repo", GitRepo::Existing{}).git({"log", "-1", "--format=%ct"}));
    // `args` names the repository "@R@"; `shown` picks what is compared (all of the answer but
    // where the user's settings rightly show it otherwise); `holds` is a text the answer must
    // hold in both runs (what git's plain output says).
    const struct Row {
        const char* name;
        const char* args;
        std::string holds;
        std::function<Json(Json)> shown = [](Json v) { return v; };
    } rows[] = {
        // The first commit's changes count; file names stay as they are, not quoted.
        {"analytics_code_churn", R"({"repo":"@R@","days":30})", R"("file":"café.txt")"},
        {"analytics_velocity_burndown", R"({"repo":"@R@","weeks":4})", R"("additions":8)"},
        // Authors in UTF-8, and a signature check is no author.
        {"analytics_team_rollup", R"({"repos":["@R@"]})", R"("active_authors":1)"},
        {"ux_blame_at_line", R"({"repo":"@R@","file":"b.txt","line":2})", R"("author":"Jöns Ünal")"},
        // One tag and one branch each, not a row of columns; subjects in UTF-8. Commit ids are
        // abbreviated as the user asks.
        {"ux_quick_switch_index", R"({"repo":"@R@"})", R"("label":"v1.10")",
         [](Json v) {
             for (Json& item : v)
                 if (item["kind"] == "commit") item.erase("label");
             return v;
         }},
        // No signature check read as the time, a commit or an author; subjects in UTF-8; the
        // commits of the path itself, not of a name it had before.
        {"stale_archive_get", R"({"repo":"@R@"})", R"("last_commit_epoch":)" + last_commit},
        {"pr_update_preview", R"({"repo":"@R@","base":"v1.2"})", R"(## Changes\n- Café signiert\n- Umbenennen\n)"},
        {"ai_pr_reviewer_suggestions", R"({"repo":"@R@","baseRef":"v1.2","sourceRef":"main"})",
         R"("candidates":[{"author":"test@example.com","recent_commits":3,"touched_files":2}])"},
        // Last, as it sets the changes aside.
        {"ticket_stash_apply", R"({"repo":"@R@","labelOverride":"Zwischenstand für später"})",
         "Saved working directory and index state On main: Zwischenstand für später"},
    };
    auto answer = [&](const Row& row, const std::string& copy) {
        const fs::path repo = base_ / copy;
        const Json got = ok(row.name, Json::parse(replace_all(row.args, "@R@", repo.string())));
        return Json::parse(replace_all(got.dump(), repo.string(), "@R@"));
    };
    std::vector<Json> plain;
    for (const Row& row : rows) plain.push_back(answer(row, "plain"));
    write_hostile_gitconfig(env_.home());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const Json hostile = answer(row, "hostile");
        EXPECT_EQ(row.shown(hostile).dump(), row.shown(plain[i]).dump()) << row.name;
        EXPECT_NE(plain[i].dump().find(row.holds), std::string::npos) << row.name << ": " << plain[i].dump();
    }
}

// Colour a user asks for always reaches the words of a failure, which the window shows as text:
// a hook's refusal (and git's coloured hints) come without escape codes. A run's own output keeps
// git's bytes as git wrote them; the window cleans those where it shows them.
TEST_F(InvokeTest, AFailuresWordsComeWithoutTheColourCodesAUserAskedFor) {
    env_.set("GIT_CONFIG_GLOBAL", std::nullopt);
    write_file(env_.home() / ".gitconfig", "[color]\n\tui = always\n\tadvice = always\n");
    GitRepo mine(base_ / "mine");
    mine.commit_file("a.txt", "a\n", "first");
    write_file(mine.path() / ".git/hooks/pre-commit", "#!/bin/sh\nprintf '\\033[31mlint failed\\033[0m\\n' >&2\nexit 1\n");
    fs::permissions(mine.path() / ".git/hooks/pre-commit", fs::perms::owner_all);
    mine.write("a.txt", "changed\n");
    mine.git({"add", "a.txt"});
    const std::string refused = failure("repo_commit", {{"path", mine.path().string()}, {"message", "x"}});
    EXPECT_NE(refused.find("lint failed"), std::string::npos) << refused;
    EXPECT_EQ(refused.find('\x1b'), std::string::npos) << refused;
}

// The driver run with `vars` in its environment beside the test's own.
Invoked<Json> invoke_with(const std::map<std::string, std::string>& vars, const std::string& name, const Json& args) {
    std::vector<std::string> argv{"env"};
    for (const auto& [key, value] : vars) argv.push_back(key + "=" + value);
    argv.insert(argv.end(), {invoke_program().string(), name, args.dump()});
    const CommandResult r = run_command(argv);
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << name << ": " << r.err;
    return {r.exit_code, r.out.empty() ? Json() : Json::parse(r.out)};
}

// What git says of a repository after the commands: its index, history with authors, status,
// stashes and a cherry-pick stopped on a conflict.
std::string git_state(const fs::path& at) {
    const GitRepo repo(at, GitRepo::Existing{});
    return repo.git({"ls-files", "-s"}) + repo.git({"log", "--format=%H %an %s"}) +
           repo.git({"status", "--porcelain", "--untracked-files=all"}) + repo.git({"stash", "list", "--format=%H %s"}) +
           repo.git_result({"rev-parse", "-q", "--verify", "CHERRY_PICK_HEAD"}).out;
}

class InheritedGitEnvTest : public InvokeTest {
protected:
    void SetUp() override {
        InvokeTest::SetUp();
        // Fixed dates: the same commands on both copies make the same commits.
        env_.set("GIT_AUTHOR_DATE", "@1700000000 +0000");
        env_.set("GIT_COMMITTER_DATE", "@1700000000 +0000");
        GitRepo other(base_ / "other");
        other.commit_file("o.txt", "other\n", "other's own");
        other.write("o.txt", "other changed\n");
        GitRepo repo(base_ / "repo");
        repo.commit_file("f.txt", "a\nb\nc\nd\ne\nf\ng\nh\n", "first");
        repo.commit_file("c.txt", "base\n", "c");
        repo.git({"switch", "-q", "-c", "side"});
        repo.commit_file("c.txt", "side\n", "c on side");
        repo.git({"switch", "-q", "main"});
        repo.commit_file("c.txt", "main\n", "c on main");
        repo.write("f.txt", "a\nb\nc\nd\nE\nf\ng\nh\n");
        repo.write("n.txt", "new\n");
        ASSERT_EQ(run_command({"cp", "-a", repo.path().string(), (base_ / "plain").string()}).exit_code, 0);
        ASSERT_EQ(run_command({"cp", "-a", repo.path().string(), (base_ / "inherited").string()}).exit_code, 0);
    }
};

// Each row's variables are what a hook, an alias or a user's shell hands the program; the
// commands run on one copy without them and on the other with them must answer and write alike.
TEST_F(InheritedGitEnvTest, CommandsWorkOnTheRepositoryNamedNotOnTheOneTheEnvironmentNames) {
    const std::string other = (base_ / "other").string();
    const struct Row {
        const char* name;
        std::map<std::string, std::string> vars;
        std::vector<std::pair<std::string, std::string>> commands;  // name and arguments, "@R@" the copy
    } rows[] = {
        {"a hook's Git folder and index",
         {{"GIT_DIR", other + "/.git"}, {"GIT_INDEX_FILE", other + "/.git/index"}},
         {{"repo_stage", R"({"path":"@R@","files":["f.txt","n.txt"]})"}, {"repo_commit", R"({"path":"@R@","message":"M"})"}}},
        {"another work tree", {{"GIT_WORK_TREE", other}},
         {{"repo_stash_push", R"({"path":"@R@","message":"s","includeUntracked":true})"}}},
        {"another object folder", {{"GIT_OBJECT_DIRECTORY", other + "/.git/objects"}},
         {{"repo_stage", R"({"path":"@R@","files":["n.txt"]})"}, {"repo_commit", R"({"path":"@R@","message":"M"})"}}},
        {"another common folder", {{"GIT_COMMON_DIR", other + "/.git"}},
         {{"repo_stage", R"({"path":"@R@","files":["n.txt"]})"}, {"repo_commit", R"({"path":"@R@","message":"M"})"}}},
        {"a `git -c` of an alias", {{"GIT_CONFIG_PARAMETERS", "'user.name'='Alias Run'"}},
         {{"repo_stage", R"({"path":"@R@","files":["n.txt"]})"}, {"repo_commit", R"({"path":"@R@","message":"M"})"}}},
        {"settings a script hands its children",
         {{"GIT_CONFIG_COUNT", "1"}, {"GIT_CONFIG_KEY_0", "user.name"}, {"GIT_CONFIG_VALUE_0", "Env Run"}},
         {{"repo_stage", R"({"path":"@R@","files":["n.txt"]})"}, {"repo_commit", R"({"path":"@R@","message":"M"})"}}},
        // A rebase's exec line: git's cherry-pick would throw away the state of its conflict.
        {"a rebase's cherry-pick help", {{"GIT_CHERRY_PICK_HELP", "resolve, then run the rebase on"}},
         {{"viz_cherry_pick_oid", R"({"path":"@R@","oid":"side"})"}}},
        // Nothing staged: git's words of why, not its trace.
        {"a trace onto standard error", {{"GIT_TRACE", "1"}, {"GIT_TRACE2", "true"}, {"GIT_TRACE_SETUP", "2"}},
         {{"repo_commit", R"({"path":"@R@","message":"M"})"}}},
        {"the user's diff context", {{"GIT_DIFF_OPTS", "-u0"}},
         {{"ide_git_changed_lines", R"({"repoPath":"@R@","relPath":"f.txt"})"}}},
    };
    const std::string other_before = git_state(base_ / "other");
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string suffix = std::to_string(++round);
        for (const char* copy : {"plain", "inherited"})
            ASSERT_EQ(run_command({"cp", "-a", (base_ / copy).string(), (base_ / (copy + suffix)).string()}).exit_code, 0);
        auto run = [&](const std::string& copy, const std::map<std::string, std::string>& vars) {
            const std::string at = (base_ / (copy + suffix)).string();
            std::string answers;
            for (const auto& [name, args] : row.commands) {
                const Invoked<Json> got = invoke_with(vars, name, Json::parse(replace_all(args, "@R@", at)));
                answers += name + " " + std::to_string(got.exit_code) + " " + replace_all(got.value.dump(), at, "@R@") + "\n";
            }
            return answers + git_state(at);
        };
        const std::string plain = run("plain", {});
        EXPECT_EQ(run("inherited", row.vars), plain);
        EXPECT_EQ(git_state(base_ / "other"), other_before);
    }
}

// A post-checkout hook that opens the program's work on another repository, as users have it: in
// a linked work tree git hands its hooks GIT_DIR, and `git -c` hands them the setting. The
// program's stage and commit land in the repository they name, with the user's own identity, and
// the repository of the hook is left as it was.
TEST_F(InheritedGitEnvTest, APostCheckoutHookStagesAndCommitsInAnotherRepository) {
    GitRepo hooked(base_ / "hooked");
    hooked.commit_file("h.txt", "h\n", "hooked first");
    hooked.git({"worktree", "add", "-q", "-b", "side", (base_ / "hooked-wt").string()});
    const fs::path target = base_ / "repo";
    const fs::path log = base_ / "hook.log";
    const std::string call = "'" + invoke_program().string() + "'";
    write_file(hooked.path() / ".git/hooks/post-checkout",
               "#!/bin/sh\n" + call + " repo_stage '{\"path\":\"" + target.string() + "\",\"files\":[\"n.txt\"]}' >> '" +
                   log.string() + "' 2>&1\n" + call + " repo_commit '{\"path\":\"" + target.string() +
                   "\",\"message\":\"from the hook\"}' >> '" + log.string() + "' 2>&1\n");
    fs::permissions(hooked.path() / ".git/hooks/post-checkout", fs::perms::owner_all);
    const std::string hooked_before = git_state(hooked.path()) + git_state(base_ / "hooked-wt");

    const CommandResult checkout =
        run_command({"git", "-c", "user.name=Checkout Run", "checkout", "-q", "-b", "topic"}, base_ / "hooked-wt");
    ASSERT_EQ(checkout.exit_code, 0) << checkout.err;

    const std::string written = read_file(log);
    EXPECT_EQ(written.find("Git did not"), std::string::npos) << written;
    const GitRepo repo(target, GitRepo::Existing{});
    EXPECT_EQ(repo.git({"log", "-1", "--format=%an <%ae> %s"}), "Test User <test@example.com> from the hook\n");
    EXPECT_EQ(repo.git({"show", "--format=", "--name-status", "HEAD"}), "A\tn.txt\n");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), " M f.txt\n");
    // The hook's own repository: only the new branch of the checkout.
    EXPECT_EQ(hooked.git({"rev-parse", "topic"}), hooked.git({"rev-parse", "side"}));
    EXPECT_EQ(git_state(hooked.path()) + git_state(base_ / "hooked-wt"), hooked_before);
}

}  // namespace
}  // namespace qm::test
