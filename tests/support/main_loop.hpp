#pragma once
// Turning the GLib main loop of the test's own thread until something holds: for tests that
// serve their own objects on the session bus or wait for GTK work.
#include <glib.h>

#include <chrono>
#include <functional>

namespace qm::test {

// Runs the main loop until `done` holds; false when it did not within the limit (a guard
// against hanging, not a measure of speed).
inline bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto until = std::chrono::steady_clock::now() + limit;
    guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool reached = done();
    while (!reached && std::chrono::steady_clock::now() < until) {
        g_main_context_iteration(nullptr, TRUE);
        reached = done();
    }
    g_source_remove(tick);
    return reached;
}

// Lets pending idle work run.
inline void drain_main_loop() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace qm::test
