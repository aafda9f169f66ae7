/*
 * Turns the arguments of a command into a call of the integration functions and the returned
 * record into the answer. Settings and list commands go straight to the family functions, while
 * provider work goes through provider_calls, which does the lookup and throws on failure. Nothing
 * is caught here, so those errors reach the caller of the command. No state is kept between
 * commands.
 */
#include "features/integrations/commands/provider_commands.hpp"

#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/call/record_answer.hpp"
#include "core/error/app_error.hpp"
#include "features/integrations/calls/provider_calls.hpp"
#include "features/integrations/deploy/deploy_family.hpp"
#include "features/integrations/knowledge/knowledge_family.hpp"
#include "features/integrations/lists/provider_lists.hpp"
#include "features/integrations/observability/observability_family.hpp"
#include "features/integrations/provider_exchange_records.hpp"
#include "features/integrations/providers/integration_env.hpp"
#include "features/integrations/registry/package_detect.hpp"
#include "features/integrations/registry/registry_family.hpp"
#include "features/integrations/secrets/secrets_family.hpp"
#include "features/integrations/settings_records.hpp"

namespace qm::integrations::commands {

using namespace integrations;

// The qualifier is needed: inside this namespace the bare name finds the command itself, which
// hides the settings function of the same name.
call::Answer integration_settings_load(call::Call&) { return call::record_answer(integrations::integration_settings_load()); }

call::Answer integration_deploy_providers(call::Call&) { return call::record_answer(deploy_provider_list()); }

call::Answer integration_secrets_providers(call::Call&) { return call::record_answer(secrets_provider_list()); }

call::Answer integration_knowledge_providers(call::Call&) { return call::record_answer(knowledge_provider_list()); }

call::Answer integration_observability_providers(call::Call&) {
    return call::record_answer(observability_provider_list());
}

call::Answer integration_knowledge_set_enabled(call::Call& call) {
    const call::Args args(call);
    // Saves the switch and answers with the whole settings record, so the caller need not load it
    // again.
    return call::record_answer(set_knowledge_enabled(args.req<std::string>("providerId"), args.req<bool>("enabled")));
}

call::Answer integration_observability_set_enabled(call::Call& call) {
    const call::Args args(call);
    return call::record_answer(set_observability_enabled(args.req<std::string>("providerId"), args.req<bool>("enabled")));
}

call::Answer integration_secrets_set_locator(call::Call& call) {
    const call::Args args(call);
    // A blank locator is not refused here; it is passed on as the request to forget the stored
    // one.
    return call::record_answer(set_secrets_locator(args.req<std::string>("providerId"), args.req<std::string>("locator")));
}

call::Answer integration_deploy_bind(call::Call& call) {
    // Held by value, so the record outlives the temporary Args it was read from.
    const auto req = call::Args(call).req<DeployBindRequest>("req");
    return call::record_answer(set_deploy_binding(req.repo_path, req.provider_id, req.project_locator));
}

call::Answer integration_deploy_list(call::Call& call) {
    // Does not return until the provider's exchange is over, as with the other commands that go
    // through provider_calls.
    return call::record_answer(list_deployments(call::Args(call).req<DeployListRequest>("req")));
}

call::Answer integration_secrets_pull(call::Call& call) {
    const call::Args args(call);
    // Read into a local so that it comes before the locator; as two arguments of one call, C++
    // would leave their order open.
    const auto id = args.req<std::string>("providerId");
    // The bare bool is wrapped in a record, which makes the answer an object with a key.
    return call::record_answer(SecretsPullReply{pull_secret(id, args.req<std::string>("locator"))});
}

call::Answer integration_knowledge_export(call::Call& call) {
    // The title is named apart as text, unlike in the other request commands here, so the compiler
    // will not notice if that field is renamed.
    return call::record_answer(export_knowledge_note(call::Args(call).req_controls_judged<KnowledgeExportRequest>("req", {"title"})));
}

call::Answer integration_observability_link(call::Call& call) {
    return call::record_answer(observability_link(call::Args(call).req<ObservabilityLinkRequest>("req")));
}

call::Answer integration_registry_detect(call::Call& call) {
    return call::record_answer(package_detect(call::Args(call).req<std::string>("repoPath")));
}

call::Answer integration_registry_latest(call::Call& call) {
    // Not purely a read: when the request names a repository, a version that was found is also
    // recorded for it.
    return call::record_answer(registry_latest(call::Args(call).req<RegistryLatestRequest>("req")));
}

}  // namespace qm::integrations::commands
