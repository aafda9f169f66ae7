/*
 * Runs three command-line programs in turn and parses what they print into one VpnStatus.
 * detect_vpn_status passes a probe's output to the matching reader only when the program
 * succeeded; the readers work on text alone and start nothing themselves. A probe that yields
 * nothing leaves its fields at their defaults, so the result does not tell a missing program from
 * one with nothing to report.
 */
#include "features/forge/vpn_status.hpp"

#include <nlohmann/json.hpp>

#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::forge {
namespace {

// The program's standard output when it ended with exit code 0 in time; nothing otherwise.
std::optional<std::string> probe(const char* program, std::vector<std::string> args, std::chrono::milliseconds limit) {
    process::Command cmd;
    cmd.program = program;
    cmd.args = std::move(args);
    cmd.input = std::string();  // standard input closed at once
    cmd.timeout = limit;
    cmd.output_limit = 4u << 20;
    auto ran = process::run(cmd);
    // Output of a run that was stopped early may be cut off, so it is dropped whole rather than
    // parsed in part.
    if (!ran || ran->timed_out || ran->over_limit || !ran->success()) return std::nullopt;
    return std::move(ran->out);
}

// The first element of `holder[key]` when that is a non-empty array whose first element is text.
std::optional<std::string> first_ip(const nlohmann::json& holder) {
    if (!holder.is_object()) return std::nullopt;
    auto it = holder.find("TailscaleIPs");
    // The order of the tests matters: the array must be known to be non-empty before element 0 is
    // read.
    if (it == holder.end() || !it->is_array() || it->empty() || !(*it)[0].is_string()) return std::nullopt;
    return (*it)[0].get<std::string>();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

void read_tailscale_status(std::string_view out, VpnStatus& status) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(out);
    } catch (const nlohmann::json::exception&) {
        // Output that is not JSON leaves `status` as the caller passed it.
        return;
    }
    status.tailscale_running = true;
    // The top-level address is taken first, and one under `Self` then replaces it. If `Self` has
    // none, the first stays.
    if (auto ip = first_ip(doc)) status.tailscale_ip = ip;
    if (doc.is_object()) {
        auto self = doc.find("Self");
        if (self != doc.end())
            if (auto ip = first_ip(*self)) status.tailscale_ip = ip;
    }
}

std::vector<std::string> read_wireguard_interfaces(std::string_view out) {
    std::string text = utf8::lossy(out);
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        // Trailing white space causes a last pass with nothing after it; the test keeps an empty
        // name out. "wg0 wg1\n" gives "wg0" and "wg1".
        if (i > start) names.push_back(text.substr(start, i - start));
    }
    return names;
}

std::vector<std::string> read_vpn_routes(std::string_view out) {
    std::string text = utf8::lossy(out);
    std::vector<std::string> routes;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        // The view points into `text`, so `text` must outlive the loop body; the routes stored are
        // strings of their own.
        std::string_view line(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
        start = nl == std::string::npos ? text.size() : nl + 1;
        // Matches the letters anywhere in the line, not just in the device name: "default dev wg0"
        // is kept.
        if (line.find("tun") != std::string_view::npos || line.find("wg") != std::string_view::npos)
            routes.emplace_back(utf8::trim_white_space(line));
    }
    return routes;
}

// The limit applies to each program, so the call can block for about three times as long, some 15
// seconds by default.
VpnStatus detect_vpn_status(std::chrono::milliseconds limit) {
    VpnStatus status;
    if (auto out = probe("tailscale", {"status", "--json"}, limit)) read_tailscale_status(*out, status);
    if (auto out = probe("wg", {"show", "interfaces"}, limit)) status.wireguard_interfaces = read_wireguard_interfaces(*out);
    if (auto out = probe("ip", {"route"}, limit)) status.generic_vpn_routes = read_vpn_routes(*out);
    return status;
}

}  // namespace qm::forge
