/*
 * Lists a repository's webhooks and the recent deliveries of one hook, turning each forge's JSON
 * into flat records. The list functions check the caller's names, open the account, return an
 * empty list for providers they don't serve, and pass each fetched item to the mapper for that
 * provider. The mappers replace a missing or mistyped field with a default instead of throwing, so
 * one odd item doesn't lose the rest of the list.
 */
#include "features/forge/webhooks.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "features/forge/forge_names.hpp"
#include "features/forge/forge_list_answer.hpp"

namespace qm::forge {
namespace {

std::string id_text(const nlohmann::json& item) { return std::to_string(json_int(item, "id").value_or(0)); }

// Converts fractional seconds to whole milliseconds, dropping any remainder: 0.0625 s is 62.5 ms
// and gives 62. NaN becomes 0 and values out of range stick to the nearest limit, because casting
// either to an integer is undefined behaviour.
std::int64_t seconds_to_ms(double seconds) {
    double ms = seconds * 1000.0;
    if (std::isnan(ms)) return 0;
    // As a double this literal rounds up to 2^63, one past the largest int64, so the comparison
    // must be >= to keep that value from the cast.
    if (ms >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (ms <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

}  // namespace

Webhook webhook_from_github(const nlohmann::json& item) {
    Webhook hook;
    hook.id = id_text(item);
    // GitHub nests the target address inside "config", whereas GitLab has it at the top level.
    if (const auto* config = json_member(item, "config")) hook.url = json_text(*config, "url").value_or("");
    if (const auto* events = json_member(item, "events"); events && events->is_array()) {
        for (const auto& e : *events)
            if (e.is_string()) hook.events.push_back(e.get<std::string>());
    }
    hook.active = json_bool(item, "active").value_or(false);
    // Stays unset when there is no last response or its code is no integer, which keeps "unknown"
    // apart from a real code.
    if (const auto* last = json_member(item, "last_response")) hook.last_response_status = json_int(*last, "code");
    hook.created_at = json_text(item, "created_at").value_or("");
    return hook;
}

// GitLab reports one boolean per event kind, not a list. Each flag that is true adds its name
// without the "_events" suffix, so "merge_requests_events" gives "merge_requests"; the order is
// that of kFlags. A flag added there must end in that suffix, since its length is cut off
// unchecked.
Webhook webhook_from_gitlab(const nlohmann::json& item) {
    static constexpr std::string_view kFlags[] = {"push_events",     "issues_events", "merge_requests_events",
                                                  "tag_push_events", "note_events",   "pipeline_events",
                                                  "wiki_page_events"};
    Webhook hook;
    hook.id = id_text(item);
    hook.url = json_text(item, "url").value_or("");
    for (std::string_view flag : kFlags) {
        if (json_bool(item, flag).value_or(false))
            hook.events.emplace_back(flag.substr(0, flag.size() - std::string_view("_events").size()));
    }
    // Fixed, not read from the item; last_response_status likewise stays unset for GitLab.
    hook.active = true;
    hook.created_at = json_text(item, "created_at").value_or("");
    return hook;
}

WebhookDelivery delivery_from_github(const nlohmann::json& item) {
    WebhookDelivery d;
    d.id = id_text(item);
    d.event = json_text(item, "event").value_or("");
    d.status = json_text(item, "status").value_or("");
    d.status_code = json_int(item, "status_code").value_or(0);
    d.delivered_at = json_text(item, "delivered_at").value_or("");
    if (const auto* duration = json_member(item, "duration"); duration && duration->is_number())
        d.duration_ms = seconds_to_ms(duration->get<double>());
    return d;
}

std::vector<Webhook> forge_webhooks_list_body(const WebhookListReq& req) {
    check_forge_names({req.repo});
    auto ctx = ForgeRequestContext::open(req.account_id);
    if (ctx.provider() != ForgeKind::github && ctx.provider() != ForgeKind::gitlab) return {};
    std::vector<Webhook> out;
    for (const auto& item : fetch_listed(ctx, ctx.repo_url(req.repo) + "/hooks?per_page=50"))
        out.push_back(ctx.provider() == ForgeKind::github ? webhook_from_github(item) : webhook_from_gitlab(item));
    return out;
}

std::vector<WebhookDelivery> forge_webhook_deliveries_body(const WebhookDeliveriesReq& req) {
    // The hook id is caller text that ends up in the address, so it's checked along with the
    // repository name before the account is opened.
    check_forge_names({req.repo, req.hook_id});
    auto ctx = ForgeRequestContext::open(req.account_id);
    if (ctx.provider() != ForgeKind::github) return {};
    std::string url =
        fmt::format("{}/hooks/{}/deliveries?per_page=30", ctx.repo_url(req.repo), forge_path_single_segment(req.hook_id));
    std::vector<WebhookDelivery> out;
    for (const auto& item : fetch_listed(ctx, url)) out.push_back(delivery_from_github(item));
    return out;
}

}  // namespace qm::forge
