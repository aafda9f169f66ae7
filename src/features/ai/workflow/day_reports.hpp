#pragma once
// The end-of-day digest and the standup note of every tracked repository, from their recent
// commits and their status alone; an AI provider, when named, only polishes the finished text
// and, when it fails, the plain text answers. Nothing is stored.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/assist_feature_records.hpp"
#include "features/ai/assist_request_records.hpp"
#include "git/model/commit.hpp"
#include "git/model/status.hpp"

namespace qm::ai {

inline constexpr std::int64_t kEodWindowSecs = 86400;
inline constexpr std::int64_t kStandupWindowSecs = 129600;

struct EodDigest {
    std::vector<std::string> shipped;
    std::vector<std::string> pending_review;
    std::vector<std::string> failed_ci;
    std::string markdown;
    std::optional<std::string> used_provider;

    bool operator==(const EodDigest&) const = default;
};

constexpr auto record_fields(const EodDigest*) {
    using namespace records;
    using R = EodDigest;
    return record<R>("EodDigest", req("shipped", &R::shipped), req("pending_review", &R::pending_review),
                     req("failed_ci", &R::failed_ci), req("markdown", &R::markdown),
                     opt("used_provider", &R::used_provider));
}

// What one repository offers a report: its log and its status, each absent when unreadable.
struct RepoActivity {
    std::string name;
    std::optional<std::vector<git::CommitInfo>> commits;
    std::optional<git::RepoStatus> status;
};

// The reports as built from the repositories, in their order, at `now` (Unix seconds).
EodDigest eod_local_digest(const std::vector<RepoActivity>& repos, std::int64_t now);
StandupDraft standup_local_draft(const std::vector<RepoActivity>& repos, std::int64_t now);

// The commands' bodies: the configured repositories read (the standup's kept to `repos` when
// given), the report built, then polished by the named provider. Throws the settings' AppError,
// or Invalid "unknown provider". Blocking.
EodDigest ai_eod_digest(const std::shared_ptr<call::AppHandle>& app, const AiEodReq& req, std::int64_t now);
StandupDraft ai_standup_generate(const std::shared_ptr<call::AppHandle>& app, const AiStandupReq& req,
                                 std::int64_t now);

}  // namespace qm::ai
