// The maintenance runs on real repositories: repacking, the gc schedule and shallow-fetch
// preferences, sparse checkout against Git's own listing, and the measured fetches.
#include "core/error/app_error.hpp"
#include "features/advanced/maintenance/maintenance_runs.hpp"
#include "features/advanced/maintenance/storage.hpp"
#include "maintenance_fixture.hpp"

namespace qm::advanced {
namespace {
namespace fs = std::filesystem;
using test::MaintenanceTest;

std::string error_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.text();
    }
    return "no error";
}

TEST_F(MaintenanceTest, RepackRunsGcAndMeasuresTheGitFolder) {
    test::GitRepo r = repo("pack", 30);
    test::LoggingGit git;
    const std::string path = r.path().string();
    const std::uint64_t before = dir_total_bytes(path + "/.git");

    const RepackResult normal = repo_repack(path, false);
    EXPECT_EQ(normal.exit_code, 0);
    EXPECT_EQ(normal.size_before, before);
    const RepackResult aggressive = repo_repack(path, true);
    EXPECT_EQ(aggressive.exit_code, 0);
    EXPECT_LT(aggressive.size_after, aggressive.size_before);  // 90 loose objects went into one pack
    EXPECT_EQ(aggressive.size_after, dir_total_bytes(path + "/.git"));
    EXPECT_EQ(git.calls(), (std::vector<std::string>{"gc --auto", "gc --aggressive --prune=now"}));

    const auto entries = audited("repo-pack");
    ASSERT_GE(entries.size(), 2u);
    const auto& last = entries.back();
    EXPECT_EQ(last.repo, path);
    EXPECT_EQ(last.outcome, "ok");
    EXPECT_EQ(nlohmann::json::parse(last.detail->dump()),
              (nlohmann::json{{"before", aggressive.size_before}, {"after", aggressive.size_after}, {"aggressive", true}}));

    // Git's failure is answered and audited as such.
    test::write_file(git.fail_marker(), "");
    const RepackResult failed = repo_repack(path, false);
    EXPECT_EQ(failed.exit_code, 3);
    EXPECT_NE(failed.stderr.find("gc refused"), std::string::npos);
    EXPECT_EQ(audited("repo-pack").back().outcome, "failed");
}

TEST_F(MaintenanceTest, ASubfolderIsNoRepositoryAndTheParentIsLeftAlone) {
    test::GitRepo r = repo("parent", 10);
    test::LoggingGit git;
    fs::create_directories(r.path() / "sub");
    const std::string sub = (r.path() / "sub").string();
    const std::string expected = "repo not found at " + sub;
    EXPECT_EQ(error_text([&] { repo_repack(sub, true); }), expected);
    EXPECT_EQ(error_text([&] { sparse_checkout_enable(sub, true); }), expected);
    ASSERT_TRUE(shallow_fetch_set(true, 5).enabled);
    EXPECT_EQ(error_text([&] { shallow_fetch_run(sub, std::nullopt); }), expected);
    EXPECT_EQ(error_text([&] { incremental_fetch(sub, std::nullopt, std::nullopt); }), expected);
    EXPECT_TRUE(git.calls().empty());
    EXPECT_EQ(test::split(r.git({"count-objects"}), ' ').front(), "30");  // nothing was packed
    EXPECT_EQ(read_sparse_status(sub).enabled, false);
}

