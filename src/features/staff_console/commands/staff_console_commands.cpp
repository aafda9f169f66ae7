#include "features/staff_console/commands/staff_console_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/staff_console/actions.hpp"
#include "features/staff_console/enrollment.hpp"
#include "features/staff_console/overview.hpp"
#include "features/staff_console/session_end.hpp"
#include "features/staff_console/status.hpp"
#include "features/staff_console/views.hpp"

namespace qm::commands_staff_console {

ipc::Answer native_admin_status(ipc::Call&) { return ipc::record_answer(staff_console::native_admin_status()); }

ipc::Answer native_admin_enrollment_start(ipc::Call&) {
    return ipc::record_answer(staff_console::native_admin_enrollment_start());
}

ipc::Answer native_admin_enrollment_poll(ipc::Call&) {
    return ipc::record_answer(staff_console::native_admin_enrollment_poll());
}

ipc::Answer native_admin_session_refresh(ipc::Call&) {
    return ipc::record_answer(staff_console::native_admin_session_refresh());
}

ipc::Answer native_admin_disconnect(ipc::Call&) { return ipc::record_answer(staff_console::native_admin_disconnect()); }

ipc::Answer native_admin_action_start(ipc::Call& call) {
    auto input = ipc::Args(call).req<staff_console::NativeAdminActionInput>("input");
    return ipc::record_answer(staff_console::native_admin_action_start(std::move(input)));
}

ipc::Answer native_admin_action_status(ipc::Call& call) {
    auto input = ipc::Args(call).req<staff_console::NativeAdminActionStatusInput>("input");
    return ipc::record_answer(staff_console::native_admin_action_status(std::move(input)));
}

ipc::Answer native_admin_overview(ipc::Call&) {
    return ipc::record_answer(staff_console::fetch_native_admin_overview());
}

ipc::Answer native_admin_audit_search(ipc::Call& call) {
    const ipc::Args args(call);
    auto query = args.req<std::string>("query");
    auto cursor = args.opt<std::string>("cursor");
    return ipc::record_answer(staff_console::native_admin_audit_search(std::move(query), std::move(cursor)));
}

ipc::Answer native_admin_security_incidents(ipc::Call& call) {
    return ipc::record_answer(staff_console::native_admin_security_incidents(ipc::Args(call).opt<std::string>("cursor")));
}

ipc::Answer native_admin_extension_submissions(ipc::Call& call) {
    return ipc::record_answer(
        staff_console::native_admin_extension_submissions(ipc::Args(call).opt<std::string>("cursor")));
}

ipc::Answer native_admin_extension_submission(ipc::Call& call) {
    return ipc::record_answer(
        staff_console::native_admin_extension_submission(ipc::Args(call).req<std::string>("submissionId")));
}

ipc::Answer native_admin_catalog_health(ipc::Call&) {
    return ipc::record_answer(staff_console::native_admin_catalog_health());
}

}  // namespace qm::commands_staff_console
