// Usage events: the allow-list decides what may leave, the setting decides whether anything
// does, and only a 2xx answer from the service counts as sent.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "core/config/app_config.hpp"
#include "features/telemetry/telemetry_client.hpp"
#include "features/telemetry/time_text.hpp"
#include "service_fixture.hpp"

namespace qm::telemetry {
namespace {
namespace fs = std::filesystem;

// A known value, so that the id in the posted body can be compared with the one in the settings.
constexpr const char* kInstallation = "3f2b8c1e-7d4a-4f6b-9a0c-1e2d3c4b5a69";

// Reads the current settings first and changes two of them, so the others keep their values. The
// environment isn't used in the body; asking for it makes the caller hold one.
void write_config(test::TempEnv&, bool enabled) {
    state::AppConfig config = state::read_config_file();
    config.telemetry_enabled = enabled;
    config.telemetry_installation_id = kInstallation;
    state::write_config_file(config);
}

TEST(TelemetryFilter, OnlyTheListedEventsWithTheirExactMetadataPass) {
    // 64 characters is the longest action that passes; the case that appends "c" has 65 and is
    // refused.
    const std::string a64 = "a" + std::string(63, 'b');
    // An area has a shorter limit: 24 characters pass and 25 don't.
    const std::string a24 = "a" + std::string(23, 'b');
    struct Case {
        const char* event;
        TelemetryMetadata metadata;
        bool allowed;
    } cases[] = {
        {"ui_action", {{"action", "open_repo"}}, true},
        {"ui_action", {{"action", "menu.file-open_2"}}, true},
        {"ui_action", {{"action", a64}}, true},
        {"ui_action", {{"action", a64 + "c"}}, false},
        {"ui_action", {{"action", "Open"}}, false},
        {"ui_action", {{"action", "9lives"}}, false},
        {"ui_action", {{"action", "caf\xc3\xa9"}}, false},
        {"ui_action", {{"action", "open"}, {"extra", "x"}}, false},
        {"ui_action", {}, false},
        {"app_error", {{"area", "git"}, {"kind", "io"}}, true},
        {"app_error", {{"area", "git"}}, false},
        {"app_error", {{"area", "git.fetch"}, {"kind", "io"}}, false},
        {"app_error", {{"area", a24}, {"kind", "io"}}, true},
        {"app_error", {{"area", a24 + "c"}, {"kind", "io"}}, false},
        {"app_crash", {{"area", "native"}, {"kind", "panic"}}, true},
        {"app_started", {}, true},
        {"daily_open", {}, true},
        {"daily_open", {{"x", "y"}}, false},
        {"app_started", {{"action", "x"}}, false},
        {"support_reminder_dismissed", {{"reason", "not_today"}}, true},
        {"support_reminder_dismissed", {{"reason", "close_button"}}, true},
        {"support_reminder_dismissed", {{"reason", "later"}}, false},
        {"support_reminder_shown", {}, true},
        {"page_view", {}, false},
        {"UI_ACTION", {{"action", "open"}}, false},
    };
    // An allowed event gets its metadata back unchanged, and a refused one gets no value. One
    // surplus or missing key refuses the whole event; the filter doesn't trim it to fit.
    for (const auto& c : cases) {
        auto out = filter_telemetry_event(c.event, c.metadata);
        EXPECT_EQ(out.has_value(), c.allowed) << c.event << " " << nlohmann::json(c.metadata).dump();
        if (out) { EXPECT_EQ(*out, c.metadata); }
    }
    EXPECT_TRUE(is_telemetry_token("native"));
    EXPECT_FALSE(is_telemetry_token(""));
    // A dot is refused here although an action may contain one, so actions follow a wider rule
    // than areas do.
    EXPECT_FALSE(is_telemetry_token("a.b"));
}

TEST(TelemetryTime, WholeSecondsHaveNoFractionAndTheOffsetIsWrittenOut) {
    using namespace std::chrono;
    // The fraction takes three, six or nine digits, whichever is the shortest that loses nothing:
    // 120 milliseconds give .120, 5 microseconds .000005 and 7 nanoseconds .000000007.
    UtcTime whole = sys_days(year(2024) / 5 / 1) + hours(10);
    EXPECT_EQ(utc_offset_text(whole), "2024-05-01T10:00:00+00:00");
    EXPECT_EQ(utc_offset_text(whole + milliseconds(120)), "2024-05-01T10:00:00.120+00:00");
    EXPECT_EQ(utc_offset_text(whole + microseconds(5)), "2024-05-01T10:00:00.000005+00:00");
    EXPECT_EQ(utc_offset_text(whole + nanoseconds(7)), "2024-05-01T10:00:00.000000007+00:00");
}

class TelemetrySend : public ::testing::Test {
protected:
    // Built before each test body runs, which matters because its constructor sets the environment
    // that leads the client's requests to the local server.
    test::FakeEventService service_;
};

TEST_F(TelemetrySend, AnAllowedEventIsPostedWithExactlyTheListedFields) {
    write_config(service_.env(), true);
    // 204 carries no body, so success has to rest on the status alone.
    service_.answer(204);
    EXPECT_TRUE(send_telemetry_event("ui_action", {{"action", "open_repo"}}));

    auto seen = service_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/v1/events");
    // The ordered parser keeps the members as they were sent. The plain one would sort them by
    // name, and the comparison below would no longer check their order.
    auto body = nlohmann::ordered_json::parse(seen[0].body);
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"event_id", "installation_id", "event", "app_version", "platform",
                                              "occurred_at", "metadata"}));
    // The form of a random UUID: the third group starts with 4, the version, and the fourth with
    // 8, 9, a or b, the variant.
    EXPECT_TRUE(std::regex_match(body["event_id"].get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(body["installation_id"], kInstallation);
    EXPECT_EQ(body["event"], "ui_action");
    EXPECT_EQ(body["app_version"], "3.0.3");
    EXPECT_EQ(body["platform"], "linux");
    EXPECT_TRUE(body["occurred_at"].get<std::string>().ends_with("+00:00"));
    EXPECT_EQ(body["metadata"], nlohmann::ordered_json({{"action", "open_repo"}}));
    auto type = seen[0].headers.find("Content-Type");
    ASSERT_NE(type, seen[0].headers.end());
    EXPECT_EQ(type->second, "application/json");
    // The header must be missing altogether; an empty one would count as 1.
    EXPECT_EQ(seen[0].headers.count("User-Agent"), 0u) << "the event service learns nothing of the client";
}

TEST_F(TelemetrySend, NothingLeavesWhenOffOrNotAllowedAndOnlyA2xxCounts) {
    write_config(service_.env(), false);
    EXPECT_FALSE(send_telemetry_event("app_started", {}));
    write_config(service_.env(), true);
    EXPECT_FALSE(send_telemetry_event("page_view", {}));
    EXPECT_FALSE(send_telemetry_event("app_started", {{"x", "y"}}));
    // Checked after all three refusals: each was decided before a request went out, and the
    // service's default answer of 200 would have made any that did count as sent.
    EXPECT_TRUE(service_.requests().empty());

    // A redirect counts as a failure like the error statuses. The total of three requests below
    // shows one per status, so a failed event isn't tried again within the call.
    for (int status : {400, 500, 302}) {
        service_.answer(status);
        EXPECT_FALSE(send_telemetry_event("app_started", {})) << status;
    }
    EXPECT_EQ(service_.requests().size(), 3u);

    // A broken settings file sends nothing either.
    test::write_file(service_.env().program_config_dir() / "config.toml", "telemetry_enabled = [");
    // The service would accept the event now, so a false answer can only come from the settings,
    // and the request count stays at 3.
    service_.answer(200);
    EXPECT_FALSE(send_telemetry_event("app_started", {}));
    EXPECT_EQ(service_.requests().size(), 3u);
}

TEST_F(TelemetrySend, AServiceThatDoesNotAnswerWithinFourSecondsIsAFailure) {
    write_config(service_.env(), true);
    // The handler records the request and then waits for up to 60 seconds, far beyond the client's
    // limit. The fixture's destructor releases it, so the server isn't left with a waiting
    // handler.
    service_.hold();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(send_telemetry_event("daily_open", {}));
    // The request arrived and the client gave up on it before any reply left the service.
    EXPECT_EQ(service_.requests().size(), 1u);
    EXPECT_EQ(service_.answered(), 0);
    // Half a second of slack below the four seconds. The lower bound tells a real timeout from a
    // call that failed at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
}

}  // namespace
}  // namespace qm::telemetry
