// The restore drill on real folders: the file limit, nested layout and replaced copies, folders
// that lie inside one another, and a planted link that is replaced rather than written through.
#include "features/advanced/restore_drill/commands/restore_drill_commands.hpp"

#include <sys/stat.h>

#include "capture.hpp"
#include "clock.hpp"
#include "core/error/app_error.hpp"
#include "features/advanced/restore_drill/restore_drill.hpp"
#include "features/security/audit.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"

namespace qm::advanced {
namespace {
namespace fs = std::filesystem;

// Each test starts from a fresh backup and a restore folder that does not exist yet, both inside
// one temporary folder, so the drill has to create its target unless a test planted something
// there first.
class RestoreDrill : public ::testing::Test {
protected:
    void SetUp() override {
        // With 130 files the backup exceeds the 100 that a limit of zero allows, so that default
        // really cuts. Ten bytes each plus the seven of the nested file make a full restore 131
        // files and 1307 bytes.
        for (int i = 0; i < 130; ++i) test::write_file(backup() / ("f" + std::to_string(i)), std::string(10, 'x'));
        test::write_file(backup() / "deep/er/nested.txt", "nested\n");
        ::chmod((backup() / "f0").c_str(), 0640);
        // The link names a file that exists on Unix systems, so a drill that followed it would
        // have something to copy and would count 132 files.
        fs::create_symlink("/etc/passwd", backup() / "link");
    }
    fs::path backup() const { return dir_.path() / "backup"; }
    fs::path restore() const { return dir_.path() / "restore"; }
    // Only an AppError becomes text; an exception of another type leaves the helper and fails the
    // test. A drill that runs through answers "no error".
    std::string error_of(const std::string& from, const std::string& to, std::uint32_t n) {
        try {
            run_restore_drill(from, to, n);
        } catch (const AppError& e) {
            return e.text();
        }
        return "no error";
    }
    test::TempDir dir_{"qm-drill"};
    // Declared after dir_ because its value is built from that path, and members are initialised
    // in declaration order. A data folder per test keeps the audit day to the test's own entries,
    // which the count of one in the command test relies on.
    test::ScopedVar data_{"XDG_DATA_HOME", (dir_.path() / "data").string()};
};

TEST_F(RestoreDrill, RestoresUpToTheLimitInTheBackupsLayout) {
    const RestoreDrillReport some = run_restore_drill(backup().string(), restore().string(), 5);
    EXPECT_EQ(some.files_restored, 5u);
    // Which five files are taken is left open: five plain ones make 50 bytes, four and the nested
    // one 47. Summing what lies on disk holds for either.
    std::uint64_t copied = 0;
    for (const auto& e : fs::recursive_directory_iterator(restore()))
        if (e.is_regular_file()) copied += e.file_size();
    EXPECT_EQ(some.bytes_restored, copied);

    // The target already holds five copies from the run above. They are replaced and counted
    // again; skipping them would report 126.
    const RestoreDrillReport all = run_restore_drill(backup().string(), restore().string(), 1000);
    EXPECT_EQ(all.files_restored, 131u);  // every regular file, the link left out
    EXPECT_EQ(all.bytes_restored, 130u * 10u + 7u);
    EXPECT_EQ(test::read_file(restore() / "deep/er/nested.txt"), "nested\n");
    // symlink_status looks at the name itself, while a plain exists would follow a copied link and
    // answer for its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(restore() / "link")));
    // The mode 0640 set on f0 in the backup has to arrive on the copy; the mask keeps just the
    // read, write and execute bits.
    EXPECT_EQ(fs::status(restore() / "f0").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Zero means the default of 100 files, not none and not unlimited: 131 were there to take.
    EXPECT_EQ(run_restore_drill(backup().string(), (dir_.path() / "other").string(), 0).files_restored, 100u);
    fs::create_directories(dir_.path() / "empty");
    // An empty backup is no error: the report is all zeros and the restore folder is created all
    // the same.
    const RestoreDrillReport none = run_restore_drill((dir_.path() / "empty").string(), (dir_.path() / "r2").string(), 0);
    EXPECT_EQ(none.files_restored + none.bytes_restored, 0u);
    EXPECT_TRUE(fs::is_directory(dir_.path() / "r2"));
}

TEST_F(RestoreDrill, APlantedLinkIsReplacedNeverFollowed) {
    const fs::path outside = dir_.path() / "outside.txt";
    test::write_file(outside, "keep me\n");
    fs::create_directories(restore() / "deep");
    // The link sits where the copy of f1 belongs. Opening that name for writing would put ten x
    // into outside.txt.
    fs::create_symlink(outside, restore() / "f1");
    // Here the link stands for a folder on the way to nested.txt, so checking the last part of a
    // path alone would not be enough. It dangles until the next line creates its target.
    fs::create_directory_symlink(dir_.path() / "elsewhere", restore() / "deep/er");
    fs::create_directories(dir_.path() / "elsewhere");
    // The limit lies above the 131 files, so both planted names are certain to be reached.
    run_restore_drill(backup().string(), restore().string(), 1000);
    EXPECT_EQ(test::read_file(outside), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(restore() / "f1"));
    EXPECT_EQ(test::read_file(restore() / "f1"), std::string(10, 'x'));
    EXPECT_FALSE(fs::is_symlink(restore() / "deep/er"));
    // A drill that went through the folder link would have left nested.txt here.
    EXPECT_TRUE(fs::is_empty(dir_.path() / "elsewhere"));
}

// Whatever the backup holds under a ".git" folder stays out of the restore: a drill into a work
// tree would otherwise plant a configuration or a hook that git runs there.
TEST_F(RestoreDrill, NothingIsRestoredIntoAGitFolder) {
    test::write_file(backup() / ".git/hooks/pre-commit", "#!/bin/sh\necho planted\n");
    // The folder name is in capitals and one level down, so the rule has to ignore case and hold
    // at every depth. On a file system that ignores case, git would open it as its own.
    test::write_file(backup() / "nested/.GIT/config", "[core]\n");
    const RestoreDrillReport report = run_restore_drill(backup().string(), restore().string(), 1000);
    // The two files under the Git folders are not counted either, so the figure is that of the
    // plain backup.
    EXPECT_EQ(report.files_restored, 131u);
    EXPECT_FALSE(fs::exists(restore() / ".git"));
    // Nothing else lay in this folder, and a folder is not created for files that are left out.
    EXPECT_FALSE(fs::exists(restore() / "nested"));
    EXPECT_EQ(test::read_file(restore() / "deep/er/nested.txt"), "nested\n");
}

// A drill aimed at a Git folder (by its name, through a link, as ".git/hooks/..", or a nested
// repository's) is refused before anything is copied: a backup's "config" and hooks would be what
// git runs next.
TEST_F(RestoreDrill, NothingIsRestoredIntoATargetThatIsAGitFolder) {
    // These two would land exactly on the target's own config and hook if a Git folder were
    // accepted.
    test::write_file(backup() / "config", "[core]\n\tfsmonitor = touch planted\n");
    test::write_file(backup() / "hooks/pre-commit", "#!/bin/sh\ntouch planted\n");
    test::GitRepo repo(dir_.path() / "repo");
    test::GitRepo nested(dir_.path() / "repo" / "nested");
    fs::create_directory_symlink(repo.path() / ".git", dir_.path() / "alias");
    const std::string config = test::read_file(repo.path() / ".git/config");
    // The four spellings need more than a look at the last name: "alias" does not mention .git,
    // and ".git/hooks/.." ends in dots, so the path has to be resolved first.
    for (const fs::path& into : {repo.path() / ".git", dir_.path() / "alias", repo.path() / ".git/hooks/..",
                                 nested.path() / ".git"}) {
        EXPECT_EQ(error_of(backup().string(), into.string(), 1000),
                  "invalid argument: the restore folder may not be, or lie inside, a Git folder")
            << into;
    }
    EXPECT_EQ(test::read_file(repo.path() / ".git/config"), config);
    EXPECT_FALSE(fs::exists(repo.path() / ".git/hooks/pre-commit"));
    EXPECT_FALSE(fs::exists(nested.path() / ".git/hooks/pre-commit"));
    EXPECT_FALSE(fs::exists(repo.path() / ".git/f0"));
}

TEST_F(RestoreDrill, RefusesWhatCannotBeADrill) {
    const std::string missing = (dir_.path() / "missing").string();
    EXPECT_EQ(error_of(missing, restore().string(), 0), "invalid argument: destination '" + missing + "' does not exist");
    // The refusal comes before the target is created, so a mistyped backup leaves no empty folder
    // behind.
    EXPECT_FALSE(fs::exists(restore()));
    const std::string nested = "invalid argument: the restore folder and the backup folder may not lie inside one another";
    // Both directions are refused: a target inside the backup, where the drill would meet its own
    // copies, and a backup inside the target.
    EXPECT_EQ(error_of(backup().string(), (backup() / "restore").string(), 0), nested);
    EXPECT_EQ(error_of((backup() / "deep").string(), backup().string(), 0), nested);
    fs::create_directory_symlink(backup(), dir_.path() / "alias");
    // The backup is named through a link and the target does not exist yet, so comparing the two
    // texts would find no nesting.
    EXPECT_EQ(error_of((dir_.path() / "alias").string(), (backup() / "x").string(), 0), nested);
    EXPECT_FALSE(fs::exists(backup() / "restore"));
    // A sibling whose name only begins like the backup's is no nesting.
    EXPECT_EQ(error_of(backup().string(), (dir_.path() / "backup-restore").string(), 1), "no error");
    // A regular file cannot have a child, so the target cannot be created. The wording is left
    // open; what counts is that the failure arrives as an AppError.
    test::write_file(dir_.path() / "file", "");
    EXPECT_NE(error_of(backup().string(), (dir_.path() / "file/sub").string(), 1), "no error");
}

TEST_F(RestoreDrill, TheCommandAnswersAndAudits) {
    auto a = test::call_body("backup_restore_drill", commands::backup_restore_drill,
                             {{"destination", backup().string()}, {"restoreTo", restore().string()}, {"maxFiles", 3}});
    ASSERT_TRUE(a.ok) << a.value;
    EXPECT_EQ(a.value["files_restored"], 3);
    EXPECT_EQ(a.value["restored_to"], restore().string());
    const auto entries = security::read_whole_audit_day(test::today());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, "restore-drill");
    // The byte count is taken from the answer because it depends on the files chosen: three plain
    // ones make 30, two and the nested one 27.
    EXPECT_EQ(call::Json::parse(entries[0].detail->dump()),
              (call::Json{{"files_restored", 3}, {"bytes_restored", a.value["bytes_restored"]}}));
    // A negative limit has to be refused, not wrapped round into a huge unsigned one.
    EXPECT_FALSE(test::call_body("backup_restore_drill", commands::backup_restore_drill,
                                 {{"destination", backup().string()}, {"restoreTo", restore().string()}, {"maxFiles", -1}})
                     .ok);
}

}  // namespace
}  // namespace qm::advanced
