// The submodule and large-file routes through a real server and client, against
// `git submodule status`, the repository's configuration, `git lfs ls-files` and the user's
// global Git configuration (git-lfs over local repositories).
#include "features/bridge/routes/confinement.hpp"
#include "hostile_clone.hpp"
#include "repo_routes_fixture.hpp"

namespace qm::bridge {
namespace {

// Each test starts with work_, a clone the bridge accepts as tracked, and sends requests about it
// by its path in repo_. Results are then read back through git or from disk. A git run that fails
// is answered with status 200 and "ok" false, while a value refused before git starts gets an
// error status; the tests tell the two apart by this.
class BridgeModuleRoutes : public BridgeRepoRoutes {
protected:
    // Members are initialised before this body runs, so work_ is already cloned when the setting
    // is written; it matters for the submodule commands that come later.
    BridgeModuleRoutes() {
        // Git clones a submodule over the file transport only when the user allows it.
        test::write_file(env_.global_config(), "[protocol \"file\"]\n\tallow = always\n");
    }
    // Must stay above repo_, which is initialised from it.
    GitRepo work_ = cloned("app");
    std::string repo_ = work_.path().string();

    // The first character of a line is the submodule's state: '-' when it is not initialised, a
    // space when the checked-out commit is the recorded one.
    std::string status() const { return work_.git({"submodule", "status"}); }
    // git prints nothing for a key that is not set and the exit code is not looked at, so an unset
    // key reads as an empty string.
    std::string global(const std::string& key) const {
        return trim(test::run_command({"git", "config", "--global", "--get", key}).out);
    }
};

TEST_F(BridgeModuleRoutes, AddDeinitUpdateSyncAndSetBranchAgainstGit) {
    // Made with cloned(), so it is a tracked repository and its local path is accepted as a
    // source.
    GitRepo lib = cloned("lib");
    Reply added = post("/submodules/add", {{"path", repo_}, {"url", lib.path().string()}, {"target_path", "deps/lib"}});
    ASSERT_EQ(added.status, 200) << added.body;
    EXPECT_EQ(added.body["ok"], true) << added.body;
    EXPECT_EQ(added.body["exit_code"], 0);
    EXPECT_NE(status().find(" deps/lib"), std::string::npos) << status();
    EXPECT_EQ(approvals_, 1) << "adding a submodule is approved in the window";
    work_.git({"commit", "-q", "-m", "add lib"});

    // Deinit empties the folder and drops the submodule's section from .git/config but keeps it in
    // the index, so status still lists it.
    Reply deinit = post("/submodules/deinit", {{"path", repo_}, {"name", "deps/lib"}, {"force", true}});
    ASSERT_EQ(deinit.body["ok"], true) << deinit.body;
    EXPECT_EQ(status().front(), '-') << "not initialised: " << status();
    // An empty name is accepted and names no single submodule. init is needed because the deinit
    // removed the configuration an update works from.
    Reply update = post("/submodules/update", {{"path", repo_}, {"name", ""}, {"init", true}});
    ASSERT_EQ(update.body["ok"], true) << update.body;
    EXPECT_EQ(status().front(), ' ') << status();
    Reply sync = post("/submodules/sync", {{"path", repo_}, {"name", "deps/lib"}});
    EXPECT_EQ(sync.body["ok"], true) << sync.body;
    // The "--" ends the options, so the name after it can only be read as a path.
    EXPECT_EQ(sync.body["command"], "git submodule sync --recursive -- deps/lib");

    Reply set = post("/submodules/set_branch", {{"path", repo_}, {"name", "deps/lib"}, {"branch", "develop"}});
    ASSERT_EQ(set.status, 200) << set.body;
    EXPECT_EQ(set.body, (json{{"ok", true}}));
    // Read from the repository's own configuration, not from .gitmodules.
    EXPECT_EQ(work_.git({"config", "submodule.deps/lib.branch"}), "develop\n");
    EXPECT_EQ(state_->op_log.front().stdout_text, "set deps/lib branch to develop");
    // A blank branch is not refused: it removes the setting. `git config` then exits with 1, its
    // code for a missing key.
    ASSERT_EQ(post("/submodules/set_branch", {{"path", repo_}, {"name", "deps/lib"}, {"branch", " "}}).status, 200);
    EXPECT_EQ(test::run_command({"git", "-C", repo_, "config", "submodule.deps/lib.branch"}).exit_code, 1);

    // A run git refuses is answered with git's output and recorded as an error.
    Reply unknown = post("/submodules/update", {{"path", repo_}, {"name", "nope"}});
    // The request itself was handled, so the status is 200; git's failure is in "ok" and
    // "exit_code".
    ASSERT_EQ(unknown.status, 200);
    EXPECT_EQ(unknown.body["ok"], false);
    EXPECT_NE(unknown.body["exit_code"], 0);
    EXPECT_EQ(state_->op_log.front().stage, "error");
    // The audit entry keeps git's whole error output, the same text the caller gets.
    EXPECT_EQ(state_->audit_ring.front().error, unknown.body["stderr"].get<std::string>());
    EXPECT_EQ(deinit.body["command"], "git submodule deinit --force -- deps/lib");
}

TEST_F(BridgeModuleRoutes, AddKeepsToTheRepositoryAndToTrackedSources) {
    // Placed under the environment's root, away from the folder that holds the tracked
    // repositories.
    GitRepo outside(env_.root() / "private");
    outside.commit_file("secret.txt", "s\n", "private");
    // The first four rows give a local source as a path, a file URL, a relative path and a path
    // ending in "..", all with the same answer, so the spelling makes no difference. Names under
    // .invalid never resolve, so a row that got too far would still reach no host. The row with
    // both values blank reports the URL, which is therefore checked before the folder.
    const struct {
        json body;
        int status;
        std::string error;
    } cases[] = {
        // A source on this machine must be a repository the user tracks.
        {{{"url", outside.path().string()}, {"target_path", "x"}}, 403, std::string(kUntrackedRepoText)},
        {{{"url", "file://" + outside.path().string()}, {"target_path", "x"}}, 403, std::string(kUntrackedRepoText)},
        {{{"url", "../../private"}, {"target_path", "x"}}, 403, std::string(kUntrackedRepoText)},
        {{{"url", (code() / "app" / "..").string()}, {"target_path", "x"}}, 403, std::string(kUntrackedRepoText)},
        // The new folder stays inside the repository.
        {{{"url", "https://example.invalid/r.git"}, {"target_path", "../escape"}}, 400, "path '../escape' escapes the repo root"},
        {{{"url", "https://example.invalid/r.git"}, {"target_path", "/tmp/x"}}, 400, "path '/tmp/x' escapes the repo root"},
        // The engine's refusals, after the rate check: audited, nothing in the operation log.
        {{{"url", " "}, {"target_path", ""}}, 500, "invalid argument: submodule URL is empty"},
        {{{"url", "https://example.invalid/r.git"}, {"target_path", " "}}, 500,
         "invalid argument: submodule target path is empty"},
        {{{"url", "https://example.invalid/r.git"}, {"target_path", "x"}, {"branch", "--track"}}, 500,
         "invalid argument: submodule branch must not start with '-'"},
    };
    // Each row is copied, since the table is const and the path has to be added to the body.
    for (auto c : cases) {
        c.body["path"] = repo_;
        Reply r = post("/submodules/add", c.body);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.body["error"], c.error) << c.body;
    }
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(fs::exists(work_.path() / "x"));
    EXPECT_TRUE(state_->op_log.empty());
    // Only the three rows answered with 500 are audited; the 403 and 400 rows leave no entry. The
    // newest is at the front, so back() is the first of the three, the blank URL.
    ASSERT_EQ(state_->audit_ring.size(), 3u);
    EXPECT_EQ(state_->audit_ring.back().error, "invalid argument: submodule URL is empty");
    EXPECT_EQ(state_->audit_ring.back().tool, "submodule_add");

