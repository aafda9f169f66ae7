#pragma once
// The answers of the pull-request assistance: description, title, test plan, self-review and risk
// score. Written only, keys in declaration order; each ends with the answering provider and
// model, and none carries the completion's audit id.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ai/exchange_records.hpp"

namespace qm::ai {

struct PrDescription {
    std::string title;
    std::string description;                      // the answer, long dashes made plain
    std::vector<std::string> test_plan;           // the bullets of its test-plan sections
    std::vector<std::string> screenshot_targets;  // changed files that look like user-interface files
    std::string provider;
    std::string model;

    bool operator==(const PrDescription&) const = default;
};

constexpr auto record_fields(const PrDescription*) {
    using namespace records;
    using R = PrDescription;
    return record<R>("PrDescription", req("title", &R::title), req("description", &R::description),
                     req("test_plan", &R::test_plan), req("screenshot_targets", &R::screenshot_targets),
                     req("provider", &R::provider), req("model", &R::model));
}

struct PrTitle {
    std::string title;  // may be empty when nothing of the answer survived the cleaning
    std::string provider;
    std::string model;

    bool operator==(const PrTitle&) const = default;
};

constexpr auto record_fields(const PrTitle*) {
    using namespace records;
    using R = PrTitle;
    return record<R>("PrTitle", req("title", &R::title), req("provider", &R::provider), req("model", &R::model));
}

struct PrTestPlan {
    std::vector<std::string> bullets;
    std::string provider;
    std::string model;

    bool operator==(const PrTestPlan&) const = default;
};

constexpr auto record_fields(const PrTestPlan*) {
    using namespace records;
    using R = PrTestPlan;
    return record<R>("PrTestPlan", req("bullets", &R::bullets), req("provider", &R::provider),
                     req("model", &R::model));
}

// One finding of the self-review is a ReviewFinding {severity, file, note}.
struct PrSelfReview {
    std::vector<ReviewFinding> findings;
    std::vector<std::string> passed_checks;
    std::string provider;
    std::string model;

    bool operator==(const PrSelfReview&) const = default;
};

constexpr auto record_fields(const PrSelfReview*) {
    using namespace records;
    using R = PrSelfReview;
    return record<R>("PrSelfReview", req("findings", &R::findings), req("passed_checks", &R::passed_checks),
                     req("provider", &R::provider), req("model", &R::model));
}

struct PrRiskScore {
    std::uint32_t score = 0;  // 0 to 100
    std::string level;        // "low", "medium" or "high"
    std::string rationale;    // the model's whole answer
    std::vector<std::string> flagged_areas;
    std::string provider;
    std::string model;

    bool operator==(const PrRiskScore&) const = default;
};

constexpr auto record_fields(const PrRiskScore*) {
    using namespace records;
    using R = PrRiskScore;
    return record<R>("PrRiskScore", req("score", &R::score), req("level", &R::level),
                     req("rationale", &R::rationale), req("flagged_areas", &R::flagged_areas),
                     req("provider", &R::provider), req("model", &R::model));
}

}  // namespace qm::ai
