// Drift baselines of real files, with sha256sum as the judge of every digest: capture, a changed
// byte, a deleted file, reconcile, refusals that store nothing, and a check that ends after a
// reconcile of the same baseline.
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "features/toolbox/automation_records.hpp"
#include "features/toolbox/trackers/drift.hpp"
#include "fifo_guard.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;

std::string sha256sum(const fs::path& path) {
    const auto r = test::run_command({"sha256sum", "--", path.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out.substr(0, 64);
}

class Drift : public ::testing::Test {
protected:
    void SetUp() override {
        reset_toolbox_automation_for_tests();
        dir_ = fs::canonical(env_.root());
        file_ = dir_ / "app.toml";
        test::write_file(file_, "port = 8080\n");
    }
    void TearDown() override {
        set_drift_check_pause_for_tests(nullptr);
        reset_toolbox_automation_for_tests();
    }
    std::size_t stored() const { return toolbox_automation_snapshot().baselines.size(); }

    test::TempEnv env_;
    fs::path dir_, file_;
};

TEST_F(Drift, ACapturedFileIsCheckedChangedReconciledAndMissed) {
    const DriftBaseline b = drift_capture("config", file_.string());
    EXPECT_TRUE(b.id.starts_with("drift_") && b.id.size() == 38) << b.id;
    EXPECT_EQ(b.baseline_hash, sha256sum(file_));
    EXPECT_EQ(b.last_drift, std::nullopt);
    ASSERT_TRUE(b.last_check_ts);

    const DriftBaseline same = drift_check(b.id);
    EXPECT_EQ(same.last_drift, std::nullopt);
    EXPECT_GE(*same.last_check_ts, *b.last_check_ts);

    const std::string old_hash = b.baseline_hash;
    test::write_file(file_, "port = 8081\n");
    const std::string new_hash = sha256sum(file_);
    const std::string drift = "hash " + old_hash.substr(0, 8) + " -> " + new_hash.substr(0, 8);
    EXPECT_EQ(drift_check(b.id).last_drift, drift);
    const DriftBaseline again = drift_check(b.id);
    EXPECT_EQ(again.last_drift, drift) << "checking again gives the same text";
    EXPECT_EQ(again.baseline_hash, old_hash) << "a check never accepts the new content";

    const DriftBaseline reconciled = drift_reconcile(b.id);
    EXPECT_EQ(reconciled.baseline_hash, new_hash);
    EXPECT_EQ(reconciled.last_drift, std::nullopt);
    EXPECT_EQ(drift_check(b.id).last_drift, std::nullopt);

    fs::remove(file_);
    EXPECT_EQ(drift_check(b.id).last_drift, std::optional<std::string>("file missing"));
    try {
        drift_reconcile(b.id);
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_TRUE(e.text().starts_with("io error: ")) << e.text();
    }
    EXPECT_EQ(drift_baselines().at(0).baseline_hash, new_hash) << "a failed reconcile changes nothing";
    EXPECT_EQ(drift_baselines().at(0).last_drift, std::optional<std::string>("file missing"));
}

TEST_F(Drift, RefusalsStoreNothing) {
    const fs::path empty = dir_ / "empty";
    test::write_file(empty, "");
    EXPECT_EQ(drift_capture("", empty.string()).baseline_hash, sha256sum(empty)) << "the digest of no bytes";
    ASSERT_EQ(stored(), 1u);
    struct Case {
        const char* what;
        std::function<void()> call;
        ErrorKind kind;
        std::string text;
    } cases[] = {
        {"a path that does not exist", [&] { drift_capture("x", (dir_ / "none").string()); }, ErrorKind::Invalid,
         "invalid argument: path " + (dir_ / "none").string() + " does not exist"},
        {"a folder", [&] { drift_capture("x", dir_.string()); }, ErrorKind::Io, "io error: Is a directory (os error 21)"},
        {"an unknown id, checked", [] { drift_check("drift_none"); }, ErrorKind::Invalid,
         "invalid argument: baseline drift_none not found"},
        {"an unknown id, reconciled", [] { drift_reconcile("drift_none"); }, ErrorKind::Invalid,
         "invalid argument: baseline drift_none not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.text(), c.text);
        }
        EXPECT_EQ(stored(), 1u);
    }
}

TEST_F(Drift, TwoCapturesOfOnePathAreTwoBaselines) {
    const auto a = drift_capture("one", file_.string());
    const auto b = drift_capture("two", file_.string());
    EXPECT_NE(a.id, b.id);
    const auto listed = drift_baselines();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "one");
    EXPECT_EQ(listed[1].name, "two");
}

// Only a regular file named by an absolute path is hashed: a relative path would name another
// file from every folder the program starts in, and a FIFO would hold the command for ever. A
// baseline stored with a relative path (an older store, a hand edit) is refused by check and
// reconcile alike, and a refusal changes nothing.
TEST_F(Drift, OnlyRegularFilesNamedByAbsolutePathsAreHashed) {
    const fs::path fifo = test::make_fifo(dir_ / "pipe");
    fs::create_symlink(fifo, dir_ / "to-pipe");
    // From the folder that holds it, "app.toml" would name a file that exists.
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {"a relative path", [] { drift_capture("x", "app.toml"); }, "invalid argument: path app.toml is not absolute"},
        {"a path starting with ./", [] { drift_capture("x", "./app.toml"); },
         "invalid argument: path ./app.toml is not absolute"},
        {"a FIFO", [&] { drift_capture("x", fifo.string()); }, "io error: not a regular file"},
        {"a link to a FIFO", [&] { drift_capture("x", (dir_ / "to-pipe").string()); }, "io error: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            test::without_hanging({fifo}, c.call);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), c.text);
        }
    }
    EXPECT_EQ(stored(), 0u);

    const DriftBaseline relative{"drift_rel", "old", "app.toml", sha256sum(file_), 1, std::nullopt};
    drift_baseline_append(relative);
    const DriftBaseline piped = drift_capture("becomes a FIFO", file_.string());
    fs::remove(file_);
    test::make_fifo(file_);
    for (const std::string& id : {relative.id, piped.id}) {
        for (auto call : {drift_check, drift_reconcile}) {
            try {
                test::without_hanging({file_}, [&] { return call(id); });
                ADD_FAILURE() << id << " accepted";
            } catch (const AppError& e) {
                EXPECT_EQ(e.text(), id == relative.id ? "invalid argument: path app.toml is not absolute"
                                                      : "io error: not a regular file");
            }
        }
    }
    fs::current_path(before);
    const auto listed = drift_baselines();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].last_check_ts, 1) << "a refused check stores nothing";
    EXPECT_EQ(listed[1].last_drift, std::nullopt);
}

