#include "features/forge/commands/power_tools_commands_a.hpp"

#include "core/call/args.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "features/forge/graphql_console.hpp"
#include "features/forge/power_tools_store.hpp"
#include "features/forge/rate_limits.hpp"
#include "features/forge/vpn_status.hpp"
#include "features/forge/watch_star.hpp"
#include "features/forge/webhooks.hpp"

namespace qm::commands_forge_tools {

ipc::Answer forge_proxy_get(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return forge::forge_proxy_get_body(); }));
}

ipc::Answer forge_proxy_set(ipc::Call& call) {
    auto cfg = ipc::Args(call).req<forge::ProxyConfig>("cfg");
    return ipc::record_answer(commands::blocking_job([cfg] { return forge::forge_proxy_set_body(cfg); }));
}

ipc::Answer forge_cert_trust_get(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return forge::forge_cert_trust_get_body(); }));
}

ipc::Answer forge_cert_trust_set(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::CertTrustReq>("req");
    return ipc::record_answer(commands::blocking_job([req] { return forge::forge_cert_trust_set_body(req); }));
}

ipc::Answer forge_graphql_saved_list(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return forge::forge_graphql_saved_list_body(); }));
}

ipc::Answer forge_graphql_save(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::GraphQlSaveReq>("req");
    return ipc::record_answer(commands::blocking_job([req] { return forge::forge_graphql_save_body(req); }));
}

ipc::Answer forge_graphql_delete(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("id");
    commands::blocking_job([id] { forge::forge_graphql_delete_body(id); });
    return {};
}

ipc::Answer forge_graphql_run(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::GraphQlRunReq>("req");
    return ipc::record_answer(commands::blocking_job([req] { return forge::forge_graphql_run_body(req); }));
}

ipc::Answer forge_rate_limits(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return forge::forge_rate_limits_body(); }));
}

ipc::Answer forge_webhooks_list(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::WebhookListReq>("req");
    return ipc::record_answer(commands::blocking_job([req] { return forge::forge_webhooks_list_body(req); }));
}

ipc::Answer forge_webhook_deliveries(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::WebhookDeliveriesReq>("req");
    return ipc::record_answer(commands::blocking_job([req] { return forge::forge_webhook_deliveries_body(req); }));
}

ipc::Answer forge_watch_set(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::WatchReq>("req");
    return ipc::record_answer(commands::blocking_job([req] { return forge::forge_watch_set_body(req); }));
}

ipc::Answer forge_star_set(ipc::Call& call) {
    auto req = ipc::Args(call).req<forge::StarReq>("req");
    return ipc::record_answer(commands::blocking_job([req] { return forge::forge_star_set_body(req); }));
}

ipc::Answer forge_vpn_status(ipc::Call&) {
    return ipc::record_answer(commands::blocking_job([] { return forge::detect_vpn_status(); }));
}

}  // namespace qm::commands_forge_tools
