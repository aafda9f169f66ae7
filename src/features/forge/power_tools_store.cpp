#include "features/forge/power_tools_store.hpp"

#include <algorithm>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "core/config/os_store.hpp"
#include "core/config/stored_names.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"

namespace qm::forge {
namespace {

// Orders the store commands of this process, so a proxy change reaches the program's setting in
// the order its save did.
std::mutex& command_lock() {
    static std::mutex m;
    return m;
}

// A proxy address taken apart at its user information: "scheme://user:password@host:port/..."
// is `head` "scheme://", `user`, `password` and `rest` "host:port/...".
struct ProxyAddress {
    std::string head, user, rest;
    std::optional<std::string> password;

    // The address as kept and shown: without the password.
    std::string shown() const { return head + user + (user.empty() ? "" : "@") + rest; }
    // The address the proxy is used with: the password put back.
    std::string with(const std::optional<std::string>& secret) const {
        if (!secret) return shown();
        return head + user + ":" + *secret + "@" + rest;
    }
    // Where its password is filed in the credential store: one item per proxy host and user.
    std::string locator() const { return "qvx-proxy://" + rest.substr(0, rest.find_first_of("/?#")); }
    std::string label() const { return user.empty() ? "proxy" : user; }
};

ProxyAddress parse_proxy_address(std::string_view text) {
    ProxyAddress out;
    const std::size_t sep = text.find("://");
    if (sep == std::string_view::npos) {
        out.rest = std::string(text);
        return out;
    }
    out.head = std::string(text.substr(0, sep + 3));
    std::string_view rest = text.substr(sep + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        out.rest = std::string(rest);
        return out;
    }
    const std::string_view info = authority.substr(0, at);
    const std::size_t colon = info.find(':');
    out.user = std::string(info.substr(0, colon));
    if (colon != std::string_view::npos) out.password = std::string(info.substr(colon + 1));
    out.rest = std::string(rest.substr(at + 1));
    return out;
}

// The address the program's proxy setting uses: the shown one with the password filed for its
// host and user put back (none filed, or none to be had: the shown one).
std::string usable_proxy(const ProxyAddress& address) {
    if (address.rest.empty() || address.user.empty()) return address.shown();
    std::optional<std::string> secret;
    try {
        if (auto stored = credentials::os_credential_get(address.locator(), address.label())) secret = stored->password;
    } catch (const AppError&) {
    }
    return address.with(secret);
}

// Files the password of an address that carries one, in the credential store; the address then
// goes on without it. Throws the store's AppError (nothing is kept then).
ProxyAddress file_proxy_password(std::string_view text) {
    ProxyAddress address = parse_proxy_address(text);
    if (address.password && !address.password->empty() && !address.rest.empty())
        credentials::os_credential_store(address.locator(), address.label(), *address.password);
    address.password.reset();
    return address;
}

ProxyConfig shown_proxy(ProxyConfig cfg) {
    cfg.http_proxy = parse_proxy_address(cfg.http_proxy).shown();
    cfg.https_proxy = parse_proxy_address(cfg.https_proxy).shown();
    return cfg;
}

}  // namespace

ProxyConfig forge_proxy_get_body() {
    std::lock_guard lock(command_lock());
    const ProxyConfig stored = forge_tools_store().proxy;
    const ProxyConfig shown = shown_proxy(stored);
    // A password an older build kept in the file is never answered; it moves to the credential
    // store and out of the file (when the store cannot take it now, the next read tries again).
    if (shown != stored) {
        try {
            (void)file_proxy_password(stored.http_proxy);
            (void)file_proxy_password(stored.https_proxy);
            change_forge_tools_store([&](ForgePowerToolsStore& store) { store.proxy = shown; });
        } catch (const AppError&) {
        }
    }
    return shown;
}

ProxyConfig forge_proxy_set_body(const ProxyConfig& cfg) {
    // An address goes into the children's environment, the HTTP clients' proxy and the request
    // lines they send it, where a line break or another control character would change what it
    // says. The error names the field alone: the address may carry a password.
    credentials::check_no_control_characters(cfg.http_proxy, "HTTP proxy address");
    credentials::check_no_control_characters(cfg.https_proxy, "HTTPS proxy address");
    for (const std::string* v : {&cfg.no_proxy, &cfg.pac_url}) {
        if (!process::proxy_value_ok(*v)) throw AppError::invalid("proxy settings must not contain NUL, CR or LF");
    }
    std::lock_guard lock(command_lock());
    // The passwords go to the credential store before anything is saved: the file, the answer and
    // the children that do not use the proxy only ever see the addresses without them.
    const ProxyAddress http = file_proxy_password(cfg.http_proxy);
    const ProxyAddress https = file_proxy_password(cfg.https_proxy);
    ProxyConfig kept = cfg;
    kept.http_proxy = http.shown();
    kept.https_proxy = https.shown();
    change_forge_tools_store([&](ForgePowerToolsStore& store) { store.proxy = kept; });
    process::set_proxy_variables({usable_proxy(http), usable_proxy(https), cfg.no_proxy});
    return kept;
}

std::vector<std::string> forge_cert_trust_get_body() {
    std::lock_guard lock(command_lock());
    return forge_tools_store().trusted_hosts;
}

std::vector<std::string> forge_cert_trust_set_body(const CertTrustReq& req) {
    std::string host = utf8::to_lower(utf8::trim_white_space(req.host));
    if (host.empty()) throw AppError::invalid("host is required");
    std::lock_guard lock(command_lock());
    std::vector<std::string> hosts;
    change_forge_tools_store([&](ForgePowerToolsStore& store) {
        auto& list = store.trusted_hosts;
        if (req.trusted) {
            if (std::find(list.begin(), list.end(), host) == list.end()) list.push_back(host);
        } else {
            std::erase(list, host);
        }
        hosts = list;
    });
    return hosts;
}

std::vector<GraphQlSavedQuery> forge_graphql_saved_list_body() {
    std::lock_guard lock(command_lock());
    return forge_tools_store().saved_queries;
}

GraphQlSavedQuery forge_graphql_save_body(const GraphQlSaveReq& req) {
    GraphQlSavedQuery entry{fmt::format("q-{}", time_text::unix_now_ms()), req.name, req.query, req.variables.value_or(""),
                            req.provider};
    std::lock_guard lock(command_lock());
    change_forge_tools_store([&](ForgePowerToolsStore& store) { store.saved_queries.push_back(entry); });
    return entry;
}

void forge_graphql_delete_body(std::string_view id) {
    std::lock_guard lock(command_lock());
    change_forge_tools_store([&](ForgePowerToolsStore& store) {
        std::erase_if(store.saved_queries, [&](const GraphQlSavedQuery& q) { return q.id == id; });
    });
}

}  // namespace qm::forge
