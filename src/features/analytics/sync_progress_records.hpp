#pragma once
// The payload of the event "analytics::sync::progress", which the analytics indexer sends while it
// adds one repository's history to its store. Written only, keys in declaration order.
#include <cstdint>
#include <string>

#include "core/records/fields.hpp"

namespace qm::analytics {

inline constexpr const char* kSyncProgressEvent = "analytics::sync::progress";

struct AnalyticsSyncProgress {
    std::string repo_path;
    std::uint64_t indexed = 0;     // commits added so far in this pass
    std::uint64_t total_seen = 0;  // commits walked so far in this pass
    std::string head_oid;
    bool is_initial = false;  // the repository had nothing in the store before this pass
};

constexpr auto record_fields(const AnalyticsSyncProgress*) {
    using namespace records;
    using R = AnalyticsSyncProgress;
    return record<R>("AnalyticsSyncProgress", req("repo_path", &R::repo_path), req("indexed", &R::indexed),
                     req("total_seen", &R::total_seen), req("head_oid", &R::head_oid),
                     req("is_initial", &R::is_initial));
}

}  // namespace qm::analytics
