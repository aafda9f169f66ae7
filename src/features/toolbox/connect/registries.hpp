#pragma once
// The newest version of one package in a public registry, with the link to its page there. A
// failed lookup is no failure of the command: it is reported in `error`, beside the link.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::toolbox {

struct RegistryVersionInfo {
    std::string registry;
    std::string name;
    std::optional<std::string> current_version;
    std::string url;
    std::optional<std::string> error;

    bool operator==(const RegistryVersionInfo&) const = default;
};

constexpr auto record_fields(const RegistryVersionInfo*) {
    using namespace records;
    return record<RegistryVersionInfo>(
        "RegistryVersionInfo", req("registry", &RegistryVersionInfo::registry), req("name", &RegistryVersionInfo::name),
        opt("current_version", &RegistryVersionInfo::current_version), req("url", &RegistryVersionInfo::url),
        opt("error", &RegistryVersionInfo::error));
}

// None of them throws.
RegistryVersionInfo registry_npm(const std::string& package);
RegistryVersionInfo registry_pypi(const std::string& package);
RegistryVersionInfo registry_crates(const std::string& crate_name);
RegistryVersionInfo registry_maven(const std::string& group_id, const std::string& artifact_id);
RegistryVersionInfo registry_docker_hub(const std::string& name);
RegistryVersionInfo registry_homebrew(const std::string& formula);
RegistryVersionInfo registry_ghcr(const std::string& name);

}  // namespace qm::toolbox
