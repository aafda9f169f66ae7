// The two commands as the front end calls them: telemetry_record's arguments are read strictly
// before anything is sent, and the spool status always answers.
#include <gtest/gtest.h>

#include "command_call.hpp"
#include "core/config/app_config.hpp"
#include "service_fixture.hpp"

namespace qm::test {
namespace {

TEST(TelemetryCommands, RecordReadsItsArgumentsStrictlyAndAnswersWhetherTheServiceTookTheEvent) {
    // Comes before the settings are touched, because it holds the environment whose config folder
    // they are read from and written to.
    FakeEventService service;
    state::AppConfig config = state::read_config_file();
    config.telemetry_enabled = true;
    state::write_config_file(config);

    service.answer(200);
    EXPECT_EQ(result("telemetry_record", {{"event", "ui_action"}, {"metadata", {{"action", "open"}}}}), true);
    // Only the capital letter differs from the call above and the service still answers 200, so
    // this false means the event was never sent.
    EXPECT_EQ(result("telemetry_record", {{"event", "ui_action"}, {"metadata", {{"action", "Open"}}}}), false);
    service.answer(500);
    EXPECT_EQ(result("telemetry_record", {{"event", "app_started"}, {"metadata", Ordered::object()}}), false);
    // The two requests are "open" and the "app_started" answered with 500: false covers both an
    // event held back and one the service refused.
    EXPECT_EQ(service.requests().size(), 2u);

    // Malformed arguments fail the command instead of answering false. Metadata is required even
    // for an event that has none, which passes an empty object as above.
    EXPECT_EQ(failure("telemetry_record", {{"event", "app_started"}}),
              "invalid args `metadata` for command `telemetry_record`: command telemetry_record missing required key "
              "metadata");
    EXPECT_NE(failure("telemetry_record", {{"event", "app_started"}, {"metadata", {{"a", 1}}}}).find("expected a string"),
              std::string::npos);
    EXPECT_NE(failure("telemetry_record", {{"event", "app_started"}, {"metadata", Ordered::array()}}).find("expected a map"),
              std::string::npos);
    // Still two, so none of the three malformed calls reached the service.
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST(TelemetryCommands, SpoolStatusAnswersEvenWhenTheSpoolCannotBeRead) {
    TempEnv env;
    // In a fresh environment nothing has been recorded, and that counts as up to date, not as an
    // unreadable spool.
    Ordered ok = result("security_event_spool_status", Ordered::object());
    EXPECT_EQ(ok["available"], true);
    EXPECT_EQ(ok["summary"], "Security event delivery is up to date.");

    const auto spool = env.data_home() / "quillmoor" / "security" / "event-spool";
    // Whatever stands at the path has to go first, since a file cannot be written over a folder. A
    // plain file there makes reading fail for any user, while removed permissions would not stop
    // root.
    std::filesystem::remove_all(spool);
    write_file(spool, "not a folder");
    Ordered broken = result("security_event_spool_status", Ordered::object());
    EXPECT_EQ(broken["available"], false) << broken.dump();
    // An unreadable spool still answers with the full set of keys in this order, so a caller tells
    // the cases apart by "available" and not by absent fields.
    EXPECT_EQ(keys_of(broken), (std::vector<std::string>{"pending", "capacity", "retrying", "overflow_dropped_total",
                                                         "undelivered_dropped_total", "next_retry_at",
                                                         "last_delivery_at", "last_error", "available", "summary"}));
}

}  // namespace
}  // namespace qm::test
