#include "features/toolbox/commands/secret_commands.hpp"

#include <string>

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "core/platform/utf8.hpp"
#include "features/toolbox/connect/service_settings.hpp"

namespace qm::commands_toolbox {

ipc::Answer automation_secret_set(ipc::Call& call) {
    ipc::Args args(call);
    auto key = args.req<std::string>("key");
    auto value = args.req<std::string>("value");
    commands::blocking_job([key, value] {
        const std::string item = toolbox::toolbox_service_secret_key("secret:" + key);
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

ipc::Answer automation_secret_exists(ipc::Call& call) {
    auto key = ipc::Args(call).req<std::string>("key");
    return commands::blocking_job(
        [key] { return credentials::vault_get(toolbox::toolbox_service_secret_key("secret:" + key), std::nullopt).has_value(); });
}

}  // namespace qm::commands_toolbox
