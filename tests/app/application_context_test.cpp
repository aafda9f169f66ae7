/*
 * Checks the fixed settings that build_application_context produces, from product identity and
 * window options to the updater key, the icon and the table of allowed commands. The tests read
 * one shared const context, built on first use, so they do not depend on their order. The last
 * tests move from reading the grant table to asking shell::check_call for decisions, where an
 * empty result means the call passes and a value is the refusal text.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <ranges>

#include "app/application_context.hpp"

namespace qm::app {
namespace {

using shell::ApplicationContext;
using shell::CallOrigin;
using shell::OriginKind;

const ApplicationContext& context() {
    // A function-local static is built once, on the first call, even with several threads; const
    // keeps one test from changing what the next one reads.
    static const ApplicationContext built = build_application_context(nullptr);
    return built;
}

std::optional<std::string> base64_decode(std::string_view text) {
    // Base64 turns four characters into at most three bytes, so a buffer as long as the text is
    // large enough.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    // The null ignore list means that even a line break is refused, and the null end pointer makes
    // trailing characters an error. Callers must therefore cut the text exactly.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    // The buffer was sized for the worst case; without this cut the result would end in zero bytes
    // and the size checks below would fail.
    out.resize(length);
    return out;
}

TEST(ApplicationContext, IdentityAndPackage) {
    const auto& c = context();
    EXPECT_EQ(c.config.product_name, "Quillmoor");
    EXPECT_EQ(c.config.version, "3.0.3");
    EXPECT_EQ(c.config.identifier, "com.zorvharbor.quillmoor");
    EXPECT_EQ(c.package.name, "Quillmoor");
    EXPECT_EQ(c.package.version.major, 3u);
    EXPECT_EQ(c.package.version.minor, 0u);
    EXPECT_EQ(c.package.version.patch, 3u);
    EXPECT_EQ(c.package.version.to_string(), "3.0.3");
    EXPECT_EQ(c.package.authors, "Zorv Harbor, LLC");
    EXPECT_EQ(c.package.description, "Zorv Harbor, LLC's visual multi-repo Git manager.");
    EXPECT_EQ(c.package.package_name, "quillmoor");
    EXPECT_EQ(c.assets, nullptr);
}

TEST(ApplicationContext, MainWindow) {
    // Stops the test here when the list is empty, because front() on an empty vector is undefined.
    ASSERT_EQ(context().config.app.windows.size(), 1u);
    const auto& w = context().config.app.windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Quillmoor");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.width, 1400);
    EXPECT_EQ(w.height, 900);
    EXPECT_EQ(w.min_width, 800);
    EXPECT_EQ(w.min_height, 480);
    EXPECT_FALSE(w.max_width);
    EXPECT_FALSE(w.max_height);
    EXPECT_FALSE(w.x);
    EXPECT_FALSE(w.y);

    // The key only labels a failure; the comparison is between value and expected.
    struct Flag {
        const char* key;
        bool value;
        bool expected;
    };
    const Flag flags[] = {
        {"center", w.center, true},
        {"resizable", w.resizable, true},
        {"fullscreen", w.fullscreen, false},
        {"decorations", w.decorations, true},
        {"transparent", w.transparent, false},
        {"visible", w.visible, true},
        {"zoomHotkeysEnabled", w.zoom_hotkeys_enabled, true},
        {"create", w.create, true},
        {"focus", w.focus, true},
        {"focusable", w.focusable, true},
        {"maximizable", w.maximizable, true},
        {"minimizable", w.minimizable, true},
        {"closable", w.closable, true},
        {"maximized", w.maximized, false},
        {"shadow", w.shadow, true},
        {"dragDropEnabled", w.drag_drop_enabled, true},
        {"alwaysOnTop", w.always_on_top, false},
        {"alwaysOnBottom", w.always_on_bottom, false},
        {"visibleOnAllWorkspaces", w.visible_on_all_workspaces, false},
        {"contentProtected", w.content_protected, false},
        {"skipTaskbar", w.skip_taskbar, false},
        {"incognito", w.incognito, false},
        {"javascriptDisabled", w.javascript_disabled, false},
        {"browserExtensionsEnabled", w.browser_extensions_enabled, false},
        {"useHttpsScheme", w.use_https_scheme, false},
    };
    // EXPECT rather than ASSERT, so one run names every flag that differs.
    for (const auto& f : flags) EXPECT_EQ(f.value, f.expected) << f.key;

    // The pointers in the braces must all have one type, so a field of a different type cannot
    // simply be added to this list.
    for (const auto* unset : {&w.user_agent, &w.proxy_url, &w.additional_browser_args, &w.data_directory,
                              &w.window_classname, &w.parent, &w.theme, &w.background_color,
                              &w.background_throttling, &w.devtools}) {
        EXPECT_FALSE(*unset);
    }
}

TEST(ApplicationContext, ContentSecurityPolicy) {
    // The policy is compared as one string: the adjacent literals join, so the order of directives
    // and the space after each semicolon count. The last directive has no semicolon.
    EXPECT_EQ(context().config.app.security.csp,
              "default-src 'self' ipc: http://ipc.localhost; "
              "img-src 'self' data:; "
              "script-src 'self'; "
              "frame-src https://challenges.cloudflare.com; "
              "style-src 'self' 'unsafe-inline'; "
              "font-src 'self' data:; "
              "connect-src 'self' ipc: http://ipc.localhost; "
              "object-src 'none'; "
              "base-uri 'none'; "
              "frame-ancestors 'none'; "
              "form-action 'none'");
}

TEST(ApplicationContext, BuildAndBundle) {
    const auto& config = context().config;
    EXPECT_EQ(config.build.dev_url.scheme, "http");
    EXPECT_EQ(config.build.dev_url.host, "127.0.0.1");
    EXPECT_EQ(config.build.dev_url.port, 5174);
    EXPECT_EQ(config.build.dev_url.path, "/");
    EXPECT_EQ(config.build.frontend_dist, "../dist");
    // Vector equality also fixes the order of the icons, not just which ones are present.
    EXPECT_EQ(config.bundle.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png", "icons/icon.icns",
                                                             "icons/icon.ico"}));
}

TEST(ApplicationContext, FacilitySettings) {
    const auto& plugins = context().config.plugins;
    // The exact count makes an added plugin fail here, which the lookups by name below would not
    // notice.
    ASSERT_EQ(plugins.size(), 3u);
    EXPECT_EQ(plugins.at("deep-link"), nlohmann::json::parse(R"({"desktop":{"schemes":["qvx"]}})"));
    // Two layers of escaping: the raw string passes both backslashes on, and the JSON parser turns
    // them into one, so the stored pattern contains \s.
    EXPECT_EQ(plugins.at("shell"), nlohmann::json::parse(R"({"open":"^https://[^\\s]+$"})"));

    // A copy, because the key is erased from it below and the shared context must stay whole.
    auto updater = plugins.at("updater");
    ASSERT_TRUE(updater.contains("pubkey"));
    EXPECT_TRUE(updater["pubkey"].is_string());
    // The key is long and has its own test, so it is taken out and the remaining settings are
    // compared as one value. Key order inside the objects does not matter.
    updater.erase("pubkey");
    EXPECT_EQ(updater, nlohmann::json::parse(R"({
        "endpoints": ["https://www.zorvharbor.com/api/updater/latest/{{target}}-{{arch}}?bundle_type={{bundle_type}}"],
        "windows": {"installMode": "passive", "installerArgs": ["/norestart"]}
    })"));
}

TEST(ApplicationContext, UpdaterKeyIsAMinisignPublicKey) {
    // sodium_init returns 1 when the library was already initialized and a negative value on
    // failure, so 0 and 1 are both fine.
    ASSERT_GE(sodium_init(), 0);
    const std::string pubkey = context().config.plugins.at("updater").at("pubkey");
    // The length follows from the decoded text: 39 characters of prefix, 16 of key id, a line
    // break, 56 of key and a line break make 113 bytes, which is 38 groups of four characters, or
    // 152.
    ASSERT_EQ(pubkey.size(), 152u);
    const auto text = base64_decode(pubkey);
    ASSERT_TRUE(text);

    const std::string prefix = "untrusted comment: minisign public key ";
    ASSERT_TRUE(text->starts_with(prefix)) << *text;
    ASSERT_TRUE(text->ends_with("\n"));
    const auto first_break = text->find('\n');
    // Exactly two line breaks, one of them at the end, mean two lines: the comment and the key.
    ASSERT_EQ(std::count(text->begin(), text->end(), '\n'), 2);
    // What stands between the prefix and the first break is the key id, 16 hex digits for 8 bytes.
    const std::string key_id_hex = text->substr(prefix.size(), first_break - prefix.size());
    ASSERT_EQ(key_id_hex.size(), 16u);
    for (char c : key_id_hex) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << key_id_hex;

    // Minus 2 drops both line breaks, since base64_decode refuses them. With 113 bytes and the
    // first break at 55, this takes 56 characters from position 56.
    const std::string key_line = text->substr(first_break + 1, text->size() - first_break - 2);
    const auto key = base64_decode(key_line);
    ASSERT_TRUE(key);
    // The layout is two bytes of algorithm mark, eight of key id and the public key itself, 42
    // bytes in all. The fixed offsets below depend on this check.
    ASSERT_EQ(key->size(), 2u + 8u + crypto_sign_PUBLICKEYBYTES);
    EXPECT_EQ(key->substr(0, 2), "Ed");
    // The comment shows the key id as a little-endian number.
    std::string id_hex;
    // Walks bytes 9 down to 2, so id bytes 01 02 03 04 05 06 07 08 print as 0807060504030201. The
    // cast keeps bytes from 0x80 up from being formatted as negative numbers.
    for (int i = 9; i >= 2; --i) id_hex += fmt::format("{:02X}", static_cast<unsigned char>((*key)[i]));
    EXPECT_EQ(id_hex, key_id_hex);
    // The right length alone does not make a key; this asks whether the 32 bytes after mark and id
    // encode a usable curve point.
    EXPECT_EQ(crypto_core_ed25519_is_valid_point(reinterpret_cast<const unsigned char*>(key->data() + 10)), 1);
}

// Decodes the PNG named by QM_ICON_PNG with GdkPixbuf and compares it byte by byte with the icon
// in the context.
TEST(ApplicationContext, DefaultWindowIconIsTheDecodedPng) {
    const auto& icon = context().default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 by 32 pixels of four bytes are 4096; the loops below index up to that size, hence ASSERT.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    EXPECT_TRUE(std::any_of(icon.rgba.begin(), icon.rgba.end(), [](std::uint8_t b) { return b != 0; }));

    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(QM_ICON_PNG, &error);
    ASSERT_NE(loaded, nullptr) << (error ? error->message : "");
    // Gives a new pixbuf that surely has four channels, to match the RGBA layout, so the loaded
    // one can be released at once. FALSE means that no colour is turned transparent.
    GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // GdkPixbuf may pad its rows, so its row start is y * stride, while the icon's rows are packed
    // at 128 bytes each.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // Mismatches are counted rather than checked one by one, so a wrong icon gives one failure and
    // not thousands.
    std::size_t mismatches = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32 * 4; ++x) {
            if (icon.rgba[static_cast<std::size_t>(y * 32 * 4 + x)] != pixels[y * stride + x]) ++mismatches;
        }
    }
    g_object_unref(pixbuf);
    EXPECT_EQ(mismatches, 0u);
}

TEST(ApplicationContext, GrantTable) {
    const auto& authority = context().authority;
    EXPECT_TRUE(authority.denied.empty());
    EXPECT_TRUE(authority.command_scopes.empty());
    EXPECT_TRUE(authority.global_scopes.empty());
    EXPECT_FALSE(authority.app_grants);

    const auto& allowed = authority.allowed;
    ASSERT_EQ(allowed.size(), 132u);
    // The keys are held in sorted order, so the first and last entries pin both ends of the table.
    EXPECT_EQ(allowed.begin()->first, "plugin:app|bundle_type");
    EXPECT_EQ(allowed.rbegin()->first, "plugin:window|unminimize");
    EXPECT_TRUE(allowed.contains("plugin:app|shell_version"));

    // Each allowed key must carry exactly this one grant: local pages, in "main" or a window whose
    // label matches "repo-*".
    const shell::FacilityGrant expected{.origin = OriginKind::Local, .window_patterns = {"main", "repo-*"}};
    std::map<std::string, std::size_t> per_facility;
    for (const auto& [key, grants] : allowed) {
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        const auto bar = key.find('|');
        ASSERT_NE(bar, std::string::npos) << key;
        // "plugin:" is seven characters long. For "plugin:os|platform" the bar is at 9, so two
        // characters from position 7 give "os".
        ++per_facility[key.substr(7, bar - 7)];
        EXPECT_EQ(grants, std::vector<shell::FacilityGrant>{expected}) << key;
    }
    // The counts add up to the 132 entries checked above. Comparing whole maps also fails on a
    // facility that is not listed here.
    const std::map<std::string, std::size_t> counts{
        {"app", 8},   {"challenge", 1}, {"clipboard-manager", 2}, {"dialog", 2},     {"event", 4},     {"image", 5},
        {"menu", 22}, {"notification", 16},     {"os", 7},         {"path", 8},      {"process", 1},
        {"resources", 1}, {"shell", 1},         {"tray", 12},      {"updater", 4},   {"webview", 5},
        {"window", 33},
    };
    EXPECT_EQ(per_facility, counts);
}

TEST(ApplicationContext, CatalogHoldsGrantedAndRefusedCommands) {
    const auto& authority = context().authority;
    for (const auto& key : authority.allowed | std::views::keys) {
        const auto bar = key.find('|');
        // at throws when the catalog lacks the facility, which fails the test too: a grant must
        // name something that is offered.
        const auto& offered = authority.catalog.at(key.substr(7, bar - 7));
        EXPECT_NE(std::find(offered.begin(), offered.end(), key.substr(bar + 1)), offered.end()) << key;
    }
    // This facility is offered but does not appear in the counts of GrantTable, so all four of its
    // commands are refused.
    EXPECT_EQ(authority.catalog.at("deep-link"),
              (std::vector<std::string>{"get_current", "is_registered", "register", "unregister"}));
    // Every offered command outside the table is refused to window "main".
    std::size_t refused = 0;
    for (const auto& [facility, commands] : authority.catalog) {
        for (const auto& command : commands) {
            const std::string key = "plugin:" + facility + "|" + command;
            const auto decision = shell::check_call(authority, key, "main", "main", {});
            // Checked in both directions: a granted command must pass and an ungranted one must be
            // refused.
            EXPECT_EQ(decision.has_value(), !authority.allowed.contains(key)) << key;
            if (decision) ++refused;
        }
    }
    // The terms add up to 51. The loop alone would still pass if an ungranted command vanished
    // from the catalog; the total would not.
    EXPECT_EQ(refused, 7u + 4 + 4 + 1 + 1 + 1 + 4 + 13 + 16);
}

TEST(ApplicationContext, CallsFromPages) {
    const auto& authority = context().authority;
    // A default-made origin stands for a page of the program itself, the same value as the braces
    // passed to check_call in the test above.
    const CallOrigin local{};
    const CallOrigin remote{OriginKind::Remote, "https://outside.example.test/page"};
    struct Case {
        std::string_view name;
        std::string_view window;
        CallOrigin origin;
        bool passes;
    };
    // The rows show three rules. A "plugin:" command needs a grant that fits both window and
    // origin; a plain name such as "list_repos" passes from a local page whatever the label;
    // kChannelDataCommand passes even from a remote page.
    const Case cases[] = {
        {"plugin:window|show", "main", local, true},
        {"plugin:window|hide", "main", local, true},
        {"plugin:window|set_focus", "main", local, true},
        {"plugin:window|set_title", "main", local, true},
        {"plugin:window|unminimize", "main", local, true},
        {"plugin:window|close", "main", local, false},
        {"plugin:window|minimize", "main", local, false},
        {"plugin:window|set_size", "main", local, false},
        {"plugin:window|start_dragging", "main", local, false},
        {"plugin:process|restart", "main", local, true},
        {"plugin:process|exit", "main", local, false},
        {"plugin:os|platform", "main", local, true},
        {"plugin:os|hostname", "main", local, false},
        {"plugin:dialog|open", "main", local, true},
        {"plugin:dialog|save", "main", local, true},
        {"plugin:dialog|message", "main", local, false},
        {"plugin:clipboard-manager|read_text", "main", local, true},
        {"plugin:clipboard-manager|read_image", "main", local, false},
        {"plugin:deep-link|get_current", "main", local, false},
        {"plugin:deep-link|is_registered", "main", local, false},
        {"plugin:deep-link|register", "main", local, false},
        {"plugin:deep-link|unregister", "main", local, false},
        {"plugin:shell|open", "main", local, true},
        {"plugin:shell|execute", "main", local, false},
        {"plugin:shell|spawn", "main", local, false},
        {"plugin:shell|kill", "main", local, false},
        {"plugin:app|shell_version", "main", local, true},
        // Only the label "main", exactly.
        {"plugin:window|show", "Main", local, false},
        {"plugin:os|platform", "main2", local, false},
        {"list_repos", "Main", local, true},
        {"list_repos", "main", local, true},
        // A page the program does not serve.
        {"plugin:window|show", "main", remote, false},
        {"plugin:os|platform", "main", remote, false},
        {"list_repos", "main", remote, false},
        {shell::kChannelDataCommand, "main", remote, true},
        {shell::kChannelDataCommand, "main", local, true},
        // Keys that differ from granted ones only in case or spacing.
        {"plugin:Window|show", "main", local, false},
        {"plugin:window|Show", "main", local, false},
        {"plugin:window| show", "main", local, false},
        {"plugin:window|show ", "main", local, false},
        {"plugin:clipboard_manager|read_text", "main", local, false},
    };
    for (const auto& c : cases) {
        const auto refusal = shell::check_call(authority, c.name, c.window, c.window, c.origin);
        if (c.passes) {
            EXPECT_FALSE(refusal) << c.name << " from " << c.window;
        } else {
            // ASSERT, because the next line dereferences the refusal.
            ASSERT_TRUE(refusal) << c.name << " from " << c.window;
            // The message repeats the requested name unchanged, stray spaces and case included.
            EXPECT_EQ(*refusal, "Command " + std::string(c.name) + " not allowed by ACL");
        }
    }
}

}  // namespace
}  // namespace qm::app
