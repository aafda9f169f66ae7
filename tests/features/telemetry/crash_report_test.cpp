// The crash of one run is reported by the next: the marker is consumed, and one "app_crash"
// event goes out only while telemetry is on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/config/app_config.hpp"
#include "features/telemetry/crash_report.hpp"
#include "git_repo.hpp"
#include "service_fixture.hpp"

namespace qm::telemetry {
namespace {
namespace fs = std::filesystem;

class CrashReport : public ::testing::Test {
protected:
    fs::path marker() { return service_.env().program_config_dir() / "last-run-panicked"; }
    void settings(bool telemetry) {
        state::AppConfig config = state::read_config_file();
        config.telemetry_enabled = telemetry;
        state::write_config_file(config);
    }
    test::FakeEventService service_;
};

TEST_F(CrashReport, ACrashedChildIsReportedOnceByTheNextStart) {
    settings(true);
    for (const char* mode : {"signal", "task"}) {
        service_.answer(204);
        auto r = test::run_command({QM_CRASH_HELPER, mode});
        ASSERT_TRUE(fs::exists(marker())) << mode << ": " << r.err;

        auto before = service_.requests().size();
        EXPECT_EQ(report_last_run_crash(), (TelemetryOutcome{true, true}));
        EXPECT_FALSE(fs::exists(marker()));
        auto seen = service_.requests();
        ASSERT_EQ(seen.size(), before + 1) << mode;
        auto body = nlohmann::json::parse(seen.back().body);
        EXPECT_EQ(body["event"], "app_crash");
        EXPECT_EQ(body["metadata"], nlohmann::json({{"area", "native"}, {"kind", "panic"}}));

        EXPECT_EQ(report_last_run_crash(), std::nullopt);  // no marker: nothing more
        EXPECT_EQ(service_.requests().size(), before + 1);
    }
}

// The window is told the switch the report read, so that it never says statistics are off when a
// report that should have gone out failed, nor the other way round.
TEST_F(CrashReport, TheOutcomeTellsASwitchedOffSettingFromAFailedDelivery) {
    struct Case {
        const char* name;
        std::optional<bool> telemetry;  // nothing: a damaged settings file
        int status;
        TelemetryOutcome outcome;
        const char* payload;
        std::size_t requests;
    } cases[] = {
        {"off", false, 204, {false, false}, R"({"reported":false,"telemetry_enabled":false})", 0},
        {"on, refused by the service", true, 500, {true, false}, R"({"reported":false,"telemetry_enabled":true})", 1},
        {"on and taken", true, 204, {true, true}, R"({"reported":true,"telemetry_enabled":true})", 1},
        {"settings unreadable", std::nullopt, 204, {std::nullopt, false}, R"({"reported":false,"telemetry_enabled":null})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.telemetry) {
            fs::remove(service_.env().program_config_dir() / "config.toml");
            settings(*c.telemetry);
        } else {
            test::write_file(service_.env().program_config_dir() / "config.toml", "roots = [\n");
        }
        service_.answer(c.status);
        const auto before = service_.requests().size();
        test::write_file(marker(), "");
        const auto outcome = report_last_run_crash();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, c.outcome);
        EXPECT_EQ(last_run_crashed_payload(*outcome).dump(), c.payload);
        EXPECT_FALSE(fs::exists(marker())) << "the marker is consumed whatever the outcome";
        EXPECT_EQ(service_.requests().size(), before + c.requests);
    }
}

}  // namespace
}  // namespace qm::telemetry
