#pragma once
// The route-resolution request and the provider catalog entry the AI routing and provider
// commands exchange. Both name providers by their provider ids ("openai", "lmstudio", ...), not
// by the variant names the routing rules use. The resolution itself is `RouteResolution`
// (exchange_records.hpp), and the authentication and billing words are `AuthenticationMode` and
// `BillingMode` (review_records.hpp): one declaration each.
#include <optional>
#include <string>

#include "core/records/fields.hpp"
#include "features/ai/exchange_records.hpp"
#include "features/ai/review_records.hpp"

namespace qm::ai {

using AiRoutingResolution = RouteResolution;
using ProviderAuthentication = AuthenticationMode;
using ProviderBilling = BillingMode;

// The argument of ai_routing_resolve. A trailing optional value may be left off the positional
// form.
struct AiRoutingResolveRequest {
    std::optional<std::string> feature;  // none: resolve to the defaults
    std::string default_provider;        // a provider id
    std::string default_model;
    std::optional<std::string> default_base_url;  // handed back unchanged in every case

    bool operator==(const AiRoutingResolveRequest&) const = default;
};

constexpr auto record_fields(const AiRoutingResolveRequest*) {
    using namespace records;
    using R = AiRoutingResolveRequest;
    return record<R>("AiRoutingResolveRequest",
                     opt("feature", &R::feature),
                     req("default_provider", &R::default_provider),
                     req("default_model", &R::default_model),
                     opt("default_base_url", &R::default_base_url))
        .settings_rules();
}

// One entry of the provider catalog; `kind` repeats the id.
struct AiProviderDescriptor {
    std::string id;
    std::string display;
    std::string kind;
    bool has_global_key = false;
    bool is_first_class = false;
    std::string default_model;
    bool auto_detected = false;
    AuthenticationMode authentication = AuthenticationMode::provider_api_key;
    BillingMode billing = BillingMode::provider_account;
    bool accepts_vault_key = false;
    bool supports_reasoning_control = false;
    bool supports_speed_control = false;
    bool supports_temperature_control = false;

    bool operator==(const AiProviderDescriptor&) const = default;
};

constexpr auto record_fields(const AiProviderDescriptor*) {
    using namespace records;
    using D = AiProviderDescriptor;
    return record<D>("AiProviderDescriptor",
                     req("id", &D::id),
                     req("display", &D::display),
                     req("kind", &D::kind),
                     req("has_global_key", &D::has_global_key),
                     req("is_first_class", &D::is_first_class),
                     req("default_model", &D::default_model),
                     req("auto_detected", &D::auto_detected),
                     req("authentication", &D::authentication),
                     req("billing", &D::billing),
                     req("accepts_vault_key", &D::accepts_vault_key),
                     req("supports_reasoning_control", &D::supports_reasoning_control),
                     req("supports_speed_control", &D::supports_speed_control),
                     req("supports_temperature_control", &D::supports_temperature_control));
}

}  // namespace qm::ai
