#pragma once
// The checks the staff console applies to identifiers and free texts wherever they occur: in
// what a staff member types and in what the service answers.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm::staff_console {

// 36 bytes: lower-case hexadecimal digits with hyphens at bytes 8, 13, 18 and 23.
bool is_canonical_uuid(std::string_view text);

// The text unchanged when canonical; else throws AppError Invalid "The native admin {label} is
// invalid.".
std::string require_native_admin_uuid(std::string text, std::string_view label);

// The text unchanged when it is the canonical decimal writing of 1 to 18446744073709551615 (no
// sign, no leading zero, no blank); else throws AppError Invalid "The native admin {label} is
// invalid.".
bool is_canonical_decimal_id(std::string_view text);
std::string require_native_admin_decimal_id(std::string text, std::string_view label);

// The number of characters when the text is well-formed and holds no control character.
std::optional<std::size_t> printable_chars(std::string_view text);

// 64 bytes of 0-9 and a-f.
bool is_native_admin_digest(std::string_view text);

// Trimmed of white space: not empty, at most `max_chars` characters, all printable.
bool is_native_admin_text(std::string_view text, std::size_t max_chars);
// The trimmed text when it passes; else throws AppError Invalid "Native admin {label} must be
// between 1 and {max} characters.".
std::string require_native_admin_text(std::string text, std::size_t max_chars, std::string_view label);

// 1 to 120 bytes of a-z, 0-9 and "_", starting with a letter; else throws AppError Invalid.
std::string require_revocation_reason_code(std::string text);

// A link on the service's origin under "/account/", without user, password or fragment.
bool is_native_admin_verification_uri(std::string_view uri, std::string_view origin);

}  // namespace qm::staff_console
