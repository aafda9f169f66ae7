#pragma once
// What the window's start page lists in its first screen: the repositories the change index saved
// on the last run, or on a first start those the folder search finds, when the first screen the
// application draws is that list.
#include <optional>

#include "shell/assets/first_screen.hpp"

namespace qm::app {

// The saved list, or on a first start the folder search to run; neither when the application
// opens on something else (the first start's setup screen, no folders configured) or draws at
// another text size.
assets::FirstScreenRead read_first_screen();

}  // namespace qm::app
