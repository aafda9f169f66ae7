#pragma once
// The forge host token the keyring holds for a host, read the way the program stores it. For
// tests that run against a real keyring (with_keyring.sh) and link qm_config.
#include <optional>
#include <string>

#include "core/config/app_config.hpp"
#include "core/config/os_store.hpp"

namespace qm::test {

// Nothing when the keyring holds no token for `host`.
inline std::optional<std::string> stored_forge_token(const std::string& host) {
    auto got =
        credentials::os_credential_get(state::forge_host_credential_key(host), state::FORGE_HOST_CREDENTIAL_LABEL);
    if (!got) return std::nullopt;
    return got->password;
}

}  // namespace qm::test
