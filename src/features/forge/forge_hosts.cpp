/*
 * Edits the registered forge hosts in the settings file and finds the entry, and from it the
 * token, that serves a host. Add and remove each read, change and write the file under one lock
 * and return what they wrote. The token change comes before the write, so a credential store error
 * leaves the file as it was. Lookups work on a configuration the caller passes in and take no
 * lock.
 */
#include "features/forge/forge_hosts.hpp"

#include "core/config/os_store.hpp"
#include "core/error/app_error.hpp"
#include "features/forge/remote_url.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::forge {
namespace {

// Both views point into the text that was split, so that string must outlive the pair.
struct HostPort {
    std::string_view name;
    std::string_view port;
};

// "name:port" split at its first ":"; no port (or an empty one) is the https default.
HostPort split_host_port(std::string_view host) {
    // "github.com" and "github.com:" both give the name "github.com" and the port "443".
    auto colon = host.find(':');
    if (colon == std::string_view::npos || colon + 1 == host.size()) return {host.substr(0, colon), "443"};
    return {host.substr(0, colon), host.substr(colon + 1)};
}

}  // namespace

std::string normalize_forge_host(std::string_view host) { return utf8::to_lower(utf8::trim_white_space(host)); }

state::AppConfig forge_hosts_add_body(const AddForgeHostReq& req) {
    const std::string host = normalize_forge_host(req.host);
    if (host.empty()) throw AppError::invalid("host is required");
    auto lock = state::lock_config_file();
    state::AppConfig config = state::read_config_file();
    state::ForgeHost& entry = state::add_or_remove_config_host(config, host, req.kind);
    if (req.token) {
        std::string_view token = utf8::trim_white_space(*req.token);
        if (!token.empty()) state::store_forge_host_token(entry, token);
        else state::remove_forge_host_token(entry);
    }
    state::write_config_file(config);
    return config;
}

state::AppConfig forge_hosts_remove_body(std::string_view host) {
    const std::string normalized = normalize_forge_host(host);
    auto lock = state::lock_config_file();
    state::AppConfig config = state::read_config_file();
    state::remove_forge_host_entry_token(config, normalized);
    state::write_config_file(config);
    return config;
}

// The result points into `config`: it is valid only while that object lives and its host list is
// unchanged.
const state::ForgeHost* find_forge_host(const state::AppConfig& config, std::string_view host) {
    const std::string h = normalize_forge_host(host);
    const HostPort wanted = split_host_port(h);
    const state::ForgeHost* same_port = nullptr;
    for (const auto& entry : config.forge_hosts) {
        // An entry without a token is passed over, so it cannot hide a later one for the same host
        // that has one.
        if (!entry.has_token) continue;
        // Compared without regard to letter case: entries written by older versions or by hand
        // must still be found.
        const std::string configured = normalize_forge_host(entry.host);
        if (configured == h) return &entry;
        const HostPort have = split_host_port(configured);
        // Remembered, not returned, because a later entry spelled exactly like the request still
        // wins. For "github.com", an entry "github.com:443" is kept here, and an entry
        // "github.com" further down is returned instead.
        if (!same_port && have.name == wanted.name && have.port == wanted.port) same_port = &entry;
    }
    if (same_port) return same_port;
    if (wanted.name.find(kGithubHost) != std::string_view::npos) {
        // Every GitHub remote is served through GitHub's one API, with the public host's token.
        for (const auto& entry : config.forge_hosts)
            if (entry.has_token && normalize_forge_host(entry.host) == kGithubHost) return &entry;
    }
    return nullptr;
}

std::optional<std::string> forge_host_token_get(const state::AppConfig& config, std::string_view host) {
    const state::ForgeHost* entry = find_forge_host(config, host);
    if (!entry) return std::nullopt;
    if (entry->token) return entry->token;
    // The item is kept under the host as the entry names it.
    auto stored = credentials::os_credential_get(state::forge_host_credential_key(entry->host),
                                                 state::FORGE_HOST_CREDENTIAL_LABEL);
    if (!stored) return std::nullopt;
    return std::move(stored->password);
}

}  // namespace qm::forge
