// Settings → Backups in the real program: a local folder added as a destination and tested, a
// repository backed up to it now and by a stored job, the run seen in the health summary, and the
// backup restored into a new folder with a working repository cloned from the bundle; and a
// restic backup whose repository password is entered in the window.
#include "private_keyring.hpp"
#include "text.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

// Base for the destination and mirror tests as it stands. BackupsResticFlow derives from it to put
// a keyring around the same setup and teardown.
class BackupsFlow : public WindowTest {
protected:
    // Has to name the folder the program itself reads its sync settings from, or the job file
    // written there by the first test would never show in the window.
    std::filesystem::path sync_state() const { return env_.data_home() / "zorvharbor" / "quillmoor" / "sync"; }
};

// The order carries the test: the destination must exist before the job file can name its id, and
// both backups must be stored before health and restore have anything to show.
TEST_F(BackupsFlow, AddALocalDestinationRunAJobSeeItInHealthAndRestoreIt) {
    const std::filesystem::path disk = env_.root() / "backups";
    const std::string repo = (code_ / "alpha").string();

    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Backups"));
    const std::string add = "form[aria-label=\"Add a destination\"]";
    ASSERT_TRUE(wd_->type(add + " input[placeholder=\"Nightly disk\"]", "Nightly disk"));
    ASSERT_TRUE(wd_->type(add + " input[spellcheck=\"false\"]", disk.string()));
    ASSERT_TRUE(click_text(add + " button", "Add destination"));
    ASSERT_TRUE(shows("[aria-label=\"Backup destinations\"]", [](const std::string& t) { return has(t, "Nightly disk"); }));
    // The folder was not created by the test, so finding it here shows that adding the destination
    // did it.
    EXPECT_TRUE(std::filesystem::is_directory(disk)) << "the folder is made when it is added";

    ASSERT_TRUE(wd_->click("[aria-label=\"Test Nightly disk\"]"));
    EXPECT_TRUE(shows("[aria-label=\"Backup destinations\"]", [](const std::string& t) { return has(t, "Nightly disk reachable."); }));

    // A stored job for the same repository and destination, as the sync settings keep them.
    const json config = invoke_ok("backup_destination_list", json::object());
    // Fatal on purpose: the next line indexes the first destination, and the single checkbox
    // clicked later relies on there being just one.
    ASSERT_EQ(config["destinations"].size(), 1u);
    const std::string id = config["destinations"][0]["id"];
    std::filesystem::create_directories(sync_state());
    // The display name matters beyond this file: the run button and its report are found further
    // down by labels built from "Alpha nightly".
    write_file(sync_state() / "sync_jobs.toml", "[[sync_jobs]]\nid = \"nightly\"\nrepo_path = \"" + repo +
                                                     "\"\ndestination_ids = [\"" + id +
                                                     "\"]\nengine = \"bundle\"\nnotify = false\ndisplay_name = \"Alpha nightly\"\n");

    // Back up now to the ticked destination; the report tells what was stored where.
    const std::string run = "form[aria-label=\"Back up a repository now\"]";
    ASSERT_TRUE(choose(run + " select[aria-label=\"Repository\"]", repo));
    ASSERT_TRUE(wd_->click(run + " input[type=\"checkbox\"]"));
    ASSERT_TRUE(click_text(run + " button", "Back up now"));
    // The stored key starts with the repository's folder name and the engine, here alpha and
    // bundle.
    ASSERT_TRUE(shows("[aria-label=\"Backup report\"]", [](const std::string& t) { return has(t, "all stored") && has(t, "alpha/bundle/"); }));

    // The job shows once the run is done; running it stores a second backup.
    ASSERT_TRUE(wd_->click("[aria-label=\"Run Alpha nightly now\"]"));
    ASSERT_TRUE(shows("[aria-label=\"Report of Alpha nightly\"]", [](const std::string& t) { return has(t, "all stored"); }));
    screenshots_in_both_themes("settings-backups");

    EXPECT_TRUE(shows("[aria-label=\"Destination health\"]", [](const std::string& t) { return has(t, "fresh") && has(t, "Nightly disk"); }));
    // Two backups are stored by now, but the one made by hand does not count for the job: its
    // statistics say 1 run, all ok. The stored run_count checked at the end agrees.
    EXPECT_TRUE(shows("[aria-label=\"Job health\"]", [](const std::string& t) { return has(t, "Alpha nightly") && has(t, "1 runs, 100% ok"); }));

    // Restore the newest backup with a clone of the bundle.
    const std::string list = "[aria-label=\"Backups of " + repo + "\"]";
    ASSERT_TRUE(shows(list, [](const std::string& t) { return has(t, "Nightly disk"); }));
    ASSERT_TRUE(click_text(list + " button", "Restore…"));
    const std::filesystem::path target = env_.root() / "restored";
    ASSERT_TRUE(wd_->type("form[aria-label=\"Restore a backup\"] input[spellcheck=\"false\"]", target.string()));
    ASSERT_TRUE(click_text("form[aria-label=\"Restore a backup\"] button", "Restore"));
    // Must be seen before the folder is read below: directory_iterator throws if the target does
    // not exist yet.
    ASSERT_TRUE(shows("[aria-label=\"Restored\"]", [](const std::string& t) { return has(t, "matches the backup") && has(t, "-restored"); }));
    screenshot("settings-backups-restored.png");

    // Only the ending of the clone's folder name is known, so the target is searched for it.
    // Without such a folder the flag stays false and the test fails.
    bool cloned = false;
    for (const auto& e : std::filesystem::directory_iterator(target))
        if (e.is_directory() && e.path().filename().string().ends_with("-restored"))
            cloned = read_file(e.path() / "README.md") == "alpha\n";
    EXPECT_TRUE(cloned) << "the clone holds the repository's files";
    const json jobs = invoke_ok("sync_jobs_list_with_meta", json::object());
    EXPECT_EQ(jobs[0]["job"]["stats"]["run_count"], 1);
}

