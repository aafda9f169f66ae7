/*
 * Reads RFC 3339 texts by fixed positions and writes UTC times back as text. Reading goes in two
 * steps: the first gives whole UTC seconds and the fraction as written, the second turns that
 * fraction into nanoseconds. The writers share one routine for the date and whole seconds, then
 * replace its final "Z" with the fraction and suffix they need. They floor to the second instead
 * of cutting toward zero, so the fraction is never negative, even before 1970.
 */
#include "core/platform/time_text.hpp"

#include <fmt/format.h>

namespace qm::time_text {
namespace chr = std::chrono;
namespace {

// Takes exactly `n` digits; a sign or blank fails, and `out` is written only on success.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

}  // namespace

std::optional<Rfc3339Parts> parse_rfc3339_parts(std::string_view s) {
    int y, mo, d, h, mi, sec;
    // The length check has to come before s[4], since from there on characters up to s[18] are
    // read by index.
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d))
        return std::nullopt;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
    if (!digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
        return std::nullopt;
    // Second 60 (a leap second) is accepted and carried over by the sum below: 23:59:60 gives the
    // same count as 00:00:00 of the next day.
    if (h > 23 || mi > 59 || sec > 60) return std::nullopt;
    const chr::year_month_day ymd{chr::year(y), chr::month(unsigned(mo)), chr::day(unsigned(d))};
    if (!ymd.ok()) return std::nullopt;

    Rfc3339Parts out;
    std::size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t begin = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == begin) return std::nullopt;
        out.fraction = std::string(s.substr(begin, i - begin));
    }
    int offset_minutes = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int oh, om;
        if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om) || oh > 23 ||
            om > 59)
            return std::nullopt;
        offset_minutes = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    const std::int64_t days = chr::sys_days(ymd).time_since_epoch().count();
    // The offset says how far the written time is ahead of UTC, so it is subtracted:
    // 10:00:00+02:00 becomes 08:00:00 UTC.
    out.unix_seconds = days * 86400 + h * 3600 + mi * 60 + sec - std::int64_t(offset_minutes) * 60;
    return out;
}

std::optional<UtcTime> parse_rfc3339(std::string_view text) {
    auto parts = parse_rfc3339_parts(text);
    if (!parts) return std::nullopt;
    std::int64_t nanos = 0;
    int places = 0;
    for (char c : parts->fraction) {
        if (places == 9) break;
        nanos = nanos * 10 + (c - '0');
        ++places;
    }
    // Scales a short fraction up to nanoseconds: "25" reads as 25 and gets seven zeros, 250000000.
    for (; places < 9; ++places) nanos *= 10;
    return UtcTime(chr::seconds(parts->unix_seconds)) + chr::nanoseconds(nanos);
}

std::string utc_seconds_text(std::int64_t unix_seconds) {
    chr::sys_seconds t{chr::seconds(unix_seconds)};
    // The floor keeps the time of day non-negative: -1 falls on 1969-12-31 and leaves 23:59:59.
    auto day = chr::floor<chr::days>(t);
    chr::year_month_day ymd{day};
    chr::hh_mm_ss hms{t - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", int(ymd.year()), unsigned(ymd.month()),
                       unsigned(ymd.day()), hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

std::string utc_offset_text(UtcTime time) {
    auto secs = chr::floor<chr::seconds>(time);
    std::int64_t nanos = (time - secs).count();
    std::string base = utc_seconds_text(secs.time_since_epoch().count());
    base.pop_back();  // the "Z"
    if (nanos == 0) return base + "+00:00";
    // The coarsest unit that divides evenly wins: 1500000 ns is no whole number of milliseconds
    // but is 1500 microseconds, written ".001500".
    if (nanos % 1'000'000 == 0) return fmt::format("{}.{:03}+00:00", base, nanos / 1'000'000);
    if (nanos % 1'000 == 0) return fmt::format("{}.{:06}+00:00", base, nanos / 1'000);
    return fmt::format("{}.{:09}+00:00", base, nanos);
}

std::string utc_millis_text(UtcTime time) {
    auto secs = chr::floor<chr::seconds>(time);
    const auto millis = chr::duration_cast<chr::milliseconds>(time - secs).count();
    std::string base = utc_seconds_text(secs.time_since_epoch().count());
    base.pop_back();  // the "Z"
    return fmt::format("{}.{:03}Z", base, millis);
}

std::int64_t unix_now() {
    return chr::duration_cast<chr::seconds>(chr::system_clock::now().time_since_epoch()).count();
}

std::int64_t unix_now_ms() {
    return chr::duration_cast<chr::milliseconds>(chr::system_clock::now().time_since_epoch()).count();
}

}  // namespace qm::time_text
