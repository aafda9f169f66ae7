// The GitHub container registry: the greatest tag of an image, in byte order. A personal token
// comes from QVX_GHCR_TOKEN; without one an anonymous pull token is asked for first.
#include <algorithm>

#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/providers/service_hosts.hpp"
#include "features/integrations/registry/registry_common.hpp"
#include "features/integrations/registry_reply_records.hpp"

namespace qm::integrations {
namespace {

using namespace registry_detail;

class GhcrRegistry final : public RegistryProvider {
public:
    explicit GhcrRegistry(std::shared_ptr<const IntegrationEnv> env) : env_(std::move(env)) {}
    std::string_view kind() const override { return "ghcr"; }
    IntegrationResult<RegistryLatestResult> latest(std::string name) const override;

private:
    std::shared_ptr<const IntegrationEnv> env_;
};

IntegrationResult<RegistryLatestResult> GhcrRegistry::latest(std::string name) const {
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) return std::unexpected(IntegrationError::msg("ghcr name must be '<owner>/<image>'"));
    if (auto refused = refuse_raw_name(name)) return std::unexpected(std::move(*refused));
    // Read anew on every call; an empty value is a token too.
    std::optional<std::string> token = env_->text("QVX_GHCR_TOKEN");
    if (!token) {
        auto answer = integration_send(
            integration_get(service_url(ServiceHost::ghcr, "/token?scope=repository:" + integration_encode(name) + ":pull")));
        if (!answer) return std::unexpected(std::move(answer.error()));
        // Whatever the status, only an answer holding a token lets the lookup go on.
        auto exchanged = decode_answer<TokenResp>(answer->body);
        if (!exchanged) return std::unexpected(std::move(exchanged.error()));
        token = std::move(exchanged->token);
    }
    auto body = registry_get(service_url(ServiceHost::ghcr, "/v2/" + name + "/tags/list"), NotFound::answer, token);
    if (!body) return std::unexpected(std::move(body.error()));
    if (!*body) {
        const std::size_t next = name.find('/', slash + 1);
        const std::string owner = name.substr(0, slash);
        const std::string image = name.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
        return registry_result("ghcr", name, service_url(ServiceHost::github_web, "/" + owner + "/pkgs/container/" + image));
    }
    auto tags = decode_answer<TagsResp>(**body);
    if (!tags) return std::unexpected(std::move(tags.error()));
    RegistryLatestResult r = registry_result("ghcr", tags->name, service_url(ServiceHost::ghcr, "/" + tags->name));
    if (tags->tags && !tags->tags->empty()) r.published_version = *std::max_element(tags->tags->begin(), tags->tags->end());
    return r;
}

}  // namespace

std::unique_ptr<RegistryProvider> ghcr_registry(std::shared_ptr<const IntegrationEnv> env) {
    return std::make_unique<GhcrRegistry>(std::move(env));
}

}  // namespace qm::integrations
