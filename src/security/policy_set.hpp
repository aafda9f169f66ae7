#pragma once
// The security policy set of "security-policies.toml", cached for the process.
#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

namespace qm::security {

struct PolicySet {
    std::uint32_t idle_lock_minutes = 30;  // 0: the secret vault never locks
    // The whole file as JSON (dates as their TOML text), repository policies included; an empty
    // object for the defaults.
    nlohmann::json document = nlohmann::json::object();
};

// The policy set, read from "security-policies.toml" in the program's configuration folder on the
// first call and kept for the process. A missing or unusable file (or no configuration folder)
// gives the defaults. Never fails.
std::shared_ptr<const PolicySet> load_policy_set();

}  // namespace qm::security
