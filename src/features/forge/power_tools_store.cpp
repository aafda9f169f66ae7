#include "features/forge/power_tools_store.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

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

}  // namespace

ProxyConfig forge_proxy_get_body() {
    std::lock_guard lock(command_lock());
    return forge_tools_store().proxy;
}

ProxyConfig forge_proxy_set_body(const ProxyConfig& cfg) {
    for (const std::string* v : {&cfg.http_proxy, &cfg.https_proxy, &cfg.no_proxy, &cfg.pac_url}) {
        if (!process::proxy_value_ok(*v)) throw AppError::invalid("proxy settings must not contain NUL, CR or LF");
    }
    std::lock_guard lock(command_lock());
    change_forge_tools_store([&](ForgePowerToolsStore& store) { store.proxy = cfg; });
    process::set_proxy_variables({cfg.http_proxy, cfg.https_proxy, cfg.no_proxy});
    return cfg;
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
