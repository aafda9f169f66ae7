/*
 * Both encoders run one check over the whole name before building output, so a refused name throws
 * and leaves no partial path. They differ in the slash: one keeps it as separator, the other hands
 * it to the percent encoder.
 */
#include "features/forge/forge_names.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/url.hpp"
#include "features/forge/forge_client.hpp"

namespace qm::forge {
namespace {

void check_name(std::string_view name) {
    auto bad = [&] { return AppError::invalid(fmt::format("invalid forge name: {}", name)); };
    if (name.empty()) throw bad();
    // Unsigned, so UTF-8 bytes from 0x80 up are not negative and do not fall under the control
    // character test.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '?' || c == '#' || c == '%' || c == '\\') throw bad();
    }
    std::size_t start = 0;
    while (true) {
        std::size_t slash = name.find('/', start);
        std::string_view seg = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // A leading, trailing or doubled slash is caught here: "a//b" gives "a", then "".
        if (seg.empty() || seg == "." || seg == "..") throw bad();
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
}

}  // namespace

std::string forge_path_segments(std::string_view name) {
    check_name(name);
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = name.find('/', start);
        std::string_view seg = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        out += encode_project_path(seg);
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

std::string forge_path_single_segment(std::string_view name) {
    check_name(name);
    return encode_project_path(name);
}

}  // namespace qm::forge
