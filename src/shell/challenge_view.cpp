/*
 * Runs the bot challenge in a separate window and settles the caller's reply with the token or a
 * failure. open_challenge builds the page, wires the signals and loads it; from then on decide
 * passes each navigation to challenge_step. The page reports success by navigating to the token
 * address, which decide never loads but reads with challenge_token. A Challenge object joins the
 * window, the view and the reply, and lives until the window's destroy signal. All of it relies on
 * the GTK main thread.
 */
#include "shell/challenge_view.hpp"

#include <fmt/format.h>

#include "core/platform/log.hpp"
#include "core/platform/uuid.hpp"
#include "shell/shell_impl.hpp"

namespace qm::shell {

namespace {

// The percent sign is not accepted, so a token that encodeURIComponent had to escape is refused
// rather than decoded.
bool url_safe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

spdlog::logger& lg() { return log::logger("quillmoor_lib::shell"); }

// One open challenge: its window and the call waiting for the token. Main thread only.
struct Challenge {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // Shared with the caller, so it outlives this object if the caller still holds it.
    std::shared_ptr<call::Reply> reply;
    // Set by whichever answer comes first, so the reply is settled once. The destroy handler calls
    // answer_closed even after a token was delivered, and this flag makes that call do nothing.
    bool answered = false;

    void answer_token(std::string token) {
        if (answered) return;
        answered = true;
        reply->resolve(call::Json{{"token", std::move(token)}});
    }
    void answer_closed() {
        if (answered) return;
        answered = true;
        reply->reject("The bot challenge was closed before it was solved.");
    }
};

// Returning TRUE tells WebKit that the decision was taken here; FALSE leaves it to WebKit's
// default handling.
gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto* c = static_cast<Challenge*>(data);
    // Must come before the cast below: a response decision is a different type and carries no
    // navigation action.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A window the challenge asks for (its own links) is never opened.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    switch (challenge_step(uri)) {
        case ChallengeStep::show: webkit_policy_decision_use(decision); return TRUE;
        case ChallengeStep::token: {
            webkit_policy_decision_ignore(decision);
            // A malformed or overlong token ends the challenge as if the window had been closed;
            // the page gets no second try.
            if (auto token = challenge_token(uri)) c->answer_token(std::move(*token));
            else c->answer_closed();
            // Not from inside the view's own signal: the window goes once the loop is back.
            if (c->window) {
                gtk_widget_hide(GTK_WIDGET(c->window));
                // The idle source holds its own reference to the window, dropped by g_object_unref
                // when the source is removed, so the pointer stays valid even if the window is
                // destroyed first. It captures the window and not the Challenge, which the destroy
                // handler deletes.
                g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer w) -> gboolean {
                                    gtk_widget_destroy(GTK_WIDGET(w));
                                    return G_SOURCE_REMOVE;
                                }, g_object_ref(c->window), g_object_unref);
            }
            return TRUE;
        }
        case ChallengeStep::refuse: break;
    }
    // The address itself may carry the token: it is never logged.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

std::optional<std::string> challenge_page(std::string_view site_key, std::string_view nonce) {
    if (site_key.empty() || site_key.size() > 256) return std::nullopt;
    for (char c : site_key)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return std::nullopt;
    // Doubled braces are literal ones for fmt; single braces name the arguments. The nonce in the
    // policy must equal the one on both script tags, or the browser runs neither inline script nor
    // loader by nonce. The inline script comes first because the loader calls qmChallengeReady by
    // name once it is ready.
    return fmt::format(
        R"(<!doctype html><html><head><meta charset="utf-8">)"
        R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'nonce-{nonce}' {origin}; )"
        R"(frame-src {origin}; connect-src {origin}; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'">)"
        R"(<title>Verify you are human</title>)"
        R"(<style>body{{font-family:sans-serif;display:flex;flex-direction:column;align-items:center;)"
        R"(justify-content:center;height:90vh;margin:0}}</style></head><body>)"
        R"(<p>Complete the check to create your account.</p><div id="challenge"></div>)"
        R"(<script nonce="{nonce}">window.qmChallengeReady=function(){{turnstile.render('#challenge',)"
        R"({{sitekey:'{key}',callback:function(t){{location.href='{back}'+encodeURIComponent(t);}}}});}};</script>)"
        R"(<script nonce="{nonce}" src="{origin}/turnstile/v0/api.js?onload=qmChallengeReady&render=explicit" async></script>)"
        R"(</body></html>)",
        fmt::arg("nonce", nonce), fmt::arg("origin", kChallengeServiceOrigin), fmt::arg("key", site_key),
        fmt::arg("back", kChallengeTokenUri));
}

