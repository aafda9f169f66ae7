/*
 * Assembles the fixed description of the program that the shell starts from: configuration,
 * command permissions, front-end assets, window icon and package data. Constants and small builder
 * functions supply the parts, and build_application_context puts them together. Names tie some
 * parts to each other: the main window's label must match a pattern in the access grant, and the
 * settings are keyed by facility names that also appear in the command table. A fixed text that
 * does not parse ends in a panic, not in an error for the caller.
 */
#include "app/application_context.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include <fmt/format.h>

#include "core/platform/app_version.hpp"
#include "core/platform/panic.hpp"

namespace qm::app {

namespace {

// Decoded at build time from icons/32x32.png: kDefaultWindowIconWidth, ...Height, ...Rgba.
#include "default_window_icon.inc"

// The icon is passed on as raw pixels plus a width and height, so the three must agree: 32 * 32
// pixels of 4 bytes are 4096 bytes. An image of another size stops the build here.
static_assert(kDefaultWindowIconWidth == 32 && kDefaultWindowIconHeight == 32);
static_assert(sizeof kDefaultWindowIconRgba == 32 * 32 * 4);

// Used for the configuration, the window title and the package information, so that the three stay
// the same. The lower-case package name is a separate literal further down.
constexpr std::string_view kProductName = "Quillmoor";
constexpr std::string_view kIdentifier = "com.zorvharbor.quillmoor";
constexpr std::string_view kDevUrl = "http://127.0.0.1:5174/";
constexpr std::string_view kFrontendDist = "../dist";

// Needed in both default-src and connect-src of the policy: once connect-src is present, browsers
// no longer consult default-src for connections.
constexpr std::string_view kIpcOrigin = "http://ipc.localhost";
constexpr std::string_view kChallengeOrigin = "https://challenges.cloudflare.com";

// This text is never run through fmt::format, so the double braces reach the updater settings as
// written. Passing it through fmt would halve them.
constexpr std::string_view kUpdaterEndpoint =
    "https://www.zorvharbor.com/api/updater/latest/{{target}}-{{arch}}?bundle_type={{bundle_type}}";
// The Base64 text of the update verification key's two-line minisign form. Public half only;
// the secret half signs releases and never lives in this repository.
constexpr std::string_view kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNDRDQUZGOUQ3MzhBNjFCNwpSV1MzWVlwem5mL0tSS1RjQVA3Q2NPaGRx"
    "Z2ZQS1F2dUloQTNHaVBwYk5YRWtBMThubDZVUUIzVAo=";
// Catches a character lost or added in the key, which is split over two literals. A changed
// character of the same length still passes.
static_assert(kUpdaterPubkey.size() == 152);

// An initializer_list does not own its items. The arrays behind it live as long as the object
// initialised from the braces, so a Directive must not be copied out of the function that builds
// it.
struct Directive {
    std::string_view name;
    std::initializer_list<std::string_view> sources;
};

// Joins the directives into one header-style line: a space before each source and "; " between
// directives, as in "img-src 'self' data:; script-src 'self'".
std::string content_security_policy() {
    // The size must equal the number of entries. Too many do not compile, but too few would leave
    // an empty Directive at the end and with it a stray "; " in the policy. The entries base-uri,
    // frame-ancestors and form-action have to be spelled out because default-src does not cover
    // them.
    const std::array<Directive, 11> directives{{
        {"default-src", {"'self'", "ipc:", kIpcOrigin}},
        {"img-src", {"'self'", "data:"}},
        // The sign-up challenge runs in a window of its own, never beside the command channel.
        {"script-src", {"'self'"}},
        {"frame-src", {kChallengeOrigin}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"font-src", {"'self'", "data:"}},
        {"connect-src", {"'self'", "ipc:", kIpcOrigin}},
        {"object-src", {"'none'"}},
        {"base-uri", {"'none'"}},
        {"frame-ancestors", {"'none'"}},
        {"form-action", {"'none'"}},
    }};
    std::string policy;
    for (const auto& directive : directives) {
        // The test is on the text built so far, so only the first directive goes without a
        // separator.
        if (!policy.empty()) policy += "; ";
        policy += directive.name;
        for (const auto source : directive.sources) {
            policy += ' ';
            policy += source;
        }
    }
    return policy;
}

shell::WindowSettings main_window() {
    shell::WindowSettings w;
    // The access grant names this label in its window patterns. Renaming it here alone would leave
    // the window without a matching pattern for its commands.
    w.label = "main";
    w.title = std::string(kProductName);
    w.width = 1400;
    w.height = 900;
    w.min_width = 800;
    w.min_height = 480;
    w.center = true;
    w.resizable = true;
    w.fullscreen = false;
    w.decorations = true;
    w.transparent = false;
    w.visible = true;
    w.zoom_hotkeys_enabled = true;
    // What the document leaves out, spelled out so that a change of the struct's defaults
    // cannot change the window.
    w.url = "index.html";
    w.create = true;
    w.focus = true;
    w.focusable = true;
    w.maximizable = true;
    w.minimizable = true;
    w.closable = true;
    w.maximized = false;
    w.shadow = true;
    w.drag_drop_enabled = true;
    w.always_on_top = false;
    w.always_on_bottom = false;
    w.visible_on_all_workspaces = false;
    w.content_protected = false;
    w.skip_taskbar = false;
    w.incognito = false;
    w.javascript_disabled = false;
    w.browser_extensions_enabled = false;
    w.use_https_scheme = false;
    // No fixed position, which goes with center above, and no upper size limit; the lower limit of
    // 800 by 480 still holds.
    w.x.reset();
    w.y.reset();
    w.max_width.reset();
    w.max_height.reset();
    return w;
}

// The outer keys are facility names. In nlohmann::json a brace list whose items are all pairs
// starting with a string becomes an object, so real lists are written with json::array to stay
// arrays whatever they hold.
std::map<std::string, nlohmann::json> facility_settings() {
    std::map<std::string, nlohmann::json> plugins;
    plugins["deep-link"] = {{"desktop", {{"schemes", nlohmann::json::array({"qvx"})}}}};
    plugins["shell"] = {{"open", R"(^https://[^\s]+$)"}};
    plugins["updater"] = {
        {"endpoints", nlohmann::json::array({kUpdaterEndpoint})},
        {"pubkey", kUpdaterPubkey},
        {"windows", {{"installMode", "passive"}, {"installerArgs", nlohmann::json::array({"/norestart"})}}},
    };
    return plugins;
}

// Both lists end up in the catalog of known commands, but only granted ones get a permission key.
// Moving a name from one list to the other is therefore all it takes to change its access.
struct FacilityCommands {
    std::string_view facility;
    std::initializer_list<std::string_view> granted;
    std::initializer_list<std::string_view> refused;
};

// Every facility the shell offers the page, with every command it knows: those granted to
// the program's windows and those that stay refused.
const std::array<FacilityCommands, 18>& facility_commands() {
    // Static, so it is built on the first call and the returned reference, along with the arrays
    // behind the lists, stays valid afterwards. The order of entries and names is free, because
    // access_authority sorts what it derives. The size has to follow the number of facilities: a
    // missing entry would become a facility with an empty name.
    static const std::array<FacilityCommands, 18> table{{
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
          "supports_multiple_windows", "version"},
         {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
          "set_app_theme", "set_dock_visibility"}},
        {"challenge", {"open"}, {}},
        {"clipboard-manager", {"read_text", "write_text"}, {"clear", "read_image", "write_image", "write_html"}},
        {"deep-link", {}, {"get_current", "is_registered", "register", "unregister"}},
        {"dialog", {"open", "save"}, {"message"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}, {}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"},
         {}},
        {"notification",
         {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
          "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
          "register_listener", "remove_active", "request_permission", "show"},
         {}},
        {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}, {"hostname"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
         {}},
        {"process", {"restart"}, {"exit"}},
        {"resources", {"close"}, {}},
        {"shell", {"open"}, {"execute", "spawn", "kill", "stdin_write"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
         {}},
        {"updater", {"check", "download", "download_and_install", "install"}, {}},
        {"webview",
         {"get_all_webviews", "internal_toggle_devtools", "set_webview_zoom", "webview_position", "webview_size"},
         {"create_webview", "create_webview_window", "webview_close", "webview_hide", "webview_show",
          "set_webview_size", "set_webview_position", "set_webview_focus", "set_webview_background_color",
          "set_webview_auto_resize", "clear_all_browsing_data", "print", "reparent"}},
        {"window",
         {"activity_name",
          "available_monitors",
          "current_monitor",
          "cursor_position",
          "get_all_windows",
          "hide",
          "inner_position",
          "inner_size",
          "internal_toggle_maximize",
          "is_always_on_top",
          "is_closable",
          "is_decorated",
          "is_enabled",
          "is_focused",
          "is_fullscreen",
          "is_maximizable",
          "is_maximized",
          "is_minimizable",
          "is_minimized",
          "is_resizable",
          "is_visible",
          "monitor_from_point",
          "outer_position",
          "outer_size",
          "primary_monitor",
          "scale_factor",
          "scene_identifier",
          "set_focus",
          "set_title",
          "show",
          "theme",
          "title",
          "unminimize"},
         {"close", "create", "destroy", "minimize", "toggle_maximize", "unmaximize", "set_size", "set_position",
          "set_fullscreen", "set_always_on_top", "set_decorations", "set_icon", "start_dragging",
          "request_user_attention", "set_progress_bar", "set_badge_count"}},
    }};
    return table;
}

// Derives two things from the one table: the catalog, with every command by facility, and the
// allowed map, with a grant for each granted command. A refused command is thus known but has no
// key.
shell::AccessAuthority access_authority() {
    shell::AccessAuthority authority;
    std::vector<std::string> keys;
    for (const auto& entry : facility_commands()) {
        // The lookup creates the entry, so a facility with nothing granted, such as deep-link, is
        // still in the catalog.
        auto& offered = authority.catalog[std::string(entry.facility)];
        for (const auto command : entry.granted) {
            // For example, facility "dialog" with command "open" gives "plugin:dialog|open".
            keys.push_back(fmt::format("plugin:{}|{}", entry.facility, command));
            offered.emplace_back(command);
        }
        for (const auto command : entry.refused) offered.emplace_back(command);
        // Granted and refused names were appended one after the other; sorting merges them, so for
        // "app" the refused "app_hide" comes before the granted "bundle_type".
        std::sort(offered.begin(), offered.end());
    }
    // The insertion below hints at the end of the map, which is the right place only if the keys
    // arrive in ascending order.
    std::sort(keys.begin(), keys.end());
    // The same grant serves all keys. It covers local pages in a window labelled "main" or with a
    // label such as "repo-1a2b".
    const shell::FacilityGrant main_window_grant{
        .origin = shell::OriginKind::Local,
        .remote_url_pattern = {},
        // Repository windows ("repo-" and a hash) show the same front end as window "main".
        .window_patterns = {"main", "repo-*"},
        .webview_patterns = {},
        .scope = std::nullopt,
    };
    // Each key is moved into the map, leaving keys with unusable strings, and gets its own
    // one-item list with a copy of the grant.
    for (auto& key : keys) authority.allowed.emplace_hint(authority.allowed.end(), std::move(key),
                                                          std::vector<shell::FacilityGrant>{main_window_grant});
    // Nothing is denied explicitly; refusal rests on the missing key in allowed.
    authority.denied.clear();
    authority.command_scopes.clear();
    authority.global_scopes.clear();
    authority.app_grants = false;
    return authority;
}

}  // namespace

