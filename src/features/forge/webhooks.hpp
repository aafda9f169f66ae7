#pragma once
// A repository's webhooks and one webhook's recent deliveries, as one account sees them: the
// first page of the forge's list, each item mapped to one flat record. Best-effort: a forge kind
// not served, a refused request or an answer of the wrong shape give an empty list; only a
// failed account lookup, a refused name or a request that cannot be sent fail.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/forge/tool_request_records.hpp"

namespace qm::forge {

struct Webhook {
    std::string id;  // decimal; "0" when the forge gave no integer
    std::string url;
    std::vector<std::string> events;
    bool active = false;
    std::optional<std::int64_t> last_response_status;
    std::string created_at;

    bool operator==(const Webhook&) const = default;
};

constexpr auto record_fields(const Webhook*) {
    using namespace records;
    using R = Webhook;
    return record<R>("Webhook", req("id", &R::id), req("url", &R::url), req("events", &R::events),
                     req("active", &R::active), opt("last_response_status", &R::last_response_status),
                     req("created_at", &R::created_at))
        .settings_rules();
}

struct WebhookDelivery {
    std::string id;
    std::string event;
    std::string status;
    std::int64_t status_code = 0;
    std::string delivered_at;
    std::int64_t duration_ms = 0;

    bool operator==(const WebhookDelivery&) const = default;
};

constexpr auto record_fields(const WebhookDelivery*) {
    using namespace records;
    using R = WebhookDelivery;
    return record<R>("WebhookDelivery", req("id", &R::id), req("event", &R::event), req("status", &R::status),
                     req("status_code", &R::status_code), req("delivered_at", &R::delivered_at),
                     req("duration_ms", &R::duration_ms))
        .settings_rules();
}

// One item of each forge's answer to one record; any value (a non-object too) gives a record.
Webhook webhook_from_github(const nlohmann::json& item);
Webhook webhook_from_gitlab(const nlohmann::json& item);
WebhookDelivery delivery_from_github(const nlohmann::json& item);

// GET {repo}/hooks?per_page=50 on GitHub and GitLab; nothing sent for other kinds.
std::vector<Webhook> forge_webhooks_list_body(const WebhookListReq& req);
// GET {repo}/hooks/{id}/deliveries?per_page=30 on GitHub; nothing sent for other kinds.
std::vector<WebhookDelivery> forge_webhook_deliveries_body(const WebhookDeliveriesReq& req);

}  // namespace qm::forge
