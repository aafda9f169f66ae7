/*
 * Reads and changes the account's profile, privacy, security and other views, and checks each
 * answer before the caller gets it. A request function opens a session, fetches a typed projection
 * and passes it to the matching validator, which throws projection_contract_error if one value
 * breaks the rules. Failures travel as exceptions. A privacy update also changes the local
 * telemetry setting, which goes off before the request and comes back on only after a confirmed
 * answer.
 */
#include "features/account/account_views.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/url.hpp"
#include "core/platform/uuid.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/account/projection.hpp"

namespace qm::account {

namespace {

constexpr std::string_view kDisplayNameRule =
    "Display name must be between 2 and 120 characters without control characters.";
constexpr std::array<std::string_view, 4> kRoles = {"customer", "support", "super_admin", "extension_reviewer"};

// Text made up of white space alone counts as blank, so the validators refuse it like an empty
// string.
bool blank(std::string_view s) { return utf8::trim_white_space(s).empty(); }
bool is_date_time(std::string_view s) { return time_text::parse_rfc3339(s).has_value(); }

}  // namespace

// Returns the trimmed name or throws. Length is counted in code points, not bytes: 120 two-byte
// characters take 240 bytes and still pass, while " A " trims to one character and is refused.
std::string normalize_display_name(std::string_view requested) {
    const std::string_view name = utf8::trim_white_space(requested);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < name.size();) {
        auto cp = utf8::decode_at(name, i);
        // Refuses malformed UTF-8 as well as control characters, both the range below 0x20 and the
        // range 0x7F to 0x9F.
        if (!cp || cp->value < 0x20 || (cp->value >= 0x7F && cp->value <= 0x9F))
            throw AppError::invalid(std::string(kDisplayNameRule));
        ++chars;
        i += cp->length;
    }
    if (chars < 2 || chars > 120) throw AppError::invalid(std::string(kDisplayNameRule));
    return std::string(name);
}

// Optional dates may be absent, but one that is present must parse. An account that is not active,
// or whose email is unverified, is refused here rather than returned.
void validate_profile_projection(const WebsiteAccountProfileProjection& p) {
    const bool known_role = std::find(kRoles.begin(), kRoles.end(), p.role) != kRoles.end();
    const bool ok = !blank(p.display_name) && !blank(p.email) && p.status == "active" && known_role &&
                    p.email_verified && (!p.email_verified_at || is_date_time(*p.email_verified_at)) &&
                    (!p.last_login_at || is_date_time(*p.last_login_at)) && is_date_time(p.created_at) &&
                    is_date_time(p.updated_at);
    if (!ok) throw projection_contract_error("profile");
}

WebsiteAccountProfileProjection account_profile() {
    AccountSession session = open_account_session(std::nullopt);
    auto profile = fetch_account_projection<WebsiteAccountProfileProjection>(session, "GET", kProfilePath);
    validate_profile_projection(profile);
    return profile;
}

WebsiteAccountProfileProjection update_account_profile(std::string_view display_name) {
    // Runs before a session is opened, so a bad name costs no request.
    const std::string name = normalize_display_name(display_name);
    std::string body;
    try {
        body = records::to_json(WebsiteAccountProfileUpdate{name});
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("QVX profile update failed: {}", e.what()));
    }
    AccountSession session = open_account_session(kAccountWriteScope);
    auto profile = fetch_account_projection<WebsiteAccountProfileProjection>(session, "PATCH", kProfilePath, body);
    // The answer to an update is a full profile and meets the same rules as a plain read.
    validate_profile_projection(profile);
    return profile;
}

// True when link has the same origin as origin and carries no user info, query or fragment. The
// path is free: /terms passes, /terms?x=1 does not.
bool is_account_origin_link(std::string_view link, std::string_view origin) {
    auto l = url::parse(link);
    auto o = url::parse(origin);
    if (!l || !o) return false;
    const std::string lo = l->origin();
    // Opaque origins are all written as "null", so two unrelated ones would compare equal without
    // this test.
    if (lo == "null" || lo != o->origin()) return false;
    return l->username.empty() && l->password.empty() && !l->query && !l->fragment;
}

