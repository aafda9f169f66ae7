// The large-file storage commands as the front end calls them: the argument lists they hand to
// git, their refusals, and their effect on real repositories checked with git; and the road to
// git they share with the submodule commands (whose own cases are in
// tests/features/repo/clone/commands).
#include <gtest/gtest.h>

#include "submodule_fixture.hpp"
#include "capture.hpp"
#include "git_command_call.hpp"
#include "features/repo/lfs/commands/lfs_commands.hpp"
#include "features/repo/clone/commands/submodule_commands.hpp"
#include "core/error/app_error.hpp"
#include "git/lfs_status.hpp"

namespace qm::repo::commands {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Args = std::vector<std::string>;
using git::lfs_fetch_args;
using git::lfs_migrate_args;
using git::lfs_prune_args;
using git::lfs_track_args;
using git::lfs_untrack_args;
using test::call_body;
using test::FakeGit;
using test::git_output;
using test::GitRepo;
using test::refusal;
using test::ScopedVar;
using test::SubmoduleRepos;
using test::TempDir;
using test::trim_line;

TEST(LfsArgs, ListsFollowTheCommandsTable) {
    const std::optional<std::string> none;
    const struct {
        Args got, want;
    } cases[] = {
        {lfs_track_args("*.psd"), {"lfs", "track", "*.psd"}},
        {lfs_untrack_args(" *.psd"), {"lfs", "untrack", " *.psd"}},
        {lfs_fetch_args(none), {"lfs", "fetch", "origin"}},
        {lfs_fetch_args(""), {"lfs", "fetch", "origin"}},
        {lfs_fetch_args("  "), {"lfs", "fetch", "origin"}},
        {lfs_fetch_args("upstream"), {"lfs", "fetch", "upstream"}},
        {lfs_prune_args(true), {"lfs", "prune", "--dry-run"}},
        {lfs_prune_args(false), {"lfs", "prune"}},
        {lfs_migrate_args("import", {" *.psd ", "", "*.zip"}, none),
         {"lfs", "migrate", "import", "--include=*.psd,*.zip", "HEAD"}},
        {lfs_migrate_args("export", {"*.bin"}, " "), {"lfs", "migrate", "export", "--include=*.bin", "HEAD"}},
        {lfs_migrate_args("export", {"*.bin"}, "main"), {"lfs", "migrate", "export", "--include=*.bin", "main"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(LfsArgs, BlankAndOptionLikeValuesAreRefused) {
    const std::optional<std::string> none;
    const struct {
        std::function<void()> f;
        std::string text;
    } cases[] = {
        {[] { lfs_track_args("  "); }, "invalid argument: track pattern is empty"},
        {[] { lfs_untrack_args(""); }, "invalid argument: untrack pattern is empty"},
        {[] { lfs_track_args("--lockable"); }, "invalid argument: the pattern cannot start with -"},
        {[] { lfs_untrack_args("-x"); }, "invalid argument: the pattern cannot start with -"},
        {[] { lfs_fetch_args("--all"); }, "invalid argument: the ref_spec cannot start with -"},
        {[&] { lfs_migrate_args("import", {"*.a,*.b"}, none); },
         "invalid argument: pattern '*.a,*.b' contains a comma; pass patterns separately"},
        {[&] { lfs_migrate_args("export", {}, none); }, "invalid argument: no patterns provided"},
        {[] { lfs_migrate_args("import", {"*.bin"}, "--everything"); },
         "invalid argument: the ref_spec cannot start with -"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.f), c.text);
}

// The commands' road to git, seen from a git that logs its arguments.
TEST(SubmoduleLfsCommands, RunGitWithTheBuiltListsAndAnswerItsOutputWhateverItsExitStatus) {
    // A real repository, made before git is replaced: lfs_prune runs only in one.
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    FakeGit fake("echo out; echo 'fatal: https://user:secret@example.com/x.git' >&2; exit 3\n");
    const std::string path = repo.path().string();
    const struct {
        std::string name;
        call::BodyFn body;
        Json args;
        std::string logged;
    } cases[] = {
        {"submodule_add", &submodule_add,
         {{"path", path}, {"url", "https://user:secret@example.com/x.git"}, {"targetPath", "x"}, {"branch", nullptr}},
         "submodule add -- https://user:secret@example.com/x.git x"},
        {"submodule_update", &submodule_update,
         {{"path", path}, {"name", ""}, {"init", true}, {"recursive", false}}, "submodule update --init"},
        {"submodule_sync", &submodule_sync, {{"path", path}, {"name", "lib"}}, "submodule sync --recursive -- lib"},
        {"submodule_deinit", &submodule_deinit, {{"path", path}, {"name", "lib"}, {"force", false}},
         "submodule deinit -- lib"},
        {"lfs_install", &lfs_install, {{"path", path}}, "lfs install"},
        {"lfs_uninstall", &lfs_uninstall, {{"path", path}}, "lfs uninstall"},
        {"lfs_track", &lfs_track, {{"path", path}, {"pattern", "*.psd"}}, "lfs track *.psd"},
        {"lfs_untrack", &lfs_untrack, {{"path", path}, {"pattern", "*.psd"}}, "lfs untrack *.psd"},
        {"lfs_fetch", &lfs_fetch, {{"path", path}}, "lfs fetch origin"},
        {"lfs_fetch_all", &lfs_fetch_all, {{"path", path}}, "lfs fetch --all"},
        {"lfs_pull", &lfs_pull, {{"path", path}}, "lfs pull"},
        {"lfs_prune", &lfs_prune, {{"path", path}, {"dryRun", true}}, "lfs prune --dry-run"},
        {"lfs_migrate_import", &lfs_migrate_import, {{"path", path}, {"patterns", {"*.psd", " *.zip"}}},
         "lfs migrate import --include=*.psd,*.zip HEAD"},
        {"lfs_migrate_export", &lfs_migrate_export,
         {{"path", path}, {"patterns", {"*.psd"}}, {"refSpec", "main"}}, "lfs migrate export --include=*.psd main"},
    };
    size_t calls = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json out = git_output(c.name, c.body, c.args);
        ASSERT_EQ(fake.calls().size(), ++calls);
        // The list reached git whole (the credential step may put options in front of an HTTPS
        // submodule's list).
        EXPECT_TRUE(fake.calls().back().ends_with(c.logged)) << fake.calls().back();
        // The user information leaves neither in the command text nor in git's error output.
        std::string command = "git " + c.logged;
        if (auto at = command.find("user:secret@"); at != std::string::npos) command.erase(at, 12);
        EXPECT_EQ(out, Json({{"stdout", "out\n"},
                             {"stderr", "fatal: https://example.com/x.git\n"},
                             {"exit_code", 3},
                             {"command", command}}));
    }
}

TEST(SubmoduleLfsCommands, RefusalsAndArgumentErrorsStartNoGit) {
    FakeGit fake("exit 0\n");
    const struct {
        std::string name;
        call::BodyFn body;
        Json args;
        std::string text;
    } cases[] = {
        {"submodule_add", &submodule_add, {{"path", "/x"}, {"url", " "}, {"targetPath", " "}},
         "invalid argument: submodule URL is empty"},
        {"submodule_deinit", &submodule_deinit, {{"path", "/x"}, {"name", "  "}, {"force", true}},
         "invalid argument: submodule name is empty"},
        {"lfs_track", &lfs_track, {{"path", "/x"}, {"pattern", "  "}}, "invalid argument: track pattern is empty"},
        {"lfs_migrate_export", &lfs_migrate_export, {{"path", "/x"}, {"patterns", {"*.a,*.b"}}},
         "invalid argument: pattern '*.a,*.b' contains a comma; pass patterns separately"},
        {"submodule_update", &submodule_update, {{"path", "/x"}, {"name", ""}, {"init", true}},
         "invalid args `recursive` for command `submodule_update`: command submodule_update missing required key "
         "recursive"},
        {"lfs_prune", &lfs_prune, {{"path", "/x"}, {"dryRun", "yes"}}, ""},
        // git lfs prune would run in any folder and leave its log folder there.
        {"lfs_prune", &lfs_prune, {{"path", "/x"}, {"dryRun", false}}, "repo not found at /x"},
        {"submodule_add", &submodule_add, {{"path", "/x"}, {"url", "u"}, {"targetPath", "t"}, {"branch", 5}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.args.dump());
        auto answer = call_body(c.name, c.body, c.args);
        EXPECT_FALSE(answer.ok);
        if (!c.text.empty()) EXPECT_EQ(answer.value, c.text);
        else EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args `")) << answer.value;
    }
    EXPECT_TRUE(fake.calls().empty());
}

// ---- large-file storage on real repositories ---------------------------------------------------

Json lfs_status(const std::string& path) {
    auto answer = call_body("repo_lfs_status", &repo_lfs_status, {{"path", path}});
    EXPECT_TRUE(answer.ok) << answer.value;
    return answer.value;
}

TEST(LfsCommands, StatusOfABareRepositoryIsTheDisabledRecord) {
    TempDir dir;
    GitRepo bare(dir.path() / "b.git", true);
    auto answer = call_body("repo_lfs_status", &repo_lfs_status, {{"path", bare.path().string()}});
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value.dump(),
              R"({"enabled":false,"missing_objects":0,"object_count":0,"patterns":[],"top_extensions":[],"total_size_bytes":0})");
}

TEST(LfsCommands, InstallTrackAndUntrackChangeTheRepositoryAsTheSurveySees) {
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    const std::string path = repo.path().string();
    EXPECT_FALSE(lfs_status(path)["enabled"].get<bool>());

    EXPECT_EQ(git_output("lfs_install", &lfs_install, {{"path", path}})["exit_code"], 0);
    EXPECT_NE(test::read_file(repo.path() / ".git/hooks/pre-push").find("git lfs pre-push"), std::string::npos);
    EXPECT_TRUE(lfs_status(path)["enabled"].get<bool>());

    Json tracked = git_output("lfs_track", &lfs_track, {{"path", path}, {"pattern", "*.psd"}});
    EXPECT_EQ(tracked["exit_code"], 0) << tracked;
    EXPECT_NE(test::read_file(repo.path() / ".gitattributes").find("*.psd filter=lfs"), std::string::npos);
    EXPECT_EQ(lfs_status(path)["patterns"], Json({"*.psd"}));

    EXPECT_EQ(git_output("lfs_untrack", &lfs_untrack, {{"path", path}, {"pattern", "*.psd"}})["exit_code"], 0);
    EXPECT_EQ(test::read_file(repo.path() / ".gitattributes").find("*.psd"), std::string::npos);
    EXPECT_EQ(lfs_status(path)["patterns"], Json::array());

    EXPECT_EQ(git_output("lfs_uninstall", &lfs_uninstall, {{"path", path}})["exit_code"], 0);
    EXPECT_FALSE(fs::exists(repo.path() / ".git/hooks/pre-push"));
}

// A repository whose LFS objects live in a local bare remote, and a clone that has only the
// pointers (the LFS extension serves a remote on the file system itself).
struct LfsRemote {
    TempDir dir{"qm-lfs"};
    GitRepo origin_work{dir.path() / "work"};
    GitRepo remote{dir.path() / "remote.git", true};
    std::string one = std::string(3000, '1');
    std::string two = std::string(5000, '2');

    LfsRemote() {
        origin_work.git({"lfs", "install", "--local"});
        origin_work.git({"lfs", "track", "*.bin"});
        origin_work.write("one.bin", one);
        origin_work.write("sub/two.bin", two);
        origin_work.git({"add", "-A"});
        origin_work.git({"commit", "-q", "-m", "lfs files"});
        origin_work.git({"remote", "add", "origin", remote.path().string()});
        origin_work.git({"push", "-q", "origin", "main"});
    }
    GitRepo pointer_clone(const std::string& name) {
        ScopedVar skip("GIT_LFS_SKIP_SMUDGE", "1");
        auto r = test::run_command({"git", "clone", "-q", remote.path().string(), (dir.path() / name).string()});
        if (r.exit_code != 0) throw std::runtime_error(r.err);
        GitRepo clone(dir.path() / name);
        clone.git({"lfs", "install", "--local"});
        return clone;
    }
};

TEST(LfsCommands, FetchPullAndPruneAgainstALocalRemote) {
    LfsRemote fx;
    GitRepo clone = fx.pointer_clone("clone");
    const std::string path = clone.path().string();
    Json before = lfs_status(path);
    EXPECT_EQ(before["object_count"], 0);
    EXPECT_EQ(before["missing_objects"], 2);
    ASSERT_TRUE(test::read_file(clone.path() / "one.bin").starts_with("version https://git-lfs"));

    Json fetched = git_output("lfs_fetch", &lfs_fetch, {{"path", path}, {"refSpec", nullptr}});
    EXPECT_EQ(fetched["exit_code"], 0) << fetched;
    EXPECT_EQ(fetched["command"], "git lfs fetch origin");
    Json after_fetch = lfs_status(path);
    EXPECT_EQ(after_fetch["object_count"], 2);
    EXPECT_EQ(after_fetch["total_size_bytes"], 8000);
    EXPECT_EQ(after_fetch["missing_objects"], 0);
    EXPECT_TRUE(test::read_file(clone.path() / "one.bin").starts_with("version https://git-lfs"));

    Json pulled = git_output("lfs_pull", &lfs_pull, {{"path", path}});
    EXPECT_EQ(pulled["exit_code"], 0) << pulled;
    EXPECT_EQ(test::read_file(clone.path() / "one.bin"), fx.one);
    EXPECT_EQ(test::read_file(clone.path() / "sub/two.bin"), fx.two);

    EXPECT_EQ(git_output("lfs_fetch_all", &lfs_fetch_all, {{"path", path}})["exit_code"], 0);
    Json unknown_remote = git_output("lfs_fetch", &lfs_fetch, {{"path", path}, {"refSpec", "nowhere"}});
    EXPECT_NE(unknown_remote["exit_code"], 0);

    // Both objects belong to HEAD, so pruning keeps them; the dry run only reports.
    Json dry = git_output("lfs_prune", &lfs_prune, {{"path", path}, {"dryRun", true}});
    EXPECT_EQ(dry["exit_code"], 0) << dry;
    EXPECT_EQ(git_output("lfs_prune", &lfs_prune, {{"path", path}, {"dryRun", false}})["exit_code"], 0);
    EXPECT_EQ(lfs_status(path)["object_count"], 2);
}

TEST(LfsCommands, PruneRemovesObjectsNoLongerReferencedAndPushed) {
    LfsRemote fx;
    const std::string path = fx.origin_work.path().string();
    // Replace one.bin's content and push, so the old object is pushed and unreferenced.
    fx.origin_work.write("one.bin", std::string(100, 'n'));
    fx.origin_work.git({"commit", "-q", "-am", "new one"});
    fx.origin_work.git({"push", "-q", "origin", "main"});
    fx.origin_work.git({"config", "lfs.fetchrecentcommitsdays", "0"});
    fx.origin_work.git({"config", "lfs.fetchrecentrefsdays", "0"});
    fx.origin_work.git({"config", "lfs.pruneoffsetdays", "0"});
    ASSERT_EQ(lfs_status(path)["object_count"], 3);

    EXPECT_EQ(git_output("lfs_prune", &lfs_prune, {{"path", path}, {"dryRun", true}})["exit_code"], 0);
    EXPECT_EQ(lfs_status(path)["object_count"], 3);
    Json pruned = git_output("lfs_prune", &lfs_prune, {{"path", path}, {"dryRun", false}});
    EXPECT_EQ(pruned["exit_code"], 0) << pruned;
    EXPECT_EQ(lfs_status(path)["object_count"], 2);
}

TEST(LfsCommands, MigrateImportAndExportRewriteHead) {
    TempDir dir;
    GitRepo repo(dir.path() / "r");
    repo.git({"lfs", "install", "--local"});
    const std::string path = repo.path().string();
    const std::string big(4000, 'b');
    repo.commit_file("big.bin", big, "big");
    repo.commit_file("note.txt", "note\n", "note");

    Json imported = git_output("lfs_migrate_import", &lfs_migrate_import, {{"path", path}, {"patterns", {" *.bin "}}});
    EXPECT_EQ(imported["exit_code"], 0) << imported;
    EXPECT_EQ(imported["command"], "git lfs migrate import --include=*.bin HEAD");
    EXPECT_TRUE(repo.git({"cat-file", "-p", "HEAD:big.bin"}).starts_with("version https://git-lfs"));
    EXPECT_TRUE(repo.git({"cat-file", "-p", "HEAD~1:big.bin"}).starts_with("version https://git-lfs"));
    EXPECT_NE(repo.git({"cat-file", "-p", "HEAD:.gitattributes"}).find("*.bin filter=lfs"), std::string::npos);
    EXPECT_EQ(repo.git({"cat-file", "-p", "HEAD:note.txt"}), "note\n");
    Json status = lfs_status(path);
    EXPECT_EQ(status["top_extensions"], Json::parse(R"([{"ext":".bin","count":1,"size_bytes":4000}])"));
    EXPECT_EQ(status["missing_objects"], 0);

    Json exported = git_output("lfs_migrate_export", &lfs_migrate_export,
                               {{"path", path}, {"patterns", {"*.bin"}}, {"refSpec", "  "}});
    EXPECT_EQ(exported["exit_code"], 0) << exported;
    EXPECT_EQ(repo.git({"cat-file", "-p", "HEAD:big.bin"}), big);
    EXPECT_EQ(repo.git({"cat-file", "-p", "HEAD~1:big.bin"}), big);
}

}  // namespace
}  // namespace qm::repo::commands