shell::ApplicationContext build_application_context(const assets::FrontEndAssets* assets) {
    shell::ApplicationContext context;
    auto& config = context.config;

    config.product_name = std::string(kProductName);
    config.version = std::string(app_version());
    config.identifier = std::string(kIdentifier);
    // Only the main window is configured here, although the access grant also covers repository
    // windows.
    config.app.windows = {main_window()};

    config.app.security.csp = content_security_policy();
    auto dev_url = shell::Url::parse(kDevUrl);
    // The address is a constant, so a parse failure is a programming mistake that no caller could
    // handle.
    if (!dev_url) panic::panic(fmt::format("the development address \"{}\" is not a valid URL", kDevUrl));
    config.build.dev_url = std::move(*dev_url);
    config.build.frontend_dist = std::string(kFrontendDist);
    config.bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                          "icons/icon.ico"};

    config.plugins = facility_settings();

    // The configuration keeps the version as text, while the package information needs it parsed.
    // A text such as "1.2", without a patch number, is not a semantic version and panics.
    auto version = shell::SemVer::parse(app_version());
    if (!version) panic::panic(fmt::format("the version \"{}\" is not a semantic version", app_version()));

    context.authority = access_authority();

    // The pointer is passed on as it came, without a null check or a transfer of ownership here;
    // the caller keeps the assets alive for as long as they are used through the context.
    context.assets = assets;
    // The pixels are copied from the built-in array into a vector of the icon's own.
    context.default_window_icon = shell::Icon{
        .rgba = std::vector<std::uint8_t>(std::begin(kDefaultWindowIconRgba), std::end(kDefaultWindowIconRgba)),
        .width = kDefaultWindowIconWidth,
        .height = kDefaultWindowIconHeight,
    };
    // Moves the parsed version out, so version must not be read after this.
    context.package = shell::PackageInformation{
        .name = std::string(kProductName),
        .version = std::move(*version),
        .authors = "Zorv Harbor, LLC",
        .description = "Zorv Harbor, LLC's visual multi-repo Git manager.",
        .package_name = "quillmoor",
    };
    return context;
}

}  // namespace qm::app
