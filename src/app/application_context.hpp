#pragma once
// The one ApplicationContext of the process: configuration, front-end files, default window
// icon, package information and the facility grants of window "main".
#include "shell/context.hpp"

namespace qm::app {

// Builds the whole record from the compiled-in values; `assets` is carried as handed in.
// A version or development address that does not parse is fatal.
shell::ApplicationContext build_application_context(const assets::FrontEndAssets* assets);

}  // namespace qm::app
