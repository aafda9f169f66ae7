#pragma once
// The forge power tools' settings (proxy, trusted hosts, saved GraphQL queries), the GraphQL
// console, rate limits, webhooks, watch and star, and the VPN status probe.
#include "core/call/wrapper.hpp"

namespace qm::commands_forge_tools {

// No arguments: the stored ProxyConfig.
ipc::Answer forge_proxy_get(ipc::Call& call);
// `cfg`: ProxyConfig; stored and made the program's proxy; answers cfg.
ipc::Answer forge_proxy_set(ipc::Call& call);
// No arguments: the trusted hosts.
ipc::Answer forge_cert_trust_get(ipc::Call& call);
// `req`: CertTrustReq; the trusted hosts after the change.
ipc::Answer forge_cert_trust_set(ipc::Call& call);
// No arguments: the saved GraphQL queries.
ipc::Answer forge_graphql_saved_list(ipc::Call& call);
// `req`: GraphQlSaveReq; the saved query.
ipc::Answer forge_graphql_save(ipc::Call& call);
// `id`: null once every query with that id is gone.
ipc::Answer forge_graphql_delete(ipc::Call& call);
// `req`: GraphQlRunReq; GraphQlRunResult.
ipc::Answer forge_graphql_run(ipc::Call& call);
// No arguments: array of RateLimitRow.
ipc::Answer forge_rate_limits(ipc::Call& call);
// `req`: WebhookListReq; array of Webhook.
ipc::Answer forge_webhooks_list(ipc::Call& call);
// `req`: WebhookDeliveriesReq; array of WebhookDelivery.
ipc::Answer forge_webhook_deliveries(ipc::Call& call);
// `req`: WatchReq; the state set.
ipc::Answer forge_watch_set(ipc::Call& call);
// `req`: StarReq; the starred flag set.
ipc::Answer forge_star_set(ipc::Call& call);
// No arguments: VpnStatus.
ipc::Answer forge_vpn_status(ipc::Call& call);

}  // namespace qm::commands_forge_tools
