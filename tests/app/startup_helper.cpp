// Runs the core of start-up with the crash-marker hook armed, as the program does.
#include "app/startup.hpp"
#include "core/platform/log.hpp"
#include "core/config/paths.hpp"

int main() {
    qm::log::init_from_env();
    qm::state::install_panic_hook();
    qm::call::ManagedState managed;
    qm::app::start_core(managed);
    return 0;
}
