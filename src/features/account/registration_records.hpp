#pragma once
// Creating an account with the maker's account service from inside the program: the bot-check
// answer (`website_account_bot_check`), the registration form as the front end sends it and as
// it is posted on (`website_account_register`), and the service's accepted answer. The form
// carries the password only on its way to the service; it is never stored.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::account {

struct WebsiteAccountBotCheck {
    bool enabled = false;  // the service requires the challenge
    std::string site_key;  // public, from the service at run time
};

constexpr auto record_fields(const WebsiteAccountBotCheck*) {
    using namespace records;
    using R = WebsiteAccountBotCheck;
    return record<R>("WebsiteAccountBotCheck", req("enabled", &R::enabled), req("site_key", &R::site_key));
}

struct WebsiteAccountResponsiblePerson {
    std::string full_name;
    std::string email;
    std::string phone;
};

constexpr auto record_fields(const WebsiteAccountResponsiblePerson*) {
    using namespace records;
    using R = WebsiteAccountResponsiblePerson;
    return record<R>("WebsiteAccountResponsiblePerson", req("full_name", &R::full_name), req("email", &R::email),
                     req("phone", &R::phone));
}

// The challenge token is sent on only when there is one: an empty token reads as none, so the
// posted body leaves the key out rather than sending "".
struct TurnstileTokenCodec {
    template <class Src>
    static void read(Src& src, std::optional<std::string>& out) {
        std::string token;
        src.read_string(token, "a string");
        if (token.empty()) out.reset();
        else out = std::move(token);
    }
    template <class W>
    static void write(W& w, const std::optional<std::string>& v) {
        w.string(*v);  // only reached when present: the field is omitted when absent
    }
};

struct WebsiteAccountRegistrationRequest {
    std::string name;
    std::string email;
    std::string password;
    std::string password_confirmation;
    bool accept_terms = false;
    bool accept_privacy = false;
    std::string identity_type;  // "human" or "ai_agent"; blank becomes "human" when validated
    std::vector<WebsiteAccountResponsiblePerson> responsible_people;
    std::optional<std::string> cf_turnstile_response;
};

constexpr auto record_fields(const WebsiteAccountRegistrationRequest*) {
    using namespace records;
    using R = WebsiteAccountRegistrationRequest;
    return record<R>("WebsiteAccountRegistrationRequest", req("name", &R::name), req("email", &R::email),
                     req("password", &R::password), req("password_confirmation", &R::password_confirmation),
                     req("accept_terms", &R::accept_terms), req("accept_privacy", &R::accept_privacy),
                     def("identity_type", &R::identity_type), def("responsible_people", &R::responsible_people),
                     opt("cf-turnstile-response", &R::cf_turnstile_response)
                         .omit_when_absent()
                         .codec<TurnstileTokenCodec>());
}

// Other keys of the service's answer are ignored; the six are passed on as received.
struct WebsiteAccountRegistrationResult {
    std::string status;
    std::string email;
    std::string message;
    std::string account_url;
    std::string terms_url;
    std::string privacy_url;
};

constexpr auto record_fields(const WebsiteAccountRegistrationResult*) {
    using namespace records;
    using R = WebsiteAccountRegistrationResult;
    return record<R>("WebsiteAccountRegistrationResult", req("status", &R::status), req("email", &R::email),
                     req("message", &R::message), req("account_url", &R::account_url),
                     req("terms_url", &R::terms_url), req("privacy_url", &R::privacy_url));
}

// The body of a refused registration: field messages, or one text of its own. Other keys are
// ignored; every key may be missing.
struct RegistrationError {
    std::optional<std::string> message;
    std::optional<std::string> error;
    std::optional<std::string> error_description;
    std::optional<std::map<std::string, std::vector<std::string>>> errors;
};

constexpr auto record_fields(const RegistrationError*) {
    using namespace records;
    using R = RegistrationError;
    return record<R>("RegistrationError", opt("message", &R::message), opt("error", &R::error),
                     opt("error_description", &R::error_description), opt("errors", &R::errors));
}

}  // namespace qm::account
