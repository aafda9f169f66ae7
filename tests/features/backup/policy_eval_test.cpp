// When a sync may run and how fast: the throttle rule in force at a local minute of the week and
// the metered-network and battery rules, judged together over one table of moments and hints,
// with the local zone set per row (windows across midnight, a zone east of UTC, a daylight-saving
// change).
#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/backup/power_policy.hpp"
#include "features/backup/throttle.hpp"
#include "temp_env.hpp"

namespace qm::backup {
namespace {

// 2026-12-19 is a Saturday.
constexpr std::int64_t kSat = 1'797'638'400'000;  // 2026-12-19T00:00:00Z
constexpr std::int64_t kMin = 60'000;
constexpr std::int64_t kDay = 86'400'000;
// 2026-03-08, a Sunday: New York moves from EST to EDT at 07:00 UTC.
constexpr std::int64_t kDstSunday = 1'772'928'000'000;  // 2026-03-08T00:00:00Z

std::vector<ThrottleRule> rules() {
    return {
        {"off", "", {}, 0, 1440, 1, false},             // would match everything, but disabled
        {"night", "", {}, 1320, 360, 500, true},        // 22:00 to 06:00, every job
        {"nightly-sat", "nightly", {6}, 600, 720, 0, true},  // pauses one job on Saturday mornings
        {"weekday", "", {1, 2, 3, 4, 5}, 540, 1020, 2000, true},
        {"never-day", "", {7}, 0, 1440, 9, true},       // day 7 is no weekday
        {"empty", "", {}, 480, 480, 9, true},           // equal ends: empty window
    };
}

NetworkPolicy network() {
    NetworkPolicy n;
    n.defer_on_metered = true;
    n.metered_ssids = {"HomeHotspot", "CAF\xC3\x89"};  // the second is CAFÉ
    return n;
}

BatteryPolicy battery(std::uint8_t min_pct) {
    BatteryPolicy b;
    b.defer_on_battery = true;
    b.min_battery_pct = min_pct;
    return b;
}

struct Row {
    const char* tz;
    std::int64_t utc_ms;
    const char* job;
    PowerHints hints;
    std::uint16_t now_min;
    std::uint8_t now_dow;
    std::optional<std::string> rule;  // with its kbps, paused when 0
    std::optional<std::uint32_t> kbps;
    const char* reason;
    std::uint8_t min_pct = 20;
};

TEST(PolicyEvaluation, ThrottleAndPowerOverMomentsAndHints) {
    const std::vector<Row> table = {
        // Windows across midnight, by local minute, in UTC.
        {"UTC", kSat + 1320 * kMin, "", {}, 1320, 6, "night", 500, "ok"},
        {"UTC", kSat + 1439 * kMin, "", {}, 1439, 6, "night", 500, "ok"},
        {"UTC", kSat + kDay, "", {}, 0, 0, "night", 500, "ok"},
        {"UTC", kSat + 359 * kMin + 59'999, "", {}, 359, 6, "night", 500, "ok"},  // seconds dropped
        {"UTC", kSat + 360 * kMin, "", {}, 360, 6, {}, {}, "ok"},
        {"UTC", kSat + 1319 * kMin, "", {}, 1319, 6, {}, {}, "ok"},
        // One job's Saturday pause, case-sensitive job ids; later rules lose to earlier ones.
        {"UTC", kSat + 630 * kMin, "nightly", {}, 630, 6, "nightly-sat", 0, "ok"},
        {"UTC", kSat + 630 * kMin, "Nightly", {}, 630, 6, {}, {}, "ok"},
        {"UTC", kSat + 2 * kDay + 600 * kMin, "", {}, 600, 1, "weekday", 2000, "ok"},
        {"UTC", kSat + 2 * kDay + 1020 * kMin, "nightly", {}, 1020, 1, {}, {}, "ok"},
        // East of UTC: 23:30 UTC on Saturday is 01:30 on Sunday.
        {"Etc/GMT-2", kSat + 1410 * kMin, "", {}, 90, 0, "night", 500, "ok"},
        // 05:00 EST on the Saturday before the change is in the night window; on the Sunday
        // the same UTC hour is 06:00 EDT and outside it.
        {"America/New_York", kDstSunday - kDay + 600 * kMin, "", {}, 300, 6, "night", 500, "ok"},
        {"America/New_York", kDstSunday + 600 * kMin, "", {}, 360, 0, {}, {}, "ok"},
        {"America/New_York", kDstSunday + 419 * kMin, "", {}, 119, 0, "night", 500, "ok"},  // 01:59 EST
        {"America/New_York", kDstSunday + 420 * kMin, "", {}, 180, 0, "night", 500, "ok"},  // 03:00 EDT
        // Metered networks: the listed names without ASCII case, nothing trimmed, other bytes exact.
        {"UTC", kSat, "", {.ssid = "homehotspot"}, 0, 6, "night", 500, "metered network (SSID homehotspot)"},
        {"UTC", kSat, "", {.ssid = " HomeHotspot"}, 0, 6, "night", 500, "ok"},
        {"UTC", kSat, "", {.ssid = "Caf\xC3\xA9"}, 0, 6, "night", 500, "ok"},
        {"UTC", kSat, "", {.is_metered = true, .ssid = "Office"}, 0, 6, "night", 500, "metered network (SSID Office)"},
        {"UTC", kSat, "", {.is_metered = true}, 0, 6, "night", 500, "metered network (OS reported metered)"},
        // Battery: the minimum itself is enough; 0 still holds back a flat battery.
        {"UTC", kSat, "", {.on_battery = true, .battery_pct = 20}, 0, 6, "night", 500, "ok"},
        {"UTC", kSat, "", {.on_battery = true, .battery_pct = 19}, 0, 6, "night", 500, "on battery at 19% (min 20%)"},
        {"UTC", kSat, "", {.on_battery = false, .battery_pct = 3}, 0, 6, "night", 500, "ok"},
        {"UTC", kSat, "", {.on_battery = true}, 0, 6, "night", 500, "on battery at 0% (min 0%)", 0},
        {"UTC", kSat, "", {.on_battery = true, .battery_pct = 1}, 0, 6, "night", 500, "ok", 0},
        {"UTC", kSat, "", {.on_battery = true, .battery_pct = 100}, 0, 6, "night", 500, "on battery at 100% (min 150%)", 150},
        // A metered network and a low battery: the network is the reason given.
        {"UTC", kSat, "", {.is_metered = true, .on_battery = true, .battery_pct = 5}, 0, 6, "night", 500,
         "metered network (OS reported metered)"},
    };
    test::TempEnv env;
    for (const Row& r : table) {
        SCOPED_TRACE(std::string(r.tz) + " " + std::to_string(r.utc_ms) + " job=" + r.job + " ssid=" + r.hints.ssid);
        env.set("TZ", r.tz);
        const LocalMinute at = local_minute_at(r.utc_ms);
        const ThrottleEvaluation t = evaluate_throttle(rules(), r.job, at);
        EXPECT_EQ(t.now_min, r.now_min);
        EXPECT_EQ(t.now_dow, r.now_dow);
        EXPECT_EQ(t.rule_id, r.rule);
        EXPECT_EQ(t.max_kbps, r.kbps);
        EXPECT_EQ(t.paused, r.kbps == std::optional<std::uint32_t>(0));

        const PowerEvaluation p = evaluate_power(network(), battery(r.min_pct), r.hints, r.utc_ms);
        EXPECT_EQ(p.reason, r.reason);
        EXPECT_EQ(p.sync_allowed, std::string(r.reason) == "ok");
        EXPECT_EQ(p.network, network());
        EXPECT_EQ(p.battery, battery(r.min_pct));
    }
}

// Overrides lift a rule until their end (exclusive of the end itself), or for good without one;
// a rule switched off never defers.
TEST(PolicyEvaluation, OverridesAndSwitchedOffRules) {
    const std::int64_t now = kSat;
    const PowerHints metered_low{.is_metered = true, .on_battery = true, .battery_pct = 5};
    struct Case {
        bool net_active;
        std::optional<std::int64_t> net_until;
        bool bat_active;
        std::optional<std::int64_t> bat_until;
        bool defer_metered;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {true, now + kMin, false, {}, true, "on battery at 5% (min 20%)"},  // network lifted, battery still runs
        {true, now, false, {}, true, "metered network (OS reported metered)"},  // ran out this millisecond
        {true, now - 1, false, {}, true, "metered network (OS reported metered)"},
        {true, {}, true, {}, true, "ok"},  // no end: both lifted
        {false, now + kMin, true, now + 1, true, "metered network (OS reported metered)"},  // not active
        {false, {}, true, now + 1, false, "ok"},  // metered never defers when switched off
    };
    for (const Case& c : cases) {
        NetworkPolicy n = network();
        n.defer_on_metered = c.defer_metered;
        n.override_active = c.net_active;
        n.override_until_ms = c.net_until;
        BatteryPolicy b = battery(20);
        b.override_active = c.bat_active;
        b.override_until_ms = c.bat_until;
        EXPECT_EQ(evaluate_power(n, b, metered_low, now).reason, c.reason);
    }
    // The default policies defer nothing.
    EXPECT_EQ(evaluate_power({}, {}, metered_low, now).reason, "ok");
}

}  // namespace
}  // namespace qm::backup
