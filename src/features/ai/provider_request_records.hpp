#pragma once
// The request that sets the model used for one AI provider.
#include <string>

#include "core/records/fields.hpp"

namespace qm::ai {

// ai_provider_model_set
struct ProviderModelSetReq {
    std::string provider;
    std::string model;

    bool operator==(const ProviderModelSetReq&) const = default;
};

constexpr auto record_fields(const ProviderModelSetReq*) {
    using namespace records;
    using R = ProviderModelSetReq;
    return record<R>("ProviderModelSetReq", req("provider", &R::provider),
                                            req("model", &R::model))
        .settings_rules();
}
}  // namespace qm::ai
