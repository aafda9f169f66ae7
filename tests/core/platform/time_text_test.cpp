#include "core/platform/time_text.hpp"

#include <gtest/gtest.h>

namespace qm::time_text {
namespace {
namespace chr = std::chrono;

// 2024-05-01T10:30:15Z
constexpr std::int64_t kBase = 1714559415;

TEST(Rfc3339, AcceptedTextsAreReadToTheSameUtcSecondWithTheirFractionAsWritten) {
    struct Case {
        const char* text;
        std::int64_t seconds;
        const char* fraction;
    } cases[] = {
        {"2024-05-01T10:30:15Z", kBase, ""},
        {"2024-05-01t10:30:15z", kBase, ""},
        {"2024-05-01 10:30:15+00:00", kBase, ""},
        {"2024-05-01T12:30:15+02:00", kBase, ""},
        {"2024-04-30T23:00:15-11:30", kBase, ""},
        {"2024-05-01T10:30:15.5Z", kBase, "5"},
        {"2024-05-01T10:30:15.000000000123Z", kBase, "000000000123"},
        {"2016-12-31T23:59:60Z", 1483228800, ""},  // a leap second reads as the next second
    };
    for (const auto& c : cases) {
        auto parts = parse_rfc3339_parts(c.text);
        ASSERT_TRUE(parts) << c.text;
        EXPECT_EQ(parts->unix_seconds, c.seconds) << c.text;
        EXPECT_EQ(parts->fraction, c.fraction) << c.text;
    }
}

TEST(Rfc3339, MalformedOrImpossibleTextsAreRefused) {
    for (const char* bad : {"", "yesterday", "2024-05-01T10:30:15", "2024-05-01T10:30:15+0200", "2024-05-01T10:30:15.Z",
                            "2024-02-30T10:00:00Z", "2023-02-29T10:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T10:60:00Z",
                            "2024-05-01T10:30:61Z", "2024-05-01T10:30:15+24:00", "2024-05-01T10:30:15Zjunk",
                            "2024-05-01X10:30:15Z", "2024-5-01T10:30:15Z", "2024-05-01T10:30:15+02:00 "})
        EXPECT_FALSE(parse_rfc3339_parts(bad)) << '"' << bad << '"';
}

TEST(Rfc3339, TheTimePointKeepsNanosecondsAndDropsFurtherDigits) {
    auto t = parse_rfc3339("2024-05-01T12:30:15.1234567891+02:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->time_since_epoch(), chr::seconds(kBase) + chr::nanoseconds(123456789));
    EXPECT_EQ(parse_rfc3339("2024-05-01T10:30:15.25Z")->time_since_epoch(), chr::seconds(kBase) + chr::milliseconds(250));
}

TEST(Rfc3339, WrittenTextsUseAsFewFractionDigitsAsHoldTheTimeAndReadBackExactly) {
    const UtcTime base{chr::seconds(kBase)};
    struct Case {
        chr::nanoseconds extra;
        const char* text;
    } cases[] = {
        {chr::nanoseconds(0), "2024-05-01T10:30:15+00:00"},
        {chr::milliseconds(120), "2024-05-01T10:30:15.120+00:00"},
        {chr::microseconds(1), "2024-05-01T10:30:15.000001+00:00"},
        {chr::nanoseconds(7), "2024-05-01T10:30:15.000000007+00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utc_offset_text(base + c.extra), c.text);
        EXPECT_EQ(parse_rfc3339(c.text), base + c.extra) << c.text;
    }
    EXPECT_EQ(utc_seconds_text(kBase), "2024-05-01T10:30:15Z");
    EXPECT_EQ(utc_seconds_text(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(utc_offset_text(UtcTime(chr::seconds(-1))), "1969-12-31T23:59:59+00:00");
}

TEST(Rfc3339, MillisecondTextsAlwaysCarryThreeDigitsAndZ) {
    const UtcTime base{chr::seconds(kBase)};
    EXPECT_EQ(utc_millis_text(base), "2024-05-01T10:30:15.000Z");
    EXPECT_EQ(utc_millis_text(base + chr::milliseconds(789) + chr::microseconds(999)), "2024-05-01T10:30:15.789Z");
    // Before the epoch the fraction still counts forward from the whole second below.
    EXPECT_EQ(utc_millis_text(UtcTime(chr::milliseconds(-1))), "1969-12-31T23:59:59.999Z");
    const std::string now = utc_now_rfc3339();
    ASSERT_EQ(now.size(), 24u) << now;
    EXPECT_EQ(now[19], '.');
    EXPECT_EQ(now.back(), 'Z');
    EXPECT_TRUE(parse_rfc3339(now));
}

}  // namespace
}  // namespace qm::time_text
