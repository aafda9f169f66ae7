#pragma once
// The loopback port the bridge listens on, apart from the server so that code which must keep
// requests away from it (the add-on HTTP workbench) needs nothing else of the bridge.
//
// Test seam: QVX_TEST_BRIDGE_PORT=PORT (1 to 65535) makes the bridge listen on that loopback port
// instead, so that servers of tests running side by side do not collide.
#include <cstdint>

namespace qm::bridge {

inline constexpr std::uint16_t kBridgePort = 28765;
inline constexpr const char* kTestBridgePortVar = "QVX_TEST_BRIDGE_PORT";

// kBridgePort, or the port of QVX_TEST_BRIDGE_PORT when that is a valid port number.
std::uint16_t bridge_port();

}  // namespace qm::bridge
