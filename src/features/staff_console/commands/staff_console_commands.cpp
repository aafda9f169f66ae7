#include "features/staff_console/commands/staff_console_commands.hpp"

#include "core/call/record_answer.hpp"
#include "features/staff_console/enrollment.hpp"
#include "features/staff_console/session_end.hpp"
#include "features/staff_console/status.hpp"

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

}  // namespace qm::commands_staff_console
