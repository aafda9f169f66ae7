#pragma once
// The signed-in user's account views as the account service projects them and the front end
// shows them unchanged: the Account Center (`website_account_center`), the developer view
// (`website_account_developer`), the extension view (`website_account_extensions`) and the
// security view (`website_account_security`, `website_account_device_revoke`). Read from the
// service and written back with the same snake_case keys in declaration order; an absent value
// is written as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/account/registration_records.hpp"

namespace qm::account {

struct WebsiteAccountCenterSections {  // each the target path of the view of that name
    std::string profile;
    std::string security;
    std::string developer;
    std::string privacy;
    std::string extensions;
};

constexpr auto record_fields(const WebsiteAccountCenterSections*) {
    using namespace records;
    using R = WebsiteAccountCenterSections;
    return record<R>("WebsiteAccountCenterSections", req("profile", &R::profile), req("security", &R::security),
                     req("developer", &R::developer), req("privacy", &R::privacy),
                     req("extensions", &R::extensions));
}

struct WebsiteAccountCenterProjection {
    std::string id;
    std::string display_name;
    std::string email;
    std::string status;
    std::string role;
    bool email_verified = false;
    bool can_open_admin = false;
    WebsiteAccountCenterSections sections;
};

constexpr auto record_fields(const WebsiteAccountCenterProjection*) {
    using namespace records;
    using R = WebsiteAccountCenterProjection;
    return record<R>("WebsiteAccountCenterProjection", req("id", &R::id), req("display_name", &R::display_name),
                     req("email", &R::email), req("status", &R::status), req("role", &R::role),
                     req("email_verified", &R::email_verified), req("can_open_admin", &R::can_open_admin),
                     req("sections", &R::sections));
}

struct WebsiteAccountResponsibleHuman {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> phone;
};

constexpr auto record_fields(const WebsiteAccountResponsibleHuman*) {
    using namespace records;
    using R = WebsiteAccountResponsibleHuman;
    return record<R>("WebsiteAccountResponsibleHuman", opt("name", &R::name), opt("email", &R::email),
                     opt("phone", &R::phone));
}

// The AI model behind an applicant that is an agent.
struct WebsiteAccountModelIdentity {
    std::optional<std::string> provider;
    std::optional<std::string> name;
};

constexpr auto record_fields(const WebsiteAccountModelIdentity*) {
    using namespace records;
    using R = WebsiteAccountModelIdentity;
    return record<R>("WebsiteAccountModelIdentity", opt("provider", &R::provider), opt("name", &R::name));
}

struct WebsiteAccountDeveloperApplication {
    std::string display_name;
    std::optional<std::string> company_name;
    std::string identity_type;
    std::optional<WebsiteAccountResponsibleHuman> responsible_human;
    std::optional<std::vector<WebsiteAccountResponsiblePerson>> responsible_people;
    std::optional<WebsiteAccountModelIdentity> model;
    std::optional<std::string> intended_use;
    std::optional<std::string> website_url;
    std::optional<std::string> bio;
    std::string status;
    std::optional<std::string> terms_accepted_at;
    std::string submitted_at;
    std::string updated_at;
};

constexpr auto record_fields(const WebsiteAccountDeveloperApplication*) {
    using namespace records;
    using R = WebsiteAccountDeveloperApplication;
    return record<R>("WebsiteAccountDeveloperApplication", req("display_name", &R::display_name),
                     opt("company_name", &R::company_name), req("identity_type", &R::identity_type),
                     opt("responsible_human", &R::responsible_human),
                     opt("responsible_people", &R::responsible_people), opt("model", &R::model),
                     opt("intended_use", &R::intended_use), opt("website_url", &R::website_url), opt("bio", &R::bio),
                     req("status", &R::status), opt("terms_accepted_at", &R::terms_accepted_at),
                     req("submitted_at", &R::submitted_at), req("updated_at", &R::updated_at));
}

struct WebsiteAccountDeveloperApiAccess {
    bool eligible = false;
    std::string scope;
    std::uint64_t active_token_count = 0;
    std::uint64_t active_device_count = 0;
};

constexpr auto record_fields(const WebsiteAccountDeveloperApiAccess*) {
    using namespace records;
    using R = WebsiteAccountDeveloperApiAccess;
    return record<R>("WebsiteAccountDeveloperApiAccess", req("eligible", &R::eligible), req("scope", &R::scope),
                     req("active_token_count", &R::active_token_count),
                     req("active_device_count", &R::active_device_count));
}

struct WebsiteAccountDeveloperProjection {
    std::optional<WebsiteAccountDeveloperApplication> application;  // none before the user applies
    WebsiteAccountDeveloperApiAccess api_access;
};

constexpr auto record_fields(const WebsiteAccountDeveloperProjection*) {
    using namespace records;
    using R = WebsiteAccountDeveloperProjection;
    return record<R>("WebsiteAccountDeveloperProjection", opt("application", &R::application),
                     req("api_access", &R::api_access));
}

struct WebsiteAccountExtensionProgram {
    bool intake_enabled = false;
    bool runtime_ready = false;
    bool submissions_open = false;
    std::string submission_reason;
};

constexpr auto record_fields(const WebsiteAccountExtensionProgram*) {
    using namespace records;
    using R = WebsiteAccountExtensionProgram;
    return record<R>("WebsiteAccountExtensionProgram", req("intake_enabled", &R::intake_enabled),
                     req("runtime_ready", &R::runtime_ready), req("submissions_open", &R::submissions_open),
                     req("submission_reason", &R::submission_reason));
}

struct WebsiteAccountExtensionInterest {
    std::string id;
    std::string name;
    std::optional<std::string> company_name;
    std::optional<std::string> repository_url;
    std::string extension_type;
    std::string identity_type;
    std::optional<WebsiteAccountResponsibleHuman> responsible_human;
    std::optional<std::vector<WebsiteAccountResponsiblePerson>> responsible_people;
    std::optional<WebsiteAccountModelIdentity> model;
    std::optional<std::string> intended_use;
    std::string idea;
    std::string status;
    bool source_review_acknowledged = false;
    std::string submitted_at;
    std::string updated_at;
};

constexpr auto record_fields(const WebsiteAccountExtensionInterest*) {
    using namespace records;
    using R = WebsiteAccountExtensionInterest;
    return record<R>("WebsiteAccountExtensionInterest", req("id", &R::id), req("name", &R::name),
                     opt("company_name", &R::company_name), opt("repository_url", &R::repository_url),
                     req("extension_type", &R::extension_type), req("identity_type", &R::identity_type),
                     opt("responsible_human", &R::responsible_human),
                     opt("responsible_people", &R::responsible_people), opt("model", &R::model),
                     opt("intended_use", &R::intended_use), req("idea", &R::idea), req("status", &R::status),
                     req("source_review_acknowledged", &R::source_review_acknowledged),
                     req("submitted_at", &R::submitted_at), req("updated_at", &R::updated_at));
}

struct WebsiteAccountExtensionsProjection {
    WebsiteAccountExtensionProgram program;
    std::vector<WebsiteAccountExtensionInterest> interests;
};

constexpr auto record_fields(const WebsiteAccountExtensionsProjection*) {
    using namespace records;
    using R = WebsiteAccountExtensionsProjection;
    return record<R>("WebsiteAccountExtensionsProjection", req("program", &R::program),
                     req("interests", &R::interests));
}

struct WebsiteAccountMfaState {
    bool enabled = false;
};

constexpr auto record_fields(const WebsiteAccountMfaState*) {
    using namespace records;
    using R = WebsiteAccountMfaState;
    return record<R>("WebsiteAccountMfaState", req("enabled", &R::enabled));
}

struct WebsiteAccountEmailState {
    bool verified = false;
    std::optional<std::string> verified_at;
};

constexpr auto record_fields(const WebsiteAccountEmailState*) {
    using namespace records;
    using R = WebsiteAccountEmailState;
    return record<R>("WebsiteAccountEmailState", req("verified", &R::verified), opt("verified_at", &R::verified_at));
}

struct WebsiteAccountDesktopDevice {
    std::string id;
    std::string name;
    std::string status;
    bool current = false;  // the device the service takes for the caller
    std::string expires_at;
    std::optional<std::string> last_used_at;
    std::optional<std::string> revoked_at;
};

constexpr auto record_fields(const WebsiteAccountDesktopDevice*) {
    using namespace records;
    using R = WebsiteAccountDesktopDevice;
    return record<R>("WebsiteAccountDesktopDevice", req("id", &R::id), req("name", &R::name),
                     req("status", &R::status), req("current", &R::current), req("expires_at", &R::expires_at),
                     opt("last_used_at", &R::last_used_at), opt("revoked_at", &R::revoked_at));
}

struct WebsiteAccountTrustedBrowser {
    std::string id;
    std::string name;
    std::string status;
    std::string expires_at;
    std::optional<std::string> last_used_at;
    std::optional<std::string> revoked_at;
};

constexpr auto record_fields(const WebsiteAccountTrustedBrowser*) {
    using namespace records;
    using R = WebsiteAccountTrustedBrowser;
    return record<R>("WebsiteAccountTrustedBrowser", req("id", &R::id), req("name", &R::name),
                     req("status", &R::status), req("expires_at", &R::expires_at),
                     opt("last_used_at", &R::last_used_at), opt("revoked_at", &R::revoked_at));
}

struct WebsiteAccountSecurityProjection {
    WebsiteAccountMfaState mfa;
    WebsiteAccountEmailState email;
    std::optional<std::string> current_device_id;  // must name this device for the view to pass
    std::vector<WebsiteAccountDesktopDevice> desktop_devices;
    std::vector<WebsiteAccountTrustedBrowser> trusted_browsers;
};

constexpr auto record_fields(const WebsiteAccountSecurityProjection*) {
    using namespace records;
    using R = WebsiteAccountSecurityProjection;
    return record<R>("WebsiteAccountSecurityProjection", req("mfa", &R::mfa), req("email", &R::email),
                     opt("current_device_id", &R::current_device_id), req("desktop_devices", &R::desktop_devices),
                     req("trusted_browsers", &R::trusted_browsers));
}

// The profile as the service holds it (`website_account_profile`, `website_account_profile_update`).
struct WebsiteAccountProfileProjection {
    std::string display_name;
    std::string email;
    std::string status;
    std::string role;
    bool email_verified = false;
    std::optional<std::string> email_verified_at;
    std::optional<std::string> last_login_at;
    std::string created_at;
    std::string updated_at;
};

constexpr auto record_fields(const WebsiteAccountProfileProjection*) {
    using namespace records;
    using R = WebsiteAccountProfileProjection;
    return record<R>("WebsiteAccountProfileProjection", req("display_name", &R::display_name),
                     req("email", &R::email), req("status", &R::status), req("role", &R::role),
                     req("email_verified", &R::email_verified), opt("email_verified_at", &R::email_verified_at),
                     opt("last_login_at", &R::last_login_at), req("created_at", &R::created_at),
                     req("updated_at", &R::updated_at));
}

struct WebsiteAccountProfileUpdate {
    std::string display_name;
};

constexpr auto record_fields(const WebsiteAccountProfileUpdate*) {
    using namespace records;
    using R = WebsiteAccountProfileUpdate;
    return record<R>("WebsiteAccountProfileUpdate", req("display_name", &R::display_name));
}

struct WebsiteAccountTelemetryProjection {
    bool account_enabled = false;
    bool server_intake_enabled = false;
    bool effective_enabled = false;  // account_enabled and server_intake_enabled together
    std::string identity_linkage;
    bool desktop_opt_out_supported = false;
};

constexpr auto record_fields(const WebsiteAccountTelemetryProjection*) {
    using namespace records;
    using R = WebsiteAccountTelemetryProjection;
    return record<R>("WebsiteAccountTelemetryProjection", req("account_enabled", &R::account_enabled),
                     req("server_intake_enabled", &R::server_intake_enabled),
                     req("effective_enabled", &R::effective_enabled), req("identity_linkage", &R::identity_linkage),
                     req("desktop_opt_out_supported", &R::desktop_opt_out_supported));
}

// The privacy view (`website_account_privacy`, `website_account_privacy_update`).
struct WebsiteAccountPrivacyProjection {
    std::string policy_url;
    std::string terms_url;
    WebsiteAccountTelemetryProjection telemetry;
};

constexpr auto record_fields(const WebsiteAccountPrivacyProjection*) {
    using namespace records;
    using R = WebsiteAccountPrivacyProjection;
    return record<R>("WebsiteAccountPrivacyProjection", req("policy_url", &R::policy_url),
                     req("terms_url", &R::terms_url), req("telemetry", &R::telemetry));
}

struct WebsiteAccountPrivacyUpdate {
    bool telemetry_enabled = false;
};

constexpr auto record_fields(const WebsiteAccountPrivacyUpdate*) {
    using namespace records;
    using R = WebsiteAccountPrivacyUpdate;
    return record<R>("WebsiteAccountPrivacyUpdate", req("telemetry_enabled", &R::telemetry_enabled));
}

// A task done on the account's web site in the external browser, as the service hands it over.
struct WebsiteAccountHandoff {
    std::string action;
    std::string url;
    std::string path;  // the url's path, and "#" and its fragment when it has one
    std::string open_in;
    bool requires_authentication = false;
    bool requires_mfa = false;
    bool requires_trusted_browser = false;
    std::vector<std::string> refresh_sections;
};

constexpr auto record_fields(const WebsiteAccountHandoff*) {
    using namespace records;
    using R = WebsiteAccountHandoff;
    return record<R>("WebsiteAccountHandoff", req("action", &R::action), req("url", &R::url), req("path", &R::path),
                     req("open_in", &R::open_in), req("requires_authentication", &R::requires_authentication),
                     req("requires_mfa", &R::requires_mfa),
                     req("requires_trusted_browser", &R::requires_trusted_browser),
                     req("refresh_sections", &R::refresh_sections));
}

}  // namespace qm::account
