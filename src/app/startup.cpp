#include "app/startup.hpp"

namespace qm::app {

void start_core(ipc::ManagedState&) {}

}  // namespace qm::app
