// Runs inside tests/support/with_keyring.sh: the sync engines over real repositories, with git,
// tar and restic (a local repository) as the judges of what they produce.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "cred_env.hpp"
#include "error_text.hpp"
#include "features/sync/bundle.hpp"
#include "features/sync/destination_kinds.hpp"
#include "features/sync/engines.hpp"
#include "fifo_guard.hpp"
#include "files.hpp"
#include "git_repo.hpp"

namespace qm::sync {
namespace {
namespace fs = std::filesystem;
using test::error_of;
using test::run_command;
using test::write_file;
using K = DestinationKind;

TEST(SyncEngineKinds, NamesFamiliesAndTheWireForm) {
    struct Row {
        EngineKind engine;
        std::string_view wire, display;
        bool blob;
    };
    const Row rows[] = {
        {EngineKind::bundle, "bundle", "Bundle", true},  {EngineKind::bare_mirror, "bare_mirror", "BareMirror", true},
        {EngineKind::restic, "restic", "Restic", false}, {EngineKind::borg, "borg", "Borg", false},
        {EngineKind::rsync, "rsync", "Rsync", false},    {EngineKind::tarball, "tarball", "Tarball", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.wire);
        EXPECT_EQ(engine_display_name(r.engine), r.display);
        EXPECT_EQ(engine_is_blob_producer(r.engine), r.blob);
        EXPECT_EQ(blob_producer_for(r.engine).has_value(), r.blob);
        EXPECT_EQ(self_driving_engine_for(r.engine).has_value(), !r.blob);
        const std::string json = fmt::format("\"{}\"", r.wire);
        EXPECT_EQ(records::to_json(r.engine), json);
        EXPECT_EQ(records::from_json<EngineKind>(json), r.engine);
        EXPECT_EQ(records::from_json<std::optional<EngineKind>>(fmt::format("{{\"{}\":null}}", r.wire)), r.engine);
    }
    EXPECT_EQ(records::from_json<std::optional<EngineKind>>("null"), std::nullopt);
    for (const char* wrong : {"\"Bundle\"", "\"BUNDLE\"", "\"bundles\""})
        EXPECT_THROW((void)records::from_json<std::optional<EngineKind>>(wrong), records::ReadError) << wrong;
}

TEST(SyncEngineKeys, RepositoryNameAndStamp) {
    const std::pair<std::string, std::string> names[] = {
        {"/home/u/proj/", "proj"},
        {"/home/u/proj", "proj"},
        {"rel/x//", "x"},
        {"solo", "solo"},
        {".", "repo"},
        {"..", "repo"},
        {"/a/..", "repo"},
        {"/", "repo"},
        {"", "repo"},
        {"/a/\xff\xfe", "repo"},
    };
    for (const auto& [path, name] : names) EXPECT_EQ(archive_repo_name(path), name) << path;
    EXPECT_EQ(archive_stamp(0), "19700101T000000Z");
    EXPECT_EQ(archive_stamp(1738367999), "20250131T235959Z");
}

TEST(SyncResticRepository, AddressPerDestinationKind) {
    struct Case {
        K kind;
        std::string bucket;
        std::optional<std::string> endpoint;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {K::local_folder, "/srv/restic/", std::nullopt, "/srv/restic/"},
        {K::smb_share, "//nas/share", std::nullopt, "//nas/share"},
        {K::sshfs, "/mnt/ssh", std::nullopt, "/mnt/ssh"},
        {K::aws_s3, "/b/", std::string("https://ignored.example"), "s3:s3.amazonaws.com/b"},
        {K::backblaze_b2, "bb/", std::nullopt, "b2:bb"},
        {K::cloudflare_r2, "b", std::string("https://acct.r2.example//"), "s3:https://acct.r2.example/b"},
        {K::cloudflare_r2, "b", std::nullopt, std::nullopt},
        {K::wasabi, "w", std::nullopt, "s3:s3.wasabisys.com/w"},
        {K::wasabi, "w", std::string("s3.eu.wasabisys.com//"), "s3:s3.eu.wasabisys.com/w"},
        {K::web_dav, "https://dav", std::nullopt, std::nullopt},
        {K::ftp, "ftp.example", std::nullopt, std::nullopt},
        {K::sftp, "host", std::nullopt, std::nullopt},
        {K::storj, "b", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        DestinationConfig d{"d", "D", c.kind, c.bucket, c.endpoint};
        EXPECT_EQ(restic_repository_url(d), c.url) << kind_wire_name(c.kind) << " " << c.bucket;
    }
    EXPECT_EQ(restic_summary_bytes("{\"message_type\":\"status\",\"total_bytes\":9}\nnot json\n"
                                   "{\"message_type\":\"summary\",\"total_bytes_processed\":1234,\"data_added\":99}\n"),
              1234u);
    EXPECT_EQ(restic_summary_bytes("{\"message_type\":\"status\"}\n"), std::nullopt);
}

class SyncEngines : public ::testing::Test {
protected:
    void SetUp() override {
        env_.env().set("TMPDIR", tmp().string());
        fs::create_directories(tmp());
    }
    fs::path tmp() const { return env_.root() / "tmp"; }
    test::GitRepo make_repo(const std::string& name) {
        test::GitRepo repo(env_.root() / name);
        repo.commit_file("README", "hello\n", "first");
        repo.git({"tag", "v1"});
        repo.git({"branch", "topic"});
        return repo;
    }
    static std::string refs_of(const fs::path& repo) {
        auto r = run_command({"git", "for-each-ref", "--format=%(objectname) %(refname)"}, repo);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }
    fs::path save(const std::string& name, const std::string& bytes) {
        fs::path p = env_.root() / name;
        write_file(p, bytes);
        return p;
    }
    test::CredEnv env_;
};

void expect_blob(const ProducedBlob& blob, const std::string& repo_path, EngineKind engine, const std::string& key_re) {
    EXPECT_EQ(blob.repo_path, repo_path);
    EXPECT_EQ(blob.engine, engine);
    EXPECT_TRUE(std::regex_match(blob.key, std::regex(key_re))) << blob.key;
    EXPECT_EQ(blob.sha256_hex, blob_sha256_hex(blob.bytes));
}

TEST_F(SyncEngines, BundleEngineArchivesEveryReference) {
    test::GitRepo repo = make_repo("proj");
    ProducedBlob blob = bundle_engine_produce(repo.path().string() + "/");
    expect_blob(blob, repo.path().string() + "/", EngineKind::bundle, R"(proj/bundle/\d{8}T\d{6}Z-[0-9a-f]{12}\.bundle)");
    fs::path file = save("b.bundle", blob.bytes);
    EXPECT_EQ(run_command({"git", "bundle", "verify", file.string()}, repo.path()).exit_code, 0);

    test::GitRepo empty(env_.root() / "empty");
    EXPECT_TRUE(error_of([&] {
                    (void)bundle_engine_produce(empty.path().string());
                }).starts_with("git bundle create -- failed (exit status: 128): "));
}

TEST_F(SyncEngines, BareMirrorIsATarOfAMirrorCloneInAPrivateFolderThatGoesAway) {
    test::GitRepo repo = make_repo("proj");
    // Watch the work folder while git runs: a git wrapper records where it is cloning to and how
    // that folder is protected.
    fs::path bin = env_.root() / "bin";
    fs::create_directories(bin);
    test::CredEnv::script(bin / "git", "for last; do :; done\nstat -c %a \"$(dirname \"$last\")\" > " +
                                           (env_.root() / "seen-mode").string() + "\necho \"$@\" > " +
                                           (env_.root() / "seen-args").string() + "\nexec /usr/bin/git \"$@\"\n");
    env_.set_path(bin.string() + ":/usr/bin:/bin");
    ProducedBlob blob = bare_mirror_engine_produce(repo.path().string());
    expect_blob(blob, repo.path().string(), EngineKind::bare_mirror, R"(proj/bare/\d{8}T\d{6}Z-[0-9a-f]{12}\.tar)");
    EXPECT_EQ(test::read_file(env_.root() / "seen-mode"), "700\n");
    EXPECT_TRUE(test::read_file(env_.root() / "seen-args").starts_with("clone --mirror -- " + repo.path().string()));
    EXPECT_TRUE(fs::is_empty(tmp()));

    // The archive is the mirror itself, entries named without a leading folder.
    fs::path out = env_.root() / "restored.git";
    fs::create_directories(out);
    fs::path tar = save("m.tar", blob.bytes);
    auto x = run_command({"tar", "-xf", tar.string(), "-C", out.string()});
    ASSERT_EQ(x.exit_code, 0) << x.err;
    EXPECT_TRUE(fs::exists(out / "HEAD"));
    EXPECT_EQ(refs_of(out), refs_of(repo.path()));

    // A failed clone leaves nothing behind either; an option-looking path stays a path.
    env_.set_path("/usr/bin:/bin");
    std::string e = error_of([&] { (void)bare_mirror_engine_produce((env_.root() / "nothing").string()); });
    EXPECT_TRUE(e.starts_with("git clone --mirror failed (exit status: 128): ")) << e;
    e = error_of([&] { (void)bare_mirror_engine_produce("--upload-pack=touch " + (env_.root() / "pwned").string()); });
    EXPECT_TRUE(e.starts_with("git clone --mirror failed (exit status: 128): ")) << e;
    EXPECT_FALSE(fs::exists(env_.root() / "pwned"));
    EXPECT_TRUE(fs::is_empty(tmp()));
}

// The mirror's clone lists every reference of the repository, and HEAD, and would wait for ever
// on a named pipe there: refused naming it before git starts, the pipe never opened, nothing left
// in the temporary folder.
TEST_F(SyncEngines, BareMirrorOfARepositoryWithAPipeAmongItsReferencesIsRefused) {
    const char* places[] = {"refs/heads/pipe", "refs/tags/v1", "packed-refs"};
    for (std::size_t i = 0; i < std::size(places); ++i) {
        const char* place = places[i];
        SCOPED_TRACE(place);
        test::GitRepo repo = make_repo("proj" + std::to_string(i));
        fs::remove(repo.path() / ".git" / place);
        const fs::path pipe = test::make_fifo(repo.path() / ".git" / place);
        test::PipeWatch watch(pipe);
        const std::string e = error_of([&] { (void)bare_mirror_engine_produce(repo.path().string()); });
        EXPECT_TRUE(e.starts_with("git error: ")) << e;
        EXPECT_NE(e.find(pipe.string()), std::string::npos) << e;
        EXPECT_NE(e.find("is not a regular file but a named pipe"), std::string::npos) << e;
        EXPECT_FALSE(watch.opened()) << "the pipe was opened";
        EXPECT_TRUE(fs::is_empty(tmp()));
    }
}

TEST_F(SyncEngines, TarballEngineTakesTheWholeWorkingFolder) {
    test::GitRepo repo = make_repo("proj");
    write_file(repo.path() / "untracked.txt", "loose");
    ProducedBlob blob = tarball_engine_produce(repo.path().string());
    expect_blob(blob, repo.path().string(), EngineKind::tarball, R"(proj/tarball/\d{8}T\d{6}Z-[0-9a-f]{12}\.tar)");
    fs::path tar = save("t.tar", blob.bytes);
    auto listed = run_command({"tar", "-tf", tar.string()});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    for (const char* name : {"README\n", "untracked.txt\n", ".git/\n", ".git/HEAD\n"})
        EXPECT_NE(listed.out.find(name), std::string::npos) << name << listed.out;

    fs::create_directories(env_.root() / "bare-empty");
    EXPECT_EQ(tarball_engine_produce((env_.root() / "bare-empty").string()).bytes, std::string(1024, '\0'));
    EXPECT_TRUE(
        error_of([&] { (void)tarball_engine_produce((env_.root() / "gone").string()); }).starts_with("io error: "));
}

TEST_F(SyncEngines, ResticBacksUpToALocalRepositoryWithItsOwnPassword) {
    test::GitRepo repo = make_repo("proj");
    fs::path store = env_.root() / "restic-repo";
    DestinationConfig dest{"local-1", "Disk", K::local_folder, store.string()};

    // No password yet: refused before restic touches anything. A cloud secret is not the
    // repository password.
    store_destination_secret(dest, "not-the-repo-password");
    EXPECT_EQ(error_of([&] { (void)restic_engine_run(repo.path().string(), dest); }),
              "invalid argument: restic needs a repo password in the keychain");
    EXPECT_FALSE(fs::exists(store));

    store_restic_password(dest, "correct horse");
    StoredObject first = restic_engine_run(repo.path().string(), dest);
    EXPECT_EQ(first.destination_id, "local-1");
    EXPECT_EQ(first.key, "restic://" + store.string());
    EXPECT_EQ(first.sha256_hex.size(), 64u);
    // The backup's size is what restic processed: every file of the repository folder.
    std::uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(repo.path()))
        if (e.is_regular_file()) total += e.file_size();
    EXPECT_EQ(first.bytes, total);

    // Again: init fails on the existing repository, the backup still runs.
    (void)restic_engine_run(repo.path().string(), dest);
    test::CommandResult snapshots;
    {
        env_.env().set("RESTIC_PASSWORD", "correct horse");
        env_.env().set("RESTIC_REPOSITORY", store.string());
        snapshots = run_command({"restic", "snapshots", "--json"});
        env_.env().set("RESTIC_PASSWORD", std::nullopt);
        env_.env().set("RESTIC_REPOSITORY", std::nullopt);
    }
    ASSERT_EQ(snapshots.exit_code, 0) << snapshots.err;
    auto list = nlohmann::json::parse(snapshots.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["paths"], nlohmann::json::array({repo.path().string()}));

    // A wrong password is restic's failure, with its status and message.
    store_restic_password(dest, "wrong");
    std::string e = error_of([&] { (void)restic_engine_run(repo.path().string(), dest); });
    EXPECT_TRUE(e.starts_with("restic backup --json -- " + repo.path().string() + " failed (exit status: ")) << e;
}

TEST_F(SyncEngines, ResticRefusesKindsItCannotReachAndCloudKindsWithoutTheirKey) {
    test::GitRepo repo = make_repo("proj");
    const std::pair<DestinationConfig, std::string> cases[] = {
        {{"w", "W", K::web_dav, "https://dav"}, "WebDav"},
        {{"f", "F", K::ftp, "ftp.example"}, "Ftp"},
        {{"s", "S", K::sftp, "host"}, "Sftp"},
        {{"r", "R", K::cloudflare_r2, "bucket"}, "CloudflareR2"},
    };
    for (const auto& [dest, variant] : cases)
        EXPECT_EQ(
            error_of([&] { (void)restic_engine_run(repo.path().string(), dest); }),
            "restic does not support destination kind " + variant + " natively (yet). Try bundle or bare_mirror.");

    DestinationConfig s3{"s3", "S3", K::aws_s3, "bucket"};
    s3.username = "AKID";
    store_restic_password(s3, "pw");
    EXPECT_EQ(error_of([&] { (void)restic_engine_run(repo.path().string(), s3); }),
              "invalid argument: no secret access key in keychain. Add it via Settings > Sync destinations.");

    // The cloud key travels in restic's environment, never on its command line.
    store_destination_secret(s3, "the-secret-key");
    fs::path bin = env_.root() / "bin";
    fs::create_directories(bin);
    fs::path seen = env_.root() / "seen";
    test::CredEnv::script(bin / "restic",
                          "[ \"$1\" = version ] && exit 0\n"
                          "echo \"args=$*|$AWS_ACCESS_KEY_ID|$AWS_SECRET_ACCESS_KEY|$RESTIC_REPOSITORY|"
                          "$RESTIC_PASSWORD\" >> " +
                              seen.string() +
                              "\n[ \"$1\" = init ] && exit 1\n"
                              "echo '{\"message_type\":\"summary\",\"total_bytes_processed\":42}'\n");
    env_.set_path(bin.string() + ":" + test::CredEnv::bin_dir().string() + ":/usr/bin:/bin");
    StoredObject stored = restic_engine_run(repo.path().string(), s3);
    EXPECT_EQ(stored.bytes, 42u);
    EXPECT_EQ(stored.key, "restic://s3:s3.amazonaws.com/bucket");
    EXPECT_EQ(test::read_file(seen),
              "args=init|AKID|the-secret-key|s3:s3.amazonaws.com/bucket|pw\n"
              "args=backup --json -- " +
                  repo.path().string() + "|AKID|the-secret-key|s3:s3.amazonaws.com/bucket|pw\n");

    env_.set_path(test::CredEnv::bin_dir().string());
    EXPECT_TRUE(error_of([&] {
                    (void)restic_engine_run(repo.path().string(), s3);
                }).starts_with("`restic` binary not found on PATH. Install it from "));
}

TEST_F(SyncEngines, BorgAndRsyncAreNotAvailableWhetherInstalledOrNot) {
    fs::path bin = env_.root() / "bin";
    fs::create_directories(bin);
    for (const char* tool : {"borg", "rsync"}) test::CredEnv::script(bin / tool, "exit 0\n");
    DestinationConfig dest{"d", "D", K::local_folder, "/srv"};
    struct Case {
        bool installed;
        std::string borg, rsync;
    };
    const Case cases[] = {
        {true, "The borg engine is not available yet. Use the bundle, bare mirror or restic engine.",
         "The rsync engine is not available yet. Use the bundle, bare mirror or restic engine."},
        {false, "`borg` binary not found on PATH. Install BorgBackup from ",
         "`rsync` binary not found on PATH. Install it via your system package manager (apt/brew/choco) to use this "
         "engine."},
    };
    for (const Case& c : cases) {
        env_.set_path(c.installed ? bin.string() : (env_.root() / "none").string());
        EXPECT_TRUE(error_of([&] { (void)borg_engine_run("/r", dest); }).starts_with(c.borg)) << c.installed;
        EXPECT_EQ(error_of([&] { (void)rsync_engine_run("/r", dest); }), c.rsync);
    }
}

}  // namespace
}  // namespace qm::sync
