// Maven Central's search: the latest version of group:artifact. A 404 is a failure here.
#include <fmt/format.h>

#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/providers/service_hosts.hpp"
#include "features/integrations/registry/registry_common.hpp"
#include "features/integrations/registry/registry_wire_records.hpp"

namespace qm::integrations {
namespace {

using namespace registry_detail;

// The split is at the first colon, so "org.acme:lib" gives group "org.acme" and artifact "lib";
// any further colon stays in the artifact.
IntegrationResult<RegistryLatestResult> maven_latest(std::string name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) return std::unexpected(IntegrationError::msg("Maven coord must be '<group>:<artifact>'"));
    const std::string group = name.substr(0, colon);
    const std::string artifact = name.substr(colon + 1);
    // Group and artifact are encoded separately, which leaves the colons and "+AND+" of the query
    // itself as they are.
    auto body = registry_get(service_url(ServiceHost::maven_search,
                                         fmt::format("/solrsearch/select?q=g:{}+AND+a:{}&rows=1&wt=json",
                                                     integration_encode(group), integration_encode(artifact))),
                             NotFound::error);
    // With `NotFound::error` a 404 already comes back as an error, so a success here holds a body
    // and `**body` needs no second check. Switching to `NotFound::answer` would require one.
    if (!body) return std::unexpected(std::move(body.error()));
    auto doc = decode_answer<maven::Resp>(**body);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // This is how an unknown artifact shows up: the search succeeds but lists no documents. The
    // result then keeps the caller's coordinates and has no version.
    if (doc->response.docs.empty())
        return registry_result("maven", name,
                               service_url(ServiceHost::maven_web, fmt::format("/artifact/{}/{}", group, artifact)));
    const maven::Doc& d = doc->response.docs.front();
    const std::string g = d.g.value_or(group);
    const std::string a = d.a.value_or(artifact);
    RegistryLatestResult r =
        registry_result("maven", g + ":" + a, service_url(ServiceHost::maven_web, fmt::format("/artifact/{}/{}", g, a)));
    r.published_version = d.latest_version;
    // The conversion gives nothing for a year outside 0 to 9999, and the version is still returned
    // in that case.
    if (d.timestamp) r.published_at = maven_timestamp_text(*d.timestamp);
    return r;
}

}  // namespace

std::unique_ptr<RegistryProvider> maven_central_registry() {
    return std::make_unique<FnRegistryProvider>("maven", maven_latest);
}

}  // namespace qm::integrations
