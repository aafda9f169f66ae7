#pragma once
// What the power tools keep in "forge-tools.toml" (power_tools_records.hpp), as their commands
// change it: the proxy, the trusted hosts and the saved GraphQL queries. Every change is made and
// saved under one lock (the store's own, and the file's across processes), the file replaced in
// one step with mode 0600. A proxy's password is never kept there: it goes to the credential
// store. A failed save keeps the change in memory and passes the error on.
#include <string>
#include <string_view>
#include <vector>

#include "features/forge/power_tools_records.hpp"
#include "features/forge/tool_request_records.hpp"

namespace qm::forge {

// The stored proxy settings, the addresses without any password.
ProxyConfig forge_proxy_get_body();

// Files the password of a proxy address that carries one ("http://user:password@host:port") in the
// credential store (one item per proxy host and user), stores the four texts with the addresses
// without it, then (still under the lock, and only once the save succeeded) makes them the
// program's proxy setting (process::set_proxy_variables) with the filed password put back: the
// HTTP clients and the children that use the proxy get it, other children the bare address. An
// address with a user name but no password uses the password filed for it earlier. An empty text
// means no proxy. Answers what was stored. Throws Invalid "HTTP proxy address cannot contain
// control characters" (C0, DEL or C1; "HTTPS proxy address" for the other), and "proxy settings
// must not contain NUL, CR or LF" for the other two texts, before anything is stored, the
// credential store's errors (nothing stored then), and the save's errors (the setting then left
// as it was).
ProxyConfig forge_proxy_set_body(const ProxyConfig& cfg);

std::vector<std::string> forge_cert_trust_get_body();

// Adds the host (trimmed, lower case) once, or removes every entry equal to it; saves either way
// and answers the list. Only stored: nothing trusts a certificate because of it. Throws Invalid
// "host is required" for a blank host (nothing changed), and the save's errors.
std::vector<std::string> forge_cert_trust_set_body(const CertTrustReq& req);

std::vector<GraphQlSavedQuery> forge_graphql_saved_list_body();

// Appends the query under id "q-{milliseconds since the epoch}" and answers it. Throws the
// save's errors.
GraphQlSavedQuery forge_graphql_save_body(const GraphQlSaveReq& req);

// Removes every saved query with exactly this id (none is no error) and saves.
void forge_graphql_delete_body(std::string_view id);

}  // namespace qm::forge
