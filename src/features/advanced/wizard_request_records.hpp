#pragma once
// The request of onboarding_wizard_submit: the wizard's six answers, each of which may be left
// out. The mode stays free text here; the command checks it against the experience modes.
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::advanced {

struct WizardSubmitRequest {
    std::vector<std::string> roots;
    std::optional<std::string> identity_name;
    std::optional<std::string> identity_email;
    std::vector<std::string> providers;
    bool enable_ai = false;
    std::optional<std::string> mode;

    bool operator==(const WizardSubmitRequest&) const = default;
};

constexpr auto record_fields(const WizardSubmitRequest*) {
    using namespace records;
    using R = WizardSubmitRequest;
    return record<R>("WizardSubmitRequest",
                     def("roots", &R::roots),
                     opt("identity_name", &R::identity_name),
                     opt("identity_email", &R::identity_email),
                     def("providers", &R::providers),
                     def("enable_ai", &R::enable_ai),
                     opt("mode", &R::mode));
}

}  // namespace qm::advanced
