// PyPI: the project's current version and the upload time of its first file.
#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/providers/service_hosts.hpp"
#include "features/integrations/registry/registry_common.hpp"
#include "features/integrations/registry/registry_wire_records.hpp"

namespace qm::integrations {
namespace {

using namespace registry_detail;

IntegrationResult<RegistryLatestResult> pypi_latest(std::string name) {
    if (name.empty()) return std::unexpected(IntegrationError::msg("PyPI package name is empty"));
    auto body = registry_get(service_url(ServiceHost::pypi, "/pypi/" + integration_encode(name) + "/json"), NotFound::answer);
    if (!body) return std::unexpected(std::move(body.error()));
    // A 404 ends here as a success with no version, and the link is built from the name as given.
    if (!*body) return registry_result("pypi", name, service_url(ServiceHost::pypi, "/project/" + name + "/"));
    auto doc = decode_answer<PypiResp>(**body);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Name and link now follow the project name in the answer, which may be spelled differently
    // from the caller's.
    RegistryLatestResult r =
        registry_result("pypi", doc->info.name, service_url(ServiceHost::pypi, "/project/" + doc->info.name + "/"));
    r.published_version = doc->info.version;
    // The date is found through the version: for "2.1.0" it is the upload time of the first file
    // listed under the key "2.1.0". With no releases, no such key or no files under it,
    // `published_at` stays unset and the version is still returned. The emptiness test must
    // precede `front()`.
    if (doc->releases) {
        auto files = doc->releases->find(doc->info.version);
        if (files != doc->releases->end() && !files->second.empty()) r.published_at = files->second.front().upload_time;
    }
    return r;
}

}  // namespace

std::unique_ptr<RegistryProvider> pypi_registry() { return std::make_unique<FnRegistryProvider>("pypi", pypi_latest); }

}  // namespace qm::integrations
