// Cron expressions: what each field allows, the reader's refusals, and the next firing times in
// Europe/Berlin across both clock changes of 2026 (the last Sunday of March at 02:00 the clock
// jumps to 03:00; the last Sunday of October at 03:00 it goes back to 02:00).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/automation/scheduler/cron.hpp"
#include "clock.hpp"
#include "temp_env.hpp"

namespace qm::automation {
namespace {

using test::utc_ms;

// Pins the zone to Berlin, so the expected instants do not depend on the machine's own setting.
// The parsing and matching tests need no zone and use plain TEST.
class Cron : public ::testing::Test {
protected:
    void SetUp() override { env_.set("TZ", "Europe/Berlin"); }
    test::TempEnv env_;
};

TEST(CronParse, FieldsAllowTheirValuesAndRefuseWithTheReadersTexts) {
    struct Row {
        const char* expr;
        // An empty list with no error is a real outcome: "40-10" parses but holds no minute, so it
        // never fires.
        std::vector<std::uint32_t> minutes;  // when it parses
        const char* error;                   // when it does not
    };
    const std::vector<std::uint32_t> all_minutes = [] {
        std::vector<std::uint32_t> v;
        for (std::uint32_t i = 0; i < 60; ++i) v.push_back(i);
        return v;
    }();
    // A lone start with a step runs to the end of the field, so "5/20" gives 5, 25, 45. A range is
    // cut to the field ("50-70" stops at 59), while a lone 60 is refused. Lists come out sorted
    // without duplicates. The step is checked before its base, so "x/0" complains about the step.
    // A leading dash reads as a range with an empty start, hence the empty-string text for "-5".
    // 4294967296 is one more than 32 unsigned bits can hold.
    const Row rows[] = {
        {"*/15 * * * *", {0, 15, 30, 45}, nullptr},
        {"5/20 * * * *", {5, 25, 45}, nullptr},
        {"10-40/15 * * * *", {10, 25, 40}, nullptr},
        {"50-70 * * * *", {50, 51, 52, 53, 54, 55, 56, 57, 58, 59}, nullptr},
        {"5,1,5 * * * *", {1, 5}, nullptr},
        {"40-10 * * * *", {}, nullptr},
        {"0-59 * * * *", all_minutes, nullptr},
        {"+7 * * * *", {7}, nullptr},
        {"  0   9 * *  * ", {0}, nullptr},
        {"60 * * * *", {}, "value 60 out of range [0-59]"},
        {"0 0 * * 7", {}, "value 7 out of range [0-6]"},
        {"0 0 0 * *", {}, "value 0 out of range [1-31]"},
        {"*/0 * * * *", {}, "step cannot be 0"},
        {"x/0 * * * *", {}, "step cannot be 0"},
        {"0 0 * * MON", {}, "invalid digit found in string"},
        {"1,*,2 * * * *", {}, "invalid digit found in string"},
        {"1-2-3 * * * *", {}, "invalid digit found in string"},
        {"*/-5 * * * *", {}, "invalid digit found in string"},
        {"+ * * * *", {}, "invalid digit found in string"},
        {"1,,2 * * * *", {}, "cannot parse integer from empty string"},
        {"5- * * * *", {}, "cannot parse integer from empty string"},
        {"-5 * * * *", {}, "cannot parse integer from empty string"},
        {"/5 * * * *", {}, "cannot parse integer from empty string"},
        {"5/ * * * *", {}, "cannot parse integer from empty string"},
        {"4294967296 * * * *", {}, "number too large to fit in target type"},
        {"daily", {}, "expected 5 fields (minute hour dom month dow), got 1"},
        {"0 0 9 * * *", {}, "expected 5 fields (minute hour dom month dow), got 6"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expr);
        auto parsed = parse_cron(r.expr);
        if (r.error) {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error(), r.error);
        } else {
            ASSERT_TRUE(parsed.has_value()) << parsed.error();
            // any stands for a bare star only. "0-59" covers the same minutes but is kept as sixty
            // values with any false.
            EXPECT_FALSE(parsed->minute.any);
            EXPECT_EQ(parsed->minute.values, r.minutes);
        }
    }
    // Steps after a star count from the lowest value of the field, which is 1 for days of the
    // month: 1, 11, 21, 31 and not 10, 20, 30. The weekday range 5-7 is cut to 5 and 6.
    auto days = parse_cron("0 0 */10 * 5-7");
    ASSERT_TRUE(days);
    EXPECT_EQ(days->dom.values, (std::vector<std::uint32_t>{1, 11, 21, 31}));
    EXPECT_EQ(days->dow.values, (std::vector<std::uint32_t>{5, 6}));
    // The low end of a range is cut as well: 0-3 becomes 1, 2, 3, although a lone 0 in this field
    // is refused.
    EXPECT_EQ(parse_cron("0 0 0-3 * *")->dom.values, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_TRUE(parse_cron("* * * * *")->minute.any);
}

TEST(CronParse, DayOfMonthAndDayOfWeekMustBothMatch) {
    // Classic cron fires when either restricted day field matches; here both must. The two refused
    // dates each satisfy just one: the first of a month on a Wednesday, and a Monday that is the
    // 8th.
    auto expr = parse_cron("0 0 1 * 1");
    ASSERT_TRUE(expr);
    // 2026-06-01 is a Monday, 2026-07-01 a Wednesday, 2026-06-08 a Monday.
    EXPECT_TRUE(cron_matches(*expr, {2026, 6, 1, 0, 0, 0, 1}));
    EXPECT_FALSE(cron_matches(*expr, {2026, 7, 1, 0, 0, 0, 3}));
    EXPECT_FALSE(cron_matches(*expr, {2026, 6, 8, 0, 0, 0, 1}));
}

TEST_F(Cron, NextFiringTimesInLocalTime) {
    struct Row {
        const char* expr;
        std::int64_t after;
        // No value covers three cases the caller cannot tell apart: a date that never comes, an
        // empty field, and a match beyond the one-week search.
        std::optional<std::int64_t> next;
        const char* why;
    };
    // Expected instants are in UTC. 1 January 00:00 in Berlin is 31 December 23:00 UTC: found from
    // 28 December, out of reach from the 20th. On 25 October 00:59:30 UTC is 02:59:30 summer time;
    // 01:00 to 01:59 UTC repeat the 02:xx hour, so the next firing is 02:00 UTC, which is 03:00
    // local. Even an every-minute schedule therefore pauses for an hour that night.
    const Row rows[] = {
        // Berlin is UTC+2 in June.
        {"* * * * *", utc_ms(2026, 6, 10, 8, 0, 59) + 999, utc_ms(2026, 6, 10, 8, 1), "the minute after"},
        {"* * * * *", utc_ms(2026, 6, 10, 8, 1), utc_ms(2026, 6, 10, 8, 2), "strictly after a whole minute"},
        {"0 9 * * 1-5", utc_ms(2026, 6, 12, 7, 0), utc_ms(2026, 6, 15, 7, 0), "Friday 09:00 to Monday 09:00"},
        {"0 0 31 2 *", utc_ms(2026, 2, 1, 0, 0), std::nullopt, "never matches"},
        {"40-10 * * * *", utc_ms(2026, 6, 1, 0, 0), std::nullopt, "an empty minute list"},
        {"0 0 1 1 *", utc_ms(2026, 12, 20, 12, 0), std::nullopt, "more than a week ahead"},
        {"0 0 1 1 *", utc_ms(2026, 12, 28, 12, 0), utc_ms(2026, 12, 31, 23, 0), "within the week"},
        // Spring: 02:00 to 02:59 on 29 March do not exist; they are passed over.
        {"30 2 * * *", utc_ms(2026, 3, 29, 0, 0), utc_ms(2026, 3, 30, 0, 30), "a skipped minute waits a day"},
        {"* * * * *", utc_ms(2026, 3, 29, 0, 59), utc_ms(2026, 3, 29, 1, 0), "01:59 CET then 03:00 CEST"},
        // Autumn: 02:00 to 02:59 on 25 October come twice; only the first counts.
        {"30 2 * * *", utc_ms(2026, 10, 24, 23, 0), utc_ms(2026, 10, 25, 0, 30), "the first 02:30 (CEST)"},
        {"30 2 * * *", utc_ms(2026, 10, 25, 0, 30), utc_ms(2026, 10, 26, 1, 30), "the repeated 02:30 is not fired"},
        {"* * * * *", utc_ms(2026, 10, 25, 0, 59, 30), utc_ms(2026, 10, 25, 2, 0), "the repeated hour is passed"},
        {"* * * * *", utc_ms(2026, 10, 25, 1, 10), utc_ms(2026, 10, 25, 2, 0), "from inside the repeat"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.expr) + ": " + r.why);
        auto expr = parse_cron(r.expr);
        ASSERT_TRUE(expr);
        EXPECT_EQ(cron_next_fire(*expr, r.after), r.next);
    }
}

TEST_F(Cron, ARepeatedMinuteIsDueOnlyTheFirstTime) {
    auto expr = parse_cron("30 2 * * *");
    ASSERT_TRUE(expr);
    // Seconds are ignored: any instant within the minute is due, here ten seconds into it.
    EXPECT_TRUE(cron_due_at(*expr, utc_ms(2026, 10, 25, 0, 30, 10)));   // 02:30 CEST
    EXPECT_FALSE(cron_due_at(*expr, utc_ms(2026, 10, 25, 1, 30, 10)));  // 02:30 CET
    EXPECT_FALSE(cron_due_at(*expr, utc_ms(2026, 10, 25, 0, 31)));
    // Both passes of the hour print the same date and time, so only the zone name tells them
    // apart.
    EXPECT_EQ(format_local_time(utc_ms(2026, 10, 25, 1, 30), "%Y-%m-%d %H:%M %Z"), "2026-10-25 02:30 CET");
    // 22:05:07 UTC is already past midnight in Berlin, so the day moves to 2 June and the weekday,
    // counted from Sunday as 0, to Tuesday, 2.
    EXPECT_EQ(local_date_time(utc_ms(2026, 6, 1, 22, 5, 7)), (LocalDateTime{2026, 6, 2, 0, 5, 7, 2}));
}

// local_instants answers in seconds, whereas utc_ms gives milliseconds, hence the divisions by
// 1000.
TEST_F(Cron, AWallClockTimeHasNoneOneOrTwoInstants) {
    EXPECT_EQ(local_instants(2026, 3, 29, 2, 30), std::vector<std::int64_t>{});
    EXPECT_EQ(local_instants(2026, 6, 1, 9, 0), std::vector<std::int64_t>{utc_ms(2026, 6, 1, 7, 0) / 1000});
    // The earlier instant comes first, the summer-time one; it is the pass on which a schedule
    // fires.
    EXPECT_EQ(local_instants(2026, 10, 25, 2, 30),
              (std::vector<std::int64_t>{utc_ms(2026, 10, 25, 0, 30) / 1000, utc_ms(2026, 10, 25, 1, 30) / 1000}));
}

}  // namespace
}  // namespace qm::automation
