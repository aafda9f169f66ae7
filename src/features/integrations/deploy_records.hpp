#pragma once
// What the deploy and registry integration commands (and the bridge's /int2/deploy and
// /int2/registry routes) exchange: the bind, list and latest-version requests, one deployment of
// a hosted project, one package a repository publishes and the newest published version of a
// package. Results carry every key, null for what the service did not report; provider texts
// (time stamps included) pass through unchanged.
#include <optional>
#include <string>

#include "core/records/fields.hpp"
#include "features/integrations/reply_records.hpp"

namespace qm::integrations {

// One declaration of the six deployment states: `DeploymentState` (reply_records.hpp).
using DeployState = DeploymentState;

// The requests read like settings in their positional form: a trailing optional value may be
// left off, a required one may not, and a longer array fails. Present strings are used exactly
// as received (no trimming): a blank `project_locator` asks the bind command to remove the
// binding.
struct DeployBindRequest {
    std::string repo_path;
    std::string provider_id;
    std::string project_locator;

    bool operator==(const DeployBindRequest&) const = default;
};

constexpr auto record_fields(const DeployBindRequest*) {
    using namespace records;
    using R = DeployBindRequest;
    return record<R>("DeployBindRequest",
                     req("repo_path", &R::repo_path),
                     req("provider_id", &R::provider_id),
                     req("project_locator", &R::project_locator))
        .settings_rules();
}

// `token` is handed to the provider and never stored.
struct DeployListRequest {
    std::string provider_id;
    std::string project_locator;
    std::optional<std::string> branch;
    std::string token;

    bool operator==(const DeployListRequest&) const = default;
};

constexpr auto record_fields(const DeployListRequest*) {
    using namespace records;
    using R = DeployListRequest;
    return record<R>("DeployListRequest",
                     req("provider_id", &R::provider_id),
                     req("project_locator", &R::project_locator),
                     opt("branch", &R::branch),
                     req("token", &R::token))
        .settings_rules();
}

// `ecosystem` stays a string: the command answers an unknown registry kind itself.
struct RegistryLatestRequest {
    std::string ecosystem;
    std::string name;
    std::optional<std::string> local_version;
    std::optional<std::string> repo_path;  // present: remember the published version for it

    bool operator==(const RegistryLatestRequest&) const = default;
};

constexpr auto record_fields(const RegistryLatestRequest*) {
    using namespace records;
    using R = RegistryLatestRequest;
    return record<R>("RegistryLatestRequest",
                     req("ecosystem", &R::ecosystem),
                     req("name", &R::name),
                     opt("local_version", &R::local_version),
                     opt("repo_path", &R::repo_path))
        .settings_rules();
}

struct DeploymentInfo {
    std::string provider;
    std::string project;
    std::optional<std::string> branch;
    std::optional<std::string> commit;
    DeployState state = DeployState::unknown;
    std::optional<std::string> url;
    std::optional<std::string> inspector_url;
    std::optional<std::string> created_at;

    bool operator==(const DeploymentInfo&) const = default;
};

constexpr auto record_fields(const DeploymentInfo*) {
    using namespace records;
    using D = DeploymentInfo;
    return record<D>("DeploymentInfo",
                     req("provider", &D::provider),
                     req("project", &D::project),
                     opt("branch", &D::branch),
                     opt("commit", &D::commit),
                     req("state", &D::state),
                     opt("url", &D::url),
                     opt("inspector_url", &D::inspector_url),
                     opt("created_at", &D::created_at));
}

struct DetectedPackage {
    std::string ecosystem;
    std::string name;  // ready to be passed as a RegistryLatestRequest's `name`
    std::optional<std::string> local_version;

    bool operator==(const DetectedPackage&) const = default;
};

constexpr auto record_fields(const DetectedPackage*) {
    using namespace records;
    using P = DetectedPackage;
    return record<P>("DetectedPackage",
                     req("ecosystem", &P::ecosystem),
                     req("name", &P::name),
                     opt("local_version", &P::local_version));
}

struct RegistryLatestResult {
    std::string ecosystem;
    std::string name;
    std::optional<std::string> published_version;
    std::optional<std::string> published_at;
    std::optional<std::string> web_url;
    bool matches_local = false;

    bool operator==(const RegistryLatestResult&) const = default;
};

constexpr auto record_fields(const RegistryLatestResult*) {
    using namespace records;
    using R = RegistryLatestResult;
    return record<R>("RegistryLatestResult",
                     req("ecosystem", &R::ecosystem),
                     req("name", &R::name),
                     opt("published_version", &R::published_version),
                     opt("published_at", &R::published_at),
                     opt("web_url", &R::web_url),
                     req("matches_local", &R::matches_local));
}

// True exactly when both versions are known and equal byte for byte: "1.2" is not "1.2.0", and
// "v1.2" is not "1.2".
inline bool versions_match(const std::optional<std::string>& local, const std::optional<std::string>& published) {
    return local && published && *local == *published;
}

}  // namespace qm::integrations
