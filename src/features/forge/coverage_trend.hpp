#pragma once
// The test coverage of a GitLab project's recent pipelines, oldest first, for a trend line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::forge {

struct CoveragePoint {
    std::string ref_name;
    std::string commit;
    double coverage = 0;  // written as null when not finite
    std::string created_at;
    std::string web_url;

    bool operator==(const CoveragePoint&) const = default;
};

constexpr auto record_fields(const CoveragePoint*) {
    using namespace records;
    using R = CoveragePoint;
    return record<R>("CoveragePoint", req("ref_name", &R::ref_name), req("commit", &R::commit),
                     req("coverage", &R::coverage), req("created_at", &R::created_at), req("web_url", &R::web_url));
}

// A pipeline's coverage: a text that is wholly a decimal number (sign, digits, fraction,
// exponent) or one of inf, infinity and nan in any letter case, or a JSON number; nothing else.
std::optional<double> pipeline_coverage(const nlohmann::json& pipeline);

// The pipelines that have a coverage and, unless `ref_filter` is none or empty, whose ref is
// exactly it; sorted by `created_at` text, ties in the answer's order.
std::vector<CoveragePoint> coverage_points(const std::vector<nlohmann::json>& pipelines,
                                           const std::optional<std::string>& ref_filter);

class ForgeRequestContext;

// The trend of the last 50 pipelines (by update time) of a GitLab project; other kinds send
// nothing and give none, as do a refused request and an answer that is no JSON array. Only a
// request that cannot be sent fails (Other), or a project path the checked encoder refuses
// (Invalid, nothing sent).
std::vector<CoveragePoint> coverage_trend(const ForgeRequestContext& ctx, std::string_view repo,
                                          const std::optional<std::string>& ref_filter);

}  // namespace qm::forge
