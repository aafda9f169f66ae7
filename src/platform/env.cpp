/*
 * Reads and sets the process's environment variables and checks text for valid UTF-8. Values come
 * back as copies, so later changes do not reach them.
 */
#include "platform/env.hpp"

#include <cstdlib>

namespace qm::env {

std::optional<std::string> get(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

bool is_utf8(std::string_view s) {
    size_t i = 0;
    // Tests the length first, so a sequence cut off at the end is refused without reading past it.
    auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            i += 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(1)) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!cont(1) || !cont(2)) return false;
            auto c1 = static_cast<unsigned char>(s[i + 1]);
            if (c == 0xE0 && c1 < 0xA0) return false;  // overlong
            if (c == 0xED && c1 > 0x9F) return false;  // surrogates
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3)) return false;
            auto c1 = static_cast<unsigned char>(s[i + 1]);
            // These two limits keep four-byte forms between U+10000 (F0 90 80 80) and U+10FFFF (F4
            // 8F BF BF).
            if (c == 0xF0 && c1 < 0x90) return false;
            if (c == 0xF4 && c1 > 0x8F) return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// An unset variable and one that is not UTF-8 look the same to the caller.
std::optional<std::string> get_utf8(const char* name) {
    auto v = get(name);
    if (!v || !is_utf8(*v)) return std::nullopt;
    return v;
}

void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

// The final 0 tells setenv to keep a value that exists, even an empty one.
void set_if_absent(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 0); }

}  // namespace qm::env
