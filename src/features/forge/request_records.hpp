#pragma once
// The `req` arguments of three forge commands: creating a release (forge_release_create), saving
// a repository's settings on its forge (forge_repo_settings_save) and reading a branch's
// protection (forge_branch_protection_get). Read from JSON by key or by position; the optional
// members take null as none, the others refuse it.
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::forge {

struct ReleaseCreateReq {
    std::string account_id;
    std::string repo;
    std::string tag;
    std::optional<std::string> name;
    std::optional<std::string> body;
    bool draft = false;
    bool prerelease = false;
    std::optional<std::string> target;  // branch or commit the tag is made from

    bool operator==(const ReleaseCreateReq&) const = default;
};

constexpr auto record_fields(const ReleaseCreateReq*) {
    using namespace records;
    return record<ReleaseCreateReq>("ReleaseCreateReq",
                                    req("account_id", &ReleaseCreateReq::account_id),
                                    req("repo", &ReleaseCreateReq::repo),
                                    req("tag", &ReleaseCreateReq::tag),
                                    opt("name", &ReleaseCreateReq::name),
                                    opt("body", &ReleaseCreateReq::body),
                                    def("draft", &ReleaseCreateReq::draft),
                                    def("prerelease", &ReleaseCreateReq::prerelease),
                                    opt("target", &ReleaseCreateReq::target))
        .settings_rules();
}

// Every setting left none is left as the forge has it.
struct RepoEditFullReq {
    std::string repo_path;
    std::optional<std::string> description;
    std::optional<std::string> homepage;
    std::optional<std::vector<std::string>> topics;  // an empty list clears the topics
    std::optional<std::string> default_branch;

    bool operator==(const RepoEditFullReq&) const = default;
};

constexpr auto record_fields(const RepoEditFullReq*) {
    using namespace records;
    return record<RepoEditFullReq>("RepoEditFullReq",
                                   req("repo_path", &RepoEditFullReq::repo_path),
                                   opt("description", &RepoEditFullReq::description),
                                   opt("homepage", &RepoEditFullReq::homepage),
                                   opt("topics", &RepoEditFullReq::topics),
                                   opt("default_branch", &RepoEditFullReq::default_branch))
        .settings_rules();
}

struct BranchProtectionReq {
    std::string account_id;
    std::string repo;
    std::string branch;

    bool operator==(const BranchProtectionReq&) const = default;
};

constexpr auto record_fields(const BranchProtectionReq*) {
    using namespace records;
    return record<BranchProtectionReq>("BranchProtectionReq",
                                       req("account_id", &BranchProtectionReq::account_id),
                                       req("repo", &BranchProtectionReq::repo),
                                       req("branch", &BranchProtectionReq::branch))
        .settings_rules();
}

}  // namespace qm::forge
