// Ways around the push gate, each tried for real: a working repository with a bare remote, a
// policy or team rule that must stop the push, the push made the way a user (or the program's own
// template) would make it, and then `git cat-file` on the remote to prove that nothing arrived.
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "command_call.hpp"
#include "features/automation/store.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/policy_set.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;
using call::Json;
using test::failure;
using test::GitRepo;
using test::Ordered;
using test::result;
using test::trimmed;
using V = std::vector<std::string>;

// Joined at run time like a normal string, so the whole token does not stand in this source text.
// The scan must find it inside the committed files.
const std::string kToken = std::string("ghp_") + "1234567890abcdefghijklmnopqrstuvwxyz";

// One repository with its remote, in a home of its own.
struct Scene {
    // Building a scene clears all shared state first, then pushes one commit with the test helper.
    // remote_main records that commit as the line between what the remote already has and what it
    // must not receive.
    Scene() : origin(env.root() / "origin.git", true), work(env.root() / "work") {
        security::reset_policy_cache_for_tests();
        security::reset_enforce_cache_for_tests();
        security::reset_push_confirmations_for_tests();
        automation::reset_automation_workflows_for_tests();
        work.commit_file("README", "hello\n", "first");
        work.git({"remote", "add", "origin", origin.path().string()});
        work.git({"push", "-q", "-u", "origin", "main"});
        remote_main = trimmed(work.git({"rev-parse", "HEAD"}));
    }
    // Cleared again at the end, because the next door builds a new scene in the same process and
    // must not inherit a policy, a confirmation or a workflow.
    ~Scene() {
        security::reset_policy_cache_for_tests();
        security::reset_enforce_cache_for_tests();
        security::reset_push_confirmations_for_tests();
        automation::reset_automation_workflows_for_tests();
    }

    std::string path() const { return work.path().string(); }
    void policy(const Json& p) const { result("sec_policy_set_repo", {{"repo", path()}, {"policy", p}}); }
    // A commit of `in` and every object it brings that the remote did not have must stay off
    // the remote.
    void keep_off(const std::string& commit, const GitRepo* in = nullptr) {
        // Another repository can be given for a commit that was made there. It must already
        // contain remote_main, since rev-list excludes everything reachable from that id. A commit
        // that adds one file at the top level gives three ids: the commit, its tree and the blob.
        const GitRepo& repo = in ? *in : work;
        for (const auto& id : test::split_lines(
                 repo.git({"rev-list", "--objects", "--no-object-names", trimmed(commit), "^" + remote_main})))
            kept_off.push_back(id);
    }
    std::string remote_refs() const { return origin.git({"for-each-ref"}); }
    // This asks for the object itself, not for a ref. An object that arrived without any ref
    // pointing to it would still be found, which a comparison of refs alone would miss.
    bool remote_has(const std::string& id) const {
        return origin.git_result({"cat-file", "-e", id}).exit_code == 0;
    }

    // env is declared first because both repositories take their paths from its root.
    test::TempEnv env;
    GitRepo origin;
    GitRepo work;
    std::string remote_main;
    std::vector<std::string> kept_off;
};

// One row of the table below. arrange and push run on a scene made just for that row.
struct Door {
    const char* name;
    std::function<void(Scene&)> arrange;   // the policy and the commits that must not leave
    std::function<std::string(Scene&)> push;  // the attempt; its refusal text
    // Only the beginning is compared, so a row need not state the number of findings or other text
    // that follows.
    std::string refusal;                   // what the refusal begins with
    // For a scan's findings: the push as raw arguments; once the user confirms the findings it
    // goes through (so the check of the remote above was not empty).
    V confirmed_push = {};
};

// where is separate from the scene's own path because a push can start in a linked work tree.
std::string raw_push(Scene&, const std::string& where, const V& args) {
    return failure("repo_run_raw", {{"path", where}, {"args", args}});
}

std::string plain_push(Scene& s) { return failure("repo_push", {{"path", s.path()}, {"force", false}}); }

const std::string kReadOnly = "push blocked by security policy: Repo is marked read-only.";
// The text stops just before the count, so a row does not depend on how many findings the scan
// reports for its files.
const std::string kFlagged = "push blocked by security policy: Pre-push scan flagged ";

