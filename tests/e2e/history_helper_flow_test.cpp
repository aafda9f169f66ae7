// The history helper as the window lives with it when it fails: the program runs beside a
// stand-in helper that never answers a graph page, answers an insight with an error, and stops
// after one progress line of an index. The start-up catch-up ends that index at the stall limit
// and indexes the other repositories; the History tab and an Insights card show what went wrong.
#include <filesystem>

#include "long_history.hpp"
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

class HistoryHelperFlow : public WindowTest {
protected:
    void before_launch() override {
        // First in the list, so the catch-up meets its helper before the other repositories.
        long_ = std::make_unique<GitRepo>(code_ / "a-long");
        make_history(*long_, 600, 100'000);
        const std::filesystem::path beside = env_.root() / "program";
        std::filesystem::create_directories(beside);
        std::error_code linked;
        std::filesystem::create_hard_link(program(), beside / "quillmoor", linked);
        if (linked) std::filesystem::copy_file(program(), beside / "quillmoor");
        write_file(beside / platform::kHistoryHelperName,
                   "#!/bin/sh\n"
                   "case \"$1\" in\n"
                   "  --graph-page) exec sleep 3600 ;;\n"
                   "  --insight) echo 'failed {\"kind\":\"git\",\"text\":\"the helper could not read this history\",\"kept\":[]}'; exit 1 ;;\n"
                   "  *) echo 'progress 500 500 0123 1'; exec sleep 3600 ;;\n"
                   "esac\n");
        std::filesystem::permissions(beside / platform::kHistoryHelperName, std::filesystem::perms::owner_all);
        program_ = beside / "quillmoor";
        env_.set("QVX_TEST_HELPER_STALL_MS", "1500");
    }
    std::unique_ptr<GitRepo> long_;
};

TEST_F(HistoryHelperFlow, AHelperThatFailsOrHangsIsReportedAndTheCatchUpGoesOn) {
    const std::filesystem::path store = env_.config_home() / "quillmoor" / "analytics" / "store.db";
    auto sql = [&](const std::string& q) {
        auto r = run_command({"sqlite3", "-batch", "-noheader", store.string(), q});
        return r.exit_code == 0 ? r.out : "error: " + r.err;
    };
    // The long history's index is ended at the stall limit; the three after it are indexed.
    ASSERT_TRUE(wait_for([&] { return sql("SELECT COUNT(*) FROM repos WHERE last_indexed_oid IS NOT NULL") == "3\n"; }, 40s))
        << sql("SELECT path, last_indexed_oid FROM repos") << app_->output();
    EXPECT_TRUE(wait_for([&] {
        return has(app_->output(), "analytics index of " + long_->path().string() +
                                       " failed: the history index stopped answering: it said nothing for 1500 ms and was ended");
    })) << app_->output();

    ASSERT_TRUE(wd_->click(repo_row(long_->path())));
    ASSERT_TRUE(wd_->click("#qm-repo-tab-history"));
    EXPECT_TRUE(shows(".qm-error", [](const std::string& t) {
        return t == "the graph walk stopped answering: it said nothing for 1500 ms and was ended";
    }));
    screenshot("history-helper-stalled.png");

    ASSERT_TRUE(wd_->click("#qm-repo-tab-insights"));
    EXPECT_TRUE(shows("section[aria-label=\"Health\"] .qm-error",
                      [](const std::string& t) { return t == "git error: the helper could not read this history"; }));
    resize_window(1024, 700);
    screenshot("insights-helper-failed.png");
}

}  // namespace
}  // namespace qm::test
