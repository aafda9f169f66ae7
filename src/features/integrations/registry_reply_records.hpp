#pragma once
// The replies of the package registries the latest-version lookup asks: Docker Hub's tag list,
// Homebrew's formula, and the GitHub container registry's token and tag list. Unknown keys are
// skipped (registries add members freely); a reply without the key the lookup needs fails.
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::integrations {

// ---- docker ---------------------------------------------------------------------------------

struct HubTag {
    std::string name;
    std::optional<std::string> last_updated;

    bool operator==(const HubTag&) const = default;
};

constexpr auto record_fields(const HubTag*) {
    using namespace records;
    return record<HubTag>("HubTag", req("name", &HubTag::name), opt("last_updated", &HubTag::last_updated));
}

struct HubResp {
    std::vector<HubTag> results;

    bool operator==(const HubResp&) const = default;
};

constexpr auto record_fields(const HubResp*) {
    using namespace records;
    return record<HubResp>("HubResp", req("results", &HubResp::results));
}

// ---- brew -----------------------------------------------------------------------------------

struct FormulaVersions {
    std::optional<std::string> stable;

    bool operator==(const FormulaVersions&) const = default;
};

constexpr auto record_fields(const FormulaVersions*) {
    using namespace records;
    return record<FormulaVersions>("FormulaVersions", opt("stable", &FormulaVersions::stable));
}

struct Formula {
    std::string name;
    std::optional<FormulaVersions> versions;
    std::optional<std::string> homepage;

    bool operator==(const Formula&) const = default;
};

constexpr auto record_fields(const Formula*) {
    using namespace records;
    return record<Formula>("Formula",
                           req("name", &Formula::name),
                           opt("versions", &Formula::versions),
                           opt("homepage", &Formula::homepage));
}

// ---- ghcr -----------------------------------------------------------------------------------

// An anonymous pull token, used for the one tag-list request and never kept.
struct TokenResp {
    std::string token;

    bool operator==(const TokenResp&) const = default;
};

constexpr auto record_fields(const TokenResp*) {
    using namespace records;
    return record<TokenResp>("TokenResp", req("token", &TokenResp::token).never_written());
}

struct TagsResp {
    std::string name;
    std::optional<std::vector<std::string>> tags;

    bool operator==(const TagsResp&) const = default;
};

constexpr auto record_fields(const TagsResp*) {
    using namespace records;
    return record<TagsResp>("TagsResp", req("name", &TagsResp::name), opt("tags", &TagsResp::tags));
}

}  // namespace qm::integrations
