#pragma once
// The process environment, read and (only during start-up) written.
#include <optional>
#include <string>

namespace qm::env {

// The raw bytes of a variable; nothing when absent.
std::optional<std::string> get(const char* name);
// The value when present and valid UTF-8; nothing when absent or not valid text.
std::optional<std::string> get_utf8(const char* name);

void set(const char* name, const std::string& value);
void set_if_absent(const char* name, const std::string& value);

}  // namespace qm::env
