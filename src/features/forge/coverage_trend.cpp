/*
 * Turns a GitLab pipeline list into the points of a coverage graph. The fetch passes its rows to
 * the filter and sort step, which asks for each row's coverage and drops rows without one.
 * Coverage that arrives as text must match a strict decimal grammar before it is converted, so
 * "87%" is refused whole and not read as 87. No state is kept between calls.
 */
#include "features/forge/coverage_trend.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/platform/text_case.hpp"
#include "features/forge/forge_list_answer.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;

// True for an empty text as well, so callers that need at least one digit test for emptiness
// themselves.
bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits with an optional fraction (at least one digit on either side of the point) and an
// optional exponent.
bool is_decimal(std::string_view s) {
    // "1.5e-3" splits into mantissa "1.5" and exponent "-3", whose sign is dropped before the
    // digit test. "1.2.3" fails because the fraction "2.3" still holds a point.
    std::size_t e = s.find_first_of("eE");
    std::string_view mantissa = s.substr(0, e);
    if (e != std::string_view::npos) {
        std::string_view exponent = s.substr(e + 1);
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
        if (exponent.empty() || !all_digits(exponent)) return false;
    }
    std::size_t dot = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
    return (!whole.empty() || !fraction.empty()) && all_digits(whole) && all_digits(fraction);
}

// The sign is taken off first and put back at the end, so "+5" works though from_chars accepts no
// plus sign; a second sign, as in "+-5", then fails the grammar test.
std::optional<double> number_in_text(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    double value = 0;
    if (utf8::ascii_iequals(text, "inf") || utf8::ascii_iequals(text, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else if (utf8::ascii_iequals(text, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        if (!is_decimal(text)) return std::nullopt;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Out of range: from_chars leaves the value alone; the number is still one, just huge or tiny.
        if (ec == std::errc::result_out_of_range) {
            const std::size_t e = text.find_first_of("eE");
            // The sign of the exponent decides: "1e999" becomes infinity and "1e-999" becomes 0.
            const bool tiny = e != std::string_view::npos && text.substr(e + 1).starts_with('-');
            value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        } else if (ec != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<double> pipeline_coverage(const json& pipeline) {
    const json* coverage = json_member(pipeline, "coverage");
    if (coverage == nullptr) return std::nullopt;
    if (coverage->is_string()) return number_in_text(coverage->get_ref<const std::string&>());
    if (coverage->is_number()) return coverage->get<double>();
    return std::nullopt;
}

std::vector<CoveragePoint> coverage_points(const std::vector<json>& pipelines,
                                           const std::optional<std::string>& ref_filter) {
    std::vector<CoveragePoint> points;
    for (const json& p : pipelines) {
        auto coverage = pipeline_coverage(p);
        std::string ref = json_text(p, "ref").value_or("");
        if (!coverage) continue;
        if (ref_filter && !ref_filter->empty() && *ref_filter != ref) continue;
        points.push_back({std::move(ref), json_text(p, "sha").value_or(""), *coverage,
                          json_text(p, "created_at").value_or(""), json_text(p, "web_url").value_or("")});
    }
    // Text order equals time order only while the timestamps share one format and zone. A row
    // without `created_at` has an empty text and sorts first.
    std::stable_sort(points.begin(), points.end(),
                     [](const CoveragePoint& a, const CoveragePoint& b) { return a.created_at < b.created_at; });
    return points;
}

std::vector<CoveragePoint> coverage_trend(const ForgeRequestContext& ctx, std::string_view repo,
                                          const std::optional<std::string>& ref_filter) {
    if (ctx.provider() != ForgeKind::gitlab) return {};
    // The ref filter acts after the fetch, so a filtered trend can hold fewer than 50 points even
    // when older pipelines of that ref exist.
    return coverage_points(fetch_listed(ctx, ctx.repo_url(repo) + "/pipelines?per_page=50&order_by=updated_at"),
                           ref_filter);
}

}  // namespace qm::forge
