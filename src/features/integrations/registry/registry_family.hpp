#pragma once
// The package-registry family: seven providers, each asking one public registry for the latest
// published version of a package, looked up by kind. Nothing is kept between calls.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "features/integrations/deploy_records.hpp"
#include "features/integrations/providers/integration_env.hpp"
#include "features/integrations/providers/integration_error.hpp"

namespace qm::integrations {

class RegistryProvider {
public:
    virtual ~RegistryProvider() = default;
    virtual std::string_view kind() const = 0;
    // The registry's latest version of `name` (used as given); `matches_local` false.
    virtual IntegrationResult<RegistryLatestResult> latest(std::string name) const = 0;
};

// docker, ghcr, npm, pypi, cargo, maven, brew: in this order. `env` supplies QVX_GHCR_TOKEN.
std::vector<std::unique_ptr<RegistryProvider>> registry_family(std::shared_ptr<const IntegrationEnv> env = integration_env());
// The provider whose kind is exactly `kind`; nothing otherwise ("crates" is not "cargo").
std::unique_ptr<RegistryProvider> registry_provider_by_kind(std::string_view kind,
                                                            std::shared_ptr<const IntegrationEnv> env = integration_env());

std::unique_ptr<RegistryProvider> docker_hub_registry();
std::unique_ptr<RegistryProvider> ghcr_registry(std::shared_ptr<const IntegrationEnv> env);
std::unique_ptr<RegistryProvider> npm_registry();
std::unique_ptr<RegistryProvider> pypi_registry();
std::unique_ptr<RegistryProvider> crates_io_registry();
std::unique_ptr<RegistryProvider> maven_central_registry();
std::unique_ptr<RegistryProvider> homebrew_tap_registry();

// A Maven timestamp (milliseconds since the epoch, UTC) as "YYYY-MM-DDTHH:MM:SS+00:00", the
// milliseconds dropped toward zero; nothing for a date that cannot be written.
std::optional<std::string> maven_timestamp_text(std::int64_t millis);

}  // namespace qm::integrations
