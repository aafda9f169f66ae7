#pragma once
// The setup hook: runs once on the main thread when the event loop is ready and window "main"
// exists; wires the running application together.
#include <memory>
#include <string>
#include <vector>

#include "core/call/call.hpp"

namespace qm::bridge {
struct McpStateInner;
struct McpAccessState;
}  // namespace qm::bridge

namespace qm::shell {
class WindowShell;
}

namespace qm::app {

// The event each of the add-on host's start-up notices is sent as ({"message": text}).
inline constexpr const char* kAddonNoticeEvent = "addons::startup-notice";

void setup_app(const std::shared_ptr<shell::WindowShell>& shell, const std::shared_ptr<bridge::McpStateInner>& mcp,
               const std::shared_ptr<bridge::McpAccessState>& access);

// The listener of "deep-link://new-url": sends each URL of the payload to the front end as
// "qvx://deep-link"; a payload that is not an array of URLs sends nothing.
void emit_deep_links(call::AppHandle& app, const call::Json& payload);

// A later launch handed over its arguments: a deep link among them goes to the front end, and
// window "main" comes forward.
void on_second_instance(const std::shared_ptr<shell::WindowShell>& shell, const std::vector<std::string>& args,
                        const std::string& cwd);

// True when the exact argument "--autostart" is among the arguments.
bool started_for_autostart(const std::vector<std::string>& args);

}  // namespace qm::app
