#pragma once
// The secrets family: six providers, each driving a secret manager's own command-line tool
// (aws, gcloud, op, az, vault, bw) that the user installed and signed in to. A provider tells
// whether its tool runs and whether a locator resolves to a secret that is not blank; the
// secret itself is read only for that, never returned, stored or logged.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "features/integrations/providers/integration_env.hpp"
#include "features/integrations/providers/integration_error.hpp"

namespace qm::integrations {

class SecretsProvider {
public:
    virtual ~SecretsProvider() = default;
    virtual std::string_view id() const = 0;
    virtual std::string_view label() const = 0;
    // The tool starts and "--version" exits 0.
    virtual bool check() const = 0;
    // The locator resolves, through the signed-in tool, to a secret that is not blank.
    virtual IntegrationResult<bool> pull(std::string locator) const = 0;
};

// The environment the tools get (and the providers read), and how long a tool may take before
// it is killed: a "--version" probe then answers false, a pull fails.
struct SecretsContext {
    std::shared_ptr<const IntegrationEnv> env = integration_env();
    std::chrono::milliseconds check_limit = std::chrono::seconds(10);
    std::chrono::milliseconds pull_limit = std::chrono::seconds(60);
};

// 1password, bitwarden, hashicorp_vault, aws_secrets, gcp_secrets, azure_keyvault: in this order.
std::vector<std::unique_ptr<SecretsProvider>> secrets_family(SecretsContext context = {});
std::unique_ptr<SecretsProvider> secrets_provider_by_id(std::string_view id, SecretsContext context = {});

// Every provider's check(), run at the same time; the flags in family order.
std::vector<bool> secrets_family_checks(const std::vector<std::unique_ptr<SecretsProvider>>& family);

}  // namespace qm::integrations
