/*
 * Writes, removes and looks up automation secrets in the vault, with the store access done inside
 * blocking_job. Both handlers build the item name from "secret:" and the key in the same way;
 * changing it in one alone would make them look at different items.
 */
#include "features/toolbox/commands/secret_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "core/platform/utf8.hpp"
#include "features/toolbox/connect/service_settings.hpp"

namespace qm::toolbox::commands {

call::Answer automation_secret_set(call::Call& call) {
    call::Args args(call);
    auto key = args.req<std::string>("key");
    auto value = args.req<std::string>("value");
    call::blocking_job([key, value] {
        const std::string item = toolbox::toolbox_service_secret_key("secret:" + key);
        // Only the value is trimmed, not the key: "  abc " is stored as "abc", while a value of
        // spaces alone takes the erase branch.
        const std::string trimmed(utf8::trim_white_space(value));
        if (!trimmed.empty()) {
            credentials::vault_set(item, std::nullopt, trimmed);
        } else {
            credentials::os_credential_erase(credentials::vault_item_key(item, std::nullopt), credentials::VAULT_LABEL);
        }
        return 0;
    });
    return nullptr;
}

call::Answer automation_secret_exists(call::Call& call) {
    auto key = call::Args(call).req<std::string>("key");
    return call::blocking_job(
        [key] { return credentials::vault_get(toolbox::toolbox_service_secret_key("secret:" + key), std::nullopt).has_value(); });
}

}  // namespace qm::toolbox::commands