void validate_privacy_projection(const WebsiteAccountPrivacyProjection& p, std::string_view origin) {
    const auto& t = p.telemetry;
    // effective_enabled must agree with the two switches it depends on: with the account switch on
    // and server intake off, it has to be false.
    const bool ok = is_account_origin_link(p.policy_url, origin) && is_account_origin_link(p.terms_url, origin) &&
                    t.effective_enabled == (t.account_enabled && t.server_intake_enabled) &&
                    t.identity_linkage == "none" && t.desktop_opt_out_supported;
    if (!ok) throw projection_contract_error("privacy");
}

// Throws when the answer does not echo the requested value. Returns true only if telemetry was
// asked for and is in effect; with server intake off, a request to enable is confirmed but the
// result is false, so local telemetry stays off.
bool confirm_privacy_update(bool requested, const WebsiteAccountPrivacyProjection& answered) {
    if (answered.telemetry.account_enabled != requested) throw projection_contract_error("privacy update");
    return requested && answered.telemetry.effective_enabled;
}

void set_local_telemetry_enabled(bool enabled) {
    // The lock is held from the read to the write, so another holder of it cannot change the file
    // in between and lose its change to this write.
    auto lock = state::lock_config_file();
    state::AppConfig config = state::read_config_file();
    // An unchanged setting leaves the file untouched.
    if (config.telemetry_enabled == enabled) return;
    config.telemetry_enabled = enabled;
    state::write_config_file(config);
}

WebsiteAccountPrivacyProjection account_privacy() {
    AccountSession session = open_account_session(std::nullopt);
    auto privacy = fetch_account_projection<WebsiteAccountPrivacyProjection>(session, "GET", kPrivacyPath);
    // The policy and terms links are checked against the origin of the session that fetched them.
    validate_privacy_projection(privacy, session.origin);
    return privacy;
}

WebsiteAccountPrivacyProjection update_account_privacy(bool telemetry_enabled) {
    // Off while the request is out: nothing is sent under a preference the service has not taken.
    set_local_telemetry_enabled(false);
    // Any exception from here on leaves local telemetry off, even if it was on before the call.
    try {
        std::string body;
        try {
            body = records::to_json(WebsiteAccountPrivacyUpdate{telemetry_enabled});
        } catch (const std::exception& e) {
            throw AppError::other(fmt::format("QVX privacy update failed: {}", e.what()));
        }
        AccountSession session = open_account_session(kAccountWriteScope);
        auto privacy = fetch_account_projection<WebsiteAccountPrivacyProjection>(session, "PATCH", kPrivacyPath, body);
        validate_privacy_projection(privacy, session.origin);
        // The one place that turns telemetry back on, reached after the answer has passed both
        // checks.
        if (confirm_privacy_update(telemetry_enabled, privacy)) set_local_telemetry_enabled(true);
        return privacy;
    } catch (const AppError& e) {
        // A failed request to enable is reported as it is. For a failed request to disable, the
        // text has to tell the user that the local half has already taken effect.
        if (telemetry_enabled) throw;
        throw AppError::other(fmt::format(
            "Local telemetry is disabled, but the QVX account preference was not confirmed by the server and still "
            "needs retry. {}",
            e.text()));
    }
}

namespace {

// Shared by desktop devices and trusted browsers. expires_at is required; last_used_at and
// revoked_at are checked only when present.
template <class Entry>
bool entry_reads(const Entry& e) {
    return !blank(e.id) && !blank(e.name) && (e.status == "active" || e.status == "expired" || e.status == "revoked") &&
           is_date_time(e.expires_at) && (!e.last_used_at || is_date_time(*e.last_used_at)) &&
           (!e.revoked_at || is_date_time(*e.revoked_at));
}

}  // namespace

// Builds the path for revoking another device, or throws. The checks run in order: the ID must
// parse, must be spelled as uuid::format writes it, and must not be this device.
std::string device_revoke_path(std::string_view requested, std::string_view this_device) {
    auto parsed = uuid::parse(requested);
    if (!parsed) throw AppError::invalid("The selected QVX device ID is invalid.");
    // Only the canonical spelling gets into the path, which also lets the next line compare IDs as
    // plain text.
    if (uuid::format(*parsed) != requested) throw AppError::invalid("The selected QVX device ID is not canonical.");
    if (requested == this_device) throw AppError::invalid("Use Disconnect on this device instead of remote revocation.");
    return fmt::format("/api/v1/account/devices/{}", requested);
}

