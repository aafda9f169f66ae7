#include "features/account/commands/account_commands.hpp"

#include "core/call/record_answer.hpp"
#include "features/account/device_authorization.hpp"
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

}  // namespace qm::commands_account