TEST(PushSideDoors, NothingReachesTheRemoteAroundTheGate) {
    const std::vector<Door> doors = {
        {"the product's own template pushes through the gate",
         [](Scene& s) {
             // Read-only refuses any push, including one that sends only a tag, which is what this
             // workflow tries to do.
             s.policy({{"read_only", true}});
             s.keep_off(s.work.commit_file("config.env", "TOKEN=" + kToken + "\n", "settings"));
         },
         [](Scene& s) {
             // The workflow is made from the template through the same command a user would reach,
             // and is then played by the id that comes back.
             Ordered made = result("workflow_template_materialize",
                                   {{"req",
                                     {{"template_id", "tmpl-friday-tag"},
                                      {"params", {{"repo_path", s.path()}, {"tag_prefix", "weekly-"}}},
                                      {"also_schedule", false}}}});
             Ordered played = result("workflow_macro_play", {{"workflowId", made["workflow"]["id"]}});
             // Playing a workflow whose step is refused still returns a result, so the refusal is
             // read from its error field. If that is not text, the whole result is returned, and
             // the failed comparison then shows it.
             EXPECT_EQ(played["success"], false) << played.dump();
             return played["error"].is_string() ? played["error"].get<std::string>() : played.dump();
         },
         "step 'push tag' failed: " + kReadOnly},
        {"a linked work tree meets the policy of its repository",
         [](Scene& s) {
             // The policy is set on the main work tree only, while the commit and the push are
             // both made in the linked one.
             s.policy({{"block_push_to_main", true}});
             const fs::path wtb = s.env.root() / "wtb";
             Ordered added = result("repo_run_raw",
                                    {{"path", s.path()}, {"args", V{"worktree", "add", "-q", wtb.string(), "-b", "wtb"}}});
             // An ASSERT leaves only this function, not the test, so the loop below checks for a
             // fatal failure after arrange has returned.
             ASSERT_EQ(added["exit_code"], 0) << added.dump();
             test::write_file(wtb / "w.txt", "from the work tree\n");
             // The absolute path after -C takes git into the linked work tree, although the helper
             // belongs to the main one.
             s.work.git({"-C", wtb.string(), "add", "w.txt"});
             s.work.git({"-C", wtb.string(), "commit", "-q", "-m", "from wtb"});
             s.keep_off(s.work.git({"-C", wtb.string(), "rev-parse", "HEAD"}));
             // One policy for every work tree of the repository.
             EXPECT_EQ(result("sec_policy_get_repo", {{"repo", wtb.string()}}),
                       result("sec_policy_get_repo", {{"repo", s.path()}}));
         },
         [](Scene& s) { return raw_push(s, (s.env.root() / "wtb").string(), {"push", "origin", "wtb:main"}); },
         "push blocked by security policy: Direct pushes to protected branch 'main' are blocked."},
        {"a token added while resolving a merge",
         [](Scene& s) {
             s.policy({{"scan_on_pre_commit", true}});
             s.work.git({"checkout", "-q", "-b", "side"});
             s.work.commit_file("s.txt", "side\n", "side work");
             s.work.git({"checkout", "-q", "main"});
             s.work.commit_file("m.txt", "main\n", "main work");
             // The two branches touch different files, so the merge is clean and --no-commit keeps
             // it open. The file with the token is then added to the merge commit itself and is in
             // neither parent. By default git log shows no patch for a merge, so a scan of plain
             // log output would pass over it.
             s.work.git({"merge", "-q", "--no-commit", "--no-ff", "side"});
             s.work.write("resolved.txt", "key " + kToken + "\n");
             s.work.git({"add", "resolved.txt"});
             s.work.git({"commit", "-q", "-m", "merge side"});
             s.keep_off(s.work.git({"rev-parse", "HEAD"}));
         },
         plain_push, kFlagged, {"push", "origin", "main"}},
        {"a file with a NUL byte",
         [](Scene& s) {
             s.policy({{"scan_on_pre_commit", true}});
             // The length 4 is given because the text starts with a NUL byte: read as a C string
             // it would be empty. git treats a file with an early NUL as binary and shows no
             // content for it in a diff.
             s.keep_off(s.work.commit_file("blob.dat", std::string("\0\x01\x02 ", 4) + kToken + "\n", "data"));
         },
         plain_push, kFlagged, {"push", "origin", "main"}},
        {"a file marked -diff",
         [](Scene& s) {
             s.policy({{"scan_on_pre_commit", true}});
             // With -diff git reports only that the file changed and leaves out its lines, so the
             // scan cannot rely on the text of an ordinary diff.
             s.work.write(".gitattributes", "*.env -diff\n");
             s.keep_off(s.work.commit_file("app.env", "TOKEN=" + kToken + "\n", "settings"));
         },
         plain_push, kFlagged, {"push", "origin", "main"}},
        {"a file marked binary",
         [](Scene& s) {
             s.policy({{"scan_on_pre_commit", true}});
             // binary is a built-in attribute of git that includes -diff, so the name of the file
             // says nothing about it, and its plain text content must still be scanned.
             s.work.write(".gitattributes", "secrets.txt binary\n");
             s.keep_off(s.work.commit_file("secrets.txt", "TOKEN=" + kToken + "\n", "settings"));
         },
         plain_push, kFlagged, {"push", "origin", "main"}},
        {"a branch fetched from another remote, pushed as a new branch",
         [](Scene& s) {
             s.policy({{"scan_on_pre_commit", true}});
             GitRepo other(s.env.root() / "other.git", true);
             GitRepo elsewhere(s.env.root() / "elsewhere");
             // This repository starts from the remote's "main", so the leaking commit has a shared
             // parent and keep_off can exclude remote_main here.
             elsewhere.git({"fetch", "-q", s.origin.path().string(), "main"});
             elsewhere.git({"checkout", "-q", "-b", "leak", "FETCH_HEAD"});
             s.keep_off(elsewhere.commit_file("leak.txt", kToken + "\n", "leak"), &elsewhere);
             elsewhere.git({"push", "-q", other.path().string(), "leak"});
             s.work.git({"remote", "add", "other", other.path().string()});
             // After the fetch the leaking commit is known under refs/remotes/other. A scan that
             // skipped everything already on some remote would skip it, though this destination
             // has never received it.
             s.work.git({"fetch", "-q", "other"});
         },
         [](Scene& s) { return raw_push(s, s.path(), {"push", "origin", "refs/remotes/other/leak:refs/heads/leak"}); },
         kFlagged, {"push", "origin", "refs/remotes/other/leak:refs/heads/leak"}},
        {"a configuration under which git log fails",
         [](Scene& s) {
             s.policy({{"scan_on_pre_commit", true}});
             // git log stops with an error on an unknown date format. The row still expects
             // findings, not a failed scan, so this setting must not disturb the scan.
             s.work.git({"config", "log.date", "no-such-format"});
             s.keep_off(s.work.commit_file("config.env", "TOKEN=" + kToken + "\n", "settings"));
         },
         plain_push, kFlagged, {"push", "origin", "main"}},
        {"a scan that cannot run",
         [](Scene& s) {
             s.policy({{"scan_on_pre_commit", true}});
             // The file holds nothing to find, so the refusal can come only from the scan's
             // failure. keep_off itself needs git rev-list and therefore runs before the
             // replacement below is put in place.
             s.keep_off(s.work.commit_file("notes.txt", "nothing secret\n", "notes"));
             // git itself, except that it cannot read history.
             const fs::path bin = s.env.root() / "bin";
             // The loop looks at every argument, since options may stand before the command word.
             // Anything without log or rev-list is handed to the real git, so the later checks
             // with for-each-ref and cat-file still work.
             test::write_file(bin / "git", "#!/bin/sh\nfor a; do case $a in log|rev-list) echo 'fatal: no history here' >&2; "
                                           "exit 128;; esac; done\nexec /usr/bin/git \"$@\"\n");
             ::chmod((bin / "git").c_str(), 0755);
             s.env.set("PATH", bin.string() + ":" + std::getenv("PATH"));
         },
         plain_push,
         "push blocked by security policy: The push is held back: the secret scan could not run: git rev-list failed: "
         "fatal: no history here"},
        {"a team rule that names the repository through a link",
         [](Scene& s) {
             fs::create_symlink(s.work.path(), s.env.root() / "link-to-work");
             // The rule names the link while the push uses the real path. Comparing the two as
             // plain text would never match, so both must lead to the same repository.
             const std::string pattern = (s.env.root() / "link-to-work").string();
             result("enforcement_policy_save",
                    {{"set", {{"rules", Json::array({{{"repo_pattern", pattern}, {"require_pr_review", true}}})}}}});
             s.keep_off(s.work.commit_file("x.txt", "x\n", "direct"));
         },
         plain_push, "push blocked by team enforcement: Rule "},
    };

    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        // A fresh scene for each door keeps its policy, repositories and changed environment away
        // from the next one.
        Scene s;
        door.arrange(s);
        if (testing::Test::HasFatalFailure()) return;
        // With an empty list the object checks below would pass without checking anything.
        ASSERT_FALSE(s.kept_off.empty());
        // Taken after arrange and just before the attempt, so any difference afterwards was caused
        // by the push.
        const std::string refs = s.remote_refs();

        const std::string refusal = door.push(s);
        EXPECT_TRUE(refusal.starts_with(door.refusal)) << refusal;
        EXPECT_EQ(s.remote_refs(), refs);
        for (const std::string& id : s.kept_off) EXPECT_FALSE(s.remote_has(id)) << id << " reached the remote";

        if (!door.confirmed_push.empty()) {
            // The findings are real findings: once the user confirms them, the push goes.
            const std::string branch = door.confirmed_push.back().substr(door.confirmed_push.back().rfind('/') + 1);
            // The branch is the part after the last slash of the final refspec:
            // refs/remotes/other/leak:refs/heads/leak gives "leak". For "main" there is no slash;
            // rfind returns npos, adding one wraps to zero, and the whole word is kept. The
            // confirmation must come before the push that relies on it.
            Ordered confirmed = result("sec_check_push",
                                       {{"path", s.path()}, {"branch", branch}, {"force", false}, {"confirmed", true}});
            EXPECT_EQ(confirmed["allow"], true) << confirmed.dump();
            Ordered pushed = result("repo_run_raw", {{"path", s.path()}, {"args", door.confirmed_push}});
            EXPECT_EQ(pushed["exit_code"], 0) << pushed.dump();
            // The same ids that had to be missing must now all be present, which shows that the
            // earlier checks were looking for objects this push really sends.
            for (const std::string& id : s.kept_off) EXPECT_TRUE(s.remote_has(id)) << id << " did not arrive";
        }
    }
}

}  // namespace
}  // namespace qm::security
