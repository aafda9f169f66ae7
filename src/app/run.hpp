#pragma once

namespace qm::app {

// The whole life of the process: start-up in its fixed order, the window shell, the event
// loop. Never returns; ends the process with the loop's exit code or a fatal error.
[[noreturn]] void run(int argc, char** argv);

}  // namespace qm::app
