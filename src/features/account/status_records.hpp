#pragma once
// The device's link to the account service as the front end shows it: the one record every
// device sign-in command answers with (`website_account_status`, `website_account_disconnect`,
// `website_account_authorization_start`, `website_account_authorization_poll`). Written only;
// every member always written, null for what is absent. It never carries a token, the device
// secret, the device code or the authorization id.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::account {

// Copied from the stored credential.
struct WebsiteAccountStatusDevice {
    std::string id;
    std::string name;
    std::string expires_at;
};

constexpr auto record_fields(const WebsiteAccountStatusDevice*) {
    using namespace records;
    using R = WebsiteAccountStatusDevice;
    return record<R>("WebsiteAccountStatusDevice", req("id", &R::id), req("name", &R::name),
                     req("expires_at", &R::expires_at));
}

struct WebsiteAccountStatusIdentity {
    std::string display_name;
    std::optional<std::string> email;
};

constexpr auto record_fields(const WebsiteAccountStatusIdentity*) {
    using namespace records;
    using R = WebsiteAccountStatusIdentity;
    return record<R>("WebsiteAccountStatusIdentity", req("display_name", &R::display_name), opt("email", &R::email));
}

// A sign-in waiting for the user to confirm it in the browser.
struct WebsiteAccountAuthorizationState {
    std::string state;
    std::string verification_uri;
    std::string user_code;
    std::string expires_at;
    std::uint64_t poll_interval_seconds = 0;
};

constexpr auto record_fields(const WebsiteAccountAuthorizationState*) {
    using namespace records;
    using R = WebsiteAccountAuthorizationState;
    return record<R>("WebsiteAccountAuthorizationState", req("state", &R::state),
                     req("verification_uri", &R::verification_uri), req("user_code", &R::user_code),
                     req("expires_at", &R::expires_at), req("poll_interval_seconds", &R::poll_interval_seconds));
}

struct WebsiteAccountStatus {
    bool configured = false;  // an active credential is stored on this device
    bool connected = false;   // the service confirmed the account during this call
    std::string origin;
    std::optional<WebsiteAccountStatusDevice> device;
    std::optional<WebsiteAccountStatusIdentity> identity;
    std::optional<std::string> account_state;
    bool developer_capability = false;
    std::optional<WebsiteAccountAuthorizationState> authorization;
    std::optional<std::string> error;  // why the device is not connected, or why a poll did not advance
};

constexpr auto record_fields(const WebsiteAccountStatus*) {
    using namespace records;
    using R = WebsiteAccountStatus;
    return record<R>("WebsiteAccountStatus", req("configured", &R::configured), req("connected", &R::connected),
                     req("origin", &R::origin), opt("device", &R::device), opt("identity", &R::identity),
                     opt("account_state", &R::account_state), req("developer_capability", &R::developer_capability),
                     opt("authorization", &R::authorization), opt("error", &R::error));
}

}  // namespace qm::account
