#pragma once
// One published version of an add-on in the signed catalog the maker's web service publishes:
// what it asks for, which host versions it runs on, where its package and source are. Read from
// the catalog's already verified JSON payload; all four records are strict, so a key they do not
// know refuses the whole catalog rather than being passed over unseen.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::addons {

struct WebsiteCatalogCapability {
    nlohmann::json configuration;  // kept as the catalog gives it, null included
    std::string name;

    bool operator==(const WebsiteCatalogCapability&) const = default;
};

constexpr auto record_fields(const WebsiteCatalogCapability*) {
    using namespace records;
    return record<WebsiteCatalogCapability>("WebsiteCatalogCapability",
                                            req("configuration", &WebsiteCatalogCapability::configuration),
                                            req("name", &WebsiteCatalogCapability::name))
        .strict()
        .settings_rules();
}

struct WebsiteCompatibility {
    std::string maximum_qvx_version;
    std::string minimum_qvx_version;

    bool operator==(const WebsiteCompatibility&) const = default;
};

constexpr auto record_fields(const WebsiteCompatibility*) {
    using namespace records;
    return record<WebsiteCompatibility>("WebsiteCompatibility",
                                        req("maximum_qvx_version", &WebsiteCompatibility::maximum_qvx_version),
                                        req("minimum_qvx_version", &WebsiteCompatibility::minimum_qvx_version))
        .strict()
        .settings_rules();
}

struct WebsiteSource {
    std::optional<std::string> path;  // the add-on's folder inside the source repository
    std::string revision;
    std::string url;

    bool operator==(const WebsiteSource&) const = default;
};

// Settings rules: `path` may be left off a positional form, so an empty array names `revision`.
constexpr auto record_fields(const WebsiteSource*) {
    using namespace records;
    return record<WebsiteSource>("WebsiteSource",
                                 opt("path", &WebsiteSource::path),
                                 req("revision", &WebsiteSource::revision),
                                 req("url", &WebsiteSource::url))
        .strict()
        .settings_rules();
}

struct WebsiteCatalogVersion {
    std::vector<WebsiteCatalogCapability> capabilities;
    WebsiteCompatibility compatibility;
    std::string package_request_target;
    std::string package_sha256;
    std::string published_at;
    WebsiteSource source;
    std::string version;

    bool operator==(const WebsiteCatalogVersion&) const = default;
};

constexpr auto record_fields(const WebsiteCatalogVersion*) {
    using namespace records;
    return record<WebsiteCatalogVersion>("WebsiteCatalogVersion",
                                         req("capabilities", &WebsiteCatalogVersion::capabilities),
                                         req("compatibility", &WebsiteCatalogVersion::compatibility),
                                         req("package_request_target", &WebsiteCatalogVersion::package_request_target),
                                         req("package_sha256", &WebsiteCatalogVersion::package_sha256),
                                         req("published_at", &WebsiteCatalogVersion::published_at),
                                         req("source", &WebsiteCatalogVersion::source),
                                         req("version", &WebsiteCatalogVersion::version))
        .strict()
        .settings_rules();
}

}  // namespace qm::addons
