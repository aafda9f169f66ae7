#include "features/forge/kind_detect.hpp"

#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "features/forge/forge_hosts.hpp"
#include "features/forge/remote_url.hpp"
#include "core/platform/http_client.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"

namespace qm::forge {
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::forge"); }

constexpr std::string_view kDetectVersion = "0.7.0";

struct Probe {
    std::string_view path;
    state::ForgeKind kind;
};

constexpr Probe kProbes[] = {
    {"/api/v4/version", state::ForgeKind::gitlab},
    {"/api/v1/version", state::ForgeKind::gitea},
    {"/api/2.0/user", state::ForgeKind::bitbucket},
};

}  // namespace

bool is_probe_host(std::string_view host) {
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty() || name.size() > 253 || name.starts_with('.') || name.starts_with('-')) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    if (colon == std::string_view::npos) return true;
    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

state::ForgeKind detect_forge_kind(std::string_view host) {
    const std::string h = normalize_forge_host(host);
    if (h.empty()) return state::ForgeKind::custom;
    if (!is_probe_host(h)) throw AppError::invalid(fmt::format("invalid host '{}'", host));
    if (h == kGithubHost || h.ends_with(fmt::format(".{}", kGithubHost))) return state::ForgeKind::github;

    const http::Client client(kDetectVersion);
    for (const auto& probe : kProbes) {
        http::Request request;
        request.url = fmt::format("https://{}{}", h, probe.path);
        request.timeout = std::chrono::seconds(3);
        try {
            const long status = client.send(request).status;
            if (status == 200 || status == 401) return probe.kind;
        } catch (const std::exception& e) {
            lg().debug("forge probe {} gave no answer: {}", http::loggable_url(request.url), e.what());
        }
    }
    return state::ForgeKind::custom;
}

}  // namespace qm::forge