    // Unlike an update, a deinit does not take a blank name.
    Reply blank = post("/submodules/deinit", {{"path", repo_}, {"name", " "}});
    EXPECT_EQ(blank.status, 500);
    EXPECT_EQ(blank.body["error"], "invalid argument: submodule name is empty");
}

// A submodule is never cloned into Git's folder: not by a ".git" part in any letter case, not
// through a link the clone brought ("g -> .git"), where it would put a hook path into
// .gitmodules. Each row is a fresh clone carrying the link.
TEST_F(BridgeModuleRoutes, AddNeverClonesIntoTheGitFolder) {
    GitRepo lib = cloned("lib");
    // Numbers the folders, so that no row meets what an earlier one left behind.
    int n = 0;
    // The rows put ".git" first, after "./", below another folder and in another letter case. The
    // two that start with "g/" hold no ".git" part in their text, so they can only be refused by
    // following the link on disk.
    for (const std::string target : {".git/x", "./.git/z", "a/.git/w", ".git/hooks/pre-commit", ".Git/x", "g/x", "g/hooks/pre-commit"}) {
        SCOPED_TRACE(target);
        // Cloned into the folder of tracked repositories; elsewhere the request could be refused
        // with 403 before the target is looked at.
        test::HostileClone clone(code() / ("hostile" + std::to_string(++n)));
        // Taken before the request, to show afterwards that .git/config was not touched.
        const std::string config = clone.config_text();
        Reply r = post("/submodules/add", {{"path", clone.root.string()}, {"url", lib.path().string()}, {"target_path", target}});
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_EQ(r.body["error"], "submodule target path '" + target + "' is inside the Git folder");
        // `git submodule add` writes .gitmodules and keeps the new clone's data under
        // .git/modules, so finding neither shows that no clone was registered or left half done.
        EXPECT_FALSE(fs::exists(clone.root / ".gitmodules"));
        EXPECT_FALSE(fs::exists(clone.root / ".git" / "modules"));
        EXPECT_FALSE(fs::exists(clone.hook()));
        EXPECT_EQ(clone.config_text(), config);
    }
    // A folder beside them is added as before.
    test::HostileClone clone(code() / "hostile-ok");
    // This clone carries the same link, so it is the target that decides, not the presence of the
    // link.
    Reply added = post("/submodules/add", {{"path", clone.root.string()}, {"url", lib.path().string()}, {"target_path", "deps/lib"}});
    EXPECT_EQ(added.body["ok"], true) << added.body;
    EXPECT_TRUE(fs::exists(clone.root / "deps" / "lib" / "README"));
}

TEST_F(BridgeModuleRoutes, TrackMigrateAndExportAgainstGitLfs) {
    Reply track = post("/lfs/track", {{"path", repo_}, {"pattern", "*.psd"}});
    ASSERT_EQ(track.body["ok"], true) << track.body;
    EXPECT_NE(test::read_file(work_.path() / ".gitattributes").find("*.psd filter=lfs"), std::string::npos);
    ASSERT_EQ(post("/lfs/untrack", {{"path", repo_}, {"pattern", "*.psd"}}).body["ok"], true);
    EXPECT_EQ(test::read_file(work_.path() / ".gitattributes").find("*.psd"), std::string::npos);

    fs::remove(work_.path() / ".gitattributes");  // a migration wants a clean working tree
    work_.commit_file("art.bin", std::string(4096, 'x'), "art");
    // The blank pattern is dropped and the other trimmed, which leaves --include=*.bin. No
    // ref_spec is sent, so the command ends in HEAD.
    Reply import = post("/lfs/migrate/import", {{"path", repo_}, {"patterns", {"", " *.bin "}}});
    ASSERT_EQ(import.body["ok"], true) << import.body;
    EXPECT_EQ(import.body["command"], "git lfs migrate import --include=*.bin HEAD");
    // The file was committed as plain content, so it is listed only if the import rewrote that
    // commit to hold a pointer.
    EXPECT_NE(work_.git({"lfs", "ls-files"}).find("art.bin"), std::string::npos);
    EXPECT_EQ(approvals_, 1) << "a history rewrite is approved in the window";
    // A blank ref_spec is no error: the export still covers the current branch, as the empty list
    // below shows.
    Reply exported = post("/lfs/migrate/export", {{"path", repo_}, {"patterns", {"*.bin"}}, {"ref_spec", " "}});
    ASSERT_EQ(exported.body["ok"], true) << exported.body;
    EXPECT_EQ(work_.git({"lfs", "ls-files"}), "");

    // From here on only the command text is compared, not whether the run succeeded.
    Reply prune = post("/lfs/prune", {{"path", repo_}, {"dry_run", true}});
    EXPECT_EQ(prune.body["command"], "git lfs prune --dry-run");
    // With no remote given the fetch goes to origin.
    EXPECT_EQ(post("/lfs/fetch", {{"path", repo_}}).body["command"], "git lfs fetch origin");
    EXPECT_EQ(post("/lfs/fetch_all", {{"path", repo_}}).body["command"], "git lfs fetch --all");
}

TEST_F(BridgeModuleRoutes, InstallAndUninstallChangeTheGlobalConfigurationOnceApproved) {
    // The request names a repository, yet the change is to the user's global configuration and so
    // reaches every repository of that user.
    Reply install = post("/lfs/install", {{"path", repo_}});
    ASSERT_EQ(install.body["ok"], true) << install.body;
    EXPECT_EQ(global("filter.lfs.clean"), "git-lfs clean -- %f");
    EXPECT_EQ(approvals_, 1);
    Reply uninstall = post("/lfs/uninstall", {{"path", repo_}});
    ASSERT_EQ(uninstall.body["ok"], true) << uninstall.body;
    // Empty means the key is gone, as global() gives no text for an unset key.
    EXPECT_EQ(global("filter.lfs.clean"), "");
    EXPECT_EQ(approvals_, 2);
}

TEST_F(BridgeModuleRoutes, RefusedValuesAreAuditedAndRunNothing) {
    // git-lfs splits --include at commas, so "*.a,*.b" would act as two patterns and is refused.
    // The blank entry before it is passed over, which is why the comma is what gets reported. A
    // value with a leading dash would be read by git as an option.
    const struct {
        const char* route;
        json body;
        std::string error;
    } cases[] = {
        {"/lfs/track", {{"pattern", " \t"}}, "invalid argument: track pattern is empty"},
        {"/lfs/untrack", {{"pattern", ""}}, "invalid argument: untrack pattern is empty"},
        {"/lfs/track", {{"pattern", "--lockable"}}, "invalid argument: the pattern cannot start with -"},
        {"/lfs/fetch", {{"ref_spec", "--all"}}, "invalid argument: the ref_spec cannot start with -"},
        {"/lfs/migrate/import", {{"patterns", json::array()}}, "invalid argument: no patterns provided"},
        {"/lfs/migrate/export", {{"patterns", {" ", "*.a,*.b"}}},
         "invalid argument: pattern '*.a,*.b' contains a comma; pass patterns separately"},
        {"/lfs/migrate/import", {{"patterns", {"*.bin"}}, {"ref_spec", "--everything"}},
         "invalid argument: the ref_spec cannot start with -"},
    };
    for (auto c : cases) {
        c.body["path"] = repo_;
        Reply r = post(c.route, c.body);
        EXPECT_EQ(r.status, 500) << c.route;
        EXPECT_EQ(r.body["error"], c.error) << c.route;
        // Stops the test here if nothing was audited, since front() on an empty ring is undefined.
        ASSERT_FALSE(state_->audit_ring.empty());
        EXPECT_EQ(state_->audit_ring.front().error, c.error);
    }
    EXPECT_TRUE(state_->op_log.empty());
    EXPECT_FALSE(fs::exists(work_.path() / ".gitattributes"));

    // An untracked folder is refused before anything runs.
    GitRepo elsewhere(env_.root() / "elsewhere");
    // A valid pattern is sent, so the 403 can only come from the folder.
    EXPECT_EQ(post("/lfs/track", {{"path", elsewhere.path().string()}, {"pattern", "*.psd"}}).status, 403);
    EXPECT_FALSE(fs::exists(elsewhere.path() / ".gitattributes"));
}

}  // namespace
}  // namespace qm::bridge
