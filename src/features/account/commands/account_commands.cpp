#include "features/account/commands/account_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/account/account_views.hpp"
#include "features/account/device_authorization.hpp"
#include "features/account/registration.hpp"
#include "features/account/status.hpp"

namespace qm::account::commands {

call::Answer website_account_status(call::Call&) { return call::record_answer(account::account_connection_status()); }

call::Answer website_account_disconnect(call::Call&) { return call::record_answer(account::disconnect_account()); }

call::Answer website_account_authorization_start(call::Call&) {
    return call::record_answer(account::start_device_authorization());
}

call::Answer website_account_authorization_poll(call::Call&) {
    return call::record_answer(account::poll_device_authorization());
}

call::Answer website_account_profile(call::Call&) { return call::record_answer(account::account_profile()); }

call::Answer website_account_profile_update(call::Call& call) {
    const auto name = call::Args(call).req_controls_judged<std::string>("displayName", {""});
    return call::record_answer(account::update_account_profile(name));
}

call::Answer website_account_privacy(call::Call&) { return call::record_answer(account::account_privacy()); }

call::Answer website_account_privacy_update(call::Call& call) {
    const bool enabled = call::Args(call).req<bool>("telemetryEnabled");
    return call::record_answer(account::update_account_privacy(enabled));
}

call::Answer website_account_security(call::Call&) { return call::record_answer(account::account_security()); }

call::Answer website_account_device_revoke(call::Call& call) {
    const auto device_id = call::Args(call).req<std::string>("deviceId");
    return call::record_answer(account::revoke_account_device(device_id));
}

call::Answer website_account_handoff(call::Call& call) {
    const auto action = call::Args(call).req<std::string>("action");
    return call::record_answer(account::account_handoff(action));
}

call::Answer website_account_center(call::Call&) { return call::record_answer(account::account_center()); }

call::Answer website_account_developer(call::Call&) { return call::record_answer(account::account_developer()); }

call::Answer website_account_extensions(call::Call&) { return call::record_answer(account::account_extensions()); }

call::Answer website_account_bot_check(call::Call&) { return call::record_answer(account::account_bot_check()); }

call::Answer website_account_register(call::Call& call) {
    auto request = call::Args(call).req_controls_judged<account::WebsiteAccountRegistrationRequest>("request", {"name", "email"});
    return call::record_answer(account::register_account(std::move(request)));
}

}  // namespace qm::account::commands
