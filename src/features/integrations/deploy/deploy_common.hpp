#pragma once
// What the deploy providers' files share: a provider made of its id, label and one function, the
// mapping of a service's status words, and the two request procedures (REST and GraphQL).
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "features/integrations/deploy/deploy_family.hpp"

namespace qm::integrations::deploy_detail {

using DeploymentsFn = IntegrationResult<std::vector<DeploySummary>> (*)(std::string project_locator,
                                                                       std::optional<std::string> branch,
                                                                       std::string token);

class FnDeployProvider final : public DeployProvider {
public:
    FnDeployProvider(std::string_view id, std::string_view label, DeploymentsFn fn) : id_(id), label_(label), fn_(fn) {}
    std::string_view id() const override { return id_; }
    std::string_view label() const override { return label_; }
    IntegrationResult<std::vector<DeploySummary>> deployments(std::string project_locator,
                                                              std::optional<std::string> branch,
                                                              std::string token) const override {
        return fn_(std::move(project_locator), std::move(branch), std::move(token));
    }

private:
    std::string_view id_;
    std::string_view label_;
    DeploymentsFn fn_;
};

struct StateWord {
    std::string_view word;
    DeployState state;
};

// The state of the first row whose word equals `word` exactly; unknown for none or no word.
DeployState state_of(const std::optional<std::string>& word, std::initializer_list<StateWord> table);

std::string ascii_upper(std::string text);
std::string ascii_lower(std::string text);

enum class On429 { rate_limited, http };

// One GET with the token as a bearer token; the body of a 2xx answer. 429 is RateLimited of 60
// seconds or an Http failure as `on_429` says; any other status outside 200-299 is Http.
IntegrationResult<std::string> deploy_get(std::string url, const std::string& token, On429 on_429);
// One POST of the JSON text `body` with the token as a bearer token; the body of a 2xx answer,
// every other status Http.
IntegrationResult<std::string> deploy_post(std::string url, std::string body, const std::string& token);

}  // namespace qm::integrations::deploy_detail
