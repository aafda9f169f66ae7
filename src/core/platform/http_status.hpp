#pragma once
// HTTP status codes as people read them in messages.
#include <string>
#include <string_view>

namespace qm::http {

// The standard reason phrase of a status code, or nothing for a code without one.
std::string_view reason_phrase(long status);

// "404 Not Found": the three-digit code, a blank and its reason phrase, or "<unknown status
// code>" in place of a phrase the code does not have.
std::string status_text(long status);

}  // namespace qm::http
