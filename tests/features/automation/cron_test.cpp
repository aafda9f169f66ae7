// Five-field cron expressions: what parses and the messages of what does not, both day fields
// having to agree, and local minutes around daylight-saving changes (skipped ones never fire,
// repeated ones fire once).
#include "features/automation/cron.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "temp_env.hpp"

namespace qm::automation {
namespace {

std::int64_t utc_ms(int y, int mo, int d, int h, int mi) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return static_cast<std::int64_t>(::timegm(&tm)) * 1000;
}

TEST(Cron, WhatParsesAndWhatDoesNot) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: parses
    } cases[] = {
        {"* * * * *", nullptr},
        {"  */15  9-17 1,15 1-12/2 1-5 ", nullptr},
        {"5/10 0 * * 0", nullptr},
        {"* * * *", "expected 5 fields (minute hour dom month dow), got 4"},
        {"* * * * * *", "expected 5 fields (minute hour dom month dow), got 6"},
        {"", "expected 5 fields (minute hour dom month dow), got 0"},
        {"60 * * * *", "invalid minute field '60': values must lie in 0-59"},
        {"* 24 * * *", "invalid hour field '24': values must lie in 0-23"},
        {"* * 0 * *", "invalid day-of-month field '0': values must lie in 1-31"},
        {"* * * 13 *", "invalid month field '13': values must lie in 1-12"},
        {"* * * * 7", "invalid day-of-week field '7': values must lie in 0-6"},
        {"*/0 * * * *", "invalid minute field '*/0': the step must be a number of at least 1"},
        {"5-1 * * * *", "invalid minute field '5-1': a range must not run backwards"},
        {"a * * * *", "invalid minute field 'a': not a number"},
        {"1,,2 * * * *", "invalid minute field '1,,2': empty list item"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_cron(c.text);
        if (!c.error) EXPECT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
        else EXPECT_EQ(parsed ? std::string("parsed") : parsed.error(), c.error) << c.text;
    }
}

TEST(Cron, DayOfMonthAndDayOfWeekMustBothMatch) {
    const auto friday_13th = parse_cron("0 9 13 * 5").value();
    EXPECT_TRUE(cron_matches(friday_13th, {2026, 11, 13, 9, 0, 5}));
    EXPECT_FALSE(cron_matches(friday_13th, {2026, 11, 20, 9, 0, 5}));  // a Friday, not the 13th
    EXPECT_FALSE(cron_matches(friday_13th, {2026, 10, 13, 9, 0, 2}));  // the 13th, a Tuesday
    EXPECT_FALSE(cron_matches(friday_13th, {2026, 11, 13, 9, 1, 5}));
}

TEST(Cron, NextFiringsAroundDaylightSavingChanges) {
    test::TempEnv env;
    env.set("TZ", "Europe/Berlin");
    const auto half_past_two = parse_cron("30 2 * * *").value();
    struct Case {
        std::int64_t after;
        std::int64_t next;
        const char* what;
    } cases[] = {
        // 29 March: 02:30 does not exist; the next one is on the 30th, in summer time.
        {utc_ms(2026, 3, 28, 12, 0), utc_ms(2026, 3, 30, 0, 30), "skipped minute"},
        // 25 October: 02:30 comes twice; the first (summer time) fires, the second does not.
        {utc_ms(2026, 10, 24, 22, 0), utc_ms(2026, 10, 25, 0, 30), "first of a repeated minute"},
        {utc_ms(2026, 10, 25, 0, 30), utc_ms(2026, 10, 26, 1, 30), "repeated minute passed over"},
        // Strictly after the instant, from the next whole minute.
        {utc_ms(2026, 6, 1, 0, 30) - 1, utc_ms(2026, 6, 1, 0, 30), "just before"},
        {utc_ms(2026, 6, 1, 0, 30), utc_ms(2026, 6, 2, 0, 30), "at the minute itself"},
    };
    for (const auto& c : cases) EXPECT_EQ(cron_next_fire(half_past_two, c.after), c.next) << c.what;
    EXPECT_FALSE(cron_due_at(half_past_two, utc_ms(2026, 10, 25, 1, 30)));
    EXPECT_TRUE(cron_due_at(half_past_two, utc_ms(2026, 10, 25, 0, 30) + 59'000));
    // Nothing within a week: none.
    EXPECT_FALSE(cron_next_fire(parse_cron("0 0 30 2 *").value(), utc_ms(2026, 1, 1, 0, 0)));
    EXPECT_EQ(local_instants(2026, 3, 29, 2, 30).size(), 0u);
    EXPECT_EQ(local_instants(2026, 10, 25, 2, 30).size(), 2u);
    EXPECT_EQ(local_minute_label(utc_ms(2026, 7, 4, 8, 5) / 1000), "2026-07-04 10:05");
}

}  // namespace
}  // namespace qm::automation