TEST_F(MaintenanceTest, GcScheduleIsNormalisedAndKeepsTheLastRun) {
    EXPECT_EQ(gc_schedule_load(), (GcSchedule{}));
    struct Case {
        std::string cadence;
        std::uint32_t hour;
        GcSchedule expected;
    };
    const Case cases[] = {
        {"daily", 0, {true, "daily", 0, std::nullopt}},
        {"monthly", 23, {true, "monthly", 23, std::nullopt}},
        {"Weekly", 30, {true, "weekly", 23, std::nullopt}},
        {"hourly", 7, {true, "weekly", 7, std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gc_schedule_set(true, c.cadence, c.hour), c.expected) << c.cadence;
        reset_maintenance_preferences_for_tests();
        EXPECT_EQ(gc_schedule_load(), c.expected) << c.cadence;
    }
    const fs::path file = advanced_settings_data_path() / "gc_schedule.json";
    test::write_file(file, R"({"enabled":false,"cadence":"daily","hour":4,"last_run_ts":1234})");
    EXPECT_EQ(gc_schedule_set(false, "daily", 5), (GcSchedule{false, "daily", 5, 1234}));
    EXPECT_EQ(test::read_file(file),
              "{\n  \"enabled\": false,\n  \"cadence\": \"daily\",\n  \"hour\": 5,\n  \"last_run_ts\": 1234\n}");

    // A file without "hour" is damaged: set aside once, the defaults used.
    test::write_file(file, R"({"enabled":true,"cadence":"daily"})");
    reset_maintenance_preferences_for_tests();
    EXPECT_EQ(gc_schedule_load(), (GcSchedule{}));
    EXPECT_TRUE(fs::exists(file.string() + ".invalid"));
}

TEST_F(MaintenanceTest, ShallowFetchDepthIsNormalised) {
    EXPECT_EQ(shallow_fetch_load(), (ShallowFetchPref{false, 0}));
    for (auto [given, stored] : {std::pair{0u, 50u}, {20000u, 10000u}, {1u, 1u}, {10000u, 10000u}}) {
        EXPECT_EQ(shallow_fetch_set(true, given).depth, stored) << given;
        reset_maintenance_preferences_for_tests();
        EXPECT_EQ(shallow_fetch_load(), (ShallowFetchPref{true, stored}));
    }
}

// Git's own listing, by the real Git (not logged).
std::vector<std::string> git_sparse_list(const test::GitRepo& r) {
    auto lines = test::split(test::run_command({"/usr/bin/git", "sparse-checkout", "list"}, r.path()).out, '\n');
    std::erase(lines, "");
    return lines;
}

TEST_F(MaintenanceTest, SparseCheckoutConeAndNoConeAsGitListsThem) {
    test::GitRepo r(place("sparse"));
    r.write("src/a.c", "a\n");
    r.write("docs/b.md", "b\n");
    r.write("top.txt", "t\n");
    r.git({"add", "."});
    r.git({"commit", "-qm", "tree"});
    test::LoggingGit git;
    const std::string path = r.path().string();

    SparseCheckoutReply on = sparse_checkout_enable(path, true);
    EXPECT_TRUE(on.enabled);
    on = sparse_checkout_set_patterns(path, {"  src  ", "", "   "});
    EXPECT_EQ(on.patterns, (std::vector<std::string>{"/*", "!/*/", "/src/"}));
    EXPECT_TRUE(fs::exists(r.path() / "src/a.c"));
    EXPECT_FALSE(fs::exists(r.path() / "docs/b.md"));
    EXPECT_EQ(git_sparse_list(r), (std::vector<std::string>{"src"}));
    EXPECT_EQ(audited("sparse-set-patterns").back().detail->dump(), R"({"count":3})");

    SparseCheckoutReply no_cone = sparse_checkout_enable(path, false);
    no_cone = sparse_checkout_set_patterns(path, {"/docs/", "*.txt"});
    EXPECT_EQ(no_cone.patterns, git_sparse_list(r));
    EXPECT_FALSE(fs::exists(r.path() / "src/a.c"));
    EXPECT_TRUE(fs::exists(r.path() / "docs/b.md"));
    EXPECT_EQ(audited("sparse-enable").back().detail->dump(), R"({"cone_mode":false})");

    const SparseCheckoutReply off = sparse_checkout_disable(path);
    EXPECT_FALSE(off.enabled);
    EXPECT_TRUE(fs::exists(r.path() / "src/a.c"));
    EXPECT_EQ(git.calls(),
              (std::vector<std::string>{"sparse-checkout init --cone", "sparse-checkout set src",
                                        "sparse-checkout init --no-cone", "sparse-checkout set /docs/ *.txt",
                                        "sparse-checkout disable"}));

    // A pattern Git would read as an option is refused before Git runs.
    EXPECT_EQ(error_text([&] { sparse_checkout_set_patterns(path, {"src", " --stdin"}); }),
              "invalid argument: a sparse-checkout pattern may not begin with \"-\"");
    EXPECT_EQ(git.calls().size(), 5u);
}

TEST_F(MaintenanceTest, SparseStatusReadsTheFileAndTheExactSetting) {
    test::GitRepo r(place("status"));
    test::write_file(r.path() / ".git/info/sparse-checkout", "/*\r\n!/*/\n\n# comment\n  src/\n");
    r.git({"config", "core.sparseCheckout", "TRUE"});
    SparseCheckoutReply s = read_sparse_status(r.path().string());
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.patterns, (std::vector<std::string>{"/*", "!/*/", "src/"}));
    test::write_file(r.path() / ".git/info/sparse-checkout", "\xff\xfe");
    EXPECT_TRUE(read_sparse_status(r.path().string()).patterns.empty());
    EXPECT_NE(error_text([&] { sparse_checkout_disable(place("nothing").string()); }), "no error");
}

