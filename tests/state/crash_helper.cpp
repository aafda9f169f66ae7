// Installs the crash-marker hook and panics, as a fatal start-up error does.
#include "platform/panic.hpp"
#include "state/paths.hpp"

int main() {
    qm::state::install_panic_hook();
    qm::panic::panic("helper failed on purpose");
}