TEST_F(BackupsFlow, AMirrorAddedInTheWindowRunsAndShowsOnTheDashboard) {
    // A bare repository, because git by default refuses a push to the branch checked out in a
    // non-bare one.
    const std::filesystem::path remote = env_.root() / "mirror.git";
    ASSERT_EQ(run_command({"git", "init", "-q", "--bare", remote.string()}).exit_code, 0);
    const std::string repo = (code_ / "alpha").string();

    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Backups"));
    const std::string add = "form[aria-label=\"Add a mirror\"]";
    ASSERT_TRUE(choose(add + " select[aria-label=\"Repository\"]", repo));
    ASSERT_TRUE(wd_->type(add + " input[placeholder=\"git@git.example:me/shop.git\"]", remote.string()));
    // The form has two selects. The :not() passes over the repository chosen above and reaches the
    // other one, and the script is retried until it reports the value as set.
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({add + " select:not([aria-label=\"Repository\"])", "two_way"})) == true; }));
    ASSERT_TRUE(click_text(add + " button", "Add mirror"));
    // A mirror that has not run yet is listed as stale; after the run below the same list counts 1
    // run.
    ASSERT_TRUE(shows("[aria-label=\"Mirrors of " + repo + "\"]", [](const std::string& t) { return has(t, "stale"); }));

    ASSERT_TRUE(click_text("button", "Run all mirrors"));
    ASSERT_TRUE(shows("[aria-label=\"Mirror run\"]", [](const std::string& t) { return has(t, "ok"); }));
    EXPECT_TRUE(shows("[aria-label=\"Mirrors of " + repo + "\"]", [](const std::string& t) { return has(t, "1 runs"); }));
    screenshot("settings-backups-mirror.png");
    // Asks the remote itself, not the window. No output means that no branch arrived, and a
    // failing git command would leave it empty too.
    auto refs = run_command({"git", "--git-dir", remote.string(), "for-each-ref", "--format=%(refname)", "refs/heads/"});
    EXPECT_FALSE(refs.out.empty()) << "the repository's branches reached the remote";
}

class BackupsResticFlow : public BackupsFlow {
protected:
    // The keyring comes first so that it is already there when the window fixture is set up. If it
    // fails to start, the assertion returns before the base setup.
    void SetUp() override {
        ASSERT_TRUE(start_private_keyring(env_, keyring_)) << keyring_->output();
        BackupsFlow::SetUp();
    }
    // Reverse order of SetUp: the keyring outlives the window that uses it. GoogleTest calls this
    // even after a failed SetUp, hence the check for an empty pointer.
    void TearDown() override {
        BackupsFlow::TearDown();
        if (keyring_) keyring_->stop();
    }
    std::unique_ptr<BackgroundProcess> keyring_;
};

TEST_F(BackupsResticFlow, TheResticPasswordIsEnteredInTheWindowAndTheBackupRuns) {
    const std::filesystem::path restic_repo = env_.root() / "restic-repo";
    const std::string repo = (code_ / "alpha").string();
    // Added through the command, since the form is covered by the first test. The name "Vault"
    // becomes part of the labels used below.
    invoke_ok("backup_destination_add_local", {{"req", {{"display_name", "Vault"}, {"path", restic_repo.string()}, {"group", nullptr}}}});

    ASSERT_TRUE(wd_->click("#nav-settings"));
    ASSERT_TRUE(click_text("[role=\"tab\"]", "Backups"));
    ASSERT_TRUE(wd_->click("[aria-label=\"Restic password of Vault\"]"));
    const std::string form = "form[aria-label=\"Restic password for Vault\"]";
    // Must stay the same text as RESTIC_PASSWORD in the check at the end, which opens the
    // repository with it.
    ASSERT_TRUE(wd_->type(form + " input[type=\"password\"]", "e2e restic pass"));
    ASSERT_TRUE(click_text(form + " button", "Store password"));
    ASSERT_TRUE(shows(form, [](const std::string& t) { return has(t, "Restic password stored."); }));

    const std::string run = "form[aria-label=\"Back up a repository now\"]";
    ASSERT_TRUE(choose(run + " select[aria-label=\"Repository\"]", repo));
    ASSERT_TRUE(wd_->click(run + " input[type=\"checkbox\"]"));
    ASSERT_TRUE(wait_for([&] { return wd_->execute(kSetValue, json::array({run + " select:not([aria-label=\"Repository\"])", "restic"})) == true; }));
    ASSERT_TRUE(click_text(run + " button", "Back up now"));
    ASSERT_TRUE(shows("[aria-label=\"Backup report\"]", [](const std::string& t) { return has(t, "all stored") && has(t, "restic://"); }));
    screenshot("settings-backups-restic.png");

    // restic itself finds the snapshot with the password typed in the window.
    auto snapshots = run_command({"env", "RESTIC_REPOSITORY=" + restic_repo.string(), "RESTIC_PASSWORD=e2e restic pass", "restic",
                                  "snapshots", "--json"});
    // Fatal, because json::parse would throw on the output of a failed command. One array element
    // then means one snapshot from the one run.
    ASSERT_EQ(snapshots.exit_code, 0) << snapshots.err;
    EXPECT_EQ(json::parse(snapshots.out).size(), 1u);
}

}  // namespace
}  // namespace qm::test
