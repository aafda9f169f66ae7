#pragma once
// What the auto-commit watcher status and the release cut answer. Written only, keys in
// declaration order, every key always, an absent optional value as null.
#include <optional>
#include <string>

#include "core/records/fields.hpp"
#include "features/autocommit/policy.hpp"

namespace qm::autocommit {

// The result of `autocommit_watcher_status`: a policy file that cannot be parsed still gives the
// default policy, with the reason beside it; a readable or missing file leaves `policy_error` null.
struct AutoCommitWatcherStatus {
    std::string repo;
    bool running = false;
    AutoCommitPolicy policy;
    std::optional<std::string> policy_error;
    // False while the push, pull-request, identity, signing or AI settings of the file were not
    // saved on this computer (a pass then only commits).
    bool settings_approved = true;
};

constexpr auto record_fields(const AutoCommitWatcherStatus*) {
    using namespace records;
    using R = AutoCommitWatcherStatus;
    return record<R>("AutoCommitWatcherStatus", req("repo", &R::repo), req("running", &R::running),
                     req("policy", &R::policy), opt("policy_error", &R::policy_error),
                     req("settings_approved", &R::settings_approved));
}

// The result of `autocommit_release_cut`: the tag made, whether it was pushed, and what became of
// the changelog entry and the forge release.
struct ReleaseCutResult {
    std::string repo;
    std::string tag;
    bool pushed = false;
    std::optional<std::string> changelog_path;
    std::optional<std::string> release_url;
    std::optional<std::string> release_error;
};

constexpr auto record_fields(const ReleaseCutResult*) {
    using namespace records;
    using R = ReleaseCutResult;
    return record<R>("ReleaseCutResult", req("repo", &R::repo), req("tag", &R::tag), req("pushed", &R::pushed),
                     opt("changelog_path", &R::changelog_path), opt("release_url", &R::release_url),
                     opt("release_error", &R::release_error));
}

}  // namespace qm::autocommit
