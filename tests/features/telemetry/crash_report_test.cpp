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
        EXPECT_EQ(report_last_run_crash(), true);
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

TEST_F(CrashReport, WithTelemetryOffTheMarkerIsStillConsumedAndNothingSent) {
    settings(false);
    test::write_file(marker(), "");
    EXPECT_EQ(report_last_run_crash(), false);
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_TRUE(service_.requests().empty());
}

}  // namespace
}  // namespace qm::telemetry
