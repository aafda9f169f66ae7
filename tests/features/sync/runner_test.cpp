// Runs inside tests/support/with_keyring.sh: whole sync runs of real repositories, judged by git,
// tar and restic, to local folders and to real servers on 127.0.0.1, and restores from each.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/call/sanitize.hpp"
#include "cred_env.hpp"
#include "error_text.hpp"
#include "features/backup/bucket_presets.hpp"
#include "features/sync/bundle.hpp"
#include "features/sync/destination_kinds.hpp"
#include "features/sync/job_run.hpp"
#include "features/sync/jobs_records.hpp"
#include "features/sync/jobs_store.hpp"
#include "features/sync/manifest_records.hpp"
#include "features/sync/restore.hpp"
#include "features/sync/restore_browse.hpp"
#include "features/sync/runner.hpp"
#include "features/sync/sync_config.hpp"
#include "fifo_guard.hpp"
#include "git_repo.hpp"
#include "loopback_servers.hpp"

namespace qm::sync {
namespace {
namespace fs = std::filesystem;
using test::error_of;
using test::run_command;
using K = DestinationKind;

// Fills in what a local folder needs. The network tests pass an empty folder and set the address
// afterwards. It has to switch the destination on, because the record's default is off.
DestinationConfig folder_dest(std::string id, const fs::path& folder, K kind = K::local_folder) {
    DestinationConfig d;
    d.id = id;
    d.display_name = "Disk " + id;
    d.kind = kind;
    d.bucket_or_path = folder.string();
    d.enabled = true;
    return d;
}

// The ids and the engine have no defaults here, so each test has to say whether they are left out.
// Leaving the ids out is not the same as giving an empty list: the first turns to the binding, the
// second is refused when an engine is given.
RunRequest run_of(std::string repo, std::optional<std::vector<std::string>> ids, std::optional<EngineKind> engine,
                  bool dry_run = false) {
    return RunRequest{std::move(repo), std::move(ids), engine, dry_run};
}

// Each line pairs an object id with a reference name, and git lists them sorted by name. Two equal
// texts therefore mean the same references at the same objects.
std::string refs_of(const fs::path& repo) {
    auto r = run_command({"git", "for-each-ref", "--format=%(objectname) %(refname)"}, repo);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

// The refs a clone made from a bundle of `repo` has of it: its remote branches and its tags.
std::string cloned_refs(const fs::path& clone) {
    auto r = run_command({"git", "for-each-ref", "--format=%(objectname) %(refname)", "refs/remotes/origin/", "refs/tags/"},
                         clone);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

// Gives each test its own environment and a small repository. The environment is declared before
// the repository because the repository's path is made from its root, and members are built in the
// order of their declaration and destroyed in reverse.
class SyncRuns : public ::testing::Test {
protected:
    void SetUp() override {
        // Temporary files go under the test's own root. The folder has to exist before the first
        // run, as setting the variable does not create it.
        env_.env().set("TMPDIR", (env_.root() / "tmp").string());
        fs::create_directories(env_.root() / "tmp");
        // Requests to the loopback servers must not go through a proxy of the machine. The
        // exceptions below are set in both spellings, since programs differ in which one they
        // read.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            env_.env().set(name, std::nullopt);
        env_.env().set("NO_PROXY", "127.0.0.1,localhost");
        env_.env().set("no_proxy", "127.0.0.1,localhost");
        repo_.commit_file("README", "hello\n", "first");
        repo_.write("tool.sh", "#!/bin/sh\necho hi\n");
        ::chmod((repo_.path() / "tool.sh").c_str(), 0755);
        // The mode has to be set before this step, which records it in the index. The tarball test
        // looks for the executable bits later.
        repo_.git({"add", "tool.sh"});
        repo_.git({"commit", "-m", "tool"});
        // The tag and the branch are what the restore tests look for in a clone, next to the
        // branch that is checked out.
        repo_.git({"tag", "v1"});
        repo_.git({"branch", "topic"});
    }
    std::string repo() const { return repo_.path().string(); }
    fs::path root() const { return env_.root(); }
    // Saves a whole configuration each time. A later call with destinations alone therefore also
    // clears the groups and the bindings of an earlier one.
    void configure(std::vector<DestinationConfig> dests, std::vector<DestinationGroup> groups = {},
                   std::vector<RepoBinding> bindings = {}) {
        save_sync_config(SyncConfig{std::move(dests), std::move(groups), std::move(bindings)});
    }
    // The limit lies far above what any of these tests writes, so this gives the whole manifest.
    // It comes in file order, which makes back() the newest line.
    static std::vector<ManifestEntry> manifest() { return read_manifest_entries(100000); }

    test::CredEnv env_;
    test::GitRepo repo_{env_.root() / "proj"};
};

TEST_F(SyncRuns, DestinationsAndEngineComeFromTheRequestOrTheBinding) {
    // The ids and engines differ between the binding and the requests, so that each outcome shows
    // which of the two was used. The second binding is switched off and serves the refusals
    // further down.
    configure({folder_dest("d1", root() / "a"), folder_dest("d2", root() / "b"), folder_dest("d3", root() / "c")},
              {DestinationGroup{"g", "Group", {"d2", "d3"}}},
              {RepoBinding{repo(), {"d1"}, EngineKind::bare_mirror, {}, {}, true},
               RepoBinding{"/off", {"d1"}, EngineKind::bundle, {}, {}, false}});
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        RunRequest request;
        EngineKind engine;
        V ids;
    };
    // The request's own choice counts only when it gives both the ids and the engine. If either is
    // missing, both come from the binding: the second case asks for a tarball and gets a bare
    // mirror, and the third asks for d3 and gets d1.
    const Case cases[] = {
        {"both given, no binding needed", run_of("/no/binding", V{"d2"}, EngineKind::tarball, true), EngineKind::tarball,
         {"d2"}},
        {"only an engine: the binding's engine and ids", run_of(repo(), std::nullopt, EngineKind::tarball, true),
         EngineKind::bare_mirror, {"d1"}},
        {"only ids: the binding's ids", run_of(repo(), V{"d3"}, std::nullopt, true), EngineKind::bare_mirror, {"d1"}},
        {"a group expands, each destination once", run_of(repo(), V{"d3", "g", "zz", "d1", "d2"}, EngineKind::bundle, true),
         EngineKind::bundle, {"d3", "d2", "d1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.request.repo_path;
        SyncRunReport r = run_sync_binding(c.request);
        EXPECT_EQ(r.repo_path, path);
        EXPECT_EQ(r.engine, c.engine);
        V got;
        for (const auto& o : r.outcomes) {
            got.push_back(o.destination_id);
            // In a dry run an enabled destination counts as ok, with a fixed text in place of a
            // key, no bytes and no digest. The time is filled in all the same.
            EXPECT_TRUE(o.ok);
            EXPECT_EQ(o.key, "(dry-run, no upload)");
            EXPECT_EQ(o.bytes, 0u);
            EXPECT_EQ(o.sha256_hex, "");
            EXPECT_EQ(o.destination_kind, "local");
            EXPECT_GT(o.when, 0);
        }
        // The order is part of the result. In the last case d3 comes first, g adds d2 but not d3
        // again, the unknown zz is dropped, d1 follows, and the final d2 is already there: d3, d2,
        // d1.
        EXPECT_EQ(got, c.ids);
        EXPECT_EQ(r.ok_count, c.ids.size());
        EXPECT_EQ(r.error_count, 0u);
    }
    EXPECT_TRUE(manifest().empty()) << "a dry run writes no manifest line";
    EXPECT_FALSE(fs::exists(root() / "a")) << "nor anything on a destination";

    // A binding that is switched off counts as none, and the path is matched as text, so a
    // trailing slash misses the binding. An empty list together with an engine does not fall back
    // to the binding. The count in the last text is of the ids asked for, not of those found.
    const std::pair<RunRequest, std::string> refusals[] = {
        {run_of("/off", std::nullopt, EngineKind::bundle),
         "invalid argument: no enabled sync binding for this repository: configure it under Settings > Sync (/off)"},
        {run_of(repo() + "/", std::nullopt, std::nullopt),
         "invalid argument: no enabled sync binding for this repository: configure it under Settings > Sync (" + repo() +
             "/)"},
        {run_of(repo(), V{}, EngineKind::bundle),
         "invalid argument: no usable destinations for this repository (got 0 ids): " + repo()},
        {run_of(repo(), V{"zz", "yy"}, EngineKind::bundle),
         "invalid argument: no usable destinations for this repository (got 2 ids): " + repo()},
    };
    for (const auto& [request, text] : refusals) EXPECT_EQ(error_of([&] { (void)run_sync_binding(request); }), text);
    // The texts still read whole once the command boundary has taken the path out.
    EXPECT_EQ(sanitize_user_error(
                  error_of([&] { (void)run_sync_binding(run_of("/home/me/shop", std::nullopt, std::nullopt)); })),
              "invalid argument: no enabled sync binding for this repository: configure it under Settings > Sync");

    // The request needs no binding, but its destinations still come from the configuration. A
    // value of the wrong type there stops the run before any outcome exists. Only the start of the
    // message is compared.
    test::write_file(sync_config_path(), "destinations = 3\n");
    EXPECT_TRUE(error_of([&] { (void)run_sync_binding(run_of(repo(), V{"d1"}, EngineKind::bundle)); })
                    .starts_with("toml parse error: "));
}

// The clone a restored bundle is checked out into reads the user's attributes and ignore files and
// would wait for ever on a named pipe there: refused naming it before git starts, the pipe never
// opened; the bundle itself is restored. A restore without the clone runs.
TEST_F(SyncRuns, ARestoredBundlesCloneIsRefusedWhereTheUsersFilesArePipes) {
    configure({folder_dest("d1", root() / "disk")});
    // The backup is made before any pipe is laid, because the restores below need a good key.
    const SyncRunReport r = run_sync_binding(run_of(repo(), std::vector<std::string>{"d1"}, EngineKind::bundle));
    ASSERT_EQ(r.outcomes.size(), 1u);
    ASSERT_TRUE(r.outcomes[0].ok) << r.outcomes[0].error.value_or("");
    const std::string key = r.outcomes[0].key;
    // Where git looks for the user's own files in this test's HOME.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME is treated like an unset one, and both lead to .config in the home
    // folder.
    const fs::path config = xdg && *xdg ? fs::path(xdg) : fs::path(std::getenv("HOME")) / ".config";
    fs::create_directories(config / "git");
    int n = 0;
    for (const char* name : {"attributes", "ignore"}) {
        SCOPED_TRACE(name);
        const fs::path pipe = test::make_fifo(config / "git" / name);
        // The watch is set up before the restores and asked after both of them, so it covers the
        // refused clone as well as the plain restore.
        test::PipeWatch watch(pipe);
        // Each round restores into a folder of its own, back0 and then back1, so nothing from the
        // first round can affect the second.
        const fs::path out = root() / ("back" + std::to_string(n++));
        const std::string said = error_of([&] { (void)restore_from_destination(RestoreRequest{"d1", key, out.string(), true}); });
        EXPECT_NE(said.find(pipe.string() + " is not a regular file but a named pipe. git clone "), std::string::npos)
            << said;
        // The same key and the same folder without the clone: the pipe is still there, and this
        // restore has to go through.
        const RestoreResult plain = restore_from_destination(RestoreRequest{"d1", key, out.string(), false});
        EXPECT_EQ(plain.cloned_path, std::nullopt);
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
        // Without this, the attributes pipe would still be there in the round for the ignore file,
        // and the refusal could name the wrong one.
        fs::remove(pipe);
    }
}

TEST_F(SyncRuns, EveryBlobEngineToALocalFolderAndBack) {
    const fs::path disk = root() / "disk";
    configure({folder_dest("d1", disk)});
    // These three engines each produce one file that is then stored under a key, so one round trip
    // serves them all. What the file holds is judged per engine at the end.
    for (EngineKind engine : {EngineKind::bundle, EngineKind::bare_mirror, EngineKind::tarball}) {
        SCOPED_TRACE(engine_wire_name(engine));
        SyncRunReport r = run_sync_binding(run_of(repo(), std::vector<std::string>{"d1"}, engine));
        // Has to stop the test, since the next line takes the first outcome by index.
        ASSERT_EQ(r.outcomes.size(), 1u);
        const DestinationOutcome& o = r.outcomes[0];
        ASSERT_TRUE(o.ok) << o.error.value_or("");
        EXPECT_EQ(r.ok_count, 1u);
        EXPECT_EQ(o.destination_display, "Disk d1");
        const fs::path stored = disk / o.key;
        // The size and the digest in the report are held against the bytes that really lie on the
        // disk, and the manifest line after that against the report.
        const std::string bytes = test::read_file(stored);
        EXPECT_EQ(o.bytes, bytes.size());
        EXPECT_EQ(o.sha256_hex, blob_sha256_hex(bytes));
        const ManifestEntry line = manifest().back();
        EXPECT_EQ(line.key, o.key);
        EXPECT_EQ(line.sha256_hex, o.sha256_hex);
        EXPECT_EQ(line.engine, engine);
        EXPECT_TRUE(line.ok);

        const fs::path out = root() / "restored" / std::string(engine_wire_name(engine));
        // The clone is asked for with every engine, so that the other two show the wish being
        // passed over without an error.
        RestoreResult back = restore_from_destination(RestoreRequest{"d1", o.key, out.string(), true});
        EXPECT_EQ(back.sha256_hex, o.sha256_hex);
        EXPECT_EQ(back.bytes_written, o.bytes);
        EXPECT_EQ(test::read_file(back.target_path), bytes);
        // The key holds slashes, yet the file lies directly in the target folder: the restored
        // name has no subfolders.
        EXPECT_EQ(fs::path(back.target_path).parent_path(), out);

        if (engine == EngineKind::bundle) {
            EXPECT_TRUE(o.key.starts_with("proj/bundle/")) << o.key;
            // Runs inside the source repository, because git checks a bundle's prerequisites
            // against the repository it is called in.
            auto verify = run_command({"git", "bundle", "verify", stored.string()}, repo_.path());
            EXPECT_EQ(verify.exit_code, 0) << verify.err;
            ASSERT_TRUE(back.cloned_path);
            EXPECT_EQ(cloned_refs(*back.cloned_path).find(" refs/tags/v1") != std::string::npos, true);
            EXPECT_NE(cloned_refs(*back.cloned_path).find(" refs/remotes/origin/topic"), std::string::npos);
            // Restoring the same bundle again replaces the earlier clone.
            RestoreResult again = restore_from_destination(RestoreRequest{"d1", o.key, out.string(), true});
            // git clone refuses a folder that exists and is not empty. The same path coming back
            // without an error means that the earlier clone was cleared away first.
            EXPECT_EQ(again.cloned_path, back.cloned_path);
        } else {
            EXPECT_EQ(back.cloned_path, std::nullopt) << "only bundles are cloned";
            const fs::path unpacked = root() / "unpacked" / std::string(engine_wire_name(engine));
            fs::create_directories(unpacked);
            // Unpacked with tar itself and not with the program's own code, so the archive is
            // judged from outside. The bare mirror has to be a repository right at the top of the
            // archive for git to answer there.
            auto x = run_command({"tar", "-xf", stored.string(), "-C", unpacked.string()});
            ASSERT_EQ(x.exit_code, 0) << x.err;
            if (engine == EngineKind::bare_mirror) {
                EXPECT_TRUE(o.key.starts_with("proj/bare/")) << o.key;
                EXPECT_EQ(refs_of(unpacked), refs_of(repo_.path())) << "the mirror holds every reference";
            } else {
                EXPECT_TRUE(o.key.starts_with("proj/tarball/")) << o.key;
                EXPECT_EQ(test::read_file(unpacked / "README"), "hello\n");
                // The script was committed with mode 0755, so all three executable bits are
                // expected.
                EXPECT_EQ(test::mode_of(unpacked / "tool.sh", 0111), 0111u) << "the executable bit is kept";
                // git can answer here only if the tarball also carries the repository's own data,
                // not just the files of the working tree.
                EXPECT_EQ(refs_of(unpacked), refs_of(repo_.path()));
            }
        }
    }
}

// Two repositories of the same folder name, backed up to one destination within one second, keep
// an object each: the second does not replace the first while the manifest calls both good.
TEST_F(SyncRuns, RepositoriesOfOneNameBackedUpTogetherKeepAnObjectEach) {
    const fs::path disk = root() / "disk";
    configure({folder_dest("d1", disk)});
    test::GitRepo one(root() / "a" / "app");
    one.commit_file("one.txt", "one\n", "one");
    test::GitRepo two(root() / "b" / "app");
    two.commit_file("two.txt", "two\n", "two");
    std::vector<DestinationOutcome> outs;
    // The first repository runs again at the end, so keys have to differ between two runs of one
    // repository as well as between two repositories of one name.
    for (const test::GitRepo* r : {&one, &two, &one}) {
        SyncRunReport report = run_sync_binding(run_of(r->path().string(), std::vector<std::string>{"d1"}, EngineKind::bundle));
        ASSERT_EQ(report.ok_count, 1u) << report.outcomes.at(0).error.value_or("");
        outs.push_back(report.outcomes[0]);
    }
    std::set<std::string> keys;
    for (const auto& o : outs) {
        EXPECT_TRUE(o.key.starts_with("app/bundle/")) << o.key;
        keys.insert(o.key);
        // Read only after all three runs are over. An object replaced by a later run would no
        // longer match the digest in its own report.
        EXPECT_EQ(blob_sha256_hex(test::read_file(disk / o.key)), o.sha256_hex) << o.key;
    }
    // A set drops duplicates, so three keys mean that no two runs shared one.
    EXPECT_EQ(keys.size(), 3u);
    // Written through a temporary name: nothing but the objects stands in the folder.
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(disk))
        if (e.is_regular_file()) ++files;
    EXPECT_EQ(files, 3u);
}

TEST_F(SyncRuns, SelfDrivingEnginesWriteToEachDestinationThemselves) {
    const fs::path store = root() / "restic-repo";
    configure({folder_dest("r1", store)});
    const DestinationConfig dest = load_sync_config().destinations[0];
    // Stored before the run, which is given no password of its own. The variables set further down
    // are for the test's own call of restic.
    store_restic_password(dest, "correct horse");
    SyncRunReport r = run_sync_binding(run_of(repo(), std::vector<std::string>{"r1"}, EngineKind::restic));
    ASSERT_EQ(r.outcomes.size(), 1u);
    ASSERT_TRUE(r.outcomes[0].ok) << r.outcomes[0].error.value_or("");
    // restic keeps its own repository, so the outcome names that place instead of an object key.
    EXPECT_EQ(r.outcomes[0].key, "restic://" + store.string());
    EXPECT_GT(r.outcomes[0].bytes, 0u);
    env_.env().set("RESTIC_PASSWORD", "correct horse");
    env_.env().set("RESTIC_REPOSITORY", store.string());
    auto snapshots = run_command({"restic", "snapshots", "--json"});
    // Cleared as soon as restic has answered and before the next assertion can leave the test, so
    // that later runs do not find the password in the environment.
    env_.env().set("RESTIC_PASSWORD", std::nullopt);
    env_.env().set("RESTIC_REPOSITORY", std::nullopt);
    ASSERT_EQ(snapshots.exit_code, 0) << snapshots.err;
    EXPECT_EQ(nlohmann::json::parse(snapshots.out).size(), 1u);
    EXPECT_EQ(manifest().back().engine, EngineKind::restic);

    // borg and rsync answer their own texts per destination; the run still reports.
    for (EngineKind engine : {EngineKind::borg, EngineKind::rsync}) {
        // A failure of the engine comes back as an outcome and a manifest line, not as an
        // exception. The same destination serves here, since neither engine gets as far as storing
        // anything.
        SyncRunReport failed = run_sync_binding(run_of(repo(), std::vector<std::string>{"r1"}, engine));
        ASSERT_EQ(failed.outcomes.size(), 1u);
        EXPECT_FALSE(failed.outcomes[0].ok);
        EXPECT_EQ(failed.outcomes[0].key, "(self-driving engine)");
        const std::string e = failed.outcomes[0].error.value_or("");
        // Either text is right, as it can depend on whether the program is installed on the
        // machine.
        EXPECT_TRUE(e.find("not available yet") != std::string::npos || e.find("not found on PATH") != std::string::npos)
            << e;
        EXPECT_EQ(failed.error_count, 1u);
        EXPECT_EQ(manifest().back().key, "(self-driving engine)");
    }
}

// Goes through the failures in order of how far a run gets: the engine fails, then one upload
// fails after the archive is made, then no destination is left to write to. The manifest grows
// along the way, so its sizes build on the earlier runs.
TEST_F(SyncRuns, FailuresAreOutcomesAndSwitchedOffDestinationsAreNotWritten) {
    DestinationConfig off = folder_dest("off", root() / "off");
    off.enabled = false;
    // This destination is switched on but its kind cannot be written to, which sets it apart from
    // the one that is switched off.
    DestinationConfig box = folder_dest("box", root() / "box", K::dropbox);
    box.display_name = "Box";
    configure({folder_dest("d1", root() / "disk"), off, box});
    using V = std::vector<std::string>;

    // The engine fails: every destination gets the same failure, in the report and the manifest.
    fs::create_directories(root() / "plain");
    // The folder exists but holds no repository, so git itself fails and there is nothing to
    // upload.
    SyncRunReport r = run_sync_binding(run_of((root() / "plain").string(), V{"d1", "box"}, EngineKind::bundle));
    ASSERT_EQ(r.outcomes.size(), 2u);
    for (const auto& o : r.outcomes) {
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.key, "(engine failed)");
        EXPECT_TRUE(o.error.value_or("").starts_with("git bundle create -- failed (exit status: ")) << *o.error;
    }
    EXPECT_EQ(r.error_count, 2u);
    auto lines = manifest();
    // One line for each destination, in the order of the request, even though the engine failed
    // only once for both.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].key, "(engine failed)");
    EXPECT_EQ(lines[1].destination_id, "box");

    // One destination stores, one cannot: the failed one carries the archive's key.
    r = run_sync_binding(run_of(repo(), V{"d1", "off", "box"}, EngineKind::bundle));
    // The switched-off destination is not left out: it keeps its place in the order and counts as
    // an error.
    ASSERT_EQ(r.outcomes.size(), 3u);
    EXPECT_TRUE(r.outcomes[0].ok);
    EXPECT_EQ(r.outcomes[1].key, "(destination switched off)");
    EXPECT_EQ(r.outcomes[1].error, disabled_destination_text(off));
    // The archive was made before the upload failed, so the failed outcome has the same key as the
    // one that was stored.
    EXPECT_EQ(r.outcomes[2].key, r.outcomes[0].key);
    EXPECT_EQ(r.outcomes[2].error,
              "Dropbox is not available yet. Use a local folder, a network share, WebDAV, S3, R2, B2 or Wasabi instead.");
    EXPECT_EQ(r.ok_count, 1u);
    EXPECT_EQ(r.error_count, 2u);
    EXPECT_FALSE(fs::exists(root() / "off")) << "a switched-off destination is never written to";
    // Two lines from the failed engine run and three from this one, the switched-off destination
    // included.
    EXPECT_EQ(manifest().size(), 5u);

    // Only switched-off destinations: nothing is produced, whatever the repository.
    r = run_sync_binding(run_of((root() / "plain").string(), V{"off"}, EngineKind::bundle));
    ASSERT_EQ(r.outcomes.size(), 1u);
    // git would fail in this folder, as it did above. Getting the switched-off text instead shows
    // that the engine was not what failed the run.
    EXPECT_EQ(r.outcomes[0].error, disabled_destination_text(off));
    EXPECT_EQ(r.outcomes[0].key, "(destination switched off)");
    EXPECT_EQ(manifest().back().key, "(destination switched off)");
    // A dry run reports enabled destinations as ok, so this is the case where it still has to say
    // no.
    r = run_sync_binding(run_of(repo(), V{"off"}, EngineKind::bundle, true));
    EXPECT_FALSE(r.outcomes[0].ok) << "a dry run shows it too";
    EXPECT_FALSE(fs::exists(root() / "off"));
}

TEST_F(SyncRuns, ProgressIsReportedPerDestination) {
    configure({folder_dest("d1", root() / "a"), folder_dest("d2", root() / "b")});
    std::vector<SyncRunProgress> seen;
    (void)run_sync_binding(run_of(repo(), std::vector<std::string>{"d1", "d2"}, EngineKind::bundle),
                           [&](const SyncRunProgress& p) { seen.push_back(p); });
    // Two destinations give three reports: one for the engine and then one for each destination.
    // The total is known from the first report on, and the count of those done reaches 2 with the
    // last.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].stage, "engine");
    EXPECT_EQ(seen[0].total, 2u);
    EXPECT_EQ(seen[1].destination_id, "d1");
    EXPECT_EQ(seen[2].done, 2u);
    EXPECT_EQ(seen[2].ok, true);
}

TEST(SyncRestoreNames, FileAndCloneFolderStayInTheTargetFolder) {
    // Separators of both kinds at the start are dropped and the others become underscores. The key
    // "../../etc/passwd" thus keeps its dots but turns into one plain file name that cannot climb.
    // The last key leaves only "..", which would name the parent folder and is refused.
    const std::pair<std::string, std::string> files[] = {
        {"shop/bundle/20250101T120000Z.bundle", "shop_bundle_20250101T120000Z.bundle"},
        {"/shop/tarball/20250101T120000Z.tar", "shop_tarball_20250101T120000Z.tar"},
        {"shop\\bundle\\x.bundle", "shop_bundle_x.bundle"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"///..", ".."},
    };
    for (const auto& [key, name] : files) {
        // Here ".." marks the row that must be refused. It is not a name that the function may
        // return.
        if (name == "..") {
            EXPECT_EQ(error_of([&] { (void)restore_file_name(key); }), "invalid argument: the key '///..' names no file to restore");
        } else {
            EXPECT_EQ(restore_file_name(key), name) << key;
        }
    }
    // Once the leading separators are gone, these keys leave nothing, a single dot or two dots,
    // and none of those can name a file.
    for (const char* key : {"", "/", ".", "\\\\.", "..", "/.."})
        EXPECT_THROW((void)restore_file_name(key), AppError) << key;
    // Only the part after the last slash counts, and only its last extension is dropped:
    // "x.tar.gz" gives "x.tar". The dot in front of ".hidden" does not start an extension. Where
    // no usable name is left, the folder is just "restored".
    const std::pair<std::string, std::string> clones[] = {
        {"shop/bundle/20250101T120000Z.bundle", "20250101T120000Z-restored"},
        {"a/.hidden", ".hidden-restored"},
        {"a/x.tar.gz", "x.tar-restored"},
        {"a/..", "restored"},
        {"a/", "restored"},
    };
    for (const auto& [key, name] : clones) EXPECT_EQ(restore_clone_folder_name(key), name) << key;
}

TEST_F(SyncRuns, RestoreRefusalsAndFailures) {
    const fs::path disk = root() / "disk";
    configure({folder_dest("d1", disk)});
    const fs::path out = root() / "out";
    // Turns every way to end into one string. The prefix marks a RestoreFailure, so the cases
    // below check the type of the error along with its text.
    auto failure = [](const RestoreRequest& r) {
        try {
            (void)restore_from_destination(r);
        } catch (const RestoreFailure& e) {
            return std::string("unchanged: ") + e.what();
        } catch (const AppError& e) {
            return e.text();
        }
        return std::string("no error");
    };
    EXPECT_EQ(failure({"zz", "k", out.string(), false}), "unchanged: no destination 'zz'");
    // An unknown destination is refused before the target folder is created.
    EXPECT_FALSE(fs::exists(out));
    // The folder transport refuses a key that climbs out of its folder.
    EXPECT_TRUE(failure({"d1", "../x", out.string(), false}).starts_with("invalid argument: "));

    // Something that is not a bundle under a bundle key: the file stays, git's message is told.
    test::write_file(disk / "proj" / "bundle" / "fake.bundle", "not a bundle");
    // The object was put on the disk by hand and has no manifest line, and the restore still
    // fetches it by its key.
    const std::string e = failure({"d1", "proj/bundle/fake.bundle", out.string(), true});
    EXPECT_TRUE(e.starts_with("unchanged: git clone from bundle failed: ")) << e;
    // A clone that fails does not undo the restore: the fetched file stays and can be looked at.
    EXPECT_EQ(test::read_file(out / "proj_bundle_fake.bundle"), "not a bundle");

    // A symbolic link planted where the file goes does not carry the write elsewhere.
    test::write_file(root() / "victim", "keep");
    fs::create_directories(root() / "out2");
    // The link has exactly the name that this key is restored under. A fresh folder is used
    // because the earlier one already holds a real file of that name.
    fs::create_symlink(root() / "victim", root() / "out2" / "proj_bundle_fake.bundle");
    EXPECT_TRUE(failure({"d1", "proj/bundle/fake.bundle", (root() / "out2").string(), false}).starts_with("io error: "));
    EXPECT_EQ(test::read_file(root() / "victim"), "keep");

    // An empty object restores as an empty file with the digest of nothing.
    test::write_file(disk / "empty.tar", "");
    // Neither "deep" nor "er" exists yet, so the restore has to create the whole path. A clone is
    // asked for, but an object that is no bundle gives none.
    RestoreResult empty = restore_from_destination({"d1", "empty.tar", (root() / "deep" / "er").string(), true});
    EXPECT_EQ(empty.bytes_written, 0u);
    EXPECT_EQ(empty.sha256_hex, blob_sha256_hex(""));
    EXPECT_EQ(empty.cloned_path, std::nullopt);
}

// The bundle engine to every network transport in one run, and back from each.
TEST_F(SyncRuns, BundleToEveryNetworkTransportAndRestoreFromEach) {
    const fs::path servers = root() / "servers";
    fs::create_directories(servers);
    test::FtpLoopback ftp(servers, "alice", "ftp pw");
    test::DavLoopback dav(servers, "alice", "dav pw");
    test::SftpLoopback sftp(servers, env_.env());
    // The server answers for the bucket name put in front of the host. The S3 destination below
    // gives neither an endpoint nor a region, so this is the host expected by default.
    test::S3Loopback s3(servers, env_.env(), {"bk.s3.us-east-1.amazonaws.com"}, "AKIDRUN", "s3 secret/key");
    // Only the base folders are made here. The folders inside the key, such as the one for the
    // repository, are left to the upload.
    fs::create_directories(ftp.root() / "base");
    fs::create_directories(dav.root() / "dav");
    const fs::path sftp_root = servers / "sftp-root";
    fs::create_directories(sftp_root);

    // The helper supplies the id, the kind and the switch. The empty folder is replaced on the
    // next line.
    DestinationConfig f = folder_dest("ftp-1", "", K::ftp);
    f.bucket_or_path = ftp.url("/base/");
    f.username = "alice";
    DestinationConfig w = folder_dest("dav-1", "", K::web_dav);
    // For WebDAV the address stands in the endpoint. This word must not turn up in the stored
    // path, which is read back further down as the endpoint's folder plus the key.
    w.bucket_or_path = "unused";
    w.endpoint = dav.base() + "dav";
    w.username = "alice";
    DestinationConfig s = folder_dest("sftp-1", "", K::sftp);
    // No secret is stored for this one, unlike the other three.
    s.bucket_or_path = sftp.url(sftp_root.string() + "/");
    s.username = test::SftpLoopback::user();
    DestinationConfig o = folder_dest("s3-1", "", K::aws_s3);
    o.bucket_or_path = "bk";
    o.prefix = "nightly";
    o.username = "AKIDRUN";
    configure({f, w, s, o});
    // Each secret is stored with its destination's record before the run, as the run request has
    // no place for one.
    store_destination_secret(f, "ftp pw");
    store_destination_secret(w, "dav pw");
    store_destination_secret(o, "s3 secret/key");

    SyncRunReport r = run_sync_binding(
        run_of(repo(), std::vector<std::string>{"ftp-1", "dav-1", "sftp-1", "s3-1"}, EngineKind::bundle));
    ASSERT_EQ(r.outcomes.size(), 4u);
    // Does not stop at the first failure, so one run lists every transport that failed, by its id.
    for (const auto& out : r.outcomes) EXPECT_TRUE(out.ok) << out.destination_id << ": " << out.error.value_or("");
    EXPECT_EQ(r.ok_count, 4u);
    const std::string key = r.outcomes[0].key;
    // The archive is made once and sent to all, so the same key and the same bytes are expected
    // everywhere. The S3 copy is compared by its digest, and its bytes are fetched again by the
    // restore below.
    const std::string bundle = test::read_file(ftp.root() / "base" / key);
    EXPECT_EQ(test::read_file(dav.root() / "dav" / key), bundle);
    EXPECT_EQ(test::read_file(sftp_root / key), bundle);
    EXPECT_EQ(r.outcomes[3].sha256_hex, blob_sha256_hex(bundle));
    // Reports use shorter names than the stored kinds: web_dav becomes "webdav" and aws_s3 becomes
    // "s3".
    const std::map<std::string, std::string> kinds = {
        {"ftp-1", "ftp"}, {"dav-1", "webdav"}, {"sftp-1", "sftp"}, {"s3-1", "s3"}};
    for (const auto& out : r.outcomes) EXPECT_EQ(out.destination_kind, kinds.at(out.destination_id));

    // The restore browser offers the run on all four; each restores and clones.
    auto groups = restore_browse(RestoreBrowseRequest{});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].snapshot_count, 4u);
    for (const auto& out : r.outcomes) {
        SCOPED_TRACE(out.destination_id);
        const fs::path target = root() / "back" / out.destination_id;
        RestoreResult back = restore_from_destination({out.destination_id, out.key, target.string(), true});
        EXPECT_EQ(back.sha256_hex, out.sha256_hex);
        ASSERT_TRUE(back.cloned_path);
        EXPECT_NE(cloned_refs(*back.cloned_path).find(" refs/tags/v1"), std::string::npos);
    }
}

// A destination made from a bucket preset, as the add form fills it in, takes a backup: the preset
// gives the host the S3 transport takes (the bucket goes in front of it), and an endpoint with a
// scheme is refused with a text that says so.
TEST_F(SyncRuns, ABackupThroughABucketPresetReachesTheStore) {
    const fs::path servers = root() / "servers";
    fs::create_directories(servers);
    const std::vector<backup::CloudBucketPreset> presets = backup::cloud_bucket_presets();
    ASSERT_GE(presets.size(), 2u);
    const backup::CloudBucketPreset& preset = presets[1];  // a regional host
    // The server knows only this name, the bucket followed by the preset's host, so a request
    // built in any other way would not match it.
    test::S3Loopback s3(servers, env_.env(), {"bk." + preset.endpoint}, "AKIDRUN", "s3 secret/key");
    // The preset gives the kind as a text, which has to be a known kind name, since the result is
    // used without a check.
    DestinationConfig d = folder_dest("preset-1", "", *kind_from_wire_name(preset.kind));
    d.bucket_or_path = "bk";
    d.endpoint = preset.endpoint;
    d.region = preset.region;
    d.username = "AKIDRUN";
    configure({d});
    store_destination_secret(d, "s3 secret/key");

    SyncRunReport r = run_sync_binding(run_of(repo(), std::vector<std::string>{"preset-1"}, EngineKind::bundle));
    ASSERT_EQ(r.outcomes.size(), 1u);
    ASSERT_TRUE(r.outcomes[0].ok) << r.outcomes[0].error.value_or("");
    RestoreResult back = restore_from_destination({"preset-1", r.outcomes[0].key, (root() / "back").string(), false});
    EXPECT_EQ(back.sha256_hex, r.outcomes[0].sha256_hex);
    std::ifstream log(s3.log());
    // Each line of the log is one request as JSON. Keeping the last one picks a request of the
    // restore above, so the restore has to come before the log is read.
    std::string line, last;
    while (std::getline(log, line)) last = line;
    const auto request = nlohmann::json::parse(last);
    EXPECT_EQ(request["host"], "bk." + preset.endpoint);
    EXPECT_EQ(request["region"], preset.region);
    EXPECT_TRUE(request["problem"].is_null()) << last;

    // The same host with a scheme in front. The id is unchanged and the secret stays stored, so
    // the endpoint is the one thing that differs, and the refusal comes as an outcome of the run.
    d.endpoint = "https://" + preset.endpoint;
    configure({d});
    r = run_sync_binding(run_of(repo(), std::vector<std::string>{"preset-1"}, EngineKind::bundle));
    ASSERT_EQ(r.outcomes.size(), 1u);
    EXPECT_EQ(r.outcomes[0].error,
              "invalid argument: The S3 endpoint is a host name such as s3.wasabisys.com, without the https scheme or a "
              "path: edit the destination's endpoint.");
}

// Adds three jobs on the same repository: one that gives a notice, one that stays quiet and one
// without destinations, whose run fails as a whole.
class SyncJobRuns : public SyncRuns {
protected:
    void SetUp() override {
        // Goes first, because the jobs need the repository and the environment that it prepares.
        SyncRuns::SetUp();
        configure({folder_dest("d1", root() / "disk")});
        change_sync_jobs([&](SyncJobsFile& f) {
            // One object is changed and added again, and each push_back stores a copy. What is not
            // reset carries over, so "nowhere" also has its notices switched off.
            SyncJob job;
            job.id = "nightly";
            job.repo_path = repo();
            job.destination_ids = {"d1"};
            f.sync_jobs.push_back(job);
            job.id = "quiet";
            job.notify = false;
            f.sync_jobs.push_back(job);
            job.id = "nowhere";
            job.destination_ids = {};
            f.sync_jobs.push_back(job);
        });
    }
    // Returns a reference into the file it is given, so that file has to outlive the result. A
    // missing job throws, which fails the test by name.
    static const SyncJob& job(const SyncJobsFile& f, const std::string& id) {
        for (const auto& j : f.sync_jobs)
            if (j.id == id) return j;
        throw std::runtime_error("no job " + id);
    }
};

TEST_F(SyncJobRuns, TheRunIsRecordedInTheNewestFileAndNoticed) {
    // A pause made while the job runs is kept: the statistics go into the file as it is then.
    SyncJobRun run = run_sync_job("nightly", [](const SyncRunProgress& p) {
        // The engine stage comes before any destination is written, so the pause reaches the jobs
        // file in the middle of the run.
        if (p.stage == "engine")
            (void)set_sync_jobs_state(SyncJobState::paused, {"nightly"});
    });
    ASSERT_EQ(run.report.ok_count, 1u);
    const SyncJobsFile after = load_sync_jobs();
    const SyncJob& j = job(after, "nightly");
    // This and the run count have to hold together. Saving the jobs as they were read at the start
    // would bring back the old state, and saving nothing would lose the count.
    EXPECT_EQ(j.state, SyncJobState::paused);
    EXPECT_EQ(j.stats.run_count, 1u);
    EXPECT_EQ(j.stats.last_ok, true);
    EXPECT_EQ(j.stats.bytes_last_run, run.report.outcomes[0].bytes);
    ASSERT_TRUE(run.notice);
    // This job sets no display name and no engine, so the title falls back to the repository's
    // folder name and the bundle engine.
    EXPECT_EQ(run.notice->title, "Sync ok: proj (bundle)");
    EXPECT_EQ(run.notice->body, fmt::format("{} bytes uploaded", run.report.outcomes[0].bytes));

    SyncJobRun quiet = run_sync_job("quiet");
    // Switching notices off drops only the notice. The run still counts in the statistics.
    EXPECT_EQ(quiet.notice, std::nullopt);
    EXPECT_EQ(job(load_sync_jobs(), "quiet").stats.run_count, 1u);

    // A run that fails as a whole records nothing; an unknown job runs nothing.
    EXPECT_EQ(error_of([&] { (void)run_sync_job("nowhere"); }),
              "invalid argument: no usable destinations for this repository (got 0 ids): " + repo());
    // The error is thrown out of the run, so not even an attempt is counted.
    EXPECT_EQ(job(load_sync_jobs(), "nowhere").stats.run_count, 0u);
    EXPECT_EQ(error_of([&] { (void)run_sync_job("zz"); }), "invalid argument: no sync job 'zz'");
}

TEST(SyncRunNotices, TitleAndBodyFromTheReport) {
    SyncJob job;
    job.repo_path = "/home/u/shop";
    // Sets only the members that matter for the notice and leaves the rest at their defaults.
    auto outcome = [](bool ok, std::uint64_t bytes, std::optional<std::string> error) {
        DestinationOutcome o;
        o.ok = ok;
        o.bytes = bytes;
        o.error = std::move(error);
        return o;
    };
    struct Case {
        std::vector<DestinationOutcome> outcomes;
        std::uint32_t errors;
        std::string title, body;
    };
    // A good run adds up the bytes: 10, 20 and 30 give 60. A failed one tells the error of the
    // first outcome that is not ok, passing over good ones before it. A missing error becomes
    // "unknown error", while an empty text stays empty and does not give way to "later".
    const Case cases[] = {
        {{outcome(true, 10, {}), outcome(true, 20, {}), outcome(true, 30, {})}, 0, "Sync ok: shop (bundle)",
         "60 bytes uploaded"},
        {{outcome(true, 10, {}), outcome(false, 0, "second broke"), outcome(false, 0, "third")}, 2,
         "Sync FAILED: shop (bundle)", "second broke"},
        {{outcome(false, 0, {})}, 1, "Sync FAILED: shop (bundle)", "unknown error"},
        {{outcome(false, 0, ""), outcome(false, 0, "later")}, 2, "Sync FAILED: shop (bundle)", ""},
    };
    for (const Case& c : cases) {
        // The count of good outcomes is left at its default, so the notice must not depend on it.
        SyncRunReport r;
        r.outcomes = c.outcomes;
        r.error_count = c.errors;
        EXPECT_EQ(sync_run_notice(job, r), (SyncNotice{c.title, c.body}));
    }
    job.display_name = " Shop nightly ";
    // The display name replaces both the folder name and the engine, and its blanks are kept,
    // hence two spaces after the colon. A report without outcomes or errors counts as ok.
    EXPECT_EQ(sync_run_notice(job, SyncRunReport{}).title, "Sync ok:  Shop nightly ");
    EXPECT_EQ(sync_test_notice(),
              (SyncNotice{"Quillmoor sync", "Notifications are wired. You will hear from us when a sync job runs."}));
}

}  // namespace
}  // namespace qm::sync
