/*
 * Connects the power-tool calls to the functions that read or change settings and query forges.
 * Every handler follows one path: read the single argument if there is one, copy it into a
 * blocking-pool job, and turn the job's result into the answer. The handlers keep no state of
 * their own, so a setting changed by one call is seen by the next only through the functions they
 * call.
 */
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

namespace qm::forge::commands {

call::Answer forge_proxy_get(call::Call&) {
    return call::record_answer(call::blocking_job([] { return forge::forge_proxy_get_body(); }));
}

call::Answer forge_proxy_set(call::Call& call) {
    // A NUL is one of the control characters the proxy settings cannot hold, refused in those words.
    auto cfg = call::Args(call).req_controls_judged<forge::ProxyConfig>(
        "cfg", {"http_proxy", "https_proxy", "no_proxy", "pac_url"});
    // The job gets its own copy of cfg, taken only after the control-character check has passed.
    return call::record_answer(call::blocking_job([cfg] { return forge::forge_proxy_set_body(cfg); }));
}

call::Answer forge_cert_trust_get(call::Call&) {
    return call::record_answer(call::blocking_job([] { return forge::forge_cert_trust_get_body(); }));
}

// Unlike the getter, which takes no input, this needs a readable request before its job starts;
// the answer is whatever the body returns after applying it.
call::Answer forge_cert_trust_set(call::Call& call) {
    auto req = call::Args(call).req<forge::CertTrustReq>("req");
    return call::record_answer(call::blocking_job([req] { return forge::forge_cert_trust_set_body(req); }));
}

call::Answer forge_graphql_saved_list(call::Call&) {
    return call::record_answer(call::blocking_job([] { return forge::forge_graphql_saved_list_body(); }));
}

call::Answer forge_graphql_save(call::Call& call) {
    auto req = call::Args(call).req<forge::GraphQlSaveReq>("req");
    return call::record_answer(call::blocking_job([req] { return forge::forge_graphql_save_body(req); }));
}

call::Answer forge_graphql_delete(call::Call& call) {
    auto id = call::Args(call).req<std::string>("id");
    // The body's outcome is not turned into a record: the job returns nothing, and the empty
    // Answer below is the null the caller receives.
    call::blocking_job([id] { forge::forge_graphql_delete_body(id); });
    return {};
}

// The request is complete in itself: to run a saved query, the caller sends a run request rather
// than the id that forge_graphql_delete takes.
call::Answer forge_graphql_run(call::Call& call) {
    auto req = call::Args(call).req<forge::GraphQlRunReq>("req");
    return call::record_answer(call::blocking_job([req] { return forge::forge_graphql_run_body(req); }));
}

call::Answer forge_rate_limits(call::Call&) {
    return call::record_answer(call::blocking_job([] { return forge::forge_rate_limits_body(); }));
}

call::Answer forge_webhooks_list(call::Call& call) {
    auto req = call::Args(call).req<forge::WebhookListReq>("req");
    return call::record_answer(call::blocking_job([req] { return forge::forge_webhooks_list_body(req); }));
}

call::Answer forge_webhook_deliveries(call::Call& call) {
    auto req = call::Args(call).req<forge::WebhookDeliveriesReq>("req");
    // The whole request is captured, so a field added to WebhookDeliveriesReq reaches the body
    // without a change here.
    return call::record_answer(call::blocking_job([req] { return forge::forge_webhook_deliveries_body(req); }));
}

call::Answer forge_watch_set(call::Call& call) {
    auto req = call::Args(call).req<forge::WatchReq>("req");
    return call::record_answer(call::blocking_job([req] { return forge::forge_watch_set_body(req); }));
}

call::Answer forge_star_set(call::Call& call) {
    auto req = call::Args(call).req<forge::StarReq>("req");
    return call::record_answer(call::blocking_job([req] { return forge::forge_star_set_body(req); }));
}

call::Answer forge_vpn_status(call::Call&) {
    // The probe needs no account or repository, so nothing is read from the call.
    return call::record_answer(call::blocking_job([] { return forge::detect_vpn_status(); }));
}

}  // namespace qm::forge::commands
