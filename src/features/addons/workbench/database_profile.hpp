#pragma once
// The checks a database profile passes before it is stored: a plain name, a bare host (no URL,
// port or login folded into it), the server's database and login, TLS off only to this
// computer, and for SQLite a path relative to the open repository.
#include <optional>
#include <string>
#include <string_view>

#include "features/addons/workbench_records.hpp"

namespace qm::addons {

// The trimmed text, or AppError Invalid "The database {label} is required and must be at most
// {max} characters." when it is absent, empty, longer than `max` bytes or holds a control
// character.
std::string required_profile_field(const std::optional<std::string>& value, std::string_view label, std::size_t max);

// "localhost" (in any case), "127.0.0.1" or "::1".
bool is_loopback_database_host(std::string_view host);

// The profile as it is stored: texts trimmed, the port defaulted by driver, the fields of the
// other kind of profile dropped, an SQLite path with forward slashes. Throws AppError Invalid
// with the text of the first check it fails.
DatabaseProfileInput validate_database_profile(DatabaseProfileInput input);

}  // namespace qm::addons
