#pragma once
// The user-error sanitiser the command boundary passes every failure text through.
#include <string>
#include <string_view>

namespace qm {

// Removes URLs, API paths, identifiers, long hex runs and file paths; falls back to a fixed
// sentence when too little (or something URL-like) is left. Never fails.
std::string sanitize_user_error(std::string_view text);

}  // namespace qm
