/*
 * Reads a five-field cron text into bitsets and tells, in local time, whether an instant is due
 * and when the next due minute comes. Parsing checks the fields against their bounds and sets one
 * bit per allowed value, so a match is five bit tests. The due test adds a clock-change check to
 * the match, and the search for the next fire repeats that test minute by minute. The zone setting
 * is reloaded before conversions, so a changed TZ takes effect on the next call.
 */
#include "features/automation/cron.hpp"

#include <time.h>

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/config/text.hpp"

namespace qm::automation {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;
constexpr int kLookAheadMinutes = 10080;

struct FieldSpec {
    const char* name;
    int low;
    int high;
};

constexpr FieldSpec kFields[5] = {
    {"minute", 0, 59}, {"hour", 0, 23}, {"day-of-month", 1, 31}, {"month", 1, 12}, {"day-of-week", 0, 6}};

std::optional<int> read_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit and accepts a minus sign, so both
    // the end position and the sign are checked: "5x" and "-3" give none.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// The values a field allows, as a bit per value from 0 to spec.high.
std::expected<std::vector<bool>, std::string> read_field(std::string_view text, const FieldSpec& spec) {
    std::vector<bool> allowed(static_cast<std::size_t>(spec.high) + 1, false);
    auto fail = [&](std::string_view why) {
        return std::unexpected(fmt::format("invalid {} field '{}': {}", spec.name, text, why));
    };
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        if (item.empty()) return fail("empty list item");
        int step = 1;
        if (auto slash = item.find('/'); slash != std::string_view::npos) {
            auto n = read_number(item.substr(slash + 1));
            if (!n || *n == 0) return fail("the step must be a number of at least 1");
            step = *n;
            item = item.substr(0, slash);
        }
        int first = spec.low;
        int last = spec.high;
        if (item != "*") {
            const std::size_t dash = item.find('-');
            auto a = read_number(item.substr(0, dash));
            if (!a) return fail("not a number");
            first = *a;
            if (dash != std::string_view::npos) {
                auto b = read_number(item.substr(dash + 1));
                if (!b) return fail("not a number");
                last = *b;
            } else if (step == 1) {
                // A lone number is a range of one. With a larger step the end stays at the field's
                // maximum, so minute "10/20" gives 10, 30, 50.
                last = first;
            }
            if (first < spec.low || first > spec.high || last < spec.low || last > spec.high)
                return fail(fmt::format("values must lie in {}-{}", spec.low, spec.high));
            if (first > last) return fail("a range must not run backwards");
        }
        for (int v = first; v <= last; v += step) allowed[static_cast<std::size_t>(v)] = true;
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return allowed;
}

template <std::size_t N>
void fill(std::bitset<N>& bits, const std::vector<bool>& allowed) {
    for (std::size_t i = 0; i < N && i < allowed.size(); ++i) bits[i] = allowed[i];
}

std::optional<std::tm> local_tm(std::int64_t epoch_seconds) {
    const time_t t = static_cast<time_t>(epoch_seconds);
    ::tzset();
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
    return tm;
}

// Rounds down where plain division rounds toward zero, so instants before 1970 land in the right
// second or minute: -1 by 1000 gives -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::expected<CronExpr, std::string> parse_cron(std::string_view text) {
    const auto fields = credentials::text::words(text);
    if (fields.size() != 5)
        return std::unexpected(fmt::format("expected 5 fields (minute hour dom month dow), got {}", fields.size()));
    CronExpr expr;
    for (std::size_t i = 0; i < 5; ++i) {
        auto allowed = read_field(fields[i], kFields[i]);
        if (!allowed) return std::unexpected(allowed.error());
        switch (i) {
            case 0: fill(expr.minutes, *allowed); break;
            case 1: fill(expr.hours, *allowed); break;
            case 2: fill(expr.days_of_month, *allowed); break;
            case 3: fill(expr.months, *allowed); break;
            default: fill(expr.days_of_week, *allowed); break;
        }
    }
    return expr;
}

bool cron_matches(const CronExpr& expr, const LocalMinute& at) {
    // The bitset's operator[] does not check its index, so a value outside the set is turned into
    // "no match" first.
    auto in = [](const auto& bits, int v) { return v >= 0 && static_cast<std::size_t>(v) < bits.size() && bits[v]; };
    return in(expr.minutes, at.minute) && in(expr.hours, at.hour) && in(expr.days_of_month, at.day) &&
           in(expr.months, at.month) && in(expr.days_of_week, at.weekday);
}

std::optional<LocalMinute> local_minute_at(std::int64_t epoch_ms) {
    auto tm = local_tm(floor_div(epoch_ms, 1000));
    if (!tm) return std::nullopt;
    return LocalMinute{tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_wday};
}

std::vector<std::int64_t> local_instants(int year, int month, int day, int hour, int minute) {
    std::vector<std::int64_t> found;
    ::tzset();
    // Tries the time as standard and as daylight time; a minute shown twice has an answer under
    // both.
    for (int dst : {0, 1}) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = dst;
        const time_t t = ::mktime(&tm);
        if (t == static_cast<time_t>(-1)) continue;
        auto back = local_tm(t);
        // mktime shifts a time that does not exist instead of failing, so only results that read
        // back unchanged are kept. This drops skipped minutes and dates such as 30 February.
        if (!back || back->tm_year != year - 1900 || back->tm_mon != month - 1 || back->tm_mday != day ||
            back->tm_hour != hour || back->tm_min != minute || back->tm_sec != 0)
            continue;
        if (std::find(found.begin(), found.end(), static_cast<std::int64_t>(t)) == found.end())
            found.push_back(static_cast<std::int64_t>(t));
    }
    // Standard time was tried first, yet in a repeated hour the daylight pass is the earlier one,
    // and front() must be the first showing.
    std::sort(found.begin(), found.end());
    return found;
}

bool first_showing_of_local_minute(std::int64_t epoch_ms) {
    const auto at = local_minute_at(epoch_ms);
    if (!at) return false;
    const auto instants = local_instants(at->year, at->month, at->day, at->hour, at->minute);
    if (instants.empty()) return true;
    // After a one-hour turn back the second pass lies 3600 seconds past front(), so it fails here.
    return floor_div(epoch_ms, kMinuteMs) * 60 <= instants.front();
}

bool cron_due_at(const CronExpr& expr, std::int64_t epoch_ms) {
    const auto at = local_minute_at(epoch_ms);
    return at && cron_matches(expr, *at) && first_showing_of_local_minute(epoch_ms);
}

std::optional<std::int64_t> cron_next_fire(const CronExpr& expr, std::int64_t after_ms) {
    // Starts at the next whole minute: 60000 and 119999 both begin at 120000. The loop steps
    // through real minutes, so skipped local minutes never come up, and repeated ones come up
    // twice with the second refused by cron_due_at.
    std::int64_t t = (floor_div(after_ms, kMinuteMs) + 1) * kMinuteMs;
    for (int i = 0; i < kLookAheadMinutes; ++i, t += kMinuteMs) {
        if (cron_due_at(expr, t)) return t;
    }
    return std::nullopt;
}

std::string local_minute_label(std::int64_t epoch_seconds) {
    auto tm = local_tm(epoch_seconds);
    if (!tm) return {};
    char buf[32];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &*tm) == 0) return {};
    return buf;
}

}  // namespace qm::automation
