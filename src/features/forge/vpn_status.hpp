#pragma once
// Whether forge traffic is likely to pass through a VPN: Tailscale's state and address, the
// WireGuard interfaces, and the routes through tunnel or WireGuard devices, from `tailscale`,
// `wg` and `ip`. A program that is missing, fails, or does not end within the time limit (it is
// then killed) contributes nothing.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::forge {

struct VpnStatus {
    bool tailscale_running = false;
    std::optional<std::string> tailscale_ip;
    std::vector<std::string> wireguard_interfaces;
    std::vector<std::string> generic_vpn_routes;

    bool operator==(const VpnStatus&) const = default;
};

constexpr auto record_fields(const VpnStatus*) {
    using namespace records;
    using R = VpnStatus;
    return record<R>("VpnStatus", req("tailscale_running", &R::tailscale_running),
                     opt("tailscale_ip", &R::tailscale_ip), req("wireguard_interfaces", &R::wireguard_interfaces),
                     req("generic_vpn_routes", &R::generic_vpn_routes))
        .settings_rules();
}

inline constexpr std::chrono::seconds kVpnProbeLimit{5};

// The readers of each program's standard output (for a run that ended with 0).
void read_tailscale_status(std::string_view out, VpnStatus& status);
std::vector<std::string> read_wireguard_interfaces(std::string_view out);
std::vector<std::string> read_vpn_routes(std::string_view out);

// Runs the three programs one after another (no shell, standard input closed, each killed after
// `limit`). Never fails.
VpnStatus detect_vpn_status(std::chrono::milliseconds limit = kVpnProbeLimit);

}  // namespace qm::forge
