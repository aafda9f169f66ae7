#pragma once
// The provider lists of the four integration families as the window and the bridge show them:
// every provider's id and label, whether it is switched on in the settings and whether this
// machine can use it. The lists never fail on account of the settings file: one that cannot be
// read counts as empty.
#include <vector>

#include "features/integrations/provider_exchange_records.hpp"

namespace qm::integrations {

// The deploy providers: always enabled, nothing to check.
std::vector<IntegrationProviderDescriptor> deploy_provider_list();
// The secret managers: enabled with their locator when one is stored; installed when the
// provider's command-line tool answers its version probe (one probe after the other). Blocks.
std::vector<IntegrationProviderDescriptor> secrets_provider_list();
// The knowledge-base and observability providers: enabled by their switch in the settings,
// installed when the environment names what they need (nothing for those without such a check).
std::vector<IntegrationProviderDescriptor> knowledge_provider_list();
std::vector<IntegrationProviderDescriptor> observability_provider_list();

}  // namespace qm::integrations
