#pragma once
// Where to start looking when something broke: the newest commits whose summary suggests risk,
// whether the tree is dirty, and advice pointing at git bisect. No AI: a small table of keywords.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::advanced {

struct SuspectCommit {
    std::string short_oid;
    std::string summary;
    std::string author;
    std::int64_t timestamp = 0;
    std::string reason;
};

constexpr auto record_fields(const SuspectCommit*) {
    using namespace records;
    using R = SuspectCommit;
    return record<R>("SuspectCommit", req("short_oid", &R::short_oid), req("summary", &R::summary),
                     req("author", &R::author), req("timestamp", &R::timestamp), req("reason", &R::reason));
}

struct WhatBrokeSummary {
    std::string repo;
    std::string headline;
    std::vector<std::string> bullet_points;
    std::vector<SuspectCommit> suspect_commits;  // newest first
    bool status_dirty = false;
    std::optional<std::string> branch;
    std::int64_t generated_at = 0;
};

constexpr auto record_fields(const WhatBrokeSummary*) {
    using namespace records;
    using R = WhatBrokeSummary;
    return record<R>("WhatBrokeSummary", req("repo", &R::repo), req("headline", &R::headline),
                     req("bullet_points", &R::bullet_points), req("suspect_commits", &R::suspect_commits),
                     req("status_dirty", &R::status_dirty), opt("branch", &R::branch),
                     req("generated_at", &R::generated_at));
}

// The reason a commit summary makes it a suspect (matched ignoring case), or none.
std::optional<std::string> suspect_reason(const std::string& summary);

// Reads `limit` commits (10 when none; 0 reads 1, more than 50 reads 50) from HEAD. Throws the
// commit walk's AppError; a status that cannot be read counts as a clean tree on no branch.
WhatBrokeSummary what_broke_summary(const std::string& repo, std::optional<std::uint32_t> limit);

}  // namespace qm::advanced
