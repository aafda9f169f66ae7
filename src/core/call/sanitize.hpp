#pragma once
// The user-error sanitiser the command boundary passes every failure text through.
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Removes URLs, API paths, identifiers, long hex runs and file paths, with the quotes that stood
// around one; falls back to a fixed sentence when a removal left too little, or something
// URL-like is left. A text nothing was removed from is kept however short (a service's "[]" is
// its answer). The parts in `kept` (AppError::kept) stay as they stand wherever they occur.
// Never fails.
std::string sanitize_user_error(std::string_view text, const std::vector<std::string>& kept = {});

class AppError;
// An error's display text, sanitised with the parts the error keeps.
std::string sanitize_user_error(const AppError& error);

}  // namespace qm
