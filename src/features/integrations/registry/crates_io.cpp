// The crate registry: the crate's newest version and the time it last changed.
#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/providers/service_hosts.hpp"
#include "features/integrations/registry/registry_common.hpp"
#include "features/integrations/registry/registry_wire_records.hpp"

namespace qm::integrations {
namespace {

using namespace registry_detail;

// A failed request, a status other than 2xx or 404, and a body that does not decode each return an
// error. An unknown crate is a success with no version, so callers must check for the version as
// well as for the error.
IntegrationResult<RegistryLatestResult> crate_latest(std::string name) {
    if (name.empty()) return std::unexpected(IntegrationError::msg("crate name is empty"));
    auto body = registry_get(service_url(ServiceHost::crates, "/api/v1/crates/" + integration_encode(name)), NotFound::answer);
    if (!body) return std::unexpected(std::move(body.error()));
    // The outer check covers the request, this inner one the 404, which `registry_get` hands back
    // as an empty optional. It must come before `**body` is read.
    if (!*body) return registry_result("cargo", name, service_url(ServiceHost::crates, "/crates/" + name));
    auto doc = decode_answer<CratesResp>(**body);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // From here the registry's own spelling of the name replaces the caller's, in the result and
    // in the link.
    RegistryLatestResult r =
        registry_result("cargo", doc->crate.name, service_url(ServiceHost::crates, "/crates/" + doc->crate.name));
    r.published_version = doc->crate.newest_version;
    r.published_at = doc->crate.updated_at;  // the crate's last change, not always the newest version's
    return r;
}

}  // namespace

std::unique_ptr<RegistryProvider> crates_io_registry() {
    return std::make_unique<FnRegistryProvider>("cargo", crate_latest);
}

}  // namespace qm::integrations
