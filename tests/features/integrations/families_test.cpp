// The five provider families: exact lookups, the order every listing presents, and the text each
// failure is reported with.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/integrations/deploy/deploy_family.hpp"
#include "features/integrations/knowledge/knowledge_family.hpp"
#include "features/integrations/observability/observability_family.hpp"
#include "features/integrations/registry/registry_family.hpp"
#include "features/integrations/secrets/secrets_family.hpp"

namespace qm::integrations {
namespace {

// A template because each family holds its own provider type; all it needs is a range of pointers
// to something with an id(). The ids are copied into strings, so the result outlives a family
// passed as a temporary.
template <class Family>
std::vector<std::string> ids(const Family& family) {
    std::vector<std::string> out;
    for (const auto& p : family) out.emplace_back(p->id());
    return out;
}

// Whole vectors are compared, so a provider that is added, dropped or moved fails the test. The
// order is part of the contract and is not alphabetical.
TEST(ProviderFamilies, ListEveryProviderInFamilyOrder) {
    EXPECT_EQ(ids(deploy_family()), (std::vector<std::string>{"vercel", "netlify", "cloudflare_pages", "fly", "render",
                                                              "railway", "cloud_deploy_hooks"}));
    EXPECT_EQ(ids(secrets_family()), (std::vector<std::string>{"1password", "bitwarden", "hashicorp_vault",
                                                               "aws_secrets", "gcp_secrets", "azure_keyvault"}));
    EXPECT_EQ(ids(knowledge_family()), (std::vector<std::string>{"obsidian", "logseq", "apple_notes", "standard_notes"}));
    EXPECT_EQ(ids(observability_family()), (std::vector<std::string>{"sentry", "datadog", "newrelic", "pagerduty",
                                                                     "opsgenie", "splunk_elastic"}));
    std::vector<std::string> kinds;
    // Registry providers are identified by kind() and not id(), so the helper above does not fit
    // them.
    for (const auto& p : registry_family()) kinds.emplace_back(p->kind());
    EXPECT_EQ(kinds, (std::vector<std::string>{"docker", "ghcr", "npm", "pypi", "cargo", "maven", "brew"}));
    const auto deploy = deploy_family();
    // The indexes rest on the order checked above: 3 is "fly", 6 is "cloud_deploy_hooks", and 5 in
    // the observability family is "splunk_elastic".
    EXPECT_EQ(deploy[3]->label(), "Fly.io");
    EXPECT_EQ(deploy[6]->label(), "AWS / GCP / Azure deploy hooks (viewer)");
    EXPECT_EQ(observability_family()[5]->label(), "Splunk / Elastic (read-only logs)");
}

// Keys are neither trimmed nor case-folded: "fly" is found, "Fly" and " fly" are not. Near names
// are not aliases either, so "crates" does not find "cargo" and "new_relic" does not find
// "newrelic".
TEST(ProviderFamilies, LookupsMatchTheIdExactly) {
    struct Case {
        std::string key;
        // One flag for each family, true where the key must be found. No row has more than one
        // true, so a key of one family must also stay unknown to the other four.
        bool deploy, secrets, registry, knowledge, observability;
    };
    const std::vector<Case> cases = {
        {"fly", true, false, false, false, false},      {"Fly", false, false, false, false, false},
        {" fly", false, false, false, false, false},    {"", false, false, false, false, false},
        {"crates", false, false, false, false, false},  {"cargo", false, false, true, false, false},
        {"1Password", false, false, false, false, false}, {"1password", false, true, false, false, false},
        {"logseq", false, false, false, true, false},   {"new_relic", false, false, false, false, false},
        {"newrelic", false, false, false, false, true}, {"brew", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key '" + c.key + "'");
        // Each lookup reports an unknown key, the empty one included, with a null result and not
        // an exception, so callers have to test before they dereference.
        EXPECT_EQ(deploy_provider_by_id(c.key) != nullptr, c.deploy);
        EXPECT_EQ(secrets_provider_by_id(c.key) != nullptr, c.secrets);
        EXPECT_EQ(registry_provider_by_kind(c.key) != nullptr, c.registry);
        EXPECT_EQ(knowledge_provider_by_id(c.key) != nullptr, c.knowledge);
        EXPECT_EQ(parse_observability_provider(c.key) != nullptr, c.observability);
    }
    // Shows that the lookup returns the matching provider and not just some non-null one.
    EXPECT_EQ(deploy_provider_by_id("fly")->label(), "Fly.io");
}

TEST(ProviderFamilies, EachFailureHasItsText) {
    using E = IntegrationError;
    // Most kinds put a fixed prefix before their detail, while msg passes its sentence through
    // unchanged. The exit status is optional: 253 prints as "Some(253)", and a process without an
    // exit code prints as "None". The texts are compared whole, so a change of wording has to be
    // made here too.
    const std::vector<std::pair<E, std::string>> cases = {
        {E::missing_credential("token needed"), "missing credential: token needed"},
        {E::cli_not_installed("op"), "CLI 'op' not installed or not on PATH"},
        {E::cli_failed("aws", "boom", 253), "CLI 'aws' exited with status Some(253): boom"},
        {E::cli_failed("aws", "killed", std::nullopt), "CLI 'aws' exited with status None: killed"},
        {E::http(503, "down"), "HTTP 503: down"},
        {E::transport("refused"), "transport error: refused"},
        {E::decode("missing field `id`"), "response decode error: missing field `id`"},
        {E::rate_limited(60), "API rate-limited, retry after 60s"},
        {E::unsupported("not here"), "unsupported: not here"},
        {E::msg("a sentence"), "a sentence"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(integration_error_text(error), text);
}

}  // namespace
}  // namespace qm::integrations

namespace qm::integrations {
namespace {

// The same word can mean different things: "queued" is a state of its own for four services but
// unknown to render and fly, and "skipped" is canceled for netlify but unknown for cloudflare. A
// shared word table would break these rows.
TEST(DeployStates, EachServicesWordsMapToTheSixStates) {
    using S = DeployState;
    using Fn = DeployState (*)(const std::optional<std::string>&);
    // The mappers share one signature, so a plain function pointer is enough to run every service
    // through the same loop.
    struct Case {
        Fn map;
        std::string name;
        std::vector<std::pair<std::string, S>> words;
    };
    // Case handling differs as well. Cloudflare and netlify accept the lowercase word only, so
    // "Success" and "Ready" are unknown there, while the vercel and railway rows accept both
    // "queued" and an upper-case success word. An unlisted word, such as vercel's "DELETED",
    // becomes unknown and is not treated as an error.
    const std::vector<Case> cases = {
        {cloudflare_state, "cloudflare", {{"queued", S::queued}, {"active", S::building}, {"initializing", S::building},
                                          {"success", S::ready}, {"failure", S::error}, {"canceled", S::canceled},
                                          {"Success", S::unknown}, {"skipped", S::unknown}}},
        {render_state, "render", {{"created", S::building}, {"update_in_progress", S::building}, {"live", S::ready},
                                  {"build_failed", S::error}, {"deactivated", S::canceled}, {"queued", S::unknown}}},
        {vercel_state, "vercel", {{"queued", S::queued}, {"Initializing", S::building}, {"READY", S::ready},
                                  {"failed", S::error}, {"cancelled", S::canceled}, {"DELETED", S::unknown}}},
        {netlify_state, "netlify", {{"pending_review", S::queued}, {"uploaded", S::building}, {"ready", S::ready},
                                    {"rejected", S::error}, {"skipped", S::canceled}, {"Ready", S::unknown}}},
        {fly_state, "fly", {{"Pending", S::building}, {"running", S::building}, {"SUCCEEDED", S::ready},
                            {"failed", S::error}, {"Cancelled", S::canceled}, {"queued", S::unknown}}},
        {railway_state, "railway", {{"queued", S::queued}, {"deploying", S::building}, {"SUCCESS", S::ready},
                                    {"crashed", S::error}, {"removing", S::canceled}, {"SLEEPING", S::unknown}}},
    };
    for (const Case& c : cases) {
        // The service and the word are printed on failure, since one assertion serves the whole
        // table.
        for (const auto& [word, state] : c.words) EXPECT_EQ(c.map(word), state) << c.name << " " << word;
        // A reply without any state is unknown for each service, the same result as an
        // unrecognised word.
        EXPECT_EQ(c.map(std::nullopt), S::unknown) << c.name;
    }
}

}  // namespace
}  // namespace qm::integrations
