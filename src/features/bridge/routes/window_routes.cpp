/*
 * Answers bridge requests about the program itself: steering its window, capturing it, and reading
 * or extending its settings. The three steering routes check their input, then share one path that
 * applies the rate limit, finds the app handle, emits the event and records the outcome. Routes
 * that change something go through run_changing, while the status routes answer directly. Input
 * that a route refuses by its own check returns before either path is entered.
 */
#include "features/bridge/routes/window_routes.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/call/call.hpp"
#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "features/bridge/routes/window_capture.hpp"
#include "features/settings/autostart.hpp"
#include "features/settings/extra_paths.hpp"

namespace qm::bridge {
namespace {

// Folds only A to Z, independent of the locale; texts of different length are never equal.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return low(x) == low(y);
    });
}

// "main", "all" (any case), empty, or decimal digits (one leading "+" allowed) that fit 64 bits.
bool valid_window_selector(std::string_view s) {
    if (s.empty() || ascii_equal_ignoring_case(s, "main") || ascii_equal_ignoring_case(s, "all")) return true;
    std::string_view digits = s.starts_with('+') ? s.substr(1) : s;
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return false;
    std::uint64_t value = 0;
    // Only the range can still fail, since every character is known to be a digit. Refusing
    // 18446744073709551616 here matters because the capture code would take it for the focused
    // window.
    return std::from_chars(digits.data(), digits.data() + digits.size(), value).ec == std::errc{};
}

constexpr std::string_view kShellExtText = "Shell extension is Windows-only";

// The work only throws, so the attempt still passes through run_changing under the tool's name
// instead of being answered directly.
BridgeReply shell_ext_change(RouteCall& call, std::string_view tool) {
    return run_changing(call, {tool, "(system)"}, [&]() -> WorkResult { throw AppError::other(std::string(kShellExtText)); });
}

}  // namespace

namespace {

// What one steering request sends and records. The string_view members own nothing, so their text
// must live until send_ui_event returns; the routes here pass literals.
struct UiEvent {
    std::string_view tool;
    std::string repo;             // for the logs
    std::string_view event;
    nlohmann::json payload;
    std::string message;          // the operation log's, on success
    std::string_view failure;     // what the user reads when the window could not be told
    bool audit_missing_window;    // whether a request before the window attached is audited
};

// The rate check, then the event to every window of the front end; recorded as the tool.
BridgeReply send_ui_event(RouteCall& call, const UiEvent& ui) {
    if (auto wait = mcp_rate_limit_check(call.state, ui.tool)) return mcp_rate_limited_reply(ui.tool, *wait);
    auto app = mcp_app_handle(call.state);
    // No window has attached yet. The client gets the error in either case; it enters the audit
    // only if the route asked for that, as open_repo does.
    if (!app) {
        if (ui.audit_missing_window) mcp_audit_record(call.state, ui.tool, ui.repo, false, app.error());
        return mcp_text_error_reply(app.error());
    }
    // An event that could not be sent is audited whatever audit_missing_window says.
    if (!(*app)->emit(std::string(ui.event), ui.payload)) {
        mcp_audit_record(call.state, ui.tool, ui.repo, false, std::string(ui.failure));
        return mcp_internal_error_reply(ui.failure);
    }
    record_tool_result(call.state, ui.tool, ui.repo, ui.message);
    return BridgeReply{200, nlohmann::json{{"ok", true}}};
}

}  // namespace

// The message spells out the allowed names by hand, so it has to change together with
// kOpenTabNames.
BridgeReply open_tab_route(RouteCall& call, OpenTabBody& body) {
    if (std::ranges::find(kOpenTabNames, std::string_view(body.tab)) == std::end(kOpenTabNames))
        return mcp_text_error_reply(
            fmt::format("invalid tab '{}'. Allowed: changes, history, branches, stashes, mrs", body.tab));
    return send_ui_event(call, {"open_tab", "(ui)", "mcp::open_tab", {{"tab", body.tab}}, body.tab,
                                "the window could not be told to switch tabs", false});
}