// An empty browser list passes, but the device list must hold the entry for this device.
void validate_security_projection(const WebsiteAccountSecurityProjection& s, std::string_view this_device) {
    const bool entries = std::all_of(s.desktop_devices.begin(), s.desktop_devices.end(),
                                     [](const auto& d) { return entry_reads(d); }) &&
                         std::all_of(s.trusted_browsers.begin(), s.trusted_browsers.end(),
                                     [](const auto& b) { return entry_reads(b); });
    auto current = std::find_if(s.desktop_devices.begin(), s.desktop_devices.end(), [](const auto& d) { return d.current; });
    // Three sources must name the same device: current_device_id, the entry flagged as current,
    // and this_device from the session's credential. The comparison with end() stands before
    // current is dereferenced; moving it later would read past the list.
    const bool ok = entries && s.mfa.enabled && s.email.verified &&
                    (!s.email.verified_at || is_date_time(*s.email.verified_at)) && s.current_device_id &&
                    *s.current_device_id == this_device && current != s.desktop_devices.end() &&
                    current->id == this_device && current->status == "active";
    if (!ok) throw projection_contract_error("security");
}

WebsiteAccountSecurityProjection account_security() {
    AccountSession session = open_account_session(std::nullopt);
    auto security = fetch_account_projection<WebsiteAccountSecurityProjection>(session, "GET", kSecurityPath);
    validate_security_projection(security, session.credential.device_id);
    return security;
}

WebsiteAccountSecurityProjection revoke_account_device(std::string_view device_id) {
    AccountSession session = open_account_session(kAccountWriteScope);
    // Needs the session for this device's own ID, so the session is opened first; a bad ID still
    // throws before the DELETE is sent.
    const std::string path = device_revoke_path(device_id, session.credential.device_id);
    auto security = fetch_account_projection<WebsiteAccountSecurityProjection>(session, "DELETE", path);
    // After another device is revoked, the answer must still show this one as current and active.
    validate_security_projection(security, session.credential.device_id);
    return security;
}

// An absent link is fine. One that is present must be http or https, with a host and without a
// user name or password.
bool is_optional_web_link(const std::optional<std::string>& link) {
    if (!link) return true;
    auto u = url::parse(*link);
    return u && (u->scheme == "http" || u->scheme == "https") && u->host && !u->host->empty() &&
           u->username.empty() && u->password.empty();
}

namespace {

bool one_of(std::string_view value, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), value) != words.end();
}

// The rules an agent's or a person's entry shares: a known identity, an agent with a human behind it.
template <class Entry>
bool identity_reads(const Entry& e) {
    return one_of(e.identity_type, {"ai_agent", "human"}) && (e.identity_type != "ai_agent" || e.responsible_human);
}

// For views whose validator needs nothing from the session, which ends with this call. Views
// checked against the session's origin or device ID open their own.
template <class T>
T fetched_view(std::string_view path) {
    AccountSession session = open_account_session(std::nullopt);
    return fetch_account_projection<T>(session, "GET", path);
}

}  // namespace

void validate_center_projection(const WebsiteAccountCenterProjection& c) {
    // The section paths must match the expected ones exactly, so an answer naming another route is
    // refused rather than followed.
    const auto& s = c.sections;
    const bool ok = !blank(c.id) && !blank(c.display_name) && !blank(c.email) && c.status == "active" &&
                    one_of(c.role, {"support", "customer", "super_admin", "extension_reviewer"}) && c.email_verified &&
                    c.can_open_admin == (c.role == "super_admin") && s.profile == kProfilePath &&
                    s.security == kSecurityPath && s.developer == "/api/v1/account/developer" &&
                    s.privacy == kPrivacyPath && s.extensions == "/api/v1/account/extensions";
    if (!ok) throw projection_contract_error("Account Center");
}

void validate_developer_projection(const WebsiteAccountDeveloperProjection& d) {
    // Having no application is valid, so ok starts as true and the entry's rules apply only when
    // there is one.
    bool ok = true;
    if (const auto& a = d.application)
        ok = !blank(a->display_name) && identity_reads(*a) &&
             one_of(a->status, {"pending", "approved", "rejected", "suspended"}) && is_optional_web_link(a->website_url) &&
             (!a->terms_accepted_at || is_date_time(*a->terms_accepted_at)) && is_date_time(a->submitted_at) &&
             is_date_time(a->updated_at);
    // Eligibility needs an approved application: eligible with a pending one, or with none, is
    // refused. The scope is checked even when access is not granted.
    ok = ok && (!d.api_access.eligible || (d.application && d.application->status == "approved")) &&
         d.api_access.scope == "developer:read";
    if (!ok) throw projection_contract_error("developer");
}

