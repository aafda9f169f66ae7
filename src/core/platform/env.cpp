#include "core/platform/env.hpp"

#include <cstdlib>

#include "core/platform/utf8.hpp"

namespace qm::env {

std::optional<std::string> get(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> get_utf8(const char* name) {
    auto v = get(name);
    if (!v || !utf8::is_valid(*v)) return std::nullopt;
    return v;
}

void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

void set_if_absent(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 0); }

}  // namespace qm::env
