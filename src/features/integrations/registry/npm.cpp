// npm: the version the "latest" dist-tag names.
#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/providers/service_hosts.hpp"
#include "features/integrations/registry/registry_common.hpp"
#include "features/integrations/registry/registry_wire_records.hpp"

namespace qm::integrations {
namespace {

using namespace registry_detail;

IntegrationResult<RegistryLatestResult> npm_latest(std::string name) {
    if (name.empty()) return std::unexpected(IntegrationError::msg("npm package name is empty"));
    // Only the slash is escaped below, so the rest of the name enters the URL as it is and has to
    // pass this check first.
    if (auto refused = refuse_raw_name(name)) return std::unexpected(std::move(*refused));
    std::string path;  // a scoped name's separator sent as %2F, nothing else changed
    // "@acme/ui" becomes "@acme%2Fui", one path segment, so that the "/latest" added after it is
    // the next segment.
    for (char c : name) path += c == '/' ? std::string("%2F") : std::string(1, c);
    // The web link keeps the plain slash, unlike the registry path, and serves both the 404 result
    // and the found one.
    const std::string web = service_url(ServiceHost::npm_web, "/package/" + name);
    auto body = registry_get(service_url(ServiceHost::npm_registry, "/" + path + "/latest"), NotFound::answer);
    if (!body) return std::unexpected(std::move(body.error()));
    if (!*body) return registry_result("npm", name, web);
    auto latest = decode_answer<NpmLatest>(**body);
    if (!latest) return std::unexpected(std::move(latest.error()));
    // An answer without a name falls back to the one asked for; the link is built from the asked
    // name either way.
    RegistryLatestResult r = registry_result("npm", latest->name.value_or(name), web);
    r.published_version = latest->version;
    return r;
}

}  // namespace

std::unique_ptr<RegistryProvider> npm_registry() { return std::make_unique<FnRegistryProvider>("npm", npm_latest); }

}  // namespace qm::integrations
