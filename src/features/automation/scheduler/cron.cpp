/*
 * Parses cron texts into sorted value lists and finds due minutes by working on wall-clock
 * minutes, counted as if the local clock were UTC. In that count every day has 1440 minutes, so
 * stepping and matching need no zone knowledge. Only a matching wall minute is turned into real
 * instants, by instants_of, which is where skipped and repeated minutes show up. The public
 * functions that use local time call tzset before anything else, because the helpers rely on the
 * zone already being loaded.
 */
#include "features/automation/scheduler/cron.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"

namespace qm::automation {
namespace {

constexpr int kSearchMinutes = 10'080;  // one week

// Decimal digits with at most one leading "+", as an unsigned 32-bit number.
std::expected<std::uint32_t, std::string> read_number(std::string_view text) {
    if (text.empty()) return std::unexpected("cannot parse integer from empty string");
    std::string_view digits = text;
    // "+5" reads as 5, while "+" alone and "-5" fail as invalid digits.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty()) return std::unexpected("invalid digit found in string");
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value never grows far enough to wrap, however
        // long the text is.
        if (value > 0xFFFFFFFFull) return std::unexpected("number too large to fit in target type");
    }
    return static_cast<std::uint32_t>(value);
}

// Field texts split at runs of Unicode white space.
std::vector<std::string_view> split_fields(std::string_view text) {
    // The pieces are views into `text` and are valid only as long as its characters are.
    std::vector<std::string_view> fields;
    std::size_t i = 0, start = std::string_view::npos;
    while (i < text.size()) {
        const std::size_t ws = utf8::white_space_at(text, i);
        if (ws > 0) {
            if (start != std::string_view::npos) fields.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
            i += ws;
            continue;
        }
        if (start == std::string_view::npos) start = i;
        ++i;
    }
    if (start != std::string_view::npos) fields.push_back(text.substr(start));
    return fields;
}

// Clips the two ends differently: the top is cut once, while values below `lo` are dropped one by
// one so that the step still counts from `from`. Day-of-month "0-10/5" visits 0, 5, 10 and keeps 5
// and 10. A range that runs backwards adds nothing. The 64-bit counter cannot wrap, since its
// inputs come from 32-bit numbers.
void add_range(std::vector<std::uint32_t>& out, std::uint64_t from, std::uint64_t to, std::uint64_t step,
               std::uint32_t lo, std::uint32_t hi) {
    const std::uint64_t last = std::min<std::uint64_t>(to, hi);
    for (std::uint64_t v = from; v <= last; v += step)
        if (v >= lo) out.push_back(static_cast<std::uint32_t>(v));
}

// Local time of a Unix second; nothing when it cannot be represented.
std::optional<std::tm> local_tm(std::int64_t unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
    return tm;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A wall-clock minute as a count of minutes since 1970-01-01 00:00 on the wall clock.
std::int64_t wall_minute_of(const std::tm& tm) {
    // timegm may normalise the struct it is given, so it works on a copy. Reading the local fields
    // as UTC gives the wall count: 1970-01-02 00:05 is minute 1445 in any zone.
    std::tm copy = tm;
    return floor_div(static_cast<std::int64_t>(::timegm(&copy)), 60);
}

LocalDateTime date_time_of(const std::tm& tm) {
    return {tm.tm_year + 1900,
            static_cast<std::uint32_t>(tm.tm_mon + 1),
            static_cast<std::uint32_t>(tm.tm_mday),
            static_cast<std::uint32_t>(tm.tm_hour),
            static_cast<std::uint32_t>(tm.tm_min),
            static_cast<std::uint32_t>(std::min(tm.tm_sec, 59)),
            static_cast<std::uint32_t>(tm.tm_wday)};
}

// The wall-clock fields of a wall minute (computed in UTC, where no clock changes).
LocalDateTime wall_fields(std::int64_t wall_minute) {
    // The inverse of wall_minute_of, with seconds at 0 and the weekday worked out by gmtime_r.
    const std::time_t t = static_cast<std::time_t>(wall_minute * 60);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    return date_time_of(tm);
}

// The instants (Unix seconds) at which the local clock shows that wall minute, earliest first:
// none inside a gap, two inside a repeated hour. Offsets are taken from a day around it, which
// covers every zone that changes its clock at most once a day.
std::vector<std::int64_t> instants_of(std::int64_t wall_minute) {
    const std::int64_t as_utc = wall_minute * 60;
    std::vector<std::int64_t> found;
    // A zone may use one offset before a clock change and another after it, so both sides are
    // probed. Take clocks going back from +2h to +1h: wall 02:30 gives 00:30 and 01:30 UTC, and
    // both read back as 02:30. Going forward from +1h to +2h, the same two candidates read back as
    // 01:30 and 03:30, so neither is kept.
    for (std::int64_t probe : {as_utc - 86'400, as_utc, as_utc + 86'400}) {
        auto tm = local_tm(probe);
        if (!tm) continue;
        const std::int64_t candidate = as_utc - tm->tm_gmtoff;
        auto back = local_tm(candidate);
        if (!back || wall_minute_of(*back) != wall_minute) continue;
        // On days without a change the three probes share an offset and yield the same instant.
        if (std::find(found.begin(), found.end(), candidate) == found.end()) found.push_back(candidate);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::expected<CronField, std::string> parse_cron_field(std::string_view text, std::uint32_t lo, std::uint32_t hi) {
    if (text == "*") return CronField{.any = true};
    std::vector<std::uint32_t> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        if (const std::size_t slash = part.find('/'); slash != std::string_view::npos) {
            auto step = read_number(part.substr(slash + 1));
            if (!step) return std::unexpected(step.error());
            if (*step == 0) return std::unexpected("step cannot be 0");
            const std::string_view range = part.substr(0, slash);
            // Without a dash only `from` is replaced, so "10/20" in minutes runs to the field's
            // end: 10, 30, 50.
            std::uint64_t from = lo, to = hi;
            if (range != "*") {
                if (const std::size_t dash = range.find('-'); dash != std::string_view::npos) {
                    auto a = read_number(range.substr(0, dash));
                    if (!a) return std::unexpected(a.error());
                    auto b = read_number(range.substr(dash + 1));
                    if (!b) return std::unexpected(b.error());
                    from = *a;
                    to = *b;
                } else {
                    auto a = read_number(range);
                    if (!a) return std::unexpected(a.error());
                    from = *a;
                }
            }
            add_range(values, from, to, *step, lo, hi);
        } else if (const std::size_t dash = part.find('-'); dash != std::string_view::npos) {
            auto a = read_number(part.substr(0, dash));
            if (!a) return std::unexpected(a.error());
            auto b = read_number(part.substr(dash + 1));
            if (!b) return std::unexpected(b.error());
            // With a step of 1 the start can be raised to `lo` without changing the result:
            // day-of-month "0-3" gives 1, 2, 3.
            add_range(values, std::max<std::uint64_t>(*a, lo), *b, 1, lo, hi);
        } else {
            auto n = read_number(part);
            if (!n) return std::unexpected(n.error());
            if (*n < lo || *n > hi) return std::unexpected(fmt::format("value {} out of range [{}-{}]", *n, lo, hi));
            values.push_back(*n);
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // cron_field_matches uses a binary search, so the list must be ascending: "30,0-10/5" is
    // collected as 30, 0, 5, 10 and stored as 0, 5, 10, 30.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return CronField{.any = false, .values = std::move(values)};
}

std::expected<CronExpr, std::string> parse_cron(std::string_view text) {
    const auto fields = split_fields(text);
    if (fields.size() != 5)
        return std::unexpected(fmt::format("expected 5 fields (minute hour dom month dow), got {}", fields.size()));
    // Same order as the members of CronExpr, which is filled by position below.
    static constexpr std::uint32_t bounds[5][2] = {{0, 59}, {0, 23}, {1, 31}, {1, 12}, {0, 6}};
    CronField parsed[5];
    for (int i = 0; i < 5; ++i) {
        auto f = parse_cron_field(fields[i], bounds[i][0], bounds[i][1]);
        if (!f) return std::unexpected(f.error());
        parsed[i] = std::move(*f);
    }
    return CronExpr{std::move(parsed[0]), std::move(parsed[1]), std::move(parsed[2]), std::move(parsed[3]),
                    std::move(parsed[4])};
}

bool cron_field_matches(const CronField& field, std::uint32_t value) {
    if (field.any) return true;
    return std::binary_search(field.values.begin(), field.values.end(), value);
}

bool cron_matches(const CronExpr& expr, const LocalDateTime& at) {
    return cron_field_matches(expr.minute, at.minute) && cron_field_matches(expr.hour, at.hour) &&
           cron_field_matches(expr.dom, at.day) && cron_field_matches(expr.month, at.month) &&
           cron_field_matches(expr.dow, at.weekday);
}

std::optional<std::int64_t> cron_next_fire(const CronExpr& expr, std::int64_t after_ms) {
    ::tzset();
    const std::int64_t after_s = floor_div(after_ms, 1000);
    auto tm = local_tm(after_s);
    if (!tm) return std::nullopt;
    // Starting one wall minute on keeps the minute that holds `after_ms` from being returned
    // again.
    std::int64_t wall = wall_minute_of(*tm) + 1;
    for (int i = 0; i < kSearchMinutes; ++i, ++wall) {
        // The calendar match comes first because it is cheap; instants_of needs several zone
        // conversions.
        if (!cron_matches(expr, wall_fields(wall))) continue;
        const auto instants = instants_of(wall);
        // A minute the clock skipped is passed over; of a repeated one only the first counts.
        if (instants.empty()) continue;
        const std::int64_t first_ms = instants.front() * 1000;
        // Matters when `after_ms` lies in the second pass of a repeated hour. From the second
        // 02:30, wall minute 02:31 was first shown an hour ago, and returning it would give a time
        // in the past.
        if (first_ms <= after_ms) continue;
        return first_ms;
    }
    return std::nullopt;
}

bool cron_due_at(const CronExpr& expr, std::int64_t now_ms) {
    ::tzset();
    const std::int64_t now_s = floor_div(now_ms, 1000);
    auto tm = local_tm(now_s);
    if (!tm || !cron_matches(expr, date_time_of(*tm))) return false;
    const auto instants = instants_of(wall_minute_of(*tm));
    // During the first showing the difference is 0 to 59 seconds; in a pass repeated an hour later
    // it is at least 3600.
    return !instants.empty() && now_s - instants.front() < 60;
}

std::optional<LocalDateTime> local_date_time(std::int64_t utc_ms) {
    ::tzset();
    auto tm = local_tm(floor_div(utc_ms, 1000));
    if (!tm) return std::nullopt;
    return date_time_of(*tm);
}

std::vector<std::int64_t> local_instants(int year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                                         std::uint32_t minute) {
    ::tzset();
    std::tm wall{};
    wall.tm_year = year - 1900;
    wall.tm_mon = static_cast<int>(month) - 1;
    wall.tm_mday = static_cast<int>(day);
    wall.tm_hour = static_cast<int>(hour);
    wall.tm_min = static_cast<int>(minute);
    return instants_of(wall_minute_of(wall));
}

std::string format_local_time(std::int64_t utc_ms, const char* format) {
    ::tzset();
    auto tm = local_tm(floor_div(utc_ms, 1000));
    if (!tm) return {};
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, format, &*tm);
    // strftime returns 0 when the result does not fit, and the buffer is then unspecified; using
    // the count gives an empty string instead.
    return std::string(buf, n);
}

}  // namespace qm::automation
