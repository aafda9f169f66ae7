#include "features/advanced/bandwidth.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "features/advanced/bandwidth_history.hpp"
#include "git/status.hpp"
#include "core/platform/panic.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/utf8.hpp"

namespace qm::advanced {
namespace {

constexpr std::size_t kMaxSamples = 500;

constexpr std::string_view kReceivedPattern = R"((\d+(?:\.\d+)?)\s*(B|KiB|MiB|GiB)\s*[|,])";
constexpr std::string_view kSentPattern = R"(Total bytes sent:\s*(\d+))";

// Compiled by the first caller and never freed, so callers late in the exit stay safe. The text
// is repaired to UTF-8 before it is searched.
const regex::Regex& compiled(std::string_view pattern) {
    auto re = regex::Regex::compile(pattern, {.subjects_are_valid_utf8 = true});
    if (!re) panic::panic(fmt::format("transfer pattern does not compile: {}", re.error().message));
    return *new regex::Regex(std::move(*re));
}

const regex::Regex& received_pattern() {
    static const regex::Regex& re = compiled(kReceivedPattern);
    return re;
}

const regex::Regex& sent_pattern() {
    static const regex::Regex& re = compiled(kSentPattern);
    return re;
}

// One match of the received-size pattern split into its number and its unit: the match ends in
// "|" or ",", white space, the unit, white space, and starts with the number, which holds no
// letters, so the unit is the longest unit name at the end of what precedes the separator.
struct SizeText {
    std::string_view number;
    std::string_view unit;
};

SizeText split_size(std::string_view match) {
    std::string_view rest = utf8::trim_white_space(match.substr(0, match.size() - 1));
    for (std::string_view unit : {"KiB", "MiB", "GiB", "B"}) {
        if (rest.ends_with(unit)) {
            rest.remove_suffix(unit.size());
            return {utf8::trim_white_space(rest), unit};
        }
    }
    return {rest, "B"};
}

std::uint64_t unit_factor(std::string_view unit) {
    if (unit == "KiB") return 1024;
    if (unit == "MiB") return 1024 * 1024;
    if (unit == "GiB") return 1024 * 1024 * 1024;
    return 1;
}

// The number as a whole-number byte count. `\d` also matches digits of other scripts, which do not
// parse and count as 0.
std::uint64_t byte_count(std::string_view number, std::uint64_t factor) {
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return 0;
    const double product = value * static_cast<double>(factor);
    // 2^64 is the first double beyond the range.
    if (product >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(product);
}

// A total that reached the largest value stays there instead of wrapping round to a small one.
std::uint64_t add_saturating(std::uint64_t total, std::uint64_t more) {
    return more > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                     : total + more;
}

std::int64_t now_secs() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

TransferSizes measure_transfer(std::string_view raw) {
    // The patterns run in UTF mode, which needs well-formed input.
    std::string repaired;
    std::string_view text = raw;
    if (!utf8::is_valid(raw)) {
        repaired = utf8::lossy(raw);
        text = repaired;
    }
    TransferSizes sizes;
    received_pattern().for_each_match(text, [&](const regex::Match& m) {
        SizeText size = split_size(text.substr(m.begin, m.end - m.begin));
        sizes.received = std::max(sizes.received, byte_count(size.number, unit_factor(size.unit)));
    });
    bool first = true;
    sent_pattern().for_each_match(text, [&](const regex::Match& m) {
        if (!first) return;
        first = false;
        std::string_view match = text.substr(m.begin, m.end - m.begin);
        std::string_view digits = utf8::trim_white_space(match.substr(match.find(':') + 1));
        std::uint64_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end == digits.data() + digits.size()) sizes.sent = value;
    });
    return sizes;
}

void parse_transfer_stats(const std::string& repo_path, const std::string& op, const git::GitOutput& output,
                          std::int64_t duration_ms) {
    const TransferSizes sizes = measure_transfer(output.stdout + "\n" + output.stderr);
    advanced::BandwidthSample sample{
        .ts = now_secs(),
        .repo_path = repo_path,
        .repo_name = git::last_path_name(repo_path).value_or(repo_path),
        .op = op,
        .bytes_received = sizes.received,
        .bytes_sent = sizes.sent,
        .duration_ms = duration_ms,
        .exit_code = output.exit_code,
    };
    advanced::bandwidth_history_change([&](advanced::BandwidthHistory& history) {
        history.total_bytes_received = add_saturating(history.total_bytes_received, sizes.received);
        history.total_bytes_sent = add_saturating(history.total_bytes_sent, sizes.sent);
        history.total_ops = add_saturating(history.total_ops, 1);
        history.samples.push_back(std::move(sample));
        if (history.samples.size() > kMaxSamples)
            history.samples.erase(history.samples.begin(),
                                  history.samples.begin() + static_cast<std::ptrdiff_t>(history.samples.size() - kMaxSamples));
    });
}

}  // namespace qm::advanced
