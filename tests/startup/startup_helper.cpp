// Runs the core of start-up with the crash-marker hook armed, as the program does.
#include "app/startup.hpp"
#include "platform/log.hpp"
#include "state/paths.hpp"

int main() {
    qm::log::init_from_env();
    qm::state::install_panic_hook();
    qm::ipc::ManagedState managed;
    qm::app::start_core(managed);
    return 0;
}
