#pragma once
// The observability family: six providers that build a deep link into a log search, an error
// tracker, a monitoring or an on-call service for a repository and a subject, looked up by id.
// Links are built from the request and the environment alone; nothing is fetched, so none is
// verified.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "features/integrations/provider_exchange_records.hpp"
#include "features/integrations/providers/integration_env.hpp"
#include "features/integrations/providers/integration_error.hpp"

namespace qm::integrations {

using ObservabilityLink = ObservabilityLinkResult;

class ObservabilityProvider {
public:
    virtual ~ObservabilityProvider() = default;
    virtual std::string_view id() const = 0;
    virtual std::string_view label() const = 0;
    virtual IntegrationResult<ObservabilityLink> link(std::string repo_remote, std::string subject) const = 0;
};

// sentry, datadog, newrelic, pagerduty, opsgenie, splunk_elastic: in this order.
std::vector<std::unique_ptr<ObservabilityProvider>> observability_family(
    std::shared_ptr<const IntegrationEnv> env = integration_env());
std::unique_ptr<ObservabilityProvider> parse_observability_provider(
    std::string_view id, std::shared_ptr<const IntegrationEnv> env = integration_env());

// A remote address as a service name: owner and repository, joined by "-", lower case, anything
// but letters, digits and "_" made "-" ("git@host:Acme/My.App.git" gives "acme-my-app").
std::string remote_slug(std::string_view remote);

}  // namespace qm::integrations
