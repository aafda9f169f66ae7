#pragma once
// UTF-8 checks for bytes that come from outside (environment, files, error texts, URLs).
#include <string>
#include <string_view>

namespace qm::utf8 {

// True when the bytes are valid UTF-8.
bool is_valid(std::string_view bytes);

// Valid UTF-8 is copied; each maximal ill-formed part becomes one U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace qm::utf8