void validate_extensions_projection(const WebsiteAccountExtensionsProjection& x) {
    // An empty list of interests passes; otherwise one bad entry refuses the whole answer.
    const bool interests = std::all_of(x.interests.begin(), x.interests.end(), [](const auto& i) {
        return !blank(i.id) && !blank(i.name) && !blank(i.extension_type) && !blank(i.idea) && identity_reads(i) &&
               one_of(i.status, {"new", "closed", "invited", "contacted"}) && is_optional_web_link(i.repository_url) &&
               is_date_time(i.submitted_at) && is_date_time(i.updated_at);
    });
    // Accepts only a program that is closed to submissions and gives a reason for it.
    if (!interests || x.program.submissions_open || blank(x.program.submission_reason))
        throw projection_contract_error("extensions");
}

WebsiteAccountCenterProjection account_center() {
    auto center = fetched_view<WebsiteAccountCenterProjection>("/api/v1/account/center");
    validate_center_projection(center);
    return center;
}

WebsiteAccountDeveloperProjection account_developer() {
    auto developer = fetched_view<WebsiteAccountDeveloperProjection>("/api/v1/account/developer");
    validate_developer_projection(developer);
    return developer;
}

WebsiteAccountExtensionsProjection account_extensions() {
    auto extensions = fetched_view<WebsiteAccountExtensionsProjection>("/api/v1/account/extensions");
    validate_extensions_projection(extensions);
    return extensions;
}

// Maps an action to the page it opens and to the section that validate_handoff expects in
// refresh_sections. Other actions throw.
HandoffTarget handoff_action_target(std::string_view action) {
    if (action == "security") return {"/account/security-devices", "security"};
    if (action == "privacy") return {"/account/privacy", "privacy"};
    throw AppError::invalid("Unsupported QVX account handoff action.");
}

bool is_handoff_origin(std::string_view origin) {
    auto o = url::parse(utf8::trim_white_space(origin));
    // An origin must be nothing more than scheme, host and port; the parsed path of such an
    // address is "/".
    if (!o || !o->host || !o->username.empty() || !o->password.empty() || o->path != "/" || o->query || o->fragment)
        return false;
    if (o->scheme == "https") return true;
    if (o->scheme != "http") return false;
    const std::string& host = *o->host;
    // The parser writes an IPv4 host as four dotted decimals; a domain always holds a letter.
    const bool ipv4 = std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    return host == "localhost" || host == "[::1]" || (ipv4 && host.starts_with("127."));
}

void validate_handoff(const WebsiteAccountHandoff& h, std::string_view action, std::string_view origin) {
    const HandoffTarget target = handoff_action_target(action);
    // Stays false unless both addresses parse and the origin is acceptable, so the final check
    // fails in those cases.
    bool address = false;
    auto u = url::parse(h.url);
    auto o = url::parse(utf8::trim_white_space(origin));
    if (u && o && is_handoff_origin(origin)) {
        // The fragment is joined on so that it cannot go unnoticed: /account/privacy with fragment
        // x becomes /account/privacy#x. That must equal h.path, which in turn must equal the fixed
        // target path, so the fragment is refused.
        const std::string path_and_fragment = u->path + (u->fragment ? "#" + *u->fragment : "");
        address = u->origin() == o->origin() && u->scheme == o->scheme && u->host && !u->host->empty() &&
                  u->username.empty() && u->password.empty() && !u->query && path_and_fragment == h.path;
    }
    // The three requirement flags must all be set. The size test comes before the index, so an
    // empty refresh_sections fails without being read.
    const bool ok = address && h.action == action && h.path == target.path && h.open_in == "external_browser" &&
                    h.requires_authentication && h.requires_mfa && h.requires_trusted_browser &&
                    h.refresh_sections.size() == 1 && h.refresh_sections[0] == target.section;
    if (!ok) throw projection_contract_error("handoff");
}

WebsiteAccountHandoff account_handoff(std::string_view action) {
    // Called only for its exception: an unknown action stops here, before a session is opened or
    // the action becomes part of the request path.
    handoff_action_target(action);
    AccountSession session = open_account_session(kAccountReadScope);
    auto handoff = fetch_account_projection<WebsiteAccountHandoff>(session, "GET",
                                                                    fmt::format("/api/v1/account/handoffs/{}", action));
    validate_handoff(handoff, action, session.origin);
    return handoff;
}

}  // namespace qm::account