// The repository comes from the call, not the body. Event and logs both carry the path as the
// client wrote it, not the `path` member that other routes work on.
BridgeReply open_repo_route(RouteCall& call, OpenRepoBody&) {
    const TrackedRepo& repo = call.repo();
    return send_ui_event(call, {"open_repo", repo.as_sent, "mcp::open_repo", {{"path", repo.as_sent}}, "opened",
                                "the window could not be told to open the repository", true});
}

BridgeReply set_filter_route(RouteCall& call, SetFilterBody& body) {
    // The match is exact, so "Dirty" is refused; the names in the message must follow
    // kRepoFilterNames.
    if (std::ranges::find(kRepoFilterNames, std::string_view(body.filter)) == std::end(kRepoFilterNames))
        return mcp_text_error_reply(fmt::format(
            "invalid filter '{}'. Allowed: all, dirty, ahead, behind, clean, conflicted", body.filter));
    return send_ui_event(call, {"set_filter", "(ui)", "mcp::set_filter", {{"filter", body.filter}}, body.filter,
                                "the window could not be told to filter the repository list", false});
}

BridgeReply screenshot_route(RouteCall&, ScreenshotQuery& query) {
    // "main" is no special case for the capture code: being neither "all" nor a number, it falls
    // to the focused window.
    const std::string selector = query.window.value_or("main");
    if (!valid_window_selector(selector))
        return mcp_text_error_reply(
            fmt::format("invalid window selector '{}'; use main, all, or a zero-based window index", selector));
    auto captures = capture_app_windows(selector);
    if (!captures) {
        // A position without a window is the client's mistake and gets the text error; every other
        // failure, such as no display or no visible window, is answered as an internal one.
        if (captures.error().starts_with("no app window matched selector")) return mcp_text_error_reply(captures.error());
        return mcp_internal_error_reply(std::string_view(captures.error()));
    }
    // Must ignore case just as the capture code does: otherwise "ALL" would capture every window
    // and return only the first.
    if (ascii_equal_ignoring_case(selector, "all")) {
        const std::size_t count = captures->size();
        return BridgeReply{200, nlohmann::json{{"count", count},
                                               {"encoding", "base64"},
                                               {"format", "png"},
                                               {"windows", record_value(*captures)}}};
    }
    // Guards front(), which is undefined on an empty vector.
    if (captures->empty()) return mcp_internal_error_reply(std::string_view("no window captured"));
    return BridgeReply{200, record_value(captures->front())};
}

BridgeReply config_load_route(RouteCall&) { return mcp_config_reply(state::read_config_file()); }

BridgeReply config_add_path_route(RouteCall& call, PathOnlyBody& body) {
    // Checked ahead of run_changing, so a refused folder never reaches the settings.
    if (is_too_broad_folder(body.extra))
        return mcp_text_error_reply(fmt::format(
            "'{}' is too broad to add: every file under it would be open to AI tools", body.extra));
    // Filled from inside the work. It stays empty when the work did not run or add_extra_path
    // threw, and then the reply of run_changing goes out; otherwise the new configuration replaces
    // that reply.
    std::optional<state::AppConfig> config;
    BridgeReply reply = run_changing(call, {"add_path", body.extra}, [&] {
        config = settings::add_extra_path(body.extra);
        return WorkResult{fmt::format("added {}", body.extra), {}};
    });
    return config ? mcp_config_reply(*config) : reply;
}

BridgeReply autostart_status_route(RouteCall&) {
    auto enabled = settings::autostart_status_read();
    if (!enabled) return mcp_internal_error_reply(std::string_view(enabled.error()));
    return BridgeReply{200, nlohmann::json{{"enabled", *enabled}, {"ok", true}}};
}

// A fixed answer with the same members in every case; nothing is looked up.
BridgeReply shell_ext_status_route(RouteCall&) {
    return BridgeReply{200, nlohmann::json{{"ok", true},
                                           {"status", {{"dll_path", nullptr}, {"dll_present", false}, {"registered", false}}}}};
}

BridgeReply shell_ext_install_route(RouteCall& call) { return shell_ext_change(call, "shell_ext_install"); }

BridgeReply shell_ext_uninstall_route(RouteCall& call) { return shell_ext_change(call, "shell_ext_uninstall"); }

}  // namespace qm::bridge
