// The URL credential stripper: no user name or password of a URL survives into a text we keep or show.
#include <string>
#include <string_view>

#include "core/error/app_error.hpp"

namespace qm {
namespace {

bool is_authority_delimiter(char c) {
    switch (c) {
        case '\t': case '\n': case '\f': case '\r': case ' ': case '"': case '#': case '\'':
        case '/': case '<': case '>': case '?': case '\\': case '`':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string strip_url_credentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t sep = text.find("://", pos);
        if (sep == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        std::size_t authority = sep + 3;
        out.append(text.substr(pos, authority - pos));
        std::size_t end = authority;
        while (end < text.size() && !is_authority_delimiter(text[end])) ++end;
        std::size_t at = text.substr(authority, end - authority).rfind('@');
        // User name and password end at the last "@"; host, port and the rest stay.
        pos = at == std::string_view::npos ? authority : authority + at + 1;
    }
}

}  // namespace qm
