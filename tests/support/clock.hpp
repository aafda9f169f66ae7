#pragma once
// The wall clock as the program writes it: milliseconds since the Unix epoch, and today's date
// in UTC; and the instant of a UTC date and time.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace qm::test {

// Milliseconds since the Unix epoch, now.
inline std::int64_t clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "YYYY-MM-DD" of now in UTC.
inline std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// Milliseconds since the Unix epoch of that UTC date and time.
inline std::int64_t utc_ms(int year, int month, int day, int hour, int minute, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(::timegm(&tm)) * 1000;
}

}  // namespace qm::test
