#pragma once
// What two auto-commit commands answer: a repository's policy together with the reason it could
// not be read (the defaults are then shown, and the error tells the user why), and the identity
// that was applied to a repository. Replies only; every key is written every time.
#include <optional>
#include <string>

#include "core/records/fields.hpp"
#include "features/autocommit/policy.hpp"

namespace qm::autocommit {

struct PolicyLoadResult {
    AutoCommitPolicy policy;
    std::optional<std::string> error;

    bool operator==(const PolicyLoadResult&) const = default;
};

constexpr auto record_fields(const PolicyLoadResult*) {
    using namespace records;
    return record<PolicyLoadResult>("PolicyLoadResult",
                                    req("policy", &PolicyLoadResult::policy),
                                    opt("error", &PolicyLoadResult::error));
}

struct AppliedIdentity {
    std::optional<std::string> name;
    std::optional<std::string> email;

    bool operator==(const AppliedIdentity&) const = default;
};

constexpr auto record_fields(const AppliedIdentity*) {
    using namespace records;
    return record<AppliedIdentity>("AppliedIdentity",
                                   opt("name", &AppliedIdentity::name),
                                   opt("email", &AppliedIdentity::email));
}

}  // namespace qm::autocommit
