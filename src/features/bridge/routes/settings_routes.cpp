/*
 * Each route here passes a closure to run_changing, which gets the tool name and the subject to
 * record and runs the settings change. The closure returns a WorkResult pairing the message with
 * the client's reply, and signals failure by throwing. Routes that alter the settings file go
 * through config_change, which builds its reply from the new settings instead. Blank hosts are
 * turned away before either wrapper is entered.
 */
#include "features/bridge/routes/settings_routes.hpp"

#include <fmt/format.h>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/forge/forge_hosts.hpp"
#include "features/settings/autostart.hpp"
#include "features/settings/desktop_launch.hpp"
#include "features/settings/extra_paths.hpp"
#include "features/settings/git_credentials.hpp"

namespace qm::bridge {
namespace {

// A settings change answered with the settings as written.
template <class Change>
BridgeReply config_change(RouteCall& call, std::string_view tool, const std::string& subject, std::string message,
                          Change&& change) {
    // Filled only when the change returned, so afterwards it tells success from a refusal or
    // failure.
    std::optional<state::AppConfig> config;
    BridgeReply reply = run_changing(call, {tool, subject}, [&] {
        config = change();
        // The message is moved out, so this closure is good for a single run. The empty reply is a
        // placeholder that is dropped below.
        return WorkResult{std::move(message), {}};
    });
    // When no settings came back, run_changing's own reply carries the reason and must be passed
    // on unchanged.
    return config ? mcp_config_reply(*config) : reply;
}

BridgeReply ok_reply() { return BridgeReply{200, nlohmann::json{{"ok", true}}}; }

// Gives a reply only when the host must be refused; "  " trims to nothing and is refused, while an
// empty optional means carry on.
std::optional<BridgeReply> refuse_blank_host(const std::string& host) {
    if (utf8::trim_white_space(host).empty()) return mcp_text_error_reply("host is required");
    return std::nullopt;
}

}  // namespace

BridgeReply autostart_set_route(RouteCall& call, AutostartSetBody& body) {
    return run_changing(call, {"autostart_set", "(system)"}, [&] {
        // autostart_set_enabled reports failure through its return value, so it is rethrown as an
        // AppError; otherwise run_changing would take the closure's normal return as success.
        if (auto done = settings::autostart_set_enabled(body.enabled); !done) throw AppError::other(done.error());
        return WorkResult{fmt::format("autostart enabled={}", body.enabled),
                          {200, nlohmann::json{{"enabled", body.enabled}, {"ok", true}}}};
    });
}

BridgeReply git_creds_add_route(RouteCall& call, GitCredAddBody& body) {
    // Only this stripped form may reach the subject and the message. The store below still
    // receives body.url as sent, and the password is in neither text.
    const std::string url = strip_url_credentials(body.url);
    return run_changing(call, {"git_creds_add", url}, [&] {
        settings::add_git_credential({body.url, body.username, body.password});
        return WorkResult{fmt::format("stored credential for {} (user {})", url, body.username), ok_reply()};
    });
}

BridgeReply git_creds_remove_route(RouteCall& call, GitCredRemoveBody& body) {
    const std::string url = strip_url_credentials(body.url);
    return run_changing(call, {"git_creds_remove", url}, [&] {
        settings::remove_git_credential(body.url, body.username);
        return WorkResult{fmt::format("removed credential for {}", url), ok_reply()};
    });
}

BridgeReply config_remove_path_route(RouteCall& call, PathOnlyBody& body) {
    return config_change(call, "remove_path", body.extra, fmt::format("removed {}", body.extra),
                         [&] { return settings::remove_extra_path(body.extra); });
}

BridgeReply forge_hosts_add_route(RouteCall& call, ForgeHostAddBody& body) {
    // Must stay ahead of config_change, since anything refused inside the wrapper would already
    // have passed its rate check.
    if (auto refused = refuse_blank_host(body.host)) return std::move(*refused);
    // The message names the host alone; the token goes only to forge_hosts_add_body.
    return config_change(call, "forge_hosts_add", body.host, fmt::format("added forge host {}", body.host),
                         [&] { return forge::forge_hosts_add_body({body.host, body.kind, body.token}); });
}

BridgeReply forge_hosts_remove_route(RouteCall& call, ForgeHostRemoveBody& body) {
    if (auto refused = refuse_blank_host(body.host)) return std::move(*refused);
    return config_change(call, "forge_hosts_remove", body.host, fmt::format("removed forge host {}", body.host),
                         [&] { return forge::forge_hosts_remove_body(body.host); });
}

BridgeReply open_in_shell_route(RouteCall& call, PathBody&) {
    const TrackedRepo& repo = call.repo();
    return run_changing(call, {"open_in_shell", repo.as_sent}, [&] {
        // The terminal opens in repo.path, while the records keep the name the client used. The
        // body is unnamed because the repository is already resolved in call.repo().
        settings::open_terminal_in(repo.path);
        return WorkResult{fmt::format("opened terminal in {}", repo.as_sent), ok_reply()};
    });
}

}  // namespace qm::bridge
