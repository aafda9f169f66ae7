// Docker Hub: the most recently updated tag of an image repository.
#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/providers/service_hosts.hpp"
#include "features/integrations/registry/registry_common.hpp"
#include "features/integrations/registry_reply_records.hpp"

namespace qm::integrations {
namespace {

using namespace registry_detail;

IntegrationResult<RegistryLatestResult> docker_latest(std::string name) {
    if (name.empty()) return std::unexpected(IntegrationError::msg("Docker image name is empty"));
    // `repo` goes into the URLs below unencoded, so this check has to come before they are built.
    if (auto refused = refuse_raw_name(name)) return std::unexpected(std::move(*refused));
    // A name without a slash is looked up in the "library" namespace: "nginx" becomes
    // "library/nginx", while "acme/tool" stays as it is.
    const std::string repo = name.find('/') != std::string::npos ? name : "library/" + name;
    const std::string web = service_url(ServiceHost::docker_hub, "/r/" + repo);
    auto body = registry_get(
        service_url(ServiceHost::docker_hub, "/v2/repositories/" + repo + "/tags?page_size=1&ordering=last_updated"),
        NotFound::answer);
    if (!body) return std::unexpected(std::move(body.error()));
    // The 404 result carries the name as it was given ("nginx"), but a found image is reported
    // under `repo` ("library/nginx"). The link is the same in both cases.
    if (!*body) return registry_result("docker", name, web);
    auto page = decode_answer<HubResp>(**body);
    if (!page) return std::unexpected(std::move(page.error()));
    RegistryLatestResult r = registry_result("docker", repo, web);
    // A repository without tags is still a success, with version and date left unset. The check
    // also guards `front()`, which is undefined on an empty list.
    if (!page->results.empty()) {
        r.published_version = page->results.front().name;
        r.published_at = page->results.front().last_updated;
    }
    return r;
}

}  // namespace

std::unique_ptr<RegistryProvider> docker_hub_registry() {
    return std::make_unique<FnRegistryProvider>("docker", docker_latest);
}

}  // namespace qm::integrations
