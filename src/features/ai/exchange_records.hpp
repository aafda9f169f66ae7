#pragma once
// Small records the AI features answer: a changed file offered to the authoring commands, one
// finding of the pull-request self-review, and the provider and model the routing rules chose
// for a request. Replies only; every key is written every time, an absent text as null.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::ai {

struct ChangedFile {
    std::string path;
    std::string status;
    bool staged = false;

    bool operator==(const ChangedFile&) const = default;
};

constexpr auto record_fields(const ChangedFile*) {
    using namespace records;
    return record<ChangedFile>("ChangedFile",
                               req("path", &ChangedFile::path),
                               req("status", &ChangedFile::status),
                               req("staged", &ChangedFile::staged));
}

// A finding that concerns the change as a whole names no file.
struct ReviewFinding {
    std::string severity;
    std::optional<std::string> file;
    std::string note;

    bool operator==(const ReviewFinding&) const = default;
};

constexpr auto record_fields(const ReviewFinding*) {
    using namespace records;
    return record<ReviewFinding>("ReviewFinding",
                                 req("severity", &ReviewFinding::severity),
                                 opt("file", &ReviewFinding::file),
                                 req("note", &ReviewFinding::note));
}

// The bridge answers it as a JSON value, so there its keys come sorted.
struct RouteResolution {
    std::string provider;
    std::string model;
    std::optional<std::string> base_url;      // none: the provider's own
    std::optional<std::string> rule_matched;  // none: no rule matched, the default route held

    bool operator==(const RouteResolution&) const = default;
};

constexpr auto record_fields(const RouteResolution*) {
    using namespace records;
    return record<RouteResolution>("RouteResolution",
                                   req("provider", &RouteResolution::provider),
                                   req("model", &RouteResolution::model),
                                   opt("base_url", &RouteResolution::base_url),
                                   opt("rule_matched", &RouteResolution::rule_matched));
}

}  // namespace qm::ai