TEST_F(Drift, ACheckEndingAfterAReconcileKeepsTheReconciledDigest) {
    const DriftBaseline b = drift_capture("config", file_.string());
    test::write_file(file_, "port = 9090\n");
    const std::string new_hash = sha256sum(file_);

    std::promise<void> hashed, release;
    auto released = release.get_future().share();
    set_drift_check_pause_for_tests([&] {
        hashed.set_value();
        released.wait();
    });
    auto check = std::async(std::launch::async, [&] { return drift_check(b.id); });
    hashed.get_future().wait();  // the check has hashed the changed file against the old baseline
    set_drift_check_pause_for_tests(nullptr);
    EXPECT_EQ(drift_reconcile(b.id).baseline_hash, new_hash);
    release.set_value();
    const DriftBaseline checked = check.get();

    EXPECT_EQ(checked.baseline_hash, new_hash);
    EXPECT_EQ(checked.last_drift, std::nullopt) << "judged against the digest stored when it wrote";
    EXPECT_EQ(drift_baselines().at(0).baseline_hash, new_hash);
}

TEST_F(Drift, HandEditedDigestsShowAsTheyStand) {
    const DriftBaseline b = drift_capture("config", file_.string());
    for (const std::string stored : {"abc", "", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}) {
        SCOPED_TRACE(stored);
        DriftBaseline edited = b;
        edited.baseline_hash = stored;
        drift_baseline_replace(edited);
        const std::string shown = stored.size() > 8 ? "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" : stored;
        EXPECT_EQ(drift_check(b.id).last_drift, "hash " + shown + " -> " + sha256sum(file_).substr(0, 8));
    }
    // Replacing an id no baseline has changes nothing.
    DriftBaseline stranger = b;
    stranger.id = "drift_other";
    drift_baseline_replace(stranger);
    EXPECT_EQ(drift_baselines().size(), 1u);
}

}  // namespace
}  // namespace qm::toolbox
