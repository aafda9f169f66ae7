/*
 * Adapts the staff console's functions to the command interface: a command pulls its named
 * arguments from the call, if it takes any, hands them to the function that does the work, and
 * wraps the returned record as the answer. Nothing is stored or caught here, so an exception from
 * reading an argument or from the work itself passes on to whoever invoked the command.
 */
#include "features/staff_console/commands/staff_console_commands.hpp"

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "features/staff_console/actions.hpp"
#include "features/staff_console/enrollment.hpp"
#include "features/staff_console/overview.hpp"
#include "features/staff_console/session_end.hpp"
#include "features/staff_console/status.hpp"
#include "features/staff_console/views.hpp"

namespace qm::staff_console::commands {

// The staff_console:: qualifier matters where a command shares its function's name: inside this
// namespace the bare name would find the command itself.
call::Answer native_admin_status(call::Call&) { return call::record_answer(staff_console::native_admin_status()); }

call::Answer native_admin_enrollment_start(call::Call&) {
    return call::record_answer(staff_console::native_admin_enrollment_start());
}

call::Answer native_admin_enrollment_poll(call::Call&) {
    return call::record_answer(staff_console::native_admin_enrollment_poll());
}

call::Answer native_admin_session_refresh(call::Call&) {
    return call::record_answer(staff_console::native_admin_session_refresh());
}

call::Answer native_admin_disconnect(call::Call&) { return call::record_answer(staff_console::native_admin_disconnect()); }

call::Answer native_admin_action_start(call::Call& call) {
    // Decoding picks the action kind; the rules for its fields are applied later, in
    // validate_native_admin_action.
    auto input = call::Args(call).req<staff_console::NativeAdminActionInput>("input");
    return call::record_answer(staff_console::native_admin_action_start(std::move(input)));
}

call::Answer native_admin_action_status(call::Call& call) {
    auto input = call::Args(call).req<staff_console::NativeAdminActionStatusInput>("input");
    return call::record_answer(staff_console::native_admin_action_status(std::move(input)));
}

call::Answer native_admin_overview(call::Call&) {
    return call::record_answer(staff_console::fetch_native_admin_overview());
}

call::Answer native_admin_audit_search(call::Call& call) {
    const call::Args args(call);
    auto query = args.req<std::string>("query");
    // A missing cursor is passed on as an empty optional, while a missing query fails before the
    // view function is called.
    auto cursor = args.opt<std::string>("cursor");
    return call::record_answer(staff_console::native_admin_audit_search(std::move(query), std::move(cursor)));
}

call::Answer native_admin_security_incidents(call::Call& call) {
    return call::record_answer(staff_console::native_admin_security_incidents(call::Args(call).opt<std::string>("cursor")));
}

call::Answer native_admin_extension_submissions(call::Call& call) {
    return call::record_answer(
        staff_console::native_admin_extension_submissions(call::Args(call).opt<std::string>("cursor")));
}

call::Answer native_admin_extension_submission(call::Call& call) {
    // The argument is looked up as submissionId, in camel case, so the caller's key must be
    // spelled that way.
    return call::record_answer(
        staff_console::native_admin_extension_submission(call::Args(call).req<std::string>("submissionId")));
}

call::Answer native_admin_catalog_health(call::Call&) {
    return call::record_answer(staff_console::native_admin_catalog_health());
}

}  // namespace qm::staff_console::commands
