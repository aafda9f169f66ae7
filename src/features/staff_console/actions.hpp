#pragma once
// A staff action is never carried out here: its input is checked field by field and turned into
// a grant request the service approves and carries out on its own; the console then follows the
// grant's state. Every grant the service answers is checked against what was asked.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/account/staff_request.hpp"
#include "features/staff_console/wire_records.hpp"

namespace qm::staff_console {

// The body that asks the service for an action grant; keys written in this order, `payload`
// an object whose keys come out in ascending byte order.
struct NativeAdminActionGrantRequest {
    std::string action;
    std::string idempotency_key;
    nlohmann::json payload = nlohmann::json::object();
    std::string reason;
    std::string resource_id;
    std::string resource_type;
    std::uint64_t resource_version = 0;

    bool operator==(const NativeAdminActionGrantRequest&) const = default;
};

constexpr auto record_fields(const NativeAdminActionGrantRequest*) {
    using namespace records;
    using R = NativeAdminActionGrantRequest;
    return record<R>("NativeAdminActionGrantRequest",
                     req("action", &R::action),
                     req("idempotency_key", &R::idempotency_key),
                     req("payload", &R::payload),
                     req("reason", &R::reason),
                     req("resource_id", &R::resource_id),
                     req("resource_type", &R::resource_type),
                     req("resource_version", &R::resource_version))
        .strict();
}

// The grant request with the permission the session must hold for it (never sent).
struct NativeAdminActionRequest {
    NativeAdminActionGrantRequest body;
    std::string permission;
};

// What every action name expects of the grant it names.
enum class ResourceIdForm { decimal, uuid, fixed };
struct NativeAdminActionKind {
    std::string_view tag;
    std::string_view action;
    std::string_view resource_type;
    std::string_view permission;
    ResourceIdForm id_form;
    std::string_view fixed_id;  // for the two actions on the system
};
// All nineteen, in the order of the input's kinds.
const std::array<NativeAdminActionKind, 19>& native_admin_action_kinds();

// Throws AppError Invalid with the first failing field's message. Draws a fresh idempotency key.
NativeAdminActionRequest validate_native_admin_action(NativeAdminActionInput input);

// The input unchanged; else throws AppError Invalid.
NativeAdminActionStatusInput validate_native_admin_action_status_input(NativeAdminActionStatusInput input);

// The grant unchanged; else throws AppError Other "The native admin action grant response is
// invalid.". `status` names what a status query asked about.
NativeAdminActionGrant validate_native_admin_action_grant(NativeAdminActionGrant grant,
                                                          const account::NativeAdminRequestContext& context,
                                                          const NativeAdminActionStatusInput* status = nullptr);

// Asks the service for a grant for the action (one request, answered 201). Throws AppError.
NativeAdminActionGrant native_admin_action_start(NativeAdminActionInput input);
// The grant's current state as the service answers it. Throws AppError.
NativeAdminActionGrant native_admin_action_status(NativeAdminActionStatusInput input);

}  // namespace qm::staff_console
