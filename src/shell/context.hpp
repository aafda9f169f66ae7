#pragma once
// What the window shell takes at start: the application configuration, the front-end files,
// the default window icon, the package information and the facility grants.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/updater/semver.hpp"

namespace qm::assets {
class FrontEndAssets;
}

namespace qm::shell {

struct WindowSettings {
    std::string label = "main";
    std::string title;
    std::string url = "index.html";
    double width = 800, height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool resizable = true;
    bool fullscreen = false;
    bool decorations = true;
    bool transparent = false;
    bool visible = true;
    bool zoom_hotkeys_enabled = false;
    bool create = true;
    bool focus = true;
    bool focusable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool maximized = false;
    bool shadow = true;
    bool drag_drop_enabled = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool incognito = false;
    bool javascript_disabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<std::string> user_agent, proxy_url, additional_browser_args, data_directory, window_classname,
        parent, theme, background_color, background_throttling, devtools;
};

using updater::SemVer;

// A parsed absolute URL (scheme, host, optional port, path); enough for the settings here.
// The query and fragment are kept (without their "?" / "#") so that nothing is silently lost.
struct Url {
    std::string scheme, host;
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query, fragment;
    static std::optional<Url> parse(std::string_view text);
};

struct ApplicationConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    struct Build {
        Url dev_url;
        std::string frontend_dist;
    } build;
    struct App {
        std::vector<WindowSettings> windows;
        struct Security {
            std::string csp;
        } security;
    } app;
    struct Bundle {
        std::vector<std::string> icon;
    } bundle;
    // Facility name -> that facility's settings.
    std::map<std::string, nlohmann::json> plugins;
};

struct PackageInformation {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct Icon {
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel: red, green, blue, alpha
    std::uint32_t width = 0, height = 0;
};

enum class OriginKind { Local, Remote };

struct FacilityGrant {
    OriginKind origin = OriginKind::Local;
    std::string remote_url_pattern;  // for Remote grants: glob over the page's address
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    std::optional<std::string> scope;
    bool operator==(const FacilityGrant&) const = default;
};

// Command key ("plugin:" + facility + "|" + command) -> alternatives, in ascending byte order.
using GrantTable = std::map<std::string, std::vector<FacilityGrant>, std::less<>>;

struct AccessAuthority {
    // Facility -> every command it offers (granted or not): the shell's own catalog.
    std::map<std::string, std::vector<std::string>, std::less<>> catalog;
    GrantTable allowed;
    GrantTable denied;
    std::map<std::string, nlohmann::json> command_scopes;
    std::map<std::string, nlohmann::json> global_scopes;
    bool app_grants = false;
};

// Where a call comes from: a page the program serves itself, or any other page.
struct CallOrigin {
    OriginKind kind = OriginKind::Local;
    std::string url;
};

// The grants of `key` that match the calling window, web view and page; nothing when none do.
std::optional<std::vector<FacilityGrant>> resolve_facility_access(const AccessAuthority& authority,
                                                                  std::string_view key,
                                                                  std::string_view window_label,
                                                                  std::string_view webview_label,
                                                                  const CallOrigin& origin);

// The window shell's internal command through which a page collects channel data.
inline constexpr std::string_view kChannelDataCommand = "plugin:__channel|fetch";

// Decides one call from a page: nothing when it may go on, else the refusal text
// "Command {} not allowed by ACL".
std::optional<std::string> check_call(const AccessAuthority& authority, std::string_view name,
                                      std::string_view window_label, std::string_view webview_label,
                                      const CallOrigin& origin);

// Case-sensitive glob ("*", "?", "[...]") over a label or address.
bool glob_match(std::string_view pattern, std::string_view text);

struct ApplicationContext {
    ApplicationConfiguration config;
    const assets::FrontEndAssets* assets = nullptr;
    Icon default_window_icon;
    PackageInformation package;
    AccessAuthority authority;
};

}  // namespace qm::shell
