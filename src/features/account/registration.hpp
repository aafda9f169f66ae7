#pragma once
// Creating an account from inside the program: whether sign-up asks for the bot challenge (and
// with which public site key), the form's local rules with their fixed texts, the posted form,
// and the checks on the service's answer. Both requests are anonymous: no stored credential, no
// signature, nothing stored on the device.
#include <string>
#include <string_view>

#include "core/error/app_error.hpp"
#include "features/account/registration_records.hpp"

namespace qm::account {

inline constexpr std::string_view kBotCheckPath = "/api/v1/account/bot-check";
inline constexpr std::string_view kRegistrationsPath = "/api/v1/account/registrations";
// The largest registration answer read, refused or accepted.
inline constexpr std::uint64_t kRegistrationAnswerCap = 65536;

// The form with `name` and `email` normalised, `identity_type` filled in and a person's list
// emptied for a human; throws AppError Invalid with the first rule the form breaks.
WebsiteAccountRegistrationRequest validate_registration_request(WebsiteAccountRegistrationRequest request);

// The error of a refused registration: the service's field messages, its own text, or a text
// chosen by the status.
AppError registration_http_error(long status, std::string_view body);

// Throws AppError Other "The QVX account service returned an invalid registration response."
// unless the answer waits for the address that was sent and links to the service's own pages.
void check_registration_result(const WebsiteAccountRegistrationResult& result, std::string_view sent_email,
                               std::string_view origin);

// Whether the link is exactly `path` on the origin's scheme, host and port, with no user,
// password, query or fragment.
bool registration_link_matches(std::string_view link, std::string_view origin, std::string_view path);

WebsiteAccountBotCheck account_bot_check();
WebsiteAccountRegistrationResult register_account(WebsiteAccountRegistrationRequest request);

}  // namespace qm::account
