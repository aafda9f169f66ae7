#pragma once
// The self-hosted forge servers the user registered (`forge_hosts` of config.toml, with the
// older `gitlab_hosts` kept in step), their tokens in the OS credential store, and the lookup of
// the entry (and token) that serves a host.
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"
#include "core/config/app_config.hpp"

namespace qm::forge {

// The request of forge_hosts_add: the host as typed, its kind, and the token (absent: keep the
// one on record; blank: remove it; else: the new token).
struct AddForgeHostReq {
    std::string host;
    state::ForgeKind kind = state::ForgeKind::gitlab;
    std::optional<std::string> token;
};

constexpr auto record_fields(const AddForgeHostReq*) {
    using namespace records;
    return record<AddForgeHostReq>("AddForgeHostReq",
                                   req("host", &AddForgeHostReq::host),
                                   req("kind", &AddForgeHostReq::kind),
                                   opt("token", &AddForgeHostReq::token));
}

// White space trimmed from both ends, then the whole text in (full Unicode) lower case.
std::string normalize_forge_host(std::string_view host);

// Adds the host or changes its kind and token, keeps `gitlab_hosts` in step, writes config.toml
// and answers the record written. Holds config.toml's lock from the read to the write. Throws
// AppError Invalid "host is required" (nothing read or written), the errors of reading and
// writing the settings, and those of the credential store (the settings are then not written).
state::AppConfig forge_hosts_add_body(const AddForgeHostReq& req);

// Removes the host's entry (erasing its stored token first) and every matching `gitlab_hosts`
// entry, writes config.toml and answers the record written. Throws the errors of the settings
// and of the credential store (the entry then stays and nothing is written).
state::AppConfig forge_hosts_remove_body(std::string_view host);

// The entry with a token that serves `host` (as a remote's host text gives it, maybe with a
// port): the first entry for the same host and port, an absent port counting as 443 (the API is
// always reached over https); else, for a host whose name contains GitHub's public host name,
// the entry of GitHub's public host. A token is never handed to a port it was not saved for.
const state::ForgeHost* find_forge_host(const state::AppConfig& config, std::string_view host);

// The token of the entry find_forge_host gives: its inline token (older files) or the one in the
// credential store; nothing when there is no entry or no stored item. Throws the credential
// store's AppError.
std::optional<std::string> forge_host_token_get(const state::AppConfig& config, std::string_view host);

}  // namespace qm::forge
