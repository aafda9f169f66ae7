#include "features/account/commands/account_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/account/account_views.hpp"
#include "features/account/device_authorization.hpp"
#include "features/account/registration.hpp"
#include "features/account/status.hpp"

namespace qm::commands_account {

ipc::Answer website_account_status(ipc::Call&) { return ipc::record_answer(account::account_connection_status()); }

ipc::Answer website_account_disconnect(ipc::Call&) { return ipc::record_answer(account::disconnect_account()); }

ipc::Answer website_account_authorization_start(ipc::Call&) {
    return ipc::record_answer(account::start_device_authorization());
}

ipc::Answer website_account_authorization_poll(ipc::Call&) {
    return ipc::record_answer(account::poll_device_authorization());
}

ipc::Answer website_account_profile(ipc::Call&) { return ipc::record_answer(account::account_profile()); }

ipc::Answer website_account_profile_update(ipc::Call& call) {
    const auto name = ipc::Args(call).req<std::string>("displayName");
    return ipc::record_answer(account::update_account_profile(name));
}

ipc::Answer website_account_privacy(ipc::Call&) { return ipc::record_answer(account::account_privacy()); }

ipc::Answer website_account_privacy_update(ipc::Call& call) {
    const bool enabled = ipc::Args(call).req<bool>("telemetryEnabled");
    return ipc::record_answer(account::update_account_privacy(enabled));
}

ipc::Answer website_account_security(ipc::Call&) { return ipc::record_answer(account::account_security()); }

ipc::Answer website_account_device_revoke(ipc::Call& call) {
    const auto device_id = ipc::Args(call).req<std::string>("deviceId");
    return ipc::record_answer(account::revoke_account_device(device_id));
}

ipc::Answer website_account_handoff(ipc::Call& call) {
    const auto action = ipc::Args(call).req<std::string>("action");
    return ipc::record_answer(account::account_handoff(action));
}

ipc::Answer website_account_center(ipc::Call&) { return ipc::record_answer(account::account_center()); }

ipc::Answer website_account_developer(ipc::Call&) { return ipc::record_answer(account::account_developer()); }

ipc::Answer website_account_extensions(ipc::Call&) { return ipc::record_answer(account::account_extensions()); }

ipc::Answer website_account_bot_check(ipc::Call&) { return ipc::record_answer(account::account_bot_check()); }

ipc::Answer website_account_register(ipc::Call& call) {
    auto request = ipc::Args(call).req<account::WebsiteAccountRegistrationRequest>("request");
    return ipc::record_answer(account::register_account(std::move(request)));
}

}  // namespace qm::commands_account
