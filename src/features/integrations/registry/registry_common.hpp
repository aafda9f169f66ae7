#pragma once
// What the registry providers' files share.
#include <optional>
#include <string>
#include <string_view>

#include "features/integrations/registry/registry_family.hpp"

namespace qm::integrations::registry_detail {

using LatestFn = IntegrationResult<RegistryLatestResult> (*)(std::string name);

class FnRegistryProvider final : public RegistryProvider {
public:
    FnRegistryProvider(std::string_view kind, LatestFn fn) : kind_(kind), fn_(fn) {}
    std::string_view kind() const override { return kind_; }
    IntegrationResult<RegistryLatestResult> latest(std::string name) const override { return fn_(std::move(name)); }

private:
    std::string_view kind_;
    LatestFn fn_;
};

enum class NotFound { answer, error };

// One GET of `url` (with the bearer token when given). The body of a 2xx answer; nothing for a
// 404 when `on_404` takes it for an answer (the body is dropped); Http for every other status.
IntegrationResult<std::optional<std::string>> registry_get(std::string url, NotFound on_404,
                                                           const std::optional<std::string>& bearer = std::nullopt);

// A result with the kind, the name and the link filled in and no version.
RegistryLatestResult registry_result(std::string_view kind, std::string name, std::string web_url);

}  // namespace qm::integrations::registry_detail
