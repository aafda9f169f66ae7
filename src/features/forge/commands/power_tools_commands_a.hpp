#pragma once
// The forge power tools' settings (proxy, trusted hosts, saved GraphQL queries), the GraphQL
// console, rate limits, webhooks, watch and star, and the VPN status probe.
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// No arguments: the stored ProxyConfig.
call::Answer forge_proxy_get(call::Call& call);
// `cfg`: ProxyConfig; stored and made the program's proxy; answers cfg.
call::Answer forge_proxy_set(call::Call& call);
// No arguments: the trusted hosts.
call::Answer forge_cert_trust_get(call::Call& call);
// `req`: CertTrustReq; the trusted hosts after the change.
call::Answer forge_cert_trust_set(call::Call& call);
// No arguments: the saved GraphQL queries.
call::Answer forge_graphql_saved_list(call::Call& call);
// `req`: GraphQlSaveReq; the saved query.
call::Answer forge_graphql_save(call::Call& call);
// `id`: null once every query with that id is gone.
call::Answer forge_graphql_delete(call::Call& call);
// `req`: GraphQlRunReq; GraphQlRunResult.
call::Answer forge_graphql_run(call::Call& call);
// No arguments: array of RateLimitRow.
call::Answer forge_rate_limits(call::Call& call);
// `req`: WebhookListReq; array of Webhook.
call::Answer forge_webhooks_list(call::Call& call);
// `req`: WebhookDeliveriesReq; array of WebhookDelivery.
call::Answer forge_webhook_deliveries(call::Call& call);
// `req`: WatchReq; the state set.
call::Answer forge_watch_set(call::Call& call);
// `req`: StarReq; the starred flag set.
call::Answer forge_star_set(call::Call& call);
// No arguments: VpnStatus.
call::Answer forge_vpn_status(call::Call& call);

}  // namespace qm::forge::commands
