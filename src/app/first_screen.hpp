#pragma once
// What the window's start page lists in its first screen: the repositories the change index saved
// on the last run, or on a first start those the folder search finds, when the first screen the
// application draws is that list.
#include <optional>

#include "shell/assets/first_screen.hpp"

namespace qm::app {

// Nothing when the application opens on something else (the first start's setup screen, no
// folders configured), draws at another text size, or has no saved list yet.
std::optional<assets::FirstScreen> saved_first_screen();

}  // namespace qm::app
