// The program's readers of git's output driven as a user drives them, under a user's ~/.gitconfig
// that changes what git prints: each answer must be the one the same command gives on an
// identical copy of the repository without those settings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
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

}  // namespace
}  // namespace qm::test
