/*
 * Works out the listening port anew on each call; text that is not a valid port number falls back
 * silently.
 */
#include "features/bridge/port.hpp"

#include <charconv>

#include "core/platform/env.hpp"

namespace qm::bridge {

std::uint16_t bridge_port() {
    auto value = env::get(kTestBridgePortVar);
    if (!value || value->empty()) return kBridgePort;
    unsigned port = 0;
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), port);
    // "8080x" parses as 8080 but stops before the "x", so the end check refuses it; 65536 would
    // become 0 in the cast.
    if (ec != std::errc() || end != value->data() + value->size() || port == 0 || port > 65535) return kBridgePort;
    return static_cast<std::uint16_t>(port);
}

}  // namespace qm::bridge
