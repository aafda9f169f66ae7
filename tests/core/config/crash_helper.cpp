// Installs the crash-marker hook and panics, as a fatal start-up error does.
#include "core/platform/panic.hpp"
#include "core/config/paths.hpp"

int main() {
    qm::state::install_panic_hook();
    qm::panic::panic("helper failed on purpose");
}