// A linked work tree keeps its sparse-checkout patterns in its own Git folder (its ".git" is a
// file naming that folder): the status reads them there, as Git applies them, not from a
// ".git/info" that does not exist.
TEST_F(MaintenanceTest, ALinkedWorkTreesPatternsAreReadWhereGitKeepsThem) {
    test::GitRepo r(place("main"));
    r.write("src/a.c", "a\n");
    r.write("docs/b.md", "b\n");
    r.git({"add", "."});
    r.git({"commit", "-qm", "tree"});
    r.git({"worktree", "add", "-q", place("wt").string()});
    const std::string path = place("wt").string();

    const SparseCheckoutReply set = sparse_checkout_set_patterns(path, {"src"});
    EXPECT_FALSE(fs::exists(place("wt") / "docs/b.md")) << "git applies the patterns";
    EXPECT_EQ(test::run_command({"/usr/bin/git", "sparse-checkout", "list"}, place("wt")).out, "src\n");
    EXPECT_TRUE(set.enabled);
    EXPECT_EQ(set.patterns, (std::vector<std::string>{"/*", "!/*/", "/src/"}));
    EXPECT_EQ(read_sparse_status(path), set);
    // The main work tree has no patterns of its own.
    const SparseCheckoutReply main_tree = read_sparse_status(r.path().string());
    EXPECT_FALSE(main_tree.enabled);
    EXPECT_TRUE(main_tree.patterns.empty());
}

class FetchTest : public MaintenanceTest {
protected:
    void SetUp() override {
        MaintenanceTest::SetUp();
        test::GitRepo(place("remote.git"), true).import_commits(200);
        test::GitRepo local(place("local"));
        local.git({"remote", "add", "origin", "file://" + place("remote.git").string()});
    }
    std::string local() const { return place("local").string(); }
};

TEST_F(FetchTest, ShallowFetchTakesTheStoredDepthAndRecordsTheBytes) {
    EXPECT_EQ(error_text([&] { shallow_fetch_run(local(), std::nullopt); }),
              "invalid argument: shallow-fetch default is disabled; toggle it on first");
    shallow_fetch_set(true, 50);
    test::LoggingGit git;
    const GitRunResult run = shallow_fetch_run(local(), std::nullopt);
    ASSERT_EQ(run.exit_code, 0) << run.stderr;
    EXPECT_EQ(run.args, (std::vector<std::string>{"fetch", "--progress", "origin", "--depth=50", "--prune"}));
    EXPECT_EQ(git.calls(), (std::vector<std::string>{"fetch --progress origin --depth=50 --prune"}));
    EXPECT_EQ(test::run_command({"git", "rev-list", "--count", "origin/main"}, local()).out, "50\n");

    const BandwidthHistory h = bandwidth_history_snapshot();
    ASSERT_EQ(h.samples.size(), 1u);
    EXPECT_EQ(h.samples[0].op, "fetch-shallow");
    EXPECT_EQ(h.samples[0].repo_path, local());
    EXPECT_GT(h.samples[0].bytes_received, 0u) << run.stderr;
}

TEST_F(FetchTest, IncrementalFetchTrimsTheRefspecAndRefusesOptions) {
    test::LoggingGit git;
    GitRunResult run = incremental_fetch(local(), std::nullopt, "  refs/heads/main:refs/remotes/origin/main  ");
    EXPECT_EQ(run.exit_code, 0) << run.stderr;
    EXPECT_EQ(run.args, (std::vector<std::string>{"fetch", "--progress", "origin",
                                                  "refs/heads/main:refs/remotes/origin/main", "--prune"}));
    run = incremental_fetch(local(), "nosuch", "   ");
    EXPECT_NE(run.exit_code, 0);
    EXPECT_EQ(run.args, (std::vector<std::string>{"fetch", "--progress", "nosuch", "--prune"}));
    EXPECT_EQ(bandwidth_history_snapshot().total_ops, 2u);  // a rejected fetch is measured too

    EXPECT_EQ(error_text([&] { incremental_fetch(local(), "--upload-pack=x", std::nullopt); }),
              "invalid argument: remote may not begin with \"-\"");
    EXPECT_EQ(error_text([&] { incremental_fetch(local(), std::nullopt, "-x"); }),
              "invalid argument: refspecFilter may not begin with \"-\"");
    shallow_fetch_set(true, 3);
    EXPECT_EQ(error_text([&] { shallow_fetch_run(local(), "--upload-pack=touch /tmp/x"); }),
              "invalid argument: remote may not begin with \"-\"");
    EXPECT_EQ(git.calls().size(), 2u);
}

}  // namespace
}  // namespace qm::advanced