ChallengeStep challenge_step(std::string_view uri) {
    // Tested first and by prefix, since the token follows. The page address below is compared
    // whole: it is itself a prefix of the token address.
    if (uri.starts_with(kChallengeTokenUri)) return ChallengeStep::token;
    if (uri == kChallengePageUri || uri == "about:blank" || uri == "about:srcdoc") return ChallengeStep::show;
    // The closing slash ends the host name, so a longer host that merely begins with the same text
    // does not match.
    const std::string service = std::string(kChallengeServiceOrigin) + "/";
    if (uri.starts_with(service)) return ChallengeStep::show;
    return ChallengeStep::refuse;
}

std::optional<std::string> challenge_token(std::string_view uri) {
    if (!uri.starts_with(kChallengeTokenUri)) return std::nullopt;
    // Everything after the prefix counts as the token, so an added "&x=1" makes the whole address
    // invalid: "&" and "=" are not accepted characters.
    const std::string_view token = uri.substr(kChallengeTokenUri.size());
    if (token.empty() || token.size() > kChallengeTokenMax) return std::nullopt;
    for (char c : token)
        if (!url_safe(c)) return std::nullopt;
    return std::string(token);
}

void open_challenge(WindowShell::Impl& im, const std::string& site_key, const std::shared_ptr<call::Reply>& reply) {
    const std::string nonce = uuid::new_v4();
    auto page = challenge_page(site_key, nonce);
    if (!page) {
        reply->reject("The QVX account service named an invalid bot-challenge site key.");
        return;
    }
    // Owned by the window from the moment the destroy handler is connected; nothing else deletes
    // it.
    auto* c = new Challenge{nullptr, nullptr, reply, false};
    // Website data lives and dies with this view; the page gets no message handler at all.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    c->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    // The view keeps its own reference to the context, so the context goes when the view does.
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(c->view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Connected before the page is loaded, so no navigation of this view goes undecided.
    g_signal_connect(c->view, "decide-policy", G_CALLBACK(decide), c);
    g_signal_connect(c->view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                         // A null view makes WebKit open nothing, whatever asked for the new
                         // window.
                         return nullptr;
                     }),
                     nullptr);

    c->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(c->window, "Verify you are human");
    gtk_window_set_default_size(c->window, 420, 520);
    if (im.window) {
        gtk_window_set_transient_for(c->window, im.window);
        gtk_window_set_modal(c->window, TRUE);
    }
    // The container takes over the view's floating reference, so destroying the window releases
    // the view too.
    gtk_container_add(GTK_CONTAINER(c->window), GTK_WIDGET(c->view));
    // Runs both when the user closes the window and when the idle source destroys it. The order
    // matters: the reply is settled first, then the handlers holding this pointer are disconnected
    // so decide cannot run on freed memory, and the delete comes last.
    g_signal_connect(c->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* self = static_cast<Challenge*>(data);
                         self->answer_closed();
                         g_signal_handlers_disconnect_by_data(self->view, self);
                         delete self;
                     }),
                     c);
    // The base address makes the loaded page count as kChallengePageUri, which challenge_step
    // shows. The temporary string supplies the terminating zero that a string_view does not
    // promise.
    webkit_web_view_load_html(c->view, page->c_str(), std::string(kChallengePageUri).c_str());
    gtk_widget_show_all(GTK_WIDGET(c->window));
    gtk_window_present(c->window);
    lg().info("bot challenge opened");
}

}  // namespace qm::shell
