#pragma once
// The moment the window's first page has been shown. Work the first screen does not need (the
// bridge's keyring items, say) waits for it: the processes such work starts and the keyring
// daemon it wakes would otherwise compete with the web process for the machine while it lays out
// and paints that screen. Waiting is bounded, so deferred work still runs when no page ever shows
// (a window that is never made, a page that fails to load).
#include <chrono>

namespace qm::platform {

// Says the first page has been shown; later calls change nothing. The window shell says it once
// its main page has loaded.
void mark_first_page_shown();

// Whether mark_first_page_shown has been called.
bool first_page_shown();

// Waits until the first page has been shown or `limit` has passed; true when it was shown.
bool wait_for_first_page(std::chrono::milliseconds limit);

namespace detail {
// Back to "not shown yet", for tests that start the program's sequence again in one process.
void reset_first_page_for_tests();
}  // namespace detail

}  // namespace qm::platform
