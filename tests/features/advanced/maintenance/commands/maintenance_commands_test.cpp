// The command bodies as the window calls them: arguments read by key, the records written in
// their key order, and the low-power switch and bandwidth figures kept across a restart.
#include "features/advanced/maintenance/commands/maintenance_commands.hpp"

#include "capture.hpp"
#include "../maintenance_fixture.hpp"

namespace qm::advanced::commands {
namespace {
using call::Json;
using test::MaintenanceTest;

// Hands back the whole answer and checks nothing itself, so a test can expect a refusal as well as
// a value.
test::CaptureResponder::Answer call(const std::string& name, call::BodyFn body, Json args = Json::object()) {
    return test::call_body(name, body, std::move(args));
}

TEST_F(MaintenanceTest, LowPowerAndBandwidthFigures) {
    // With nothing stored yet, the snapshot is an empty history with the low-power switch off, not
    // an error.
    auto a = call("bandwidth_snapshot", bandwidth_snapshot);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value, Json::parse(R"({"samples":[],"total_bytes_received":0,"total_bytes_sent":0,"total_ops":0,
                                      "low_power_mode":false})"));
    EXPECT_EQ(call("low_power_get", low_power_get).value, (Json{{"enabled", false}}));
    EXPECT_EQ(call("low_power_set", low_power_set, {{"enabled", true}}).value, (Json{{"enabled", true}}));
    EXPECT_EQ(call("low_power_set", low_power_set, {{"enabled", true}}).value, (Json{{"enabled", true}}));
    ASSERT_EQ(audited("low-power-mode").size(), 2u);  // the same value is saved and audited again
    EXPECT_EQ(audited("low-power-mode").back().outcome, "enabled");

    // Puts a sample and its totals straight into the history, so the reset has something to clear
    // without a real fetch.
    bandwidth_history_change([](BandwidthHistory& h) {
        h.samples.push_back({.ts = 1, .repo_path = "/r", .repo_name = "r", .op = "fetch", .bytes_received = 9});
        h.total_bytes_received = 9;
        h.total_ops = 1;
    });
    a = call("bandwidth_reset", bandwidth_reset);
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.value.is_null());
    reset_bandwidth_history_for_tests();  // as after a restart: read from the file again
    const Json after = call("bandwidth_snapshot", bandwidth_snapshot).value;
    EXPECT_EQ(after["samples"], Json::array());
    EXPECT_EQ(after["total_ops"], 0);
    // The reset clears the samples and the totals but leaves the low-power switch on, even after
    // the history is read again.
    EXPECT_EQ(after["low_power_mode"], true);

    // The text "yes" is not taken for true: the argument must be a JSON boolean.
    a = call("low_power_set", low_power_set, {{"enabled", "yes"}});
    EXPECT_FALSE(a.ok);
}

TEST_F(MaintenanceTest, RepositoryCommandsReadTheirArguments) {
    test::GitRepo r = repo("cmd", 2);
    const std::string path = r.path().string();
    // Limit 0 does not mean no entries: both come back, the newest first. A negative limit is
    // refused.
    auto a = call("reflog_read", reflog_read, {{"repo", path}, {"limit", 0}});
    ASSERT_TRUE(a.ok) << a.value;
    ASSERT_EQ(a.value.size(), 2u);
    EXPECT_EQ(a.value[0]["message"], "commit: c1");
    EXPECT_FALSE(call("reflog_read", reflog_read, {{"repo", path}, {"limit", -1}}).ok);
    // The frame's sanitiser keeps paths out of the text the window shows.
    EXPECT_EQ(call("reflog_read", reflog_read, {{"repo", path + "/nope"}, {"limit", 5}}).value, "repo not found at");

    a = call("odb_summary", odb_summary, {{"repo", path}});
    // Two commits with a blob, a tree and a commit object each make 6 loose objects. Nothing has
    // packed them, so the pack list below is empty.
    EXPECT_EQ(a.value["loose_objects"], 6);
    a = call("disk_usage_analyze", disk_usage_analyze, {{"repo", path}});
    EXPECT_EQ(a.value["path"], path);
    EXPECT_TRUE(call("pack_mmap_status", pack_mmap_status, {{"repo", path}}).value["packs"].empty());

    // Out-of-range values are replaced, not refused: the unknown cadence "hourly" becomes "weekly"
    // and hour 30 becomes 23. The answer shows what was stored, not what was sent.
    a = call("gc_schedule_set", gc_schedule_set, {{"enabled", true}, {"cadence", "hourly"}, {"hour", 30}});
    EXPECT_EQ(a.value, Json::parse(R"({"enabled":true,"cadence":"weekly","hour":23,"last_run_ts":null})"));
    // A negative hour is refused outright, and the next check shows that the refused call left the
    // stored schedule as it was.
    EXPECT_FALSE(call("gc_schedule_set", gc_schedule_set, {{"enabled", true}, {"cadence", "daily"}, {"hour", -1}}).ok);
    EXPECT_EQ(call("gc_schedule_get", gc_schedule_get).value, a.value);

    // A depth of 0 is replaced by 50, and the answer reports the depth in use.
    EXPECT_EQ(call("shallow_fetch_set", shallow_fetch_set, {{"enabled", true}, {"depth", 0}}).value,
              (Json{{"enabled", true}, {"depth", 50}}));
    // Git would read a remote that begins with "-" as an option, here one that names a program to
    // run, so such a name must be turned away before git is started.
    a = call("shallow_fetch_run", shallow_fetch_run, {{"repo", path}, {"remote", "--upload-pack=x"}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, "invalid argument: remote may not begin with \"-\"");

    a = call("sparse_checkout_status", sparse_checkout_status, {{"repo", path}});
    EXPECT_EQ(a.value, Json::parse(R"({"repo":")" + path + R"(","enabled":false,"patterns":[]})"));
    EXPECT_FALSE(call("sparse_checkout_enable", sparse_checkout_enable, {{"repo", path}}).ok);  // no coneMode
}

}  // namespace
}  // namespace qm::advanced::commands
