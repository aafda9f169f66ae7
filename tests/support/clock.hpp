#pragma once
// The wall clock as the program writes it: milliseconds since the Unix epoch, and today's date
// in UTC.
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

}  // namespace qm::test
